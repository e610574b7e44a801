/*
 * Exercises the recovery copy on real files: writing it, loading it back, removing it and setting
 * it aside under a dated name. The fixture gives each test a new temporary folder, so tests share
 * no files and a folder's whole content can be compared. File contents are compared byte for byte,
 * and failures by their message, which has to carry the path of the copy.
 */
#include "RecoveryCopy.h"

#include "CalGrid.h"
#include "ErrorOf.h"
#include "FileContent.h"
#include "QtPrinters.h"
#include "SavFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RecoveryCopyTest : public ::testing::Test
{
protected:
    // The order of these members matters: folder is built from dir and copy from folder, and
    // members are initialised as declared. The folder is deleted together with dir.
    QTemporaryDir dir;
    QString folder = dir.path() + QLatin1Char('/');
    RecoveryCopy copy{folder, QStringLiteral("velmira")};

    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    void writeFile(const QString& name, const QByteArray& content)
    {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void setWritten(const QDateTime& time)
    {
        QFile file(copy.fileName());
        // ReadWrite keeps the content, where WriteOnly alone would empty the file. The file must
        // be open for its time to be set.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    // Hidden files are included, so a leftover temporary whose name starts with a dot would show
    // up.
    QStringList entries() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

// A local time, whose digits return in the set-aside name as 20260304-050607.
const QDateTime Written(QDate(2026, 3, 4), QTime(5, 6, 7));

} // namespace

TEST_F(RecoveryCopyTest, IsNamedAfterTheProgramBesideTheDataFile)
{
    EXPECT_EQ(copy.fileName(), folder + QStringLiteral("velmira-recovery.sav"));
    EXPECT_FALSE(copy.exists());
    EXPECT_FALSE(copy.lastWritten().isValid());
}

// The copy holds what Save would write for the grid, edit-mask blanks and empty cells included,
// and a new grid loads from it cell for cell.
TEST_F(RecoveryCopyTest, HoldsTheGridAsSaveWritesIt)
{
    CalGrid grid(3);
    const QStringList rows[] = {
        {"0.0", "2", "2", "2"}, {"5 .  ", "151 ", "", "149"}, {"34.1", "1023", "1023", "1023"}};
    for (int row = 1; row <= 3; ++row) {
        for (int i = 0; i < 4; ++i)
            grid.setCell(CalGrid::CurrentColumn + i, row, rows[row - 1][i]);
    }
    copy.write(savText(grid));
    saveSavFile(folder + QStringLiteral("velmira.sav"), savText(grid));

    // Four lines for each row. The empty cell keeps a line of its own; without it the 149 would
    // load one column too far left.
    const QByteArray expected = "0.0\r\n2\r\n2\r\n2\r\n"
                                "5 .  \r\n151 \r\n\r\n149\r\n"
                                "34.1\r\n1023\r\n1023\r\n1023\r\n";
    EXPECT_EQ(fileContent(copy.fileName()), expected);
    EXPECT_EQ(fileContent(folder + QStringLiteral("velmira.sav")), expected);
    EXPECT_TRUE(copy.exists());
    EXPECT_TRUE(copy.lastWritten().isValid());

    CalGrid loaded(3);
    // Emptied first, so that the text compared below can only come from the copy.
    loaded.clear();
    fillGridFromSav(loaded, copy.load(savLinesFor(loaded)));
    EXPECT_EQ(savText(loaded), expected);
}

// A shorter grid replaces a longer copy whole, and no temporary file is left beside it.
TEST_F(RecoveryCopyTest, ReplacesTheOldCopyWholeAndLeavesNoTemporary)
{
    // The new text has 17 bytes. Writing it over the old file without cutting that short would
    // leave 99,983 sevens behind it.
    writeFile(QStringLiteral("velmira-recovery.sav"), QByteArray(100000, '7'));
    copy.write("1.0\r\n30\r\n30\r\n30\r\n");
    EXPECT_EQ(fileContent(copy.fileName()), QByteArray("1.0\r\n30\r\n30\r\n30\r\n"));
    EXPECT_EQ(entries(), QStringList{"velmira-recovery.sav"});
}

// A folder that is gone: the error names the copy, and nothing is left anywhere.
TEST_F(RecoveryCopyTest, AFailedWriteNamesTheCopy)
{
    const RecoveryCopy gone(folder + QStringLiteral("gone/"), QStringLiteral("velmira"));
    EXPECT_EQ(errorOf([&] { gone.write("0.0\r\n"); }),
              (gone.fileName() + QStringLiteral(": No such file or directory")).toStdString());
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(RecoveryCopyTest, RemoveLeavesNoCopy)
{
    // Removing a copy that does not exist counts as success, so callers need not ask exists()
    // first.
    EXPECT_TRUE(copy.remove());
    copy.write("0.0\r\n");
    EXPECT_TRUE(copy.remove());
    EXPECT_FALSE(copy.exists());
}

// Set aside under the time it was written; copies set aside before of the same second keep their
// bytes and the new one takes the next free number.
TEST_F(RecoveryCopyTest, SetAsideNeverReplacesAnEarlierCopy)
{
    const struct
    {
        QStringList before;
        QString expected;
    } cases[] = {
        {{}, "velmira-recovery-20260304-050607.sav"},
        {{"velmira-recovery-20260304-050607.sav"}, "velmira-recovery-20260304-050607-2.sav"},
        {{"velmira-recovery-20260304-050607.sav", "velmira-recovery-20260304-050607-2.sav"},
         "velmira-recovery-20260304-050607-3.sav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // The cases share one folder; a file left from the case before would change the number
        // expected.
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(folder + name));
        // Each earlier file holds its own name as content, so one that was overwritten or swapped
        // is noticed.
        for (const QString& earlier : c.before)
            writeFile(earlier, earlier.toLatin1());
        copy.write("0.0\r\n");
        // Has to come after the write, which sets the modification time to the present.
        setWritten(Written);

        EXPECT_EQ(copy.setAside(), folder + c.expected);
        EXPECT_FALSE(copy.exists());
        EXPECT_EQ(fileContent(folder + c.expected), QByteArray("0.0\r\n"));
        for (const QString& earlier : c.before)
            EXPECT_EQ(fileContent(folder + earlier), earlier.toLatin1());
    }
}

TEST_F(RecoveryCopyTest, SetAsideWithoutACopyNamesIt)
{
    // Without a copy there is no time to build a dated name from, so the error gives the path of
    // the copy itself.
    EXPECT_EQ(errorOf([&] { copy.setAside(); }),
              (copy.fileName() + QStringLiteral(": No such file or directory")).toStdString());
}
