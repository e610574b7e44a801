#include "Deviation.h"
#include "DeviationGraph.h"
#include "DeviationTicks.h"
#include "GridRows.h"

#include <QImage>
#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

struct DeviationCase
{
    double reading;
    double amps;
    double deviation;
    bool outside;
};

struct TicksCase
{
    double largest;
    int perSide; // labels that fit either side of zero
    double range;
    double step;
};

// The scale's step is 1, 2 or 5 times a power of ten (0.5 A at least).
bool oneTwoFive(double step)
{
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    return std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 || std::fabs(mantissa - 5) < 1e-9;
}

} // namespace

// Whatever the readings, the scale holds the largest deviation in a handful of 1-2-5 ticks, each
// with a short label of its own: a mistyped current of 1e300 or a reading of 3 000 000 must not
// make the view count its way up in 0.5 A steps.
TEST(DeviationTicks, HoldTheLargestDeviationInAFewShortDistinctLabels)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double largestDouble = std::numeric_limits<double>::max();
    const TicksCase cases[] = {
        {0.0, 6, 1.0, 0.5},
        {0.67, 6, 1.0, 0.5},
        {1.1, 6, 1.5, 0.5},
        {3.0, 6, 3.0, 0.5},
        {3.2, 6, 4.0, 1.0},
        {11.0, 6, 12.0, 2.0},
        {99990.0, 6, 1e5, 2e4},
        {1e300, 6, 1e300, 2e299},
        {1.0, 1, 1.0, 1.0},
        {2.0, 0, 2.0, 2.0},
        {0.4, 40, 1.0, 0.5},
        {inf, 6, 1.0, 0.5},
        {std::nan(""), 6, 1.0, 0.5},
        {-5.0, 6, 1.0, 0.5},
        {largestDouble, 6, 1e308, 2e307},
        {largestDouble, 1, 1e308, 1e308},
        {4.9e-324, 6, 1.0, 0.5},
    };
    for (const TicksCase& c : cases) {
        const DeviationTicks ticks = deviationTicks(c.largest, c.perSide);
        const std::vector<double> values = ticks.values();
        SCOPED_TRACE(testing::Message() << c.largest << " with room for " << c.perSide);
        EXPECT_DOUBLE_EQ(ticks.range, c.range);
        EXPECT_DOUBLE_EQ(ticks.step, c.step);
        EXPECT_TRUE(oneTwoFive(ticks.step)) << ticks.step;
        ASSERT_GE(values.size(), 3u);
        EXPECT_LE(values.size(), size_t(2 * std::clamp(c.perSide, 1, DeviationMaxTicksPerSide) + 1));
        EXPECT_DOUBLE_EQ(values.front(), -ticks.range);
        EXPECT_DOUBLE_EQ(values.back(), ticks.range);
        QSet<QString> labels;
        for (const double value : values) {
            const QString label = deviationTickLabel(value, ticks.step);
            EXPECT_LE(label.size(), 7) << label.toStdString();
            labels.insert(label);
        }
        EXPECT_EQ(labels.size(), qsizetype(values.size()));
    }
}

TEST(DeviationTicks, LabelsShowWhatTheStepNeeds)
{
    EXPECT_EQ(deviationTickLabel(-1.0, 0.5), QStringLiteral("-1.0"));
    EXPECT_EQ(deviationTickLabel(0.0, 0.5), QStringLiteral("0.0"));
    // The view labels its ticks top down, negated: the zero line's label is no "-0.0".
    EXPECT_EQ(deviationTickLabel(-0.0, 0.5), QStringLiteral("0.0"));
    EXPECT_EQ(deviationTickLabel(-0.0, 2.0), QStringLiteral("0"));
    EXPECT_EQ(deviationTickLabel(12.0, 2.0), QStringLiteral("12"));
    EXPECT_EQ(deviationTickLabel(-100000.0, 20000.0), QStringLiteral("-100000"));
    EXPECT_EQ(deviationTickLabel(1.2e6, 2e5), QStringLiteral("1.2e+06"));
    EXPECT_EQ(deviationTickLabel(1e300, 2e299), QStringLiteral("1e+300"));
}

