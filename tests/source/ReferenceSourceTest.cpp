// The instrument's verbs against the virtual source on a pseudo-terminal, and the plan the grid gives.
#include "ReferenceSource.h"
#include "CalGrid.h"
#include "CalibrationPlan.h"
#include "VirtualSource.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ReferenceSource, TheCurrentGoesOutWithThreeDecimalsAndAPointWhateverTheLocale)
{
    // Holds the default in force until now. The default locale is process-wide, so it is put back
    // at the end; the checks between are EXPECT, which do not leave the test early and skip that.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ReferenceSource::setCurrentText(QStringLiteral("OUT %1 A"), 4.0), QByteArray("OUT 4.000 A"));
    // The third decimal is rounded, not cut: 12.3456 becomes 12.346.
    EXPECT_EQ(ReferenceSource::setCurrentText(QStringLiteral("SOUR:CURR %1"), 12.3456),
              QByteArray("SOUR:CURR 12.346"));
    // Each %1 in the template is replaced, not just the first.
    EXPECT_EQ(ReferenceSource::setCurrentText(QStringLiteral("I=%1;I?%1"), 0.5),
              QByteArray("I=0.500;I?0.500"));
    QLocale::setDefault(before);
}

// Gives each test a running virtual source and settings that point at its port. The tests build
// the ReferenceSource themselves, so they can change the settings first.
class OnTheVirtualSource : public ::testing::Test
{
protected:
    // The callback ignores its value, as no virtual meter is attached here.
    VirtualSource virtualSource{[](double) {}};
    SourceSettings settings;

    void SetUp() override
    {
        ASSERT_TRUE(virtualSource.openLink());
        virtualSource.start();
        settings.port = QString::fromStdString(virtualSource.slavePath());
        // Below the 34.1 A default, so a refusal at 20.001 A shows that this setting is the limit
        // used.
        settings.maxCurrent = 20.0;
    }
};

TEST_F(OnTheVirtualSource, VerbsReachTheSourceAndItsErrorsComeBack)
{
    // Lower than MaxCurrent, so that 16 A passes the tool's own limit and is refused by the source
    // instead.
    virtualSource.setErrorAbove(15.0);
    ReferenceSource source(settings);
    ASSERT_TRUE(source.connect()) << source.lastError().toStdString();
    EXPECT_EQ(source.identity(), QStringLiteral("VELMIRA,SIM-SOURCE,0,1.0"));
    EXPECT_TRUE(source.setCurrent(7.25));
    EXPECT_TRUE(source.switchOn());
    EXPECT_EQ(source.errors(), QString());
    EXPECT_TRUE(virtualSource.state().outputOn);
    EXPECT_EQ(virtualSource.state().setting, 7.25);
    // The source refuses 16 A; the tool hears of it through the error queue.
    EXPECT_TRUE(source.setCurrent(16.0));
    // setCurrent() returned true because the line was sent; the refusal is learned only by asking.
    // Asking also takes the entry off the queue, so the next call finds it empty.
    EXPECT_EQ(source.errors(), QStringLiteral("-222,Data out of range"));
    EXPECT_EQ(source.errors(), QString());
    EXPECT_TRUE(source.switchOff());
    EXPECT_EQ(source.errors(), QString());
    EXPECT_FALSE(virtualSource.state().outputOn);
}

TEST_F(OnTheVirtualSource, ACurrentAboveMaxCurrentIsNeverSent)
{
    ReferenceSource source(settings);
    ASSERT_TRUE(source.connect());
    // Drops what connect() may have sent, leaving only the traffic of the calls below.
    virtualSource.clearReceived();
    for (double amps : {20.001, 34.1, -0.5})
        EXPECT_FALSE(source.setCurrent(amps)) << amps;
    EXPECT_TRUE(source.lastError().contains(QStringLiteral("not sent")));
    EXPECT_TRUE(source.setCurrent(20.0));
    // The answer to ERR? also shows that the OUT line before it has arrived, so received() is not
    // read too early.
    EXPECT_EQ(source.errors(), QString());
    EXPECT_EQ(virtualSource.received(), (std::vector<std::string>{"OUT 20.000 A", "ERR?"}));
}

