/*
 * Paints the calibration graph in layers, so the order of calls decides what lies on top:
 * background, labels, grey grid, black axes, green limit lines, then one series per reading
 * column. The steps share the canvas's CanvasState, and a pen, brush or font set by one stays in
 * force for the next; drawSeries, for instance, takes its line width from whatever the caller left
 * there. Each series goes from grid to sorted points to pixels before its solid line and crosses
 * are drawn. The read-out is a separate, later call that sets no font or colours itself and so
 * depends on that remaining state.
 */
#include "Graph.h"

#include "GraphScale.h"
#include "GridPoints.h"
#include "SeriesColors.h"
#include "ToolColours.h"

#include <exception>
#include <vector>

namespace {

constexpr int GraphFontPoints = 12;
constexpr int ScreenDpi = 96;
constexpr int PointsPerInch = 72;

using namespace ToolColours;

constexpr int FramePenWidth = 2;
constexpr int ThinPenWidth = 1;
constexpr int FirstGridAmp = 1;
constexpr int LastGridAmp = 33;
constexpr int PointCrossSize = 7;
constexpr int ReadoutX = 30;
constexpr int ReadoutY = 30;

const QString AxisLabelY = QStringLiteral("div|U");
constexpr int AxisLabelYX = 4;
constexpr int AxisLabelYY = 1;
const QString AxisLabelX = QStringLiteral("I");
constexpr int AxisLabelXFromRight = 13;
const QString UpperLineLabel = QStringLiteral("+0,5A");
constexpr int UpperLineLabelY = 1;
const QString LowerLineLabel = QStringLiteral("-0,5A");

} // namespace

QFont graphFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    // Set in pixels, 12 * 96 / 72 = 16, so the text keeps its size whatever resolution the paint
    // device reports.
    font.setPixelSize(GraphFontPoints * ScreenDpi / PointsPerInch);
    font.setBold(true);
    return font;
}

void drawCross(int x, int y, int r, GraphCanvas& canvas, const QColor& colour)
{
    static_assert(ThinPenWidth == 1, "the canvas stamps crosses of a pen one pixel wide");
    if (canvas.stampCross(QPoint(x, y), r, colour)) {
        // A following line starts at the point.
        canvas.moveTo(x, y);
        return;
    }
    // The slower way, for a cross the canvas cannot stamp, such as one too near an edge. It
    // borrows the shared pen, so colour and width are put back at the end.
    CanvasState& state = canvas.state();
    const int width = state.penWidth;
    const QColor previous = state.penColor;
    state.penColor = colour;
    state.penWidth = ThinPenWidth;
    canvas.moveTo(x - r, y);
    canvas.lineTo(x + r, y);
    canvas.moveTo(x, y - r);
    canvas.lineTo(x, y + r);
    // A following line starts at the point.
    canvas.moveTo(x, y);
    state.penColor = previous;
    state.penWidth = width;
}

std::vector<unsigned char> lastCrossAtEachPixel(const std::vector<QPoint>& pixels, int width, int height)
{
    // Points outside the bitmap keep their 1: they have no entry in the pixel table, so their
    // crosses, whose arms may still reach into view, are drawn every time.
    std::vector<unsigned char> shows(pixels.size(), 1);
    if (width <= 0 || height <= 0)
        return shows;
    std::vector<bool> crossedLater(static_cast<size_t>(width) * static_cast<size_t>(height), false);
    // Walking backwards, the first point met at a pixel is the last one drawn there. For pixels A,
    // B, A the result is 0, 1, 1.
    for (size_t i = pixels.size(); i-- > 0;) {
        const QPoint p = pixels[i];
        if (p.x() < 0 || p.x() >= width || p.y() < 0 || p.y() >= height)
            continue;
        const size_t at =
            static_cast<size_t>(p.y()) * static_cast<size_t>(width) + static_cast<size_t>(p.x());
        shows[i] = !crossedLater[at];
        crossedLater[at] = true;
    }
    return shows;
}

