/*
 * Checks the small helpers the program is built on: splitting a program path, choosing and
 * creating folders for side files, writing files, waiting, and showing message boxes. The path
 * tests run the steps in the order they build on each other: a split path and a pair of user
 * folders go into withFallbackFolders, whose result createFallbackFolders then acts on. File tests
 * work on real files in a temporary directory. Tests that expect a message, or silence, read it
 * from a RecordingUserInterface, which is not passed to the helpers but has to exist before they
 * are called.
 */
#include "Delay.h"
#include "FileContent.h"
#include "FileHelpers.h"
#include "MessageBoxes.h"
#include "ProgramPaths.h"
#include "RecordingUserInterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

} // namespace

TEST(ProgramPaths, NameLosesOnlyItsLastExtension)
{
    // The rows pin the edges: "meter.2.exe" loses only ".exe", a name that is nothing but an
    // extension becomes empty, and the dot in "/opt/v1.2/" belongs to a folder, so it must not
    // shorten the name. The folder keeps its trailing slash, even when it is the root.
    struct Case
    {
        const char* path;
        const char* name;
        const char* dir;
    } cases[] = {
        {"/opt/tools/meter.2.exe", "meter.2", "/opt/tools/"},
        {"/opt/tools/meter", "meter", "/opt/tools/"},
        {"/opt/tools/.exe", "", "/opt/tools/"},
        {"/opt/v1.2/velmira", "velmira", "/opt/v1.2/"},
        {"/velmira", "velmira", "/"},
    };
    for (const Case& c : cases) {
        const ProgramPaths paths = splitProgramPath(QString::fromLatin1(c.path));
        EXPECT_EQ(paths.name, QString::fromLatin1(c.name)) << c.path;
        EXPECT_EQ(paths.dir, QString::fromLatin1(c.dir)) << c.path;
    }
}

TEST(ProgramPaths, LongPathsAreCutTo255Characters)
{
    // The folder is 302 characters with its slashes and the name 300, so both exceed the limit.
    // Once cut, the folder may no longer end in a slash, hence only its size is compared.
    const QString dir = QStringLiteral("/") + QString(300, QLatin1Char('d')) + QStringLiteral("/");
    const ProgramPaths paths = splitProgramPath(dir + QString(300, QLatin1Char('n')) + QStringLiteral(".x"));
    EXPECT_EQ(paths.dir.size(), MaxPathText);
    EXPECT_EQ(paths.name, QString(MaxPathText, QLatin1Char('n')));
}

TEST(ProgramPaths, UserFoldersFollowTheBaseDirectoryRules)
{
    // An empty variable selects the default below the home folder. The home folder is passed with
    // a trailing slash and "/data/" has one too, yet the results must contain neither a doubled
    // nor a trailing slash.
    struct Case
    {
        const char* configVariable;
        const char* dataVariable;
        const char* configHome;
        const char* dataHome;
    } cases[] = {
        {"", "", "/home/tech/.config", "/home/tech/.local/share"},
        {"/cfg", "/data/", "/cfg", "/data"},
        // Relative values are invalid and would depend on the working folder.
        {"cfg", "./data", "/home/tech/.config", "/home/tech/.local/share"},
    };
    for (const Case& c : cases) {
        const UserFolders folders =
            userFoldersFrom(QStringLiteral("/home/tech/"), QString::fromLatin1(c.configVariable),
                            QString::fromLatin1(c.dataVariable));
        EXPECT_EQ(folders.configHome, QString::fromLatin1(c.configHome)) << c.configVariable;
        EXPECT_EQ(folders.dataHome, QString::fromLatin1(c.dataHome)) << c.dataVariable;
    }
}

TEST(ProgramPaths, SideFilesStayBesideAWritableProgramAndMoveToTheUsersFoldersOtherwise)
{
    const UserFolders folders{QStringLiteral("/home/tech/.config"),
                              QStringLiteral("/home/tech/.local/share")};
    const ProgramPaths split = splitProgramPath(QStringLiteral("/usr/local/bin/velmira"));

    // The flag says whether the program's folder is writable; with true the user folders passed
    // along must have no effect.
    const ProgramPaths beside = withFallbackFolders(split, true, folders);
    EXPECT_EQ(beside.settingsFile(), QStringLiteral("/usr/local/bin/velmira.ini"));
    EXPECT_EQ(beside.dataDir(), QStringLiteral("/usr/local/bin/"));

    const ProgramPaths moved = withFallbackFolders(split, false, folders);
    EXPECT_EQ(moved.settingsFile(), QStringLiteral("/home/tech/.config/velmira/velmira.ini"));
    EXPECT_EQ(moved.dataDir(), QStringLiteral("/home/tech/.local/share/velmira/"));
    // The program's own name and folder are unchanged: only where the files go differs.
    EXPECT_EQ(moved.name, QStringLiteral("velmira"));
    EXPECT_EQ(moved.dir, QStringLiteral("/usr/local/bin/"));
}