TEST_F(OnTheVirtualSource, WithoutAnErrorQueryNothingIsAsked)
{
    // An empty command turns the query off: errors() then reports no error, an empty string,
    // without sending anything.
    settings.errorsCommand.clear();
    ReferenceSource source(settings);
    ASSERT_TRUE(source.connect());
    virtualSource.clearReceived();
    EXPECT_EQ(source.errors(), QString());
    EXPECT_TRUE(virtualSource.received().empty());
}

TEST(CalibrationPlan, TheGridsRowsWithACurrentInRowOrder)
{
    CalGrid grid(6);
    // Rows count from 1. Blanks around a number and a bare decimal point are accepted, and 0 A is
    // a point of the plan, unlike the empty row 2.
    grid.setCell(CalGrid::CurrentColumn, 1, QStringLiteral(" 0.  "));
    grid.setCell(CalGrid::CurrentColumn, 3, QStringLiteral("12.5 "));
    // The last row still holds its default full scale and 1023 in each channel: no point of the plan.
    QString problem;
    EXPECT_EQ(planFromGrid(grid, problem).size(), 2u);
    EXPECT_EQ(defaultRowLeftOut(grid), 6);
    // One reading other than 1023 makes the last row a typed one, so it joins the plan as its
    // third point.
    grid.setCell(CalGrid::FirstReadingColumn, 6, QStringLiteral("1010"));
    EXPECT_EQ(defaultRowLeftOut(grid), std::nullopt);
    const CalibrationPlan plan = planFromGrid(grid, problem);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_EQ(plan.size(), 3u);
    // A point keeps its grid row, which differs from its index once rows are left out.
    EXPECT_EQ(plan[1].row, 3);
    EXPECT_EQ(plan[1].amps, 12.5);
    // A current equal to the limit is allowed: row 6 holds 34.1 A and passes at 34.1 but not at
    // 30.
    EXPECT_EQ(planProblem(plan, 34.1), QString());
    EXPECT_EQ(planProblem(plan, 30.0), QStringLiteral("row 6: 34.100 A is above MaxCurrent=30.000 A"));
    EXPECT_EQ(planProblem({}, 30.0), QStringLiteral("no row of the grid holds a reference current"));
}

TEST(CalibrationPlan, TheWholeAmperePlanNeedsThirtyFiveRowsAndReplacesTypedOnes)
{
    // The plan runs from 0 to 34 A in whole amperes, 35 points, so 15 rows cannot hold it. The
    // default last row does not count as typed.
    CalGrid small(15);
    EXPECT_FALSE(gridHasTypedRows(small));
    EXPECT_FALSE(fillStandardPlan(small));

    CalGrid grid(40);
    grid.setCell(CalGrid::FirstReadingColumn, 7, QStringLiteral("99"));
    EXPECT_TRUE(gridHasTypedRows(grid));
    ASSERT_TRUE(fillStandardPlan(grid));
    QString problem;
    const CalibrationPlan plan = planFromGrid(grid, problem);
    ASSERT_EQ(plan.size(), 35u);
    for (int i = 0; i < 35; ++i) {
        // Row 1 is 0 A, so the row is the current plus one, up to row 35 at 34 A.
        EXPECT_EQ(plan[std::size_t(i)].row, i + 1);
        EXPECT_EQ(plan[std::size_t(i)].amps, double(i));
    }
    EXPECT_TRUE(grid.cell(CalGrid::FirstReadingColumn, 7).isEmpty());
    EXPECT_TRUE(
        grid.cell(CalGrid::FirstReadingColumn, 40).isEmpty()); // Clear's 1023 at full scale is gone too
}
