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

// A full grid puts many points on the same pixel. A cross drawn again later at the same place
// paints every pixel of the earlier one anew, whatever was drawn over it in between, so only the
// last cross at each pixel of the bitmap needs drawing.
std::vector<bool> LastCrossAtEachPixel(const std::vector<QPoint>& pixels, int width, int height)
{
    std::vector<bool> shows(pixels.size(), true);
    if (width <= 0 || height <= 0)
        return shows;
    std::vector<bool> crossedLater(static_cast<size_t>(width) * static_cast<size_t>(height), false);
    for (size_t i = pixels.size(); i-- > 0;) {
        const QPoint p = pixels[i];
        if (p.x() < 0 || p.x() >= width || p.y() < 0 || p.y() >= height)
            continue;
        const size_t at = static_cast<size_t>(p.y()) * static_cast<size_t>(width) + static_cast<size_t>(p.x());
        shows[i] = !crossedLater[at];
        crossedLater[at] = true;
    }
    return shows;
}

} // namespace

QFont GraphFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(GraphFontPoints * ScreenDpi / PointsPerInch);
    font.setBold(true);
    return font;
}

void DrawCross(int x, int y, int r, GraphCanvas& canvas, const QColor& colour)
{
    CanvasState& state = canvas.State();
    const int width = state.penWidth;
    const QColor previous = state.penColor;
    state.penColor = colour;
    state.penWidth = ThinPenWidth;
    canvas.MoveTo(x - r, y);
    canvas.LineTo(x + r, y);
    canvas.MoveTo(x, y - r);
    canvas.LineTo(x, y + r);
    // A following line starts at the point.
    canvas.MoveTo(x, y);
    state.penColor = previous;
    state.penWidth = width;
}

void DrawSeries(GraphCanvas& canvas, int width, int height, int column, CalGrid& grid)
{
    if (column > SeriesColorCount)
        return;
    tiarray points;
    int count = 0;
    CollectPoints(grid, points, count, column);
    CanvasState& state = canvas.State();
    const int penWidth = state.penWidth;
    if (count == 0)
        return;
    SortPoints(points, SortByCurrent);
    const SeriesScale scale = SeriesScaleFor(width, height);
    const QPoint origin(PlotMargin, height - PlotMargin);
    state.penColor = SeriesColor(column);

    // A thin dotted guide to the point of the largest current, under the solid series line.
    state.penWidth = ThinPenWidth;
    state.penStyle = Qt::DotLine;
    const QPoint last = SeriesPixel(points.back(), scale, height);
    canvas.MoveTo(origin.x(), origin.y());
    canvas.LineTo(last.x(), last.y());

    // The pixels up to a point that has none: the drawing stops there, as if drawn point by point.
    std::vector<QPoint> pixels;
    pixels.reserve(points.size());
    std::exception_ptr noPixel;
    try {
        for (const CalPoint& point : points)
            pixels.push_back(SeriesPixel(point, scale, height));
    } catch (...) {
        noPixel = std::current_exception();
    }
    const std::vector<bool> crossShows = LastCrossAtEachPixel(pixels, width, height);

    state.penWidth = penWidth;
    state.penStyle = Qt::SolidLine;
    canvas.MoveTo(origin.x(), origin.y());
    for (size_t i = 0; i < pixels.size(); ++i) {
        canvas.LineTo(pixels[i].x(), pixels[i].y());
        if (crossShows[i])
            DrawCross(pixels[i].x(), pixels[i].y(), PointCrossSize, canvas, Black);
    }
    if (noPixel)
        std::rethrow_exception(noPixel);
}

void DrawGraph(GraphCanvas& canvas, CalGrid& grid, bool showAxis)
{
    const int W = canvas.Width();
    const int H = canvas.Height();
    CanvasState& state = canvas.State();
    const int left = PlotMargin;
    const int right = W - PlotMargin;
    const int top = PlotMargin;
    const int bottom = H - PlotMargin;

    state.brushColor = White;
    state.penWidth = FramePenWidth;
    canvas.FillRect(QRect(0, 0, W, H));

    state.font = GraphFont();
    state.fontColor = Blue;
    canvas.TextOut(AxisLabelYX, AxisLabelYY, AxisLabelY);
    canvas.TextOut(W - AxisLabelXFromRight, bottom, AxisLabelX);

    // Each cross's vertical stroke is the grid line; its horizontal strokes fall on the axis.
    if (showAxis) {
        for (int amps = FirstGridAmp; amps <= LastGridAmp; ++amps)
            DrawCross(AmpGridX(amps, W), bottom, H - 2 * PlotMargin, canvas, Grey);
    }

    state.penColor = Black;
    canvas.MoveTo(left, top);
    canvas.LineTo(left, bottom);
    canvas.LineTo(right, bottom);

    state.penWidth = ThinPenWidth;
    state.penColor = Green;
    const int e = HalfAmpPixels(W);
    const int g = HalfAmpCountPixels(H);
    canvas.TextOut(right - e - canvas.TextWidth(UpperLineLabel), UpperLineLabelY, UpperLineLabel);
    canvas.MoveTo(left + e, bottom);
    canvas.LineTo(right, top + g);
    canvas.TextOut(left, H - canvas.TextHeight(LowerLineLabel), LowerLineLabel);
    canvas.MoveTo(left, bottom - g);
    canvas.LineTo(right - e, top);

    state.penWidth = FramePenWidth;
    for (int column = CalGrid::FirstReadingColumn; column < CalGrid::ColumnCount; ++column)
        DrawSeries(canvas, W, H, column, grid);
}

void DrawReadout(GraphCanvas& canvas, const QString& text)
{
    canvas.TextOut(ReadoutX, ReadoutY, text);
}
