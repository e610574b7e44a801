#include "SavFile.h"
#include "AppError.h"
#include "ErrorOf.h"
#include "FileContent.h"
#include "NonRegularFiles.h"
#include "SavCells.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(SavFile, DefaultGridSavesSixtyLinesAndLoadsBack)
{
    QStringList cells = defaultCells();
    EXPECT_EQ(savText(cells), fileContent(QStringLiteral(TABLES_TEST_DATA "/default_grid.sav")));

    // Edit-mask blanks are part of a cell's text and must survive the round trip.
    cells[4] = QStringLiteral("5 .  ");
    cells[5] = QStringLiteral("12  ");
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("velmira.sav"));
    putFile(name, "an older and longer file\r\n");
    saveSavFile(name, savText(cells));
    EXPECT_EQ(loadSavFile(name, DefaultGridLines * CellsPerRow), cells);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("velmira.sav")});
}

TEST(SavFile, LinesEndAtCarriageReturns)
{
    struct Case
    {
        const char* name;
        QByteArray content;
        int maxLines;
        QStringList lines;
    } cases[] = {
        {"CR LF after every line", "0.0\r\n\r\n12  \r\n", 60, {"0.0", "", "12  "}},
        {"last line without CR LF", "0.0\r\n34.1", 60, {"0.0", "34.1"}},
        {"two lines into a bigger grid", "1.5\r\n20\r\n", 60, {"1.5", "20"}},
        {"longer than the grid", "a\r\nb\r\nc\r\nd\r\n", 2, {"a", "b"}},
        {"LF alone is text", "0.0\n\n\n1.0\n", 60, {"0.0\n\n\n1.0\n"}},
        {"CR alone ends a line", "a\rb\r", 60, {"a", "b"}},
        {"LF before CR stays", "a\n\r\nb", 60, {"a\n", "b"}},
        {"second CR starts an empty line", "a\r\r\nb", 60, {"a", "", "b"}},
        {"empty file", "", 60, {}},
        {"one empty line", "\r\n", 60, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readSavLines(c.content, c.maxLines), c.lines) << c.name;
}

TEST(SavFile, LoadReportsTheFileAndTheSystemsText)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.sav"));
    const QString folder = dir.filePath(QStringLiteral("folder.sav"));
    QDir().mkpath(folder);
    EXPECT_EQ(errorOf([&] { loadSavFile(missing, 60); }),
              missing.toStdString() + ": No such file or directory");
    EXPECT_EQ(errorOf([&] { loadSavFile(folder, 60); }), folder.toStdString() + ": Is a directory");
}

// A pipe or a terminal picked in the Open dialog would freeze the tool until another program wrote
// to it: Load refuses it at once.
TEST(SavFile, LoadRefusesAPipeOrATerminalWithoutWaiting)
{
    QTemporaryDir dir;
    NonRegularFiles files(dir.path());
    ASSERT_TRUE(files.isValid());
    for (const QString& name : {files.pipe, files.terminal}) {
        WaitRescue rescue(files);
        const std::string error = errorOf([&] { loadSavFile(name, 60); });
        EXPECT_TRUE(rescue.dismiss()) << "Load waited on " << name.toStdString();
        EXPECT_EQ(error, name.toStdString() + ": not a regular file");
    }
}

// A line longer than any cell can hold is not calibration data: Load refuses the file instead of
// putting megabytes into a cell. Only the lines the grid takes are read and judged.
TEST(SavFile, LoadRefusesALineLongerThanACellCanHold)
{
    constexpr int Longest = 255;
    const QByteArray longest(Longest, '7');
    const QByteArray tooLong(Longest + 1, '7');
    const QByteArray huge(8 * 1024 * 1024, 'x');
    struct Case
    {
        const char* name;
        QByteArray content;
        int maxLines;
        QStringList lines;
        int tooLongLine; // 0: loads
    } cases[] = {
        {"first line too long", tooLong + "\r\n1\r\n", 60, {}, 1},
        {"one huge line", huge, 60, {}, 1},
        {"too long in the middle", "0.0\r\n\r\n" + tooLong + "\r\n1\r\n", 60, {}, 3},
        {"last line without CR LF too long", "0.0\r\n" + tooLong, 60, {}, 2},
        {"LF alone counts as text", "0.0\r\n" + longest + "\n\r\n", 60, {}, 2},
        {"exactly at the limit", longest + "\r\n" + longest, 60, {longest, longest}, 0},
        {"huge line after the lines taken", "1\r\n2\r\n" + huge + "\r\n", 2, {"1", "2"}, 0},
        {"too long line after the lines taken", "1\r\n" + tooLong, 1, {"1"}, 0},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const QString name = dir.filePath(QStringLiteral("in.sav"));
        putFile(name, c.content);
        if (c.tooLongLine == 0) {
            EXPECT_EQ(loadSavFile(name, c.maxLines), c.lines) << c.name;
        } else {
            EXPECT_EQ(errorOf([&] { loadSavFile(name, c.maxLines); }), name.toStdString() + ": line " +
                                                                           std::to_string(c.tooLongLine) +
                                                                           " is longer than 255 characters")
                << c.name;
        }
    }
}

// The file is read in pieces; a CR LF split between two of them (64 KiB each) is still one line end.
TEST(SavFile, LineEndSplitBetweenTwoReads)
{
    constexpr int ReadSize = 65536;
    // 255 lines of 255 characters and CR LF fill all of the first read but its last byte, which
    // holds the CR of an empty line; its LF opens the second read.
    const QByteArray line(255, '1');
    QByteArray content;
    QStringList lines;
    for (int i = 0; i < 255; ++i) {
        content += line + "\r\n";
        lines << QString::fromLatin1(line);
    }
    content += "\r\nlast";
    lines << QString() << QStringLiteral("last");
    ASSERT_EQ(content.indexOf("\r\nlast"), ReadSize - 1);

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("in.sav"));
    putFile(name, content);
    EXPECT_EQ(loadSavFile(name, 1000), lines);

    // A line whose text runs across the two reads is one line too, and its length is judged whole:
    // 254 full lines and a filler line put the middle of the line at the end of the first read.
    for (const int length : {10, 255, 256}) {
        QByteArray across;
        QStringList expected;
        for (int i = 0; i < 254; ++i) {
            across += line + "\r\n";
            expected << QString::fromLatin1(line);
        }
        const QByteArray filler(256 - length / 2, '2');
        across += filler + "\r\n";
        expected << QString::fromLatin1(filler);
        ASSERT_EQ(across.size(), ReadSize - length / 2);
        const QByteArray straddling(length, '5');
        across += straddling + "\r\n";
        putFile(name, across);
        if (length <= 255) {
            EXPECT_EQ(loadSavFile(name, 1000), expected << QString::fromLatin1(straddling)) << length;
        } else {
            EXPECT_EQ(errorOf([&] { loadSavFile(name, 1000); }),
                      name.toStdString() + ": line 256 is longer than 255 characters");
        }
    }
}

TEST(SavFile, SaveIntoAMissingFolderFails)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("missing/velmira.sav"));
    EXPECT_EQ(errorOf([&] { saveSavFile(name, savText(defaultCells())); }),
              name.toStdString() + ": No such file or directory");
    EXPECT_FALSE(QFile::exists(name));
}

} // namespace
