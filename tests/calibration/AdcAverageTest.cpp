/*
 * Checks how repeated ADC samples become one reading per channel: a mean rounded to a whole count,
 * with the distance between the largest and smallest sample beside it. Samples go in as rows of
 * three channels and come out as averages and spreads, which in turn feed the cell text, the
 * steadiness check and the log line.
 */
#include "AdcAverage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

struct Averaging
{
    std::vector<int> samples;
    int average;
    int spread;
};

} // namespace

TEST(AdcAverage, RoundsTheMeanToTheNearestCountHalvesToEvenAndMeasuresTheSpread)
{
    const Averaging cases[] = {
        {{301}, 301, 0},
        {{300, 301}, 300, 1},      // 300.5: the even neighbour below
        {{301, 302}, 302, 1},      // 301.5: the even neighbour above
        {{300, 300, 301}, 300, 1}, // 300.33
        {{300, 301, 301}, 301, 1}, // 300.67
        {{0, 1}, 0, 1},            // 0.5
        {{1, 2, 2, 1}, 2, 1},      // 1.5
        {{1023, 1023, 1022, 1023}, 1023, 1},
        {{290, 310, 300, 300, 300, 300, 300, 300}, 300, 20},
        {{5, 3, 9, 1, 7, 2, 8, 6}, 5, 8}, // 41 / 8 = 5.125, extremes anywhere in the row
    };
    for (const Averaging& c : cases) {
        const ChannelReading reading = channelReading(c.samples);
        EXPECT_EQ(reading.average, c.average) << ::testing::PrintToString(c.samples);
        EXPECT_EQ(reading.spread, c.spread) << ::testing::PrintToString(c.samples);
    }
    // An empty list has no mean, so it must throw rather than return a count.
    EXPECT_THROW(averageCount({}), std::invalid_argument);
}

TEST(AdcAverage, EachChannelIsAveragedOnItsOwn)
{
    // Each inner list is one sampling of the three channels, so a channel is a column here: the
    // first holds 100, 101, 101, which is 302 / 3 = 100.67 and rounds to 101.
    const PhaseReadings readings = phaseReadings({{100, 200, 300}, {101, 200, 305}, {101, 201, 302}});
    EXPECT_EQ(readings[0].average, 101);
    EXPECT_EQ(readings[0].spread, 1);
    EXPECT_EQ(readings[1].average, 200);
    EXPECT_EQ(readings[1].spread, 1);
    EXPECT_EQ(readings[2].average, 302);
    EXPECT_EQ(readings[2].spread, 5);
}

TEST(AdcAverage, CellTextIsWhatTypingTheDigitsLeaves)
{
    EXPECT_EQ(readingCellText(301), QStringLiteral("301 "));
    EXPECT_EQ(readingCellText(0), QStringLiteral("0   "));
    EXPECT_EQ(readingCellText(45), QStringLiteral("45  "));
    EXPECT_EQ(readingCellText(1023), QStringLiteral("1023"));
}

TEST(AdcAverage, TheLogLineWarnsOnlyWhenASpreadExceedsTheLimit)
{
    const PhaseReadings steady{{{301, 3}, {302, 0}, {299, 2}}};
    EXPECT_TRUE(readingSteady(steady, 3));
    EXPECT_EQ(readingLogLine(4, steady, 3),
              QStringLiteral("Row 4 read: ADC1 301, ADC2 302, ADC3 299 (spread 3, 0, 2)"));

    const PhaseReadings unsteady{{{301, 1}, {302, 0}, {299, 4}}};
    EXPECT_FALSE(readingSteady(unsteady, 3));
    // The limit itself still counts as steady: a spread of 4 fails against 3 but passes against 4.
    EXPECT_TRUE(readingSteady(unsteady, 4));
    EXPECT_EQ(readingLogLine(12, unsteady, 3),
              QStringLiteral("Row 12 read: ADC1 301, ADC2 302, ADC3 299 (spread 1, 0, 4)"
                             " - spread above 3: current not steady, read again"));
    EXPECT_EQ(unsteadyReadingText(12, 3),
              QStringLiteral("Row 12: spread above 3, current not steady, read again"));
}
