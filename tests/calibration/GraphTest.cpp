/*
 * Checks the calibration graph on two levels: the arithmetic that turns amperes and ADC counts
 * into pixels, and the picture painted from it. A drawing test builds a small grid with gridOf,
 * paints it, usually through draw, and compares single pixels with exact colours. The probed
 * pixels are worked out from the scale, so when many tests fail at once the scale tests are the
 * ones to look at first. The canvas state left by the drawing is checked as well, because
 * drawReadout paints with it later.
 */
#include "Graph.h"
#include "AppError.h"
#include "CalGrid.h"
#include "GraphScale.h"
#include "GridPoints.h"
#include "GridRows.h"
#include "QtPrinters.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The image's designed size.
constexpr int W = 318;
constexpr int H = 403;

const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Green(0, 128, 0);
const QColor Grey(128, 128, 128);
const QColor Fuchsia(255, 0, 255);
const QColor Olive(128, 128, 0);
const QColor Aqua(0, 255, 255);

// Image and state live outside the canvas that uses them, so a test can read both once the canvas
// is gone, or hand them to a second canvas as the read-out test does.
struct Drawing
{
    QImage image;
    CanvasState state;
};

Drawing draw(CalGrid& grid, bool showAxis, QSize size = QSize(W, H))
{
    Drawing drawing{QImage(size, QImage::Format_RGB32), {}};
    // Red is not among the colours the tests expect, so a pixel the drawing leaves out cannot pass
    // for background or for a line.
    drawing.image.fill(Qt::red);
    GraphCanvas canvas(drawing.image, drawing.state);
    drawGraph(canvas, grid, showAxis);
    return drawing;
}

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

TEST(GraphScale, DesignedImagePlacesLinesAndPointsWhereTheScaleSays)
{
    // Half an ampere is 4.08 pixels across. Upwards it is 15 counts, at 1023 / 34.1 = 30 counts an
    // ampere, which makes 5.3 pixels.
    EXPECT_EQ(halfAmpPixels(W), 4);
    EXPECT_EQ(halfAmpCountPixels(H), 5);
    EXPECT_EQ(ampGridX(1, W), 28);
    EXPECT_EQ(ampGridX(2, W), 36);
    EXPECT_EQ(ampGridX(33, W), 289);
    // With 20 pixels kept free on each side, 278 pixels stand for 34.1 A and 363 for 1023 counts.
    // The point at 10 A and 300 counts lies at 20 + 81.52 = 101.52 across, hence 102, and at 383 -
    // 106.45 = 276.55 down, hence 277.
    const SeriesScale scale = seriesScaleFor(W, H);
    EXPECT_EQ(seriesPixel({10, 300}, scale, H), QPoint(102, 277));
    EXPECT_EQ(seriesPixel({20, 598}, scale, H), QPoint(183, 171));
    EXPECT_EQ(seriesPixel({0, 0}, scale, H), QPoint(20, 383));
    EXPECT_EQ(seriesPixel({34.1, 1023}, scale, H), QPoint(298, 20));
}

TEST(GraphScale, PixelsHalfwayRoundToTheEvenNeighbour)
{
    // 341 pixels across the plot make 10 pixels an ampere, so quarter amperes fall halfway.
    const SeriesScale scale = seriesScaleFor(381, 1063);
    ASSERT_EQ(scale.sx, 10.0);
    ASSERT_EQ(scale.sy, 1.0);
    // 0.25 A lies at 22.5 and goes down to 22, 0.75 A at 27.5 and goes up to 28. The double
    // nearest to 0.05 is a hair above it, so its exact position is just past 20.5 and must give
    // 21; plain double arithmetic would lose that excess and give 20.
    const struct
    {
        double amps;
        int x;
    } cases[] = {{0.25, 22}, {0.75, 28}, {-0.25, 18}, {-0.75, 12}, {1.25, 32}, {0.05, 21}, {0.3, 23}};
    for (const auto& c : cases)
        EXPECT_EQ(seriesPixel({c.amps, 7}, scale, 1063), QPoint(c.x, 1036)) << c.amps;
}

TEST(GraphScale, PointsBeyondAnyPixelAreAFloatingPointError)
{
    const SeriesScale scale = seriesScaleFor(W, H);
    // 1e308 A overflows a double once it is scaled by about 8.15. The other two stay finite but
    // lie far outside a 32-bit pixel coordinate.
    for (const CalPoint& point : {CalPoint{1e308, 0}, CalPoint{0, -1e300}, CalPoint{1e12, 0}}) {
        try {
            seriesPixel(point, scale, H);
            // Reached only when nothing was thrown; without it a missing error would go unnoticed.
            ADD_FAILURE() << point.I << " " << point.ADC;
        } catch (const AppError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Invalid floating point operation"));
        }
    }
}