TEST(Deviation, OfAReadingIsTheCurrentItStandsForLessTheReferenceAndTheLimitIsInclusive)
{
    const DeviationCase cases[] = {
        {300, 10.0, 0.0, false},   {16, 0.5, 0.0333, false},   {14, 0.5, -0.0333, false},
        {15, 0.0, 0.5, false},     {0, 0.5, -0.5, false},      {315, 10.0, 0.5, false},
        {316, 10.0, 0.5333, true}, {284, 10.0, -0.5333, true}, {1023, 34.1, 0.0, false},
        {1023, 33.0, 1.1, true},   {0, 0.0, 0.0, false},
    };
    for (const DeviationCase& c : cases) {
        EXPECT_NEAR(deviationAmps(c.reading, c.amps), c.deviation, 1e-4) << c.reading << " at " << c.amps;
        const std::vector<DeviationPoint> points = deviationPoints({{c.amps, c.reading}});
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].outside, c.outside) << c.reading << " at " << c.amps;
    }
}

TEST(Deviation, SummaryKeepsTheSignOfTheLargestAndSaysWhetherAllAreWithin)
{
    // Typed in any order; the view runs by current.
    const std::vector<DeviationPoint> points = deviationPoints({{20, 598}, {0, 3}, {10, 309}});
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].amps, 0.0);
    EXPECT_EQ(points[2].amps, 20.0);
    const std::optional<DeviationSummary> summary = summarizeDeviation(points);
    ASSERT_TRUE(summary);
    EXPECT_NEAR(summary->largest, 0.3, 1e-9);
    EXPECT_TRUE(summary->within);
    EXPECT_EQ(deviationLogLine(2, summary),
              QStringLiteral("ADC2 deviation: largest +0.30 A, all within +-0.5 A"));

    const std::optional<DeviationSummary> off = summarizeDeviation(deviationPoints({{0, 3}, {10, 280}}));
    ASSERT_TRUE(off);
    EXPECT_NEAR(off->largest, -0.6667, 1e-4);
    EXPECT_FALSE(off->within);
    EXPECT_EQ(deviationLogLine(1, off), QStringLiteral("ADC1 deviation: largest -0.67 A, outside +-0.5 A"));

    // A current mistyped by hundreds of powers of ten still gives a line one can read.
    EXPECT_EQ(deviationLogLine(1, DeviationSummary{-1e300, false}),
              QStringLiteral("ADC1 deviation: largest -1e+300 A, outside +-0.5 A"));
    EXPECT_EQ(deviationLogLine(2, DeviationSummary{1.7e308, false}),
              QStringLiteral("ADC2 deviation: largest +1.7e+308 A, outside +-0.5 A"));

    EXPECT_FALSE(summarizeDeviation({}));
    EXPECT_EQ(deviationLogLine(3, std::nullopt), QStringLiteral("ADC3 deviation: no points"));
}

