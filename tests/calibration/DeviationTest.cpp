#include "Deviation.h"
#include "DeviationGraph.h"
#include "GridRows.h"

#include <QImage>
#include <gtest/gtest.h>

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

} // namespace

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
