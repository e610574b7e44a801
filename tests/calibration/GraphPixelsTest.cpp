// The graph drawing sets short lines from stamps and keeps pens between lines; none of that may
// move a pixel. These tests hold it against Qt drawing each line on its own.
#include "AppError.h"
#include "CalGrid.h"
#include "Convert.h"
#include "Deviation.h"
#include "DeviationGraph.h"
#include "Graph.h"
#include "GraphScale.h"
#include "GridPoints.h"
#include "GridRows.h"
#include "SeriesColors.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Green(0, 128, 0);
const QColor Grey(128, 128, 128);

// The graph drawn the plain way: every line on its own with a pen made for it, in the order the
// graph is built up, every text on its own background. A point without a pixel ends it there.
void drawPlainGraph(CalGrid grid, QImage& image, bool showAxis)
{
    QPainter painter(&image);
    const int W = image.width();
    const int H = image.height();
    const auto line = [&](QPoint from, QPoint to, const QColor& colour, int width,
                          Qt::PenStyle style = Qt::SolidLine) {
        painter.setPen(QPen(colour, width, style));
        painter.drawLine(from, to);
    };
    const auto cross = [&](QPoint centre, int r, const QColor& colour) {
        line(centre - QPoint(r, 0), centre + QPoint(r, 0), colour, 1);
        line(centre - QPoint(0, r), centre + QPoint(0, r), colour, 1);
    };
    const QFont font = graphFont();
    const QFontMetrics metrics(font);
    const auto text = [&](int x, int y, const QString& s) {
        painter.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()), White);
        painter.setFont(font);
        painter.setPen(Blue);
        painter.drawText(x, y + metrics.ascent(), s);
    };

    painter.fillRect(QRect(0, 0, W, H), White);
    text(4, 1, QStringLiteral("div|U"));
    text(W - 13, H - 20, QStringLiteral("I"));
    if (showAxis) {
        for (int amps = 1; amps <= 33; ++amps)
            cross(QPoint(ampGridX(amps, W), H - 20), H - 40, Grey);
    }
    line(QPoint(20, 20), QPoint(20, H - 20), Black, 2);
    line(QPoint(20, H - 20), QPoint(W - 20, H - 20), Black, 2);
    const int e = halfAmpPixels(W);
    const int g = halfAmpCountPixels(H);
    const QString upper = QStringLiteral("+0,5A");
    text(W - 20 - e - metrics.horizontalAdvance(upper), 1, upper);
    line(QPoint(20 + e, H - 20), QPoint(W - 20, 20 + g), Green, 1);
    text(20, H - metrics.height(), QStringLiteral("-0,5A"));
    line(QPoint(20, H - 20 - g), QPoint(W - 20 - e, 20), Green, 1);

    for (int column = CalGrid::FirstReadingColumn; column <= CalGrid::LastReadingColumn; ++column) {
        tiarray points;
        int count = 0;
        collectPoints(grid, points, count, column);
        if (count == 0)
            continue;
        sortPoints(points, SortByCurrent);
        const SeriesScale scale = seriesScaleFor(W, H);
        const QPoint origin(20, H - 20);
        line(origin, seriesPixel(points.back(), scale, H), seriesColor(column), 1, Qt::DotLine);
        QPoint from = origin;
        for (const CalPoint& point : points) {
            const QPoint to = seriesPixel(point, scale, H);
            line(from, to, seriesColor(column), 2);
            cross(to, 7, Black);
            from = to;
        }
    }
}

QImage plainGraph(const CalGrid& grid, QSize size, bool showAxis)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    drawPlainGraph(grid, image, showAxis);
    return image;
}

QImage drawnGraph(CalGrid& grid, QSize size, bool showAxis, CanvasState& state)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    GraphCanvas canvas(image, state);
    drawGraph(canvas, grid, showAxis);
    return image;
}

// How many pixels differ, and where the first one is.
std::string differences(const QImage& drawn, const QImage& plain)
{
    int count = 0;
    std::string first;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) == plain.pixel(x, y))
                continue;
            if (count++ == 0)
                first = " first at " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return std::to_string(count) + " pixels differ" + first;
}