TEST(DrawGraph, GreenLinesRunHalfAnAmpereEitherSideOfTheIdealLine)
{
    CalGrid grid = gridOf({{""}});
    const QImage image = draw(grid, false).image;
    // The ideal line runs from (20, 383) to (298, 20). Moved right and down it becomes (24, 383)
    // to (298, 25), moved left and up (20, 378) to (294, 20), both ending at the plot's border.
    for (const QPoint end : {QPoint(24, 383), QPoint(298, 25), QPoint(20, 378), QPoint(294, 20)})
        EXPECT_EQ(at(image, end.x(), end.y()), Green) << end.x() << "," << end.y();
    // Halfway along each line.
    EXPECT_EQ(at(image, 161, 204), Green);
    EXPECT_EQ(at(image, 157, 199), Green);
    // The axes, and white between them.
    EXPECT_EQ(at(image, 20, 200), Black);
    EXPECT_EQ(at(image, 150, 383), Black);
    EXPECT_EQ(at(image, 100, 100), White);
    EXPECT_EQ(at(image, W - 1, 0), White);
}

TEST(DrawGraph, ShowAxisAddsGreyLinesForOneToThirtyThreeAmperes)
{
    CalGrid grid = gridOf({{""}});
    // A row where the green lines pass between grid lines.
    const int row = 50;
    const QImage plain = draw(grid, false).image;
    const QImage axis = draw(grid, true).image;
    std::vector<int> greyColumns;
    for (int x = 0; x < W; ++x) {
        EXPECT_NE(at(plain, x, row), Grey) << x;
        if (at(axis, x, row) == Grey)
            greyColumns.push_back(x);
    }
    // Has to stop the test on a wrong count, because index 32 is read below.
    ASSERT_EQ(greyColumns.size(), 33u);
    EXPECT_EQ(greyColumns[0], 28);
    EXPECT_EQ(greyColumns[1], 36);
    EXPECT_EQ(greyColumns[32], 289);
    // From the top of the plot down to the bitmap's bottom edge, past the axis.
    EXPECT_EQ(at(axis, 28, 20), Grey);
    EXPECT_EQ(at(axis, 289, H - 1), Grey);
    EXPECT_EQ(at(axis, 28, 19), White);
    EXPECT_EQ(at(axis, 28, 383), Black);
}

TEST(DrawGraph, PointsCarryBlackCrossesOnTheSeriesLine)
{
    CalGrid grid = gridOf({{"10", "300"}, {"20", "598"}});
    const QImage image = draw(grid, false).image;
    for (const QPoint centre : {QPoint(102, 277), QPoint(183, 171)}) {
        for (const QPoint arm :
             {QPoint(-7, 0), QPoint(7, 0), QPoint(0, -7), QPoint(0, 7), QPoint(-4, 0), QPoint(0, 4)}) {
            const QPoint p = centre + arm;
            EXPECT_EQ(at(image, p.x(), p.y()), Black) << p.x() << "," << p.y();
        }
    }
    // The line on to the next point starts at a cross's centre; the last one stays black.
    EXPECT_EQ(at(image, 183, 171), Black);
    // The series line of ADC1 from the origin towards the first point.
    EXPECT_EQ(at(image, 61, 330), Fuchsia);
    // Midway between the crosses: (102 + 183) / 2 = 142.5 and (277 + 171) / 2 = 224, well clear of
    // their 7-pixel arms.
    EXPECT_EQ(at(image, 142, 224), Fuchsia);
}

TEST(DrawGraph, RowOrderDoesNotChangeThePicture)
{
    // ADC2 has no count at 30 A, so the series differ in length and each count must stay with its
    // own current. Joining the points in the order typed would send the lines back and forth.
    CalGrid inOrder = gridOf({{"0", "3", "5"}, {"10", "300", "290"}, {"20", "598", "610"}, {"30", "905"}});
    CalGrid shuffled = gridOf({{"20", "598", "610"}, {"30", "905"}, {"0", "3", "5"}, {"10", "300", "290"}});
    EXPECT_EQ(draw(inOrder, true).image, draw(shuffled, true).image);
}

TEST(DrawGraph, SinglePointGetsDottedAndSolidLineFromTheOrigin)
{
    CalGrid one = gridOf({{"20", "598"}});
    const QImage image = draw(one, false).image;
    EXPECT_EQ(at(image, 183, 171), Black);
    // Halfway from the origin at (20, 383) to the cross. A dotted line alone could have a gap
    // here.
    EXPECT_EQ(at(image, 101, 277), Fuchsia);
}

namespace {

struct LastPen
{
    std::vector<Row> rows;
    QColor pen;
};

class CanvasAfterDrawing : public ::testing::TestWithParam<LastPen>
{
};

} // namespace

