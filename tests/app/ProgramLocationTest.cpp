// Where the running program keeps its side files, as main() finds it: built once as the tool is
// built from a clone and once as the Debian package builds it.
#include "ProgramPaths.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace {

// Paths in failure messages as text, not as arrays of UTF-16 units.
std::string text(const QString& path)
{
    return path.toStdString();
}

// Points the user's folders into a scratch home for one case and restores them afterwards.
class ScratchHome
{
public:
    ScratchHome()
    {
        for (const char* name : Variables) {
            saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        qputenv("HOME", home.path().toLocal8Bit());
    }
    ~ScratchHome()
    {
        for (const Saved& s : saved) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    QString path() const { return home.path(); }

private:
    static constexpr const char* Variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    struct Saved
    {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QTemporaryDir home;
    QList<Saved> saved;
};

} // namespace

// The program folder is a scratch folder the test's account can write, root included, so only the
// build decides where the files go.
TEST(ProgramLocation, AWritableProgramFolderHoldsTheSideFilesExceptInThePackage)
{
    const ScratchHome home;
    const QTemporaryDir programDir;
    const ProgramPaths paths = locateProgram(programDir.filePath(QStringLiteral("velmira")));
    EXPECT_EQ(text(paths.name), "velmira");
    EXPECT_EQ(text(paths.dir), text(programDir.path() + QLatin1Char('/')));
#ifdef VELMIRA_PACKAGED
    EXPECT_EQ(text(paths.settingsFile()), text(home.path() + QStringLiteral("/.config/velmira/velmira.ini")));
    EXPECT_EQ(text(paths.dataDir()), text(home.path() + QStringLiteral("/.local/share/velmira/")));
#else
    EXPECT_EQ(text(paths.settingsFile()), text(programDir.path() + QStringLiteral("/velmira.ini")));
    EXPECT_EQ(text(paths.dataDir()), text(programDir.path() + QLatin1Char('/')));
#endif
}

// A program folder nobody but root may write: the user's folders in every build. As root the
// folder stays writable, so the plain build keeps its files there; the package still does not.
TEST(ProgramLocation, AProgramFolderOnlyRootMayWrite)
{
    const ScratchHome home;
    QTemporaryDir programDir;
    ASSERT_TRUE(QFile::setPermissions(programDir.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                             QFile::ReadOther | QFile::ExeOther));
    const ProgramPaths paths = locateProgram(programDir.filePath(QStringLiteral("velmira")));
    QFile::setPermissions(programDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#ifdef VELMIRA_PACKAGED
    const bool beside = false;
#else
    // The folder's mode is judged for the real user, as the program judges it.
    const bool beside = ::getuid() == 0;
#endif
    EXPECT_EQ(text(paths.settingsFile()),
              text(beside ? programDir.path() + QStringLiteral("/velmira.ini")
                          : home.path() + QStringLiteral("/.config/velmira/velmira.ini")));
}