void drawSeries(GraphCanvas& canvas, int width, int height, int column, CalGrid& grid)
{
    if (column > SeriesColorCount)
        return;
    tiarray points;
    int count = 0;
    collectPoints(grid, points, count, column);
    CanvasState& state = canvas.state();
    // Kept because the dotted guide below needs a thin pen, while the solid line uses the caller's
    // width.
    const int penWidth = state.penWidth;
    if (count == 0)
        return;
    // The order matters twice: points.back() must be the largest current for the guide, and the
    // solid line joins neighbours in this order.
    sortPoints(points, SortByCurrent);
    const SeriesScale scale = seriesScaleFor(width, height);
    const QPoint origin(PlotMargin, height - PlotMargin);
    state.penColor = seriesColor(column);

    // A thin dotted guide to the point of the largest current, under the solid series line.
    state.penWidth = ThinPenWidth;
    state.penStyle = Qt::DotLine;
    const QPoint last = seriesPixel(points.back(), scale, height);
    canvas.moveTo(origin.x(), origin.y());
    canvas.lineTo(last.x(), last.y());

    // The pixels up to a point that has none: the drawing stops there, as if drawn point by point.
    std::vector<QPoint> pixels;
    pixels.reserve(points.size());
    // Which crosses show can only be decided once the pixels are known, so a failure is held back
    // here, the points before it are drawn, and the error is thrown again at the end.
    std::exception_ptr noPixel;
    try {
        for (const CalPoint& point : points)
            pixels.push_back(seriesPixel(point, scale, height));
    } catch (...) {
        noPixel = std::current_exception();
    }
    const std::vector<unsigned char> crossShows = lastCrossAtEachPixel(pixels, width, height);

    state.penWidth = penWidth;
    state.penStyle = Qt::SolidLine;
    canvas.moveTo(origin.x(), origin.y());
    // Each cross goes on after the line reaching its point, and the next segment starts from the
    // same centre. A skipped cross loses nothing, as a later one covers the same pixels.
    for (size_t i = 0; i < pixels.size(); ++i) {
        canvas.lineTo(pixels[i].x(), pixels[i].y());
        if (crossShows[i])
            drawCross(pixels[i].x(), pixels[i].y(), PointCrossSize, canvas, Black);
    }
    if (noPixel)
        std::rethrow_exception(noPixel);
}

void drawGraph(GraphCanvas& canvas, CalGrid& grid, bool showAxis)
{
    const int W = canvas.width();
    const int H = canvas.height();
    CanvasState& state = canvas.state();
    const int left = PlotMargin;
    const int right = W - PlotMargin;
    const int top = PlotMargin;
    const int bottom = H - PlotMargin;

    state.brushColor = White;
    state.penWidth = FramePenWidth;
    canvas.fillRect(QRect(0, 0, W, H));

    // The font must be set before any label, because textWidth and textHeight below measure with
    // the state's font.
    state.font = graphFont();
    state.fontColor = Blue;
    canvas.textOut(AxisLabelYX, AxisLabelYY, AxisLabelY);
    canvas.textOut(W - AxisLabelXFromRight, bottom, AxisLabelX);

    // Each cross's vertical stroke is the grid line; its horizontal strokes fall on the axis.
    if (showAxis) {
        // With centre at bottom and an arm of H - 2 * PlotMargin, the upward stroke ends exactly
        // at top. The grid comes before the axes so that the black lines cover the grey along
        // them.
        for (int amps = FirstGridAmp; amps <= LastGridAmp; ++amps)
            drawCross(ampGridX(amps, W), bottom, H - 2 * PlotMargin, canvas, Grey);
    }

    state.penColor = Black;
    canvas.moveTo(left, top);
    canvas.lineTo(left, bottom);
    canvas.lineTo(right, bottom);

    state.penWidth = ThinPenWidth;
    state.penColor = Green;
    // Half an ampere as a horizontal shift (e) and a vertical one (g). One line starts e to the
    // right of the origin and ends g below the top; the other starts g above the origin and ends e
    // short of the right edge.
    const int e = halfAmpPixels(W);
    const int g = halfAmpCountPixels(H);
    canvas.textOut(right - e - canvas.textWidth(UpperLineLabel), UpperLineLabelY, UpperLineLabel);
    canvas.moveTo(left + e, bottom);
    canvas.lineTo(right, top + g);
    canvas.textOut(left, H - canvas.textHeight(LowerLineLabel), LowerLineLabel);
    canvas.moveTo(left, bottom - g);
    canvas.lineTo(right - e, top);

    // Sets the width drawSeries will read for its solid lines; the limit lines left it at 1.
    state.penWidth = FramePenWidth;
    for (int column = CalGrid::FirstReadingColumn; column < CalGrid::ColumnCount; ++column)
        drawSeries(canvas, W, H, column, grid);
}

void drawReadout(GraphCanvas& canvas, const QString& text)
{
    canvas.textOut(ReadoutX, ReadoutY, text);
}