// Rows of varied values: currents with two decimals from below 0 A to beyond full scale, the same
// current several times, readings scattered about the ideal line and beyond the axes, gaps in
// every column, and rows without a current.
CalGrid variedGrid(int rows, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> centiamps(-150, 3650);
    std::normal_distribution<double> scatter(0, 25);
    std::uniform_int_distribution<int> percent(0, 99);
    CalGrid grid(rows);
    for (int row = 1; row <= rows; ++row) {
        const int current = centiamps(random);
        const bool repeat = row > 1 && percent(random) < 10;
        if (percent(random) < 3) {
            grid.setCell(CalGrid::CurrentColumn, row, QString());
        } else if (!repeat) {
            grid.setCell(CalGrid::CurrentColumn, row, QString::number(current / 100.0, 'f', 2));
        } else {
            grid.setCell(CalGrid::CurrentColumn, row, grid.cell(CalGrid::CurrentColumn, row - 1));
        }
        for (int col = CalGrid::FirstReadingColumn; col <= CalGrid::LastReadingColumn; ++col) {
            if (percent(random) < 5)
                continue;
            const int reading = static_cast<int>(current * 0.3 + scatter(random) * (col - 2));
            grid.setCell(col, row, QString::number(reading));
        }
    }
    return grid;
}

// A full grid as the technician fills it: currents rising in even steps, readings close together.
CalGrid denseGrid(int rows)
{
    CalGrid grid(rows);
    for (int row = 1; row <= rows; ++row) {
        const double amps = 34.1 * (row - 1) / (rows - 1);
        grid.setCell(CalGrid::CurrentColumn, row, QString::number(amps, 'f', 2));
        for (int col = CalGrid::FirstReadingColumn; col <= CalGrid::LastReadingColumn; ++col)
            grid.setCell(col, row,
                         QString::number(std::max(0, static_cast<int>(amps * 30) + (row * col) % 7 - 3)));
    }
    return grid;
}

struct Picture
{
    const char* name;
    CalGrid grid;
    QSize size;
};

} // namespace

TEST(GraphPixels, SameAsEveryLineDrawnOnItsOwn)
{
    const std::vector<Picture> pictures = {
        {"designed size, varied", variedGrid(3000, 1), QSize(318, 403)},
        {"full screen, varied", variedGrid(3000, 2), QSize(1920, 1080)},
        {"small, points cut by the edges", variedGrid(400, 3), QSize(90, 70)},
        {"smaller than the margins", variedGrid(50, 4), QSize(30, 25)},
        {"designed size, full grid", denseGrid(10000), QSize(318, 403)},
        {"full screen, full grid", denseGrid(10000), QSize(1920, 1080)},
        {"a few points far apart", variedGrid(12, 5), QSize(500, 300)},
    };
    for (const Picture& picture : pictures) {
        for (bool showAxis : {false, true}) {
            CalGrid grid = picture.grid;
            // The stamps learnt in a first redraw serve the second.
            CanvasState state;
            for (int redraw = 1; redraw <= 2; ++redraw) {
                const QImage drawn = drawnGraph(grid, picture.size, showAxis, state);
                const QImage plain = plainGraph(picture.grid, picture.size, showAxis);
                EXPECT_TRUE(drawn == plain) << picture.name << (showAxis ? ", axis" : "") << ", redraw "
                                            << redraw << ": " << differences(drawn, plain);
            }
        }
    }
}

TEST(GraphPixels, PointsFarBeyondTheAxesAndOnTheOrigin)
{
    // Lines to points far outside the bitmap, on its edges, and of length zero.
    CalGrid grid = gridOf({{"0", "0", "0", "0"},
                           {"0", "0", "1", "-1"},
                           {"-500", "5", "-100000", "3"},
                           {"0.07", "2", "2", "2"},
                           {"5000", "-20000", "90000", "150"},
                           {"34.1", "1023", "1024", "1100"},
                           {"35", "1060", "", "-40"}});
    for (const QSize size : {QSize(318, 403), QSize(60, 60)}) {
        CanvasState state;
        const QImage drawn = drawnGraph(grid, size, true, state);
        const QImage plain = plainGraph(grid, size, true);
        EXPECT_TRUE(drawn == plain) << size.width() << "x" << size.height() << ": "
                                    << differences(drawn, plain);
    }
}

TEST(GraphPixels, PointWithoutAPixelStopsTheDrawingWhereItLies)
{
    // At 1080 pixels high the largest reading lies beyond any pixel; the point of 5 A comes
    // between others.
    const CalGrid grid =
        gridOf({{"1", "30", "30"}, {"10", "300", "300"}, {"5", "2147483647", "150"}, {"2", "60", "60"}});
    const QSize size(1920, 1080);
    QImage drawn(size, QImage::Format_RGB32);
    drawn.fill(Qt::red);
    QImage plain = drawn;
    std::string drawnError;
    std::string plainError;
    try {
        CalGrid copy = grid;
        CanvasState state;
        GraphCanvas canvas(drawn, state);
        drawGraph(canvas, copy, false);
    } catch (const AppError& error) {
        drawnError = error.message().toStdString();
    }
    try {
        drawPlainGraph(grid, plain, false);
    } catch (const AppError& error) {
        plainError = error.message().toStdString();
    }
    EXPECT_EQ(drawnError, "Invalid floating point operation");
    EXPECT_EQ(drawnError, plainError);
    EXPECT_TRUE(drawn == plain) << differences(drawn, plain);
    // The point of 1 A was drawn before it, with its cross.
    const QPoint first = seriesPixel({1, 30}, seriesScaleFor(size.width(), size.height()), size.height());
    EXPECT_EQ(drawn.pixelColor(first - QPoint(7, 0)), Black);
}

