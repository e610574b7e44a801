#include "DeviationGraph.h"

#include "AdcScale.h"
#include "Convert.h"
#include "Graph.h"
#include "GridPoints.h"
#include "SeriesColors.h"
#include "ToolColours.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace ToolColours;

// Room for the ampere labels left of and below the plot.
constexpr int LeftMargin = 48;
constexpr int RightMargin = 20;
constexpr int TopMargin = 20;
constexpr int BottomMargin = 36;
constexpr int TickLength = 4;
constexpr int LabelGap = 2;
constexpr int TitleGap = 6;
constexpr double ScaleStepAmps = 0.5;
constexpr double SmallestScaleAmps = 1.0;
constexpr int CurrentTickAmps = 5;
constexpr int FramePenWidth = 2;
constexpr int ThinPenWidth = 1;
constexpr int PointCrossSize = 5;
constexpr int OutsideMarkSize = 6;

// Pixel positions of the view: current across as in the graph, deviation up, both in amperes.
struct DeviationScale
{
    int left;
    int right;
    int top;
    int bottom;
    double range; // the deviation at the top edge of the plot; its negative at the bottom

    int x(double amps) const { return RoundToInt(left + amps * (right - left) / AdcFullScaleAmps); }
    int y(double deviation) const
    {
        return RoundToInt(top + (range - deviation) * (bottom - top) / (2 * range));
    }
};

double ScaleRange(const std::array<std::vector<DeviationPoint>, 3>& channels)
{
    double largest = 0.0;
    for (const auto& points : channels) {
        for (const DeviationPoint& point : points)
            largest = std::max(largest, std::fabs(point.deviation));
    }
    return std::max(SmallestScaleAmps, std::ceil(largest / ScaleStepAmps) * ScaleStepAmps);
}

void DrawScale(GraphCanvas& canvas, const DeviationScale& scale)
{
    CanvasState& state = canvas.State();
    state.penWidth = ThinPenWidth;
    for (double d = -scale.range; d <= scale.range + ScaleStepAmps / 2; d += ScaleStepAmps) {
        const int y = scale.y(d);
        state.penColor = Grey;
        state.penStyle = Qt::DotLine;
        canvas.MoveTo(scale.left, y);
        canvas.LineTo(scale.right, y);
        state.penStyle = Qt::SolidLine;
        state.penColor = Black;
        canvas.MoveTo(scale.left - TickLength, y);
        canvas.LineTo(scale.left, y);
        const QString label = Format("%.1f", d);
        canvas.TextOut(scale.left - TickLength - LabelGap - canvas.TextWidth(label),
                       y - canvas.TextHeight(label) / 2, label);
    }
    for (int amps = 0; amps <= static_cast<int>(AdcFullScaleAmps); amps += CurrentTickAmps) {
        const int x = scale.x(amps);
        canvas.MoveTo(x, scale.bottom);
        canvas.LineTo(x, scale.bottom + TickLength);
        const QString label = QString::number(amps);
        canvas.TextOut(x - canvas.TextWidth(label) / 2, scale.bottom + TickLength + LabelGap, label);
    }
}

} // namespace

ChannelDeviations DrawDeviationGraph(GraphCanvas& canvas, CalGrid& grid)
{
    const int W = canvas.Width();
    const int H = canvas.Height();
    CanvasState& state = canvas.State();

    std::array<std::vector<DeviationPoint>, 3> channels;
    for (int channel = 0; channel < 3; ++channel) {
        tiarray points;
        int count = 0;
        CollectPoints(grid, points, count, CalGrid::FirstReadingColumn + channel);
        channels[channel] = deviationPoints(std::move(points));
    }
    const DeviationScale scale{LeftMargin, W - RightMargin, TopMargin, H - BottomMargin,
                               ScaleRange(channels)};

    state.brushColor = White;
    state.penStyle = Qt::SolidLine;
    canvas.FillRect(QRect(0, 0, W, H));
    state.font = GraphFont();
    state.fontColor = Blue;
    // The axis titles sit inside the plot's corners, clear of the scale's labels.
    canvas.TextOut(LeftMargin + TitleGap, 1, QStringLiteral("dI/A"));
    const QString currentLabel = QStringLiteral("I/A");
    canvas.TextOut(W - RightMargin - canvas.TextWidth(currentLabel),
                   H - BottomMargin - canvas.TextHeight(currentLabel) - LabelGap, currentLabel);
    DrawScale(canvas, scale);

    state.penWidth = FramePenWidth;
    state.penColor = Black;
    canvas.MoveTo(scale.left, scale.top);
    canvas.LineTo(scale.left, scale.bottom);
    canvas.LineTo(scale.right, scale.bottom);
    state.penWidth = ThinPenWidth;
    canvas.MoveTo(scale.left, scale.y(0));
    canvas.LineTo(scale.right, scale.y(0));

    state.penColor = Green;
    for (const double limit : {DeviationLimitAmps, -DeviationLimitAmps}) {
        const int y = scale.y(limit);
        canvas.MoveTo(scale.left, y);
        canvas.LineTo(scale.right, y);
        const QString label = limit > 0 ? QStringLiteral("+0.5A") : QStringLiteral("-0.5A");
        canvas.TextOut(scale.right - canvas.TextWidth(label),
                       limit > 0 ? y - canvas.TextHeight(label) : y + 1, label);
    }

    ChannelDeviations summaries;
    for (int channel = 0; channel < 3; ++channel) {
        const std::vector<DeviationPoint>& points = channels[channel];
        summaries[channel] = summarizeDeviation(points);
        if (points.empty())
            continue;
        state.penColor = SeriesColor(CalGrid::FirstReadingColumn + channel);
        state.penWidth = FramePenWidth;
        canvas.MoveTo(scale.x(points.front().amps), scale.y(points.front().deviation));
        for (const DeviationPoint& point : points) {
            const int x = scale.x(point.amps);
            const int y = scale.y(point.deviation);
            canvas.LineTo(x, y);
            DrawCross(x, y, PointCrossSize, canvas, Black);
        }
        for (const DeviationPoint& point : points) {
            if (!point.outside)
                continue;
            const int x = scale.x(point.amps);
            const int y = scale.y(point.deviation);
            const QColor previous = state.penColor;
            state.penColor = Red;
            canvas.MoveTo(x - OutsideMarkSize, y - OutsideMarkSize);
            canvas.LineTo(x + OutsideMarkSize, y - OutsideMarkSize);
            canvas.LineTo(x + OutsideMarkSize, y + OutsideMarkSize);
            canvas.LineTo(x - OutsideMarkSize, y + OutsideMarkSize);
            canvas.LineTo(x - OutsideMarkSize, y - OutsideMarkSize);
            state.penColor = previous;
        }
    }
    return summaries;
}
