#include "DefaultRow.h"
#include "CalGrid.h"

#include <QList>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// A five-row grid with its default content, changed by the case, and the rows the case says the
// meter read.
struct DefaultRowCase
{
    const char* name;
    std::function<void(CalGrid&)> change;
    QList<int> readFromMeter;
    std::optional<int> untouched;
};

class UntouchedDefaultRow : public ::testing::TestWithParam<DefaultRowCase>
{
};

void PrintTo(const DefaultRowCase& c, std::ostream* os)
{
    *os << c.name;
}

void leaveAsIs(CalGrid&) {}

} // namespace

TEST_P(UntouchedDefaultRow, IsTheLastRowStillAtFullScaleWhenOtherRowsCameFromTheMeter)
{
    const DefaultRowCase& c = GetParam();
    CalGrid grid(5);
    c.change(grid);
    EXPECT_EQ(untouchedDefaultRow(grid, c.readFromMeter), c.untouched);
}

INSTANTIATE_TEST_SUITE_P(
    Calibration, UntouchedDefaultRow,
    ::testing::Values(
        DefaultRowCase{"OtherRowsRead", leaveAsIs, {1, 2, 3}, 5},
        DefaultRowCase{"OneOtherRowRead", leaveAsIs, {4}, 5},
        // Typed or loaded by hand: nothing says which readings are the meter's.
        DefaultRowCase{"NoRowRead", leaveAsIs, {}, std::nullopt},
        DefaultRowCase{"LastRowReadToo", leaveAsIs, {1, 5}, std::nullopt},
        DefaultRowCase{"LastRowAloneRead", leaveAsIs, {5}, std::nullopt},
        // The texts the edit masks leave when the same values are typed again.
        DefaultRowCase{"DefaultRetypedThroughTheMasks",
                       [](CalGrid& g) {
                           g.setCell(CalGrid::CurrentColumn, 5, QStringLiteral("34.1 "));
                           g.setCell(CalGrid::FirstReadingColumn, 5, QStringLiteral("1023"));
                       },
                       {1},
                       5},
        DefaultRowCase{"CurrentChanged",
                       [](CalGrid& g) { g.setCell(CalGrid::CurrentColumn, 5, QStringLiteral("34.0 ")); },
                       {1},
                       std::nullopt},
        DefaultRowCase{"OneReadingChanged",
                       [](CalGrid& g) { g.setCell(CalGrid::LastReadingColumn, 5, QStringLiteral("1019")); },
                       {1},
                       std::nullopt},
        DefaultRowCase{"ReadingsEmptied",
                       [](CalGrid& g) {
                           for (int col = CalGrid::FirstReadingColumn; col <= CalGrid::LastReadingColumn;
                                ++col)
                               g.setCell(col, 5, QString());
                       },
                       {1},
                       std::nullopt},
        // The default moved up by hand is no longer the last row: the last row is what is judged.
        DefaultRowCase{"DefaultCopiedIntoAnotherRow",
                       [](CalGrid& g) {
                           g.setCell(CalGrid::CurrentColumn, 4, QStringLiteral("34.1"));
                           g.setCell(CalGrid::CurrentColumn, 5, QString());
                       },
                       {1},
                       std::nullopt}),
    [](const ::testing::TestParamInfo<DefaultRowCase>& info) { return std::string(info.param.name); });

TEST(UntouchedDefaultRow, OneRowGridHasNoOtherRowToReadFromTheMeter)
{
    const CalGrid grid(1);
    EXPECT_EQ(untouchedDefaultRow(grid, {1}), std::nullopt);
    EXPECT_EQ(untouchedDefaultRow(grid, {}), std::nullopt);
}
