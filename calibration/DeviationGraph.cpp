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

    int x(double amps) const { return roundToInt(left + amps * (right - left) / AdcFullScaleAmps); }
    int y(double deviation) const
    {
        return roundToInt(top + (range - deviation) * (bottom - top) / (2 * range));
    }
};

double scaleRange(const std::array<std::vector<DeviationPoint>, 3>& channels)
{
    double largest = 0.0;
    for (const auto& points : channels) {
        for (const DeviationPoint& point : points)
            largest = std::max(largest, std::fabs(point.deviation));
    }
    return std::max(SmallestScaleAmps, std::ceil(largest / ScaleStepAmps) * ScaleStepAmps);
}

void drawScale(GraphCanvas& canvas, const DeviationScale& scale)
{
    CanvasState& state = canvas.state();
    state.penWidth = ThinPenWidth;
    for (double d = -scale.range; d <= scale.range + ScaleStepAmps / 2; d += ScaleStepAmps) {
        const int y = scale.y(d);
        state.penColor = Grey;
        state.penStyle = Qt::DotLine;
        canvas.moveTo(scale.left, y);
        canvas.lineTo(scale.right, y);
        state.penStyle = Qt::SolidLine;
        state.penColor = Black;
        canvas.moveTo(scale.left - TickLength, y);
        canvas.lineTo(scale.left, y);
        const QString label = format("%.1f", d);
        canvas.textOut(scale.left - TickLength - LabelGap - canvas.textWidth(label),
                       y - canvas.textHeight(label) / 2, label);
    }
    for (int amps = 0; amps <= static_cast<int>(AdcFullScaleAmps); amps += CurrentTickAmps) {
        const int x = scale.x(amps);
        canvas.moveTo(x, scale.bottom);
        canvas.lineTo(x, scale.bottom + TickLength);
        const QString label = QString::number(amps);
        canvas.textOut(x - canvas.textWidth(label) / 2, scale.bottom + TickLength + LabelGap, label);
    }
}

} // namespace

ChannelDeviations drawDeviationGraph(GraphCanvas& canvas, CalGrid& grid)
{
    const int W = canvas.width();
    const int H = canvas.height();
    CanvasState& state = canvas.state();

    std::array<std::vector<DeviationPoint>, 3> channels;
    for (int channel = 0; channel < 3; ++channel) {
        tiarray points;
        int count = 0;
        collectPoints(grid, points, count, CalGrid::FirstReadingColumn + channel);
        channels[channel] = deviationPoints(std::move(points));
    }
    const DeviationScale scale{LeftMargin, W - RightMargin, TopMargin, H - BottomMargin,
                               scaleRange(channels)};

    state.brushColor = White;
    state.penStyle = Qt::SolidLine;
    canvas.fillRect(QRect(0, 0, W, H));
    state.font = graphFont();
    state.fontColor = Blue;
    // The axis titles sit inside the plot's corners, clear of the scale's labels.
    canvas.textOut(LeftMargin + TitleGap, 1, QStringLiteral("dI/A"));
    const QString currentLabel = QStringLiteral("I/A");
    canvas.textOut(W - RightMargin - canvas.textWidth(currentLabel),
                   H - BottomMargin - canvas.textHeight(currentLabel) - LabelGap, currentLabel);
    drawScale(canvas, scale);

    state.penWidth = FramePenWidth;
    state.penColor = Black;
    canvas.moveTo(scale.left, scale.top);
    canvas.lineTo(scale.left, scale.bottom);
    canvas.lineTo(scale.right, scale.bottom);
    state.penWidth = ThinPenWidth;
    canvas.moveTo(scale.left, scale.y(0));
    canvas.lineTo(scale.right, scale.y(0));

    state.penColor = Green;
    for (const double limit : {DeviationLimitAmps, -DeviationLimitAmps}) {
        const int y = scale.y(limit);
        canvas.moveTo(scale.left, y);
        canvas.lineTo(scale.right, y);
        const QString label = limit > 0 ? QStringLiteral("+0.5A") : QStringLiteral("-0.5A");
        canvas.textOut(scale.right - canvas.textWidth(label),
                       limit > 0 ? y - canvas.textHeight(label) : y + 1, label);
    }

    ChannelDeviations summaries;
    for (int channel = 0; channel < 3; ++channel) {
        const std::vector<DeviationPoint>& points = channels[channel];
        summaries[channel] = summarizeDeviation(points);
        if (points.empty())
            continue;
        state.penColor = seriesColor(CalGrid::FirstReadingColumn + channel);
        state.penWidth = FramePenWidth;
        canvas.moveTo(scale.x(points.front().amps), scale.y(points.front().deviation));
        for (const DeviationPoint& point : points) {
            const int x = scale.x(point.amps);
            const int y = scale.y(point.deviation);
            canvas.lineTo(x, y);
            drawCross(x, y, PointCrossSize, canvas, Black);
        }
        for (const DeviationPoint& point : points) {
            if (!point.outside)
                continue;
            const int x = scale.x(point.amps);
            const int y = scale.y(point.deviation);
            const QColor previous = state.penColor;
            state.penColor = Red;
            canvas.moveTo(x - OutsideMarkSize, y - OutsideMarkSize);
            canvas.lineTo(x + OutsideMarkSize, y - OutsideMarkSize);
            canvas.lineTo(x + OutsideMarkSize, y + OutsideMarkSize);
            canvas.lineTo(x - OutsideMarkSize, y + OutsideMarkSize);
            canvas.lineTo(x - OutsideMarkSize, y - OutsideMarkSize);
            state.penColor = previous;
        }
    }
    return summaries;
}