TEST(ProgramPaths, FallbackFoldersAreCreatedWhenInEffect)
{
    QTemporaryDir home;
    // Null strings stand for unset variables, so both folders land below the temporary home, where
    // neither parent exists yet.
    const UserFolders folders = userFoldersFrom(home.path(), QString(), QString());
    const ProgramPaths paths =
        withFallbackFolders(splitProgramPath(QStringLiteral("/usr/bin/velmira")), false, folders);
    ASSERT_TRUE(createFallbackFolders(paths));
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral(".config/velmira"))).isDir());
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral(".local/share/velmira"))).isDir());

    // A folder that cannot be made (its parent is a file) is reported, not hidden.
    QFile blocker(home.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The input already carries fallback folders that exist, so the new pair has to replace them
    // for the call to fail. The data folder could still be made: one failure is enough for false.
    const ProgramPaths blocked = withFallbackFolders(
        paths, false, {home.filePath(QStringLiteral("blocker/cfg")), home.filePath(QStringLiteral("data"))});
    EXPECT_FALSE(createFallbackFolders(blocked));
}

// Each test gets a fresh directory and recorder, so file names can repeat and the beep and box
// counts start anew.
class FileHelpers : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    RecordingUserInterface ui;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(FileHelpers, AppendCreatesThenAddsWithoutSeparator)
{
    appendToFile("first", path("a.txt"));
    appendToFile("second\r\n", path("a.txt"));
    EXPECT_EQ(fileContent(path("a.txt")), QByteArray("firstsecond\r\n"));
    EXPECT_EQ(ui.beeps, 0);
}

TEST_F(FileHelpers, AppendIntoAMissingDirectoryIsSilent)
{
    appendToFile("x", path("missing/a.txt"));
    EXPECT_FALSE(QFile::exists(path("missing/a.txt")));
    EXPECT_EQ(ui.beeps, 0);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(FileHelpers, WriteNewFileReplacesTheOldContent)
{
    appendToFile("old content", path("b.txt"));
    // Empty text must still remove the old content; skipping the write would leave it in place.
    writeNewFile("", path("b.txt"));
    EXPECT_EQ(fileContent(path("b.txt")), QByteArray());
    writeNewFile("new", path("b.txt"));
    EXPECT_EQ(fileContent(path("b.txt")), QByteArray("new"));
}

TEST_F(FileHelpers, WriteNewFileLeavesWhatItCannotDelete)
{
    // A non-empty directory of that name cannot be deleted, even by root.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("c.txt/inner")));
    writeNewFile("new", path("c.txt"));
    EXPECT_TRUE(QDir(path("c.txt/inner")).exists());
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST(Delay, ZeroReturnsWithoutHandlingEvents)
{
    bool ran = false;
    // A zero timer fires only once events are handled, so the flag shows whether delay() did so.
    // The later delay(1) also lets it fire while the captured variable still exists.
    QTimer::singleShot(0, [&] { ran = true; });
    delay(0);
    EXPECT_FALSE(ran);
    delay(1);
    EXPECT_TRUE(ran);
}

TEST(MessageBoxes, CaptionsKindsAndAnswers)
{
    RecordingUserInterface ui;
    // Answers are used up in order by the questions alone: the information and error boxes come
    // first, yet IDYES is still there for "q1".
    ui.answers = {IDYES, IDCANCEL};
    infoBox(QStringLiteral("i"));
    errorBox(QStringLiteral("e"));
    EXPECT_EQ(askYesNo(QStringLiteral("q1")), IDYES);
    EXPECT_EQ(askYesNoCancel(QStringLiteral("q2")), IDCANCEL);
    // Stops the test on a wrong count, since the loop below indexes four boxes.
    ASSERT_EQ(ui.boxes.size(), 4);
    const char* captions[] = {"Information", "Error", "Question", "Question"};
    const BoxKind kinds[] = {BoxKind::Info, BoxKind::Error, BoxKind::YesNo, BoxKind::YesNoCancel};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ui.boxes[i].caption, QString::fromLatin1(captions[i]));
        EXPECT_EQ(ui.boxes[i].kind, kinds[i]);
    }
}
