// Saving when the disk takes fewer bytes than the file holds, or the folder no temporary name.
#include "ErrorOf.h"
#include "FileContent.h"
#include "SavCells.h"
#include "SavFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>

namespace {

// Lets the next writes stop short of the text like a full disk would, without a signal.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

TEST(SavFile, FailedSaveKeepsTheOldFile)
{
    constexpr rlim_t FewBytes = 16;
    constexpr int LongestName = 250; // a temporary name beside it exceeds the 255 the system allows
    const QByteArray old = "0.0\r\n\r\n\r\n\r\n";
    struct Case
    {
        const char* name;
        QString fileName;
        std::function<void(const QString&)> save;
        const char* message;
    } cases[] = {
        {"write cut short", QStringLiteral("velmira.sav"),
         [](const QString& name) {
             const FileSizeLimit limit(FewBytes);
             saveSavFile(name, savText(defaultCells()));
         },
         "File too large"},
        {"no room for a temporary name", QString(LongestName, QLatin1Char('v')) + QStringLiteral(".sav"),
         [](const QString& name) { saveSavFile(name, savText(defaultCells())); }, "File name too long"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString name = dir.filePath(c.fileName);
        putFile(name, old);
        EXPECT_EQ(errorOf([&] { c.save(name); }), name.toStdString() + ": " + c.message) << c.name;
        EXPECT_EQ(fileContent(name), old) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{c.fileName}) << c.name;
    }
}

} // namespace