// The read-out draws in what the redraw leaves: white brush, blue bold Courier New, and a
// solid 2-pixel pen in the colour of the last series that had points.
TEST_P(CanvasAfterDrawing, KeepsTheStateTheReadoutDrawsIn)
{
    CalGrid grid = gridOf(GetParam().rows);
    const CanvasState state = draw(grid, true).state;
    EXPECT_EQ(state.brushColor, White);
    EXPECT_EQ(state.fontColor, Blue);
    EXPECT_EQ(state.font.family(), QStringLiteral("Courier New"));
    EXPECT_TRUE(state.font.bold());
    EXPECT_EQ(state.font.pixelSize(), 16);
    EXPECT_EQ(state.penColor, GetParam().pen);
    EXPECT_EQ(state.penWidth, 2);
    EXPECT_EQ(state.penStyle, Qt::SolidLine);
}

// A series changes the pen only if it has a point. With none the green of the limit lines stays;
// ADC1, ADC2 and ADC3 leave fuchsia, olive and aqua. In the last case the 9 stands in a row
// without a current, so it makes no point and the olive of ADC2 remains.
INSTANTIATE_TEST_SUITE_P(Calibration, CanvasAfterDrawing,
                         ::testing::Values(LastPen{{{"1"}}, Green}, LastPen{{{"1", "30"}}, Fuchsia},
                                           LastPen{{{"1", "30", "31"}}, Olive},
                                           LastPen{{{"1", "", "", "9"}}, Aqua},
                                           LastPen{{{"1", "30", "", "9"}, {"2", "", "", ""}}, Aqua},
                                           LastPen{{{"1", "", "31"}, {"", "", "", "9"}}, Olive}));

TEST(DrawGraph, FontIsTheOneTheTextSizesComeFrom)
{
    CalGrid grid = gridOf({{""}});
    const CanvasState state = draw(grid, false).state;
    // fontconfig answers Courier New with a metric-compatible face; the widths are measured on it.
    const QFontInfo info(state.font);
    EXPECT_TRUE(info.bold());
    EXPECT_EQ(info.pixelSize(), 16);
}

TEST(DrawGraph, UnreadableCellStopsTheDrawingWithItsMessage)
{
    // The blank inside "1 2 " makes it unreadable, and the message drops the one at its end. 1e308
    // is a readable number and fails only when scaled. The third grid has counts in ADC3 alone, so
    // an error must also get through when the series before it are empty.
    const std::vector<std::pair<std::vector<Row>, QString>> cases = {
        {{{"0.50", "1 2 "}}, QStringLiteral("'1 2' is not a valid integer value")},
        {{{"1", "30"}, {"1e308", "5"}}, QStringLiteral("Invalid floating point operation")},
        {{{"1", "", "", "5"}, {"x", "", "", "6"}}, QStringLiteral("'x' is not a valid floating point value")},
    };
    for (const auto& [rows, message] : cases) {
        CalGrid grid = gridOf(rows);
        try {
            draw(grid, false);
            ADD_FAILURE() << "no error for " << message.toStdString();
        } catch (const AppError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

TEST(DrawGraph, NullBitmapStillCollectsThePoints)
{
    CalGrid grid = gridOf({{"1", "30"}});
    QImage none;
    CanvasState state;
    GraphCanvas canvas(none, state);
    drawGraph(canvas, grid, true);
    // With nothing to paint on, the rest of the work must still be done: column 1 reads 30.0 for
    // 30 counts at 1 A, and the pen ends in the colour of ADC1.
    EXPECT_EQ(grid.cell(1, 1), QStringLiteral("30.0"));
    EXPECT_EQ(state.penColor, Fuchsia);
}

TEST(DrawReadout, CoversTheOldTextOnTheBrushColourAtThirtyThirty)
{
    CalGrid grid = gridOf({{""}});
    Drawing drawing = draw(grid, false);
    // The temporary painter ends with this statement and so releases the image before the canvas
    // paints on it. On the red strip any pixel the read-out leaves alone stands out.
    QPainter(&drawing.image).fillRect(QRect(0, 0, W, 80), Qt::red);
    const QString text = QStringLiteral("Diff: -0.03A    ");
    GraphCanvas canvas(drawing.image, drawing.state);
    drawReadout(canvas, text);
    // Measured with the font the read-out uses, trailing blanks included, since those blanks cover
    // the end of a longer old text.
    const QRect box(30, 30, canvas.textWidth(text), canvas.textHeight(text));
    int blue = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < W; ++x) {
            const QColor c = at(drawing.image, x, y);
            if (box.contains(x, y)) {
                EXPECT_NE(c, QColor(Qt::red)) << x << "," << y;
                blue += c == Blue;
            } else {
                EXPECT_EQ(c, QColor(Qt::red)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(blue, 0);
}