// Every short line the stamps cover, of both pen widths, at the nearest it may come to each edge.
TEST(GraphPixels, StampedLinesAreQtsOwnPixels)
{
    constexpr int Size = 2 * (LineStamps::MaxOffset + LineStamps::Reach) + 1;
    constexpr int Low = LineStamps::Reach;
    constexpr int High = Size - 1 - LineStamps::Reach;
    CanvasState state;
    state.penColor = QColor(255, 0, 255);
    int stamped = 0;
    for (int width = 1; width <= LineStamps::MaxPenWidth; ++width) {
        state.penWidth = width;
        for (int dx = -LineStamps::MaxOffset; dx <= LineStamps::MaxOffset; ++dx) {
            for (int dy = -LineStamps::MaxOffset; dy <= LineStamps::MaxOffset; ++dy) {
                const QPoint offset(dx, dy);
                // The start as close to the top-left and to the bottom-right as the end allows.
                const QPoint starts[] = {QPoint(std::max(Low, Low - dx), std::max(Low, Low - dy)),
                                         QPoint(std::min(High, High - dx), std::min(High, High - dy))};
                for (const QPoint start : starts) {
                    QImage drawn(Size, Size, QImage::Format_RGB32);
                    drawn.fill(Qt::white);
                    {
                        GraphCanvas canvas(drawn, state);
                        canvas.moveTo(start.x(), start.y());
                        canvas.lineTo(start.x() + dx, start.y() + dy);
                    }
                    QImage plain(Size, Size, QImage::Format_RGB32);
                    plain.fill(Qt::white);
                    {
                        QPainter painter(&plain);
                        painter.setPen(QPen(state.penColor, width, Qt::SolidLine));
                        painter.drawLine(start, start + offset);
                    }
                    ASSERT_TRUE(drawn == plain)
                        << "width " << width << ", offset " << dx << "," << dy << " from " << start.x() << ","
                        << start.y() << ": " << differences(drawn, plain);
                }
                stamped += state.stamps->find(width, offset) != nullptr;
            }
        }
    }
    // Otherwise every line above went to Qt and the comparison proved nothing about the stamps.
    EXPECT_EQ(stamped, LineStamps::MaxPenWidth * (2 * LineStamps::MaxOffset + 1) * (2 * LineStamps::MaxOffset + 1));
}

