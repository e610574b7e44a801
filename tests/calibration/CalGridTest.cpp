/*
 * Checks the grid behind the calibration table: how many data rows it grants, the header and
 * default texts it starts with and returns to on clear, and the edit masks of its columns. The
 * masks are followed one step further into a real QLineEdit, where qtInputMask translates them and
 * simulated keys show which text a cell would receive.
 */
#include "CalGrid.h"
#include "EditMask.h"
#include "QtPrinters.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct GridSize
{
    int gridLines;
    int dataRows;
};

class GridRows : public ::testing::TestWithParam<GridSize>
{
};

// Columns 1 to 5 of every data row, as one list per row.
QStringList rowTexts(const CalGrid& grid, int row)
{
    QStringList texts;
    for (int col = CalGrid::IdealColumn; col < CalGrid::ColumnCount; ++col)
        texts << grid.cell(col, row);
    return texts;
}

} // namespace

TEST_P(GridRows, HoldsHeadersRowNumbersAndDefaultContent)
{
    const CalGrid grid(GetParam().gridLines);
    const int last = GetParam().dataRows;
    ASSERT_EQ(grid.dataRows(), last);
    // Row 0 holds the column titles and is counted too, which is why the largest int is among the
    // sizes: adding one to it before the cap would overflow.
    ASSERT_EQ(grid.rowCount(), last + 1);

    EXPECT_EQ(rowTexts(grid, 0), QStringList({" ADC", " I", "ADC1", "ADC2", "ADC3"}));
    EXPECT_EQ(grid.cell(0, 0), QString());
    for (int row = 1; row <= last; ++row)
        EXPECT_EQ(grid.cell(0, row), QString::number(row).rightJustified(2, QLatin1Char(' ')));

    EXPECT_EQ(rowTexts(grid, last), QStringList({"", "34.1", "1023", "1023", "1023"}));
    // With a single data row the first row is also the last, and the full-scale defaults win over
    // the starting current of 0.0.
    if (last > 1) {
        EXPECT_EQ(rowTexts(grid, 1), QStringList({"", "0.0", "", "", ""}));
    }
    for (int row = 2; row < last; ++row)
        EXPECT_EQ(rowTexts(grid, row), QStringList({"", "", "", "", ""})) << row;
}

// Below 1 the grid keeps one data row; a count the window cannot hold is cut to 10000.
INSTANTIATE_TEST_SUITE_P(Calibration, GridRows,
                         ::testing::Values(GridSize{15, 15}, GridSize{1, 1}, GridSize{2, 2}, GridSize{0, 1},
                                           GridSize{-7, 1}, GridSize{1000, 1000}, GridSize{1001, 1001},
                                           GridSize{10000, 10000}, GridSize{10001, 10000},
                                           GridSize{2147483647, 10000}));

TEST(CalGrid, ClearEmptiesTheDataAndPutsTheDefaultsBack)
{
    CalGrid grid(4);
    // Column 1 is filled as well, so clear has to empty the computed column along with the typed
    // ones, while titles and row numbers stay.
    for (int row = 1; row <= 4; ++row) {
        for (int col = 1; col < CalGrid::ColumnCount; ++col)
            grid.setCell(col, row, QStringLiteral("7"));
    }
    grid.clear();
    EXPECT_EQ(rowTexts(grid, 0), QStringList({" ADC", " I", "ADC1", "ADC2", "ADC3"}));
    EXPECT_EQ(rowTexts(grid, 1), QStringList({"", "0.0", "", "", ""}));
    EXPECT_EQ(rowTexts(grid, 2), QStringList({"", "", "", "", ""}));
    EXPECT_EQ(rowTexts(grid, 3), QStringList({"", "", "", "", ""}));
    EXPECT_EQ(rowTexts(grid, 4), QStringList({"", "34.1", "1023", "1023", "1023"}));
    EXPECT_EQ(grid.cell(0, 3), QStringLiteral(" 3"));
}

TEST(CalGrid, CurrentColumnTakesTwoDecimalsTheReadingsFourDigits)
{
    EXPECT_EQ(CalGrid::editMask(CalGrid::CurrentColumn, 1), QStringLiteral("99.99"));
    for (int col = CalGrid::FirstReadingColumn; col <= CalGrid::LastReadingColumn; ++col)
        EXPECT_EQ(CalGrid::editMask(col, 1), QStringLiteral("9999"));
}

namespace {

struct MaskedEdit
{
    const char* mask;
    const char* before;
    // Keys after the whole text was selected, as when a typed key opens the editor.
    const char* typed;
    // With the text still selected, the first backspace removes all of it and the remaining ones
    // find nothing to erase.
    int erase; // backspaces after typing
    const char* cellText;
};

class MaskedEdits : public ::testing::TestWithParam<MaskedEdit>
{
};

} // namespace

// The text a cell receives keeps a blank at every digit position left empty.
TEST_P(MaskedEdits, LeaveBlanksAtEmptyDigitPositions)
{
    const MaskedEdit& edit = GetParam();
    QLineEdit editor;
    // The mask has to be set before the text, so that the text is laid out on its digit positions:
    // "1.5" becomes "1 .5 ", with the point in its fixed place.
    editor.setInputMask(qtInputMask(QString::fromLatin1(edit.mask)));
    editor.setText(QString::fromLatin1(edit.before));
    editor.selectAll();
    QTest::keyClicks(&editor, QString::fromLatin1(edit.typed));
    for (int i = 0; i < edit.erase; ++i)
        QTest::keyClick(&editor, Qt::Key_Backspace);
    // displayText keeps the blanks of unfilled positions, whereas text would drop them and hide
    // what is being checked.
    EXPECT_EQ(editor.displayText(), QString::fromLatin1(edit.cellText));
}

INSTANTIATE_TEST_SUITE_P(
    Calibration, MaskedEdits,
    ::testing::Values(MaskedEdit{"99.99", "", "5", 0, "5 .  "}, MaskedEdit{"99.99", "0.0", "5", 0, "5 .  "},
                      MaskedEdit{"99.99", "0.0", "", 5, "  .  "}, MaskedEdit{"99.99", "", "1.5", 0, "1 .5 "},
                      MaskedEdit{"99.99", "", "12.25", 0, "12.25"}, MaskedEdit{"99.99", "", "x", 0, "  .  "},
                      MaskedEdit{"9999", "", "12", 0, "12  "}, MaskedEdit{"9999", "1023", "", 4, "    "},
                      MaskedEdit{"9999", "", "10234", 0, "1023"}));

TEST(EditMask, SwapsOptionalAndRequiredDigitsAndEscapesOtherMaskCharacters)
{
    EXPECT_EQ(qtInputMask(QStringLiteral("99.99")), QStringLiteral("00.00"));
    EXPECT_EQ(qtInputMask(QStringLiteral("9999")), QStringLiteral("0000"));
    // In a Qt mask 0 is an optional digit and 9 a required one, the reverse of the grid's masks,
    // so 990 turns into 009. A is a mask character to Qt and needs the backslash to stand for
    // itself; the colon does not.
    EXPECT_EQ(qtInputMask(QStringLiteral("990A:")), QStringLiteral("009\\A:"));
}