TEST(DeviationGraph, DrawsEachChannelInItsColourAndMarksPointsBeyondTheLimits)
{
    CalGrid grid = gridOf({{"0.0", "0", "3", ""}, {"10.0", "300", "280", ""}, {"20.0", "600", "601", ""}});
    QImage image(318, 403, QImage::Format_RGB32);
    image.fill(Qt::black);
    CanvasState state;
    ChannelDeviations summaries;
    {
        GraphCanvas canvas(image, state);
        summaries = drawDeviationGraph(canvas, grid);
    }
    ASSERT_TRUE(summaries[0]);
    EXPECT_NEAR(summaries[0]->largest, 0.0, 1e-9);
    ASSERT_TRUE(summaries[1]);
    EXPECT_FALSE(summaries[1]->within);
    EXPECT_FALSE(summaries[2]);
    // Collecting the points wrote the ideal readings, as a redraw of the graph does.
    EXPECT_EQ(grid.cell(CalGrid::IdealColumn, 2), QStringLiteral("300.0"));

    auto count = [&image](const QColor& colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == colour ? 1 : 0;
        }
        return n;
    };
    EXPECT_GT(count(QColor(255, 0, 255)), 0); // ADC1, fuchsia
    EXPECT_GT(count(QColor(128, 128, 0)), 0); // ADC2, olive
    EXPECT_EQ(count(QColor(0, 255, 255)), 0); // ADC3 has no points
    EXPECT_GT(count(QColor(0, 128, 0)), 0);   // the limit lines
    // One ADC2 point lies 0.67 A low: only it carries the red square.
    const int red = count(QColor(255, 0, 0));
    EXPECT_GT(red, 0);

    CalGrid inside = gridOf({{"0.0", "0", "3", ""}, {"10.0", "300", "290", ""}});
    QImage calm(318, 403, QImage::Format_RGB32);
    {
        GraphCanvas canvas(calm, state);
        drawDeviationGraph(canvas, inside);
    }
    image = calm;
    EXPECT_EQ(count(QColor(255, 0, 0)), 0);
}

// Redraws keep what they worked out from unchanged readings; an edit between two redraws on the
// same canvas must still show in the next one, whichever channel it touches.
TEST(DeviationGraph, RedrawAfterAnEditShowsTheNewReadings)
{
    struct Case
    {
        const char* name;
        int col;
        int row;
        QString text;
        int channel;
        double largest;
    };
    const Case cases[] = {
        {"a reading moved off the line", CalGrid::FirstReadingColumn, 2, QStringLiteral("315"), 0, 0.5},
        {"a reading put back on the line", CalGrid::FirstReadingColumn + 1, 2, QStringLiteral("300"), 1, 0.1},
        {"a current changed under the readings", CalGrid::CurrentColumn, 2, QStringLiteral("11.0"), 0, -1.0},
        {"a reading cleared", CalGrid::FirstReadingColumn + 1, 1, QString(), 1, -0.6667},
        {"a channel's first reading typed", CalGrid::FirstReadingColumn + 2, 1, QStringLiteral("30"), 2, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalGrid grid = gridOf({{"0.0", "0", "3", ""}, {"10.0", "300", "280", ""}});
        QImage image(318, 403, QImage::Format_RGB32);
        CanvasState state;
        {
            GraphCanvas canvas(image, state);
            drawDeviationGraph(canvas, grid);
        }
        grid.setCell(c.col, c.row, c.text);
        ChannelDeviations summaries;
        {
            GraphCanvas canvas(image, state);
            summaries = drawDeviationGraph(canvas, grid);
        }
        ASSERT_TRUE(summaries[c.channel]);
        EXPECT_NEAR(summaries[c.channel]->largest, c.largest, 1e-4);
    }
}

// The window draws every grid it holds on one canvas: a grid built with as many edits as the one
// drawn before must not be taken for it.
TEST(DeviationGraph, AnotherGridWithAsManyEditsShowsItsOwnReadings)
{
    CalGrid first = gridOf({{"0.0", "0", "3", ""}, {"10.0", "300", "280", ""}});
    CalGrid second = gridOf({{"0.0", "0", "3", ""}, {"10.0", "315", "280", ""}});
    QImage image(318, 403, QImage::Format_RGB32);
    CanvasState state;
    {
        GraphCanvas canvas(image, state);
        drawDeviationGraph(canvas, first);
    }
    ChannelDeviations summaries;
    {
        GraphCanvas canvas(image, state);
        summaries = drawDeviationGraph(canvas, second);
    }
    ASSERT_TRUE(summaries[0]);
    EXPECT_NEAR(summaries[0]->largest, 0.5, 1e-4);
}