// A point's pixel is its position rounded half to even, the same as every other float of the
// graph; the fast rounding of the series must agree with roundToInt to the pixel.
TEST(GraphPixels, PointPixelsRoundHalfToEven)
{
    const SeriesScale unit{1.0, 1.0};
    constexpr int H = 100;
    struct Case
    {
        CalPoint point;
        QPoint pixel;
    } cases[] = {
        {{10.5, 0}, {30, 80}},   {{11.5, 0}, {32, 80}},        {{0, 0.5}, {20, 80}},
        {{0, 1.5}, {20, 78}},    {{-0.5, 0}, {20, 80}},        {{-1.5, 0}, {18, 80}},
        {{10.49, 0}, {30, 80}},  {{10.51, 0}, {31, 80}},       {{0, -20.5}, {20, 100}},
        {{0, 101.5}, {20, -22}}, {{1e9, 0}, {1000000020, 80}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seriesPixel(c.point, unit, H), c.pixel) << c.point.I << " " << c.point.ADC;

    const SeriesScale scale = seriesScaleFor(318, 403);
    for (int hundredths = -500; hundredths <= 4000; ++hundredths) {
        const CalPoint point{hundredths / 100.0, hundredths * 0.3};
        const long double x = point.I * static_cast<long double>(scale.sx) + PlotMargin;
        const long double y = (403 - PlotMargin) - point.ADC * static_cast<long double>(scale.sy);
        ASSERT_EQ(seriesPixel(point, scale, 403), QPoint(roundToInt(x), roundToInt(y))) << hundredths;
    }
}

namespace {

// The deviation view's lines, crosses and marks drawn the plain way, each on its own, over the
// view of the same grid without readings; for grids whose deviations all lie within 1 A, so that
// both have the smallest scale. Positions as the view places them in a W x H picture.
QImage plainDeviationView(const CalGrid& grid, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    CalGrid withoutReadings = grid;
    for (int row = 1; row <= grid.dataRows(); ++row) {
        for (int col = CalGrid::FirstReadingColumn; col <= CalGrid::LastReadingColumn; ++col)
            withoutReadings.setCell(col, row, QString());
    }
    {
        CanvasState state;
        GraphCanvas canvas(image, state);
        drawDeviationGraph(canvas, withoutReadings);
    }
    QPainter painter(&image);
    const auto line = [&](QPoint from, QPoint to, const QColor& colour, int width) {
        painter.setPen(QPen(colour, width));
        painter.drawLine(from, to);
    };
    const int left = 48;
    const int right = size.width() - 20;
    const int top = 20;
    const int bottom = size.height() - 36;
    for (int column = CalGrid::FirstReadingColumn; column <= CalGrid::LastReadingColumn; ++column) {
        CalGrid copy = grid;
        tiarray points;
        int count = 0;
        collectPoints(copy, points, count, column);
        std::vector<QPoint> pixels;
        std::vector<bool> outside;
        for (const DeviationPoint& point : deviationPoints(points)) {
            pixels.emplace_back(roundToInt(left + point.amps * (right - left) / 34.1),
                                roundToInt(top + (0.5 - point.deviation / 2) * (bottom - top)));
            outside.push_back(point.outside);
        }
        for (size_t i = 0; i < pixels.size(); ++i) {
            line(i == 0 ? pixels[0] : pixels[i - 1], pixels[i], seriesColor(column), 2);
            line(pixels[i] - QPoint(5, 0), pixels[i] + QPoint(5, 0), Black, 1);
            line(pixels[i] - QPoint(0, 5), pixels[i] + QPoint(0, 5), Black, 1);
        }
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (!outside[i])
                continue;
            const QPoint p = pixels[i];
            line(p + QPoint(-6, -6), p + QPoint(6, -6), Qt::red, 2);
            line(p + QPoint(6, -6), p + QPoint(6, 6), Qt::red, 2);
            line(p + QPoint(6, 6), p + QPoint(-6, 6), Qt::red, 2);
            line(p + QPoint(-6, 6), p + QPoint(-6, -6), Qt::red, 2);
        }
    }
    return image;
}

// Readings up to 29 counts (0.97 A) off the ideal line, many beyond the 0.5 A limits.
CalGrid deviatingGrid(int rows, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> off(-29, 29);
    CalGrid grid(rows);
    for (int row = 1; row <= rows; ++row) {
        const double amps = 34.1 * (row - 1) / std::max(1, rows - 1);
        grid.setCell(CalGrid::CurrentColumn, row, QString::number(amps, 'f', 2));
        for (int col = CalGrid::FirstReadingColumn; col <= CalGrid::LastReadingColumn; ++col)
            grid.setCell(
                col, row,
                QString::number(std::max(0, static_cast<int>(std::lround(amps * 30)) + off(random))));
    }
    return grid;
}

} // namespace

// The deviation view of a full grid draws only the last cross and one mark at each pixel and no step
// that stays on its pixel: the picture must be the one of every line drawn.
TEST(GraphPixels, DeviationViewSameAsEveryLineDrawnOnItsOwn)
{
    const std::vector<Picture> pictures = {
        {"designed size, full grid", denseGrid(10000), QSize(318, 403)},
        {"designed size, far off", deviatingGrid(3000, 1), QSize(318, 403)},
        {"full screen, full grid far off", deviatingGrid(10000, 2), QSize(1920, 1080)},
        {"small", deviatingGrid(200, 3), QSize(120, 90)},
        {"a few points", deviatingGrid(5, 4), QSize(500, 300)},
    };
    for (const Picture& picture : pictures) {
        CalGrid grid = picture.grid;
        CanvasState state;
        for (int redraw = 1; redraw <= 2; ++redraw) {
            QImage drawn(picture.size, QImage::Format_RGB32);
            drawn.fill(Qt::red);
            {
                GraphCanvas canvas(drawn, state);
                drawDeviationGraph(canvas, grid);
            }
            const QImage plain = plainDeviationView(picture.grid, picture.size);
            EXPECT_TRUE(drawn == plain)
                << picture.name << ", redraw " << redraw << ": " << differences(drawn, plain);
        }
    }
}
