#include "Delay.h"
#include "FileHelpers.h"
#include "MessageBoxes.h"
#include "ProgramPaths.h"
#include "RecordingUserInterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(ProgramPaths, NameLosesOnlyItsLastExtension)
{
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
        const ProgramPaths paths = SplitProgramPath(QString::fromLatin1(c.path));
        EXPECT_EQ(paths.name, QString::fromLatin1(c.name)) << c.path;
        EXPECT_EQ(paths.dir, QString::fromLatin1(c.dir)) << c.path;
    }
}

TEST(ProgramPaths, LongPathsAreCutTo255Characters)
{
    const QString dir = QStringLiteral("/") + QString(300, QLatin1Char('d')) + QStringLiteral("/");
    const ProgramPaths paths = SplitProgramPath(dir + QString(300, QLatin1Char('n')) + QStringLiteral(".x"));
    EXPECT_EQ(paths.dir.size(), MaxPathText);
    EXPECT_EQ(paths.name, QString(MaxPathText, QLatin1Char('n')));
}

class FileHelpers : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    RecordingUserInterface ui;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(FileHelpers, AppendCreatesThenAddsWithoutSeparator)
{
    AppendToFile("first", Path("a.txt"));
    AppendToFile("second\r\n", Path("a.txt"));
    EXPECT_EQ(ReadFile(Path("a.txt")), QByteArray("firstsecond\r\n"));
    EXPECT_EQ(ui.beeps, 0);
}

TEST_F(FileHelpers, AppendIntoAMissingDirectoryIsSilent)
{
    AppendToFile("x", Path("missing/a.txt"));
    EXPECT_FALSE(QFile::exists(Path("missing/a.txt")));
    EXPECT_EQ(ui.beeps, 0);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(FileHelpers, WriteNewFileReplacesTheOldContent)
{
    AppendToFile("old content", Path("b.txt"));
    WriteNewFile("", Path("b.txt"));
    EXPECT_EQ(ReadFile(Path("b.txt")), QByteArray());
    WriteNewFile("new", Path("b.txt"));
    EXPECT_EQ(ReadFile(Path("b.txt")), QByteArray("new"));
}

TEST_F(FileHelpers, WriteNewFileLeavesWhatItCannotDelete)
{
    // A non-empty directory of that name cannot be deleted, even by root.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("c.txt/inner")));
    WriteNewFile("new", Path("c.txt"));
    EXPECT_TRUE(QDir(Path("c.txt/inner")).exists());
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST(Delay, ZeroReturnsWithoutHandlingEvents)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    Delay(0);
    EXPECT_FALSE(ran);
    Delay(1);
    EXPECT_TRUE(ran);
}

TEST(MessageBoxes, CaptionsKindsAndAnswers)
{
    RecordingUserInterface ui;
    ui.answers = {IDYES, IDCANCEL};
    InfoBox(QStringLiteral("i"));
    ErrorBox(QStringLiteral("e"));
    EXPECT_EQ(AskYesNo(QStringLiteral("q1")), IDYES);
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("q2")), IDCANCEL);
    ASSERT_EQ(ui.boxes.size(), 4);
    const char* captions[] = {"Information", "Error", "Question", "Question"};
    const BoxKind kinds[] = {BoxKind::Info, BoxKind::Error, BoxKind::YesNo, BoxKind::YesNoCancel};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ui.boxes[i].caption, QString::fromLatin1(captions[i]));
        EXPECT_EQ(ui.boxes[i].kind, kinds[i]);
    }
}
