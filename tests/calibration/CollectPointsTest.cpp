/*
 * Checks, with GoogleTest, how a calibration grid's texts become points, how those points are
 * sorted, and how a reading's deviation is shown. Tests that need particular rows build a grid
 * from row texts with gridOf, whose first text lands in column 2, the current, and the rest in the
 * reading columns from 3 on. Collecting has two results to check: the points with their count, and
 * column 1, which is rewritten with the current times 30. Conversion failures arrive as AppError
 * and are compared by message. The last tests call the collector repeatedly on one grid with edits
 * in between, since a result kept from an earlier call must not outlive the text it came from.
 */
#include "AppError.h"
#include "CalGrid.h"
#include "CalPoint.h"
#include "GridPoints.h"
#include "GridRows.h"
#include "QtPrinters.h"

#include <QStringList>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

// Found by argument lookup, so at the point type's own (global) scope.
static bool operator==(const CalPoint& a, const CalPoint& b)
{
    // Exact comparison, with no tolerance: the expected values are written as the same literals
    // the grid texts hold. It treats 0.0 and -0.0 as equal and NaN as unequal to itself, which is
    // why the large sort test compares bytes instead.
    return a.I == b.I && a.ADC == b.ADC;
}

// GoogleTest finds this by argument lookup and uses it to show points in failure messages; without
// it they would appear as raw bytes.
static void PrintTo(const CalPoint& p, std::ostream* os)
{
    *os << "(" << p.I << ", " << p.ADC << ")";
}

namespace {

// Reads column 1 of data rows 1 to dataRows(), so entry i of the result belongs to grid row i + 1.
// cell takes the column first, then the row.
QStringList idealColumn(const CalGrid& grid)
{
    QStringList texts;
    for (int row = 1; row <= grid.dataRows(); ++row)
        texts << grid.cell(CalGrid::IdealColumn, row);
    return texts;
}

// One grid and what collecting must make of it. The column is a grid column, so 4 means the third
// text of each row.
struct Collect
{
    const char* name;
    std::vector<Row> rows;
    int column;
    QStringList ideal;
    tiarray points;
};

class Collecting : public ::testing::TestWithParam<Collect>
{
};

void PrintTo(const Collect& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

TEST_P(Collecting, RewritesTheIdealColumnAndTakesRowsWithBothValues)
{
    const Collect& c = GetParam();
    CalGrid grid = gridOf(c.rows);
    // Filling column 1 first shows that rows without a current are blanked and not merely skipped.
    for (int row = 1; row <= grid.dataRows(); ++row)
        grid.setCell(CalGrid::IdealColumn, row, QStringLiteral("stale"));
    // The leftover point and the count of -1 make the test fail if collecting appends to the list
    // or leaves the count alone when nothing is found.
    tiarray points{{99, 99}};
    int count = -1;
    collectPoints(grid, points, count, c.column);
    EXPECT_EQ(idealColumn(grid), c.ideal);
    EXPECT_EQ(points, c.points);
    EXPECT_EQ(count, static_cast<int>(points.size()));
}

// Column 1 is the current times 30 with one decimal: 20 gives 600.0 and 34.1 gives 1023.0. Blanks
// inside a current are dropped, so "1 .5 " is 1.5, while a reading loses only its outer blanks. In
// the third case "1 2 " and "x" would not convert, but they sit in columns 3 and 5 while column 4
// is asked for. Cases are named by index because GoogleTest does not allow spaces in test names.
INSTANTIATE_TEST_SUITE_P(
    Calibration, Collecting,
    ::testing::Values(Collect{"masked blanks are no value",
                              {{"0.0", "12"}, {"  .  ", "40"}, {".", "50"}, {"", "60"}, {"1 .5 ", "45  "}},
                              3,
                              {"0.0", "", "", "", "45.0"},
                              {{0.0, 12}, {1.5, 45}}},
                      Collect{"rows stay in their order, missing readings still get column 1",
                              {{"20", "598"}, {"10", ""}, {"10", "  300 "}},
                              3,
                              {"600.0", "300.0", "300.0"},
                              {{20, 598}, {10, 300}}},
                      Collect{"only the asked column counts",
                              {{"2", "1 2 ", "61", ""}, {"4", "", "118", "x"}},
                              4,
                              {"60.0", "120.0"},
                              {{2, 61}, {4, 118}}},
                      Collect{"readings may be written like integers of the tool",
                              {{"34.1", "$3FF"}, {"0.01", "-3"}},
                              3,
                              {"1023.0", "0.3"},
                              {{34.1, 1023}, {0.01, -3}}},
                      Collect{"nothing to take", {{"", "5"}, {"  .  ", ""}}, 5, {"", ""}, {}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(CollectPoints, DefaultGridGivesTheFullScalePointOnly)
{
    CalGrid grid(15);
    tiarray points;
    int count = 0;
    collectPoints(grid, points, count, 3);
    // Must stop the test on failure, as points[0] is read next and an empty list has no such
    // element.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(points[0].I, 34.1);
    EXPECT_EQ(points[0].ADC, 1023);
    // Row 1 holds a current of zero, so its column 1 is filled, yet it adds no point: the single
    // point is the one at 34.1.
    EXPECT_EQ(grid.cell(1, 1), QStringLiteral("0.0"));
    EXPECT_EQ(grid.cell(1, 15), QStringLiteral("1023.0"));
    for (int row = 2; row < 15; ++row)
        EXPECT_TRUE(grid.cell(1, row).isEmpty());
}

namespace {

struct Failure
{
    std::vector<Row> rows;
    QString message;
    QStringList idealAfter; // column 1 as the failure leaves it; "*" for any text
};

class CollectFailures : public ::testing::TestWithParam<Failure>
{
};

} // namespace

// Collecting works down the rows and ends at the first text it cannot convert. Rows above keep
// their new column 1, and rows below stay blank.
TEST_P(CollectFailures, EndWithTheConversionMessageLeavingEarlierRowsRewritten)
{
    const Failure& f = GetParam();
    CalGrid grid = gridOf(f.rows);
    tiarray points;
    int count = 0;
    try {
        collectPoints(grid, points, count, 3);
        // FAIL returns from the test at once, so column 1 is not compared when the expected error
        // is absent.
        FAIL() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), f.message);
    }
    const QStringList ideal = idealColumn(grid);
    ASSERT_EQ(ideal.size(), f.idealAfter.size());
    for (qsizetype i = 0; i < ideal.size(); ++i) {
        // Used for 1e4000, where column 1 is written before the point's narrower number overflows.
        // The text itself is left open, but it must not be blank.
        if (f.idealAfter[i] == QLatin1String("*")) {
            EXPECT_FALSE(ideal[i].isEmpty()) << i;
        } else {
            EXPECT_EQ(ideal[i], f.idealAfter[i]) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calibration, CollectFailures,
    ::testing::Values(
        // The reading alone is at fault: its row's column 1 is already written.
        Failure{{{"1", "30"}, {"2", "1 2 "}, {"3", "90"}},
                "'1 2' is not a valid integer value",
                {"30.0", "60.0", ""}},
        // The current is read with its blanks removed.
        Failure{{{"1", "30"}, {"1 .x", "3"}}, "'1.x' is not a valid floating point value", {"30.0", ""}},
        Failure{{{"12.3.4", ""}}, "'12.3.4' is not a valid floating point value", {""}},
        Failure{{{"1", "9999999999"}}, "'9999999999' is not a valid integer value", {"30.0"}},
        // A current beyond what a point can hold is a floating-point error, not a wrong value.
        Failure{{{"2", "60"}, {"1e4000", "5"}}, "Floating point overflow", {"60.0", "*"}},
        // Beyond even the 80-bit range: the same error, and no "inf" in column 1.
        Failure{{{"2", "60"}, {"1e5000", "5"}}, "Floating point overflow", {"60.0", ""}},
        Failure{{{"2", "60"}, {"-1e5000", ""}}, "Floating point overflow", {"60.0", ""}},
        // Infinity and NaN are not numbers, whether or not the row has a reading.
        Failure{{{"2", "60"}, {"inf", "5"}}, "'inf' is not a valid floating point value", {"60.0", ""}},
        Failure{{{"-INF", "5"}}, "'-INF' is not a valid floating point value", {""}},
        Failure{{{"Infinity", ""}}, "'Infinity' is not a valid floating point value", {""}},
        Failure{{{"nan", "5"}}, "'nan' is not a valid floating point value", {""}}));

TEST(SortPoints, ByCurrentKeepsEqualCurrentsInRowOrder)
{
    // Equal currents carry different readings, so a sort that swapped them would show: 20 must
    // stay before 40, and 10 before 30.
    tiarray points{{2, 10}, {1, 20}, {2, 30}, {1, 40}};
    sortPoints(points, SortByCurrent);
    EXPECT_EQ(points, (tiarray{{1, 20}, {1, 40}, {2, 10}, {2, 30}}));

    tiarray none;
    sortPoints(none, SortByCurrent);
    EXPECT_TRUE(none.empty());
    tiarray one{{5, 1}};
    sortPoints(one, SortByCurrent);
    EXPECT_EQ(one, (tiarray{{5, 1}}));
}

namespace {

// The order the sort must give: n - 1 full passes of neighbour swaps, equal keys never swapped.
tiarray sortedByPasses(tiarray points, int field)
{
    // Any field other than SortByReading sorts by current.
    const auto key = [field](const CalPoint& p) { return field == SortByReading ? p.ADC : p.I; };
    // Each pass carries the largest remaining key to the end, so n - 1 passes are enough for
    // ordinary numbers. Counting from 1 avoids size() - 1, which would wrap around for an empty
    // list.
    for (size_t pass = 1; pass < points.size(); ++pass) {
        for (size_t i = 1; i < points.size(); ++i) {
            // The strict comparison is false for equal keys and for NaN, so a NaN stays put and
            // nothing crosses it. Currents 2, NaN, 1, 0 end as 2, NaN, 0, 1: each side is sorted
            // on its own.
            if (key(points[i]) < key(points[i - 1]))
                std::swap(points[i], points[i - 1]);
        }
    }
    return points;
}

} // namespace

TEST(SortPoints, GivesTheOrderOfTheNeighbourPassesForEveryKindOfList)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A fixed seed gives the same lists on each run, so a failure can be repeated.
    std::mt19937 random(20261215);
    std::vector<tiarray> lists = {
        {{3, 1}, {-0.0, 2}, {0.0, 3}, {-1, 4}, {3, 5}},
        {{5, 1}, {4, 2}, {3, 3}, {2, 4}, {1, 5}},
        {{2, 7}, {nan, 1}, {1, 9}, {0, 2}},           // a NaN current
        {{1, nan}, {0, 5}, {2, 4}, {3, nan}, {4, 1}}, // NaN readings
    };
    // Many repeated keys, as when a current is measured several times; and a full grid.
    for (int size : {2, 3, 17, 200, 10000}) {
        // The narrow range forces ties: size 17 draws from 0 to 5, so 17 points share at most six
        // currents. The reference sort needs about size squared comparisons, some 100 million per
        // field for 10000 points, which limits how far the sizes can grow.
        std::uniform_int_distribution<int> amps(0, size / 4 + 1), counts(0, 1023);
        tiarray points;
        for (int i = 0; i < size; ++i)
            points.push_back({amps(random) * 0.5, static_cast<double>(counts(random))});
        lists.push_back(points);
    }
    for (const tiarray& list : lists) {
        for (int field : {SortByCurrent, SortByReading}) {
            tiarray sorted = list;
            sortPoints(sorted, field);
            const tiarray expected = sortedByPasses(list, field);
            ASSERT_EQ(sorted.size(), expected.size());
            // The byte comparison covers the whole struct, so a CalPoint member that introduced
            // padding could make equal points differ here.
            for (size_t i = 0; i < sorted.size(); ++i) {
                // Bitwise, so that NaN and the sign of zero count too.
                EXPECT_EQ(std::memcmp(&sorted[i], &expected[i], sizeof(CalPoint)), 0)
                    << "size " << list.size() << ", field " << field << ", index " << i;
            }
        }
    }
}

namespace {

struct Readout
{
    int col;
    const char* current;
    const char* reading;
    std::optional<QString> text;
};

class Readouts : public ::testing::TestWithParam<Readout>
{
};

} // namespace

TEST_P(Readouts, ShowTheDeviationOfAReadingInAmperes)
{
    const Readout& r = GetParam();
    // The same reading goes into columns 3, 4 and 5, so one expected text serves whichever reading
    // column the case asks for.
    CalGrid grid = gridOf({{r.current, r.reading, r.reading, r.reading}});
    EXPECT_EQ(deviationReadout(grid, r.col, 1), r.text);
}

// The deviation is the reading divided by 30, minus the current: 16 / 30 is 0.533, less 0.50 gives
// 0.03, and 14 gives -0.03. The trailing blanks belong to the text. There is no readout for the
// current's own column 2, or when either text is blank or only the mask's point.
INSTANTIATE_TEST_SUITE_P(Calibration, Readouts,
                         ::testing::Values(Readout{3, "0.50", "16", QStringLiteral("Diff: 0.03A    ")},
                                           Readout{4, "0.50", "14", QStringLiteral("Diff: -0.03A    ")},
                                           Readout{5, "0.50", " 20 ", QStringLiteral("Diff: 0.17A    ")},
                                           Readout{3, " 0 .5 ", "16  ", QStringLiteral("Diff: 0.03A    ")},
                                           Readout{3, "34.1", "1023", QStringLiteral("Diff: 0.00A    ")},
                                           Readout{2, "0.50", "16", std::nullopt},
                                           Readout{3, "0.50", "    ", std::nullopt},
                                           Readout{3, "  .  ", "16", std::nullopt},
                                           Readout{3, "", "16", std::nullopt}));

TEST(DeviationReadout, UnreadableTextsRaiseTheirConversionError)
{
    const std::vector<std::pair<Row, QString>> cases = {
        {{"0.50", "1 2 "}, QStringLiteral("'1 2' is not a valid integer value")},
        {{"0.5x", "16"}, QStringLiteral("'0.5x' is not a valid floating point value")},
        {{"inf", "16"}, QStringLiteral("'inf' is not a valid floating point value")},
        {{"NaN", "16"}, QStringLiteral("'NaN' is not a valid floating point value")},
        {{"1e400", "16"}, QStringLiteral("Floating point overflow")},
        {{"-1e5000", "16"}, QStringLiteral("Floating point overflow")},
    };
    for (const auto& [row, message] : cases) {
        const CalGrid grid = gridOf({row});
        try {
            deviationReadout(grid, 3, 1);
            // Unlike FAIL, this records the failure and carries on, so the remaining cases still
            // run.
            ADD_FAILURE() << "no error for " << message.toStdString();
        } catch (const AppError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

namespace {

struct IdealText
{
    const char* current;
    const char* ideal; // column 1
};

QString ideal(const CalGrid& grid)
{
    return grid.cell(CalGrid::IdealColumn, 1);
}

// Collects once and returns the error's message, or a null string on success. The points are
// discarded, so callers look only at the message and at column 1.
QString collectError(CalGrid& grid)
{
    tiarray points;
    int count = 0;
    try {
        collectPoints(grid, points, count, CalGrid::FirstReadingColumn);
    } catch (const AppError& error) {
        return error.message();
    }
    return QString();
}

} // namespace

// A redraw converts a current only when its text changed; column 1 must read the same as when
// every redraw converted it, whatever was written over it in between.
TEST(CollectPoints, ColumnOneReadsTheSameOnEveryRedrawAndFollowsEachChange)
{
    // Small negative currents keep their sign after rounding: -0.001 times 30 is -0.03, shown as
    // -0.0. Blank and mask-only texts give a blank, not 0.0.
    const IdealText cases[] = {
        {"5", "150.0"},     {"5.0", "150.0"},   {" 5", "150.0"},   {"5 ", "150.0"}, {"1e1", "300.0"},
        {"-0", "-0.0"},     {"-0.001", "-0.0"}, {"0.01", "0.3"},   {"34.1", "1023.0"}, {"1 .5 ", "45.0"},
        {"0.05", "1.5"},    {"", ""},           {"   ", ""},       {"  .  ", ""},   {".", ""},
    };
    for (const IdealText& c : cases) {
        const QString current = QString::fromLatin1(c.current);
        // The reading is a valid one, so an error can only come from the current.
        CalGrid grid = gridOf({{c.current, "7"}});
        EXPECT_EQ(collectError(grid), QString()) << c.current;
        EXPECT_EQ(ideal(grid), QString::fromLatin1(c.ideal)) << c.current;
        // Written over between two redraws: the second one puts it right again.
        grid.setCell(CalGrid::IdealColumn, 1, QStringLiteral("stale"));
        collectError(grid);
        EXPECT_EQ(ideal(grid), QString::fromLatin1(c.ideal)) << c.current;
        // Another current and back.
        grid.setCell(CalGrid::CurrentColumn, 1, QStringLiteral("2"));
        collectError(grid);
        EXPECT_EQ(ideal(grid), QStringLiteral("60.0")) << c.current;
        // Going back to the first text must bring its own value back, not the 60.0 worked out for
        // "2" in between.
        grid.setCell(CalGrid::CurrentColumn, 1, current);
        collectError(grid);
        EXPECT_EQ(ideal(grid), QString::fromLatin1(c.ideal)) << c.current;
    }
}

TEST(CollectPoints, UnreadableCurrentFailsOnEveryRedrawUntilCorrected)
{
    const std::pair<const char*, const char*> cases[] = {
        {"x", "'x' is not a valid floating point value"},
        {"5x", "'5x' is not a valid floating point value"},
        {"1e4000", "Floating point overflow"},
        {"inf", "'inf' is not a valid floating point value"},
    };
    for (const auto& [text, message] : cases) {
        // Starts from a current that converts, so a good result already exists when the unreadable
        // text replaces it.
        CalGrid grid = gridOf({{"2", "60"}});
        collectError(grid);
        grid.setCell(CalGrid::CurrentColumn, 1, QString::fromLatin1(text));
        // The second call sees an unchanged text and must still raise the error, rather than pass
        // the row as already handled or fall back on the earlier 60.0.
        for (int redraw = 1; redraw <= 2; ++redraw)
            EXPECT_EQ(collectError(grid), QString::fromLatin1(message)) << text << ", redraw " << redraw;
        grid.setCell(CalGrid::CurrentColumn, 1, QStringLiteral("3"));
        EXPECT_EQ(collectError(grid), QString()) << text;
        EXPECT_EQ(ideal(grid), QStringLiteral("90.0")) << text;
    }
}

// Points read once are kept until a text of the grid changes; each edit shows on the next read.
TEST(CollectPoints, PointsFollowEveryEditOfTheGrid)
{
    CalGrid grid = gridOf({{"1", "30", "31"}, {"2", "60", ""}});
    tiarray points;
    int count = 0;
    collectPoints(grid, points, count, 3);
    EXPECT_EQ(points, (tiarray{{1, 30}, {2, 60}}));
    // Nothing was edited, only the column changed, so kept points must be tied to the column they
    // were read from. Row 2 has no text in column 4, and the list shrinks to one point.
    collectPoints(grid, points, count, 4);
    EXPECT_EQ(points, (tiarray{{1, 31}}));
    collectPoints(grid, points, count, 3);
    EXPECT_EQ(points, (tiarray{{1, 30}, {2, 60}}));

    grid.setCell(3, 2, QStringLiteral("61"));
    collectPoints(grid, points, count, 3);
    EXPECT_EQ(points, (tiarray{{1, 30}, {2, 61}}));
    grid.setCell(4, 2, QStringLiteral("59"));
    collectPoints(grid, points, count, 4);
    EXPECT_EQ(points, (tiarray{{1, 31}, {2, 59}}));
    EXPECT_EQ(count, 2);
    // Clearing the current removes row 1 from the points although its reading of 30 is still
    // there.
    grid.setCell(2, 1, QString());
    collectPoints(grid, points, count, 3);
    EXPECT_EQ(points, (tiarray{{2, 61}}));
    EXPECT_EQ(count, 1);
    // Points were just read successfully from this grid; the new text must replace that result
    // with an error, on the repeated call as well.
    grid.setCell(3, 2, QStringLiteral("1 2"));
    for (int redraw = 1; redraw <= 2; ++redraw)
        EXPECT_EQ(collectError(grid), QStringLiteral("'1 2' is not a valid integer value")) << redraw;
}
