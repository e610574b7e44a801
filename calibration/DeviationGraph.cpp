#include "DeviationGraph.h"

#include "AdcScale.h"
#include "Convert.h"
#include "DeviationTicks.h"
#include "Graph.h"
#include "GridPoints.h"
#include "SeriesColors.h"
#include "ToolColours.h"

#include <QPoint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

struct DeviationPointsMemo
{
    std::array<bool, 3> known{};
    std::array<tiarray, 3> readings;
    std::array<std::vector<DeviationPoint>, 3> deviations;
    // Worked out with the deviations, not at each redraw: each is a pass over a full grid's points.
    std::array<std::optional<DeviationSummary>, 3> summaries;
    std::array<double, 3> largestFinite{};
    // The grid's texts the three channels were last collected from.
    bool gridKnown = false;
    quint64 gridRevision = 0;
};

namespace {

using namespace ToolColours;

// Room for the ampere labels left of and below the plot; the left margin widens for a wider label.
constexpr int LeftMargin = 48;
constexpr int RightMargin = 20;
constexpr int TopMargin = 20;
constexpr int BottomMargin = 36;
constexpr int TickLength = 4;
constexpr int LabelGap = 2;
constexpr int TitleGap = 6;
constexpr int CurrentTickAmps = 5;
constexpr int FramePenWidth = 2;
constexpr int ThinPenWidth = 1;
constexpr int PointCrossSize = 5;
constexpr int OutsideMarkSize = 6;
// A point whose pixel would lie further out than this is not drawn: a current typed as 1e300 has
// no place on a 0..34.1 A axis, and its line would only be clipped away.
constexpr double FarthestPixel = 1 << 20;

// Pixel positions of the view: current across as in the graph, deviation up, both in amperes.
struct DeviationScale
{
    int left;
    int right;
    int top;
    int bottom;
    DeviationTicks ticks;

    int x(double amps) const { return roundToInt(left + amps * (right - left) / AdcFullScaleAmps); }
    // Divided by the range first: the full span of the largest scale, 2e308, is no double.
    double up(double deviation) const { return top + (0.5 - deviation / ticks.range / 2) * (bottom - top); }
    int y(double deviation) const { return roundToInt(up(deviation)); }
    // Where a point lies across, in pixels. In double, not in the long double of the ticks: a full
    // grid places 30 000 points at each redraw, and x87 division and its rounding through the
    // library cost more than all the rest of placing them.
    double across(double amps) const { return left + amps * (right - left) / FullScaleAmps; }
    // Whether the picture can hold a point: the scale covers every finite deviation, so only a
    // current far off the axis is left out.
    static bool placeable(double across, double upwards)
    {
        return std::fabs(across) < FarthestPixel && std::fabs(upwards) < FarthestPixel;
    }
    static constexpr double FullScaleAmps = static_cast<double>(AdcFullScaleAmps);
    // To nearest, ties to even, as roundToInt, for a position placeable() let through.
    static int nearestPixel(double value)
    {
#if defined(__SSE2__)
        return _mm_cvtsd_si32(_mm_set_sd(value));
#else
        return static_cast<int>(std::lrint(value));
#endif
    }
};

double largestFiniteDeviation(const std::vector<DeviationPoint>& points)
{
    double largest = 0.0;
    for (const DeviationPoint& point : points) {
        if (std::isfinite(point.deviation))
            largest = std::max(largest, std::fabs(point.deviation));
    }
    return largest;
}

DeviationScale scaleFor(const GraphCanvas& canvas, const DeviationPointsMemo& memo)
{
    const int top = TopMargin;
    const int bottom = canvas.height() - BottomMargin;
    // As many labels either side of zero as fit without touching.
    const int labelPitch = canvas.textHeight(QString()) + LabelGap;
    const DeviationTicks ticks = deviationTicks(
        std::max({memo.largestFinite[0], memo.largestFinite[1], memo.largestFinite[2]}), (bottom - top) / 2 / labelPitch);
    int widest = 0;
    for (const double value : ticks.values())
        widest = std::max(widest, canvas.textWidth(deviationTickLabel(value, ticks.step)));
    const int left = std::max(LeftMargin, widest + TickLength + 2 * LabelGap);
    return {left, canvas.width() - RightMargin, top, bottom, ticks};
}

void drawScale(GraphCanvas& canvas, const DeviationScale& scale)
{
    CanvasState& state = canvas.state();
    state.penWidth = ThinPenWidth;
    // Labels go top down; one that would touch the one above is left out, so they never overlap
    // in a window too low for them all.
    int freeFromY = std::numeric_limits<int>::min();
    for (const double value : scale.ticks.values()) {
        const int y = scale.y(-value);
        state.penColor = Grey;
        state.penStyle = Qt::DotLine;
        canvas.moveTo(scale.left, y);
        canvas.lineTo(scale.right, y);
        state.penStyle = Qt::SolidLine;
        state.penColor = Black;
        canvas.moveTo(scale.left - TickLength, y);
        canvas.lineTo(scale.left, y);
        const QString label = deviationTickLabel(-value, scale.ticks.step);
        const int labelTop = y - canvas.textHeight(label) / 2;
        if (labelTop < freeFromY)
            continue;
        canvas.textOut(scale.left - TickLength - LabelGap - canvas.textWidth(label), labelTop, label);
        freeFromY = labelTop + canvas.textHeight(label) + LabelGap;
    }
    int freeFromX = std::numeric_limits<int>::min();
    for (int amps = 0; amps <= static_cast<int>(AdcFullScaleAmps); amps += CurrentTickAmps) {
        const int x = scale.x(amps);
        canvas.moveTo(x, scale.bottom);
        canvas.lineTo(x, scale.bottom + TickLength);
        const QString label = QString::number(amps);
        const int labelLeft = x - canvas.textWidth(label) / 2;
        if (labelLeft < freeFromX)
            continue;
        canvas.textOut(labelLeft, scale.bottom + TickLength + LabelGap, label);
        freeFromX = labelLeft + canvas.textWidth(label) + LabelGap;
    }
}

// One channel's line through its points by current, a black cross on each, then a red square
// round each point beyond the limits. A full grid puts dozens of points on one pixel: only the
// last cross and one square there are drawn, and a step that stays on the same pixel is none.
void drawChannel(GraphCanvas& canvas, const DeviationScale& scale, const std::vector<DeviationPoint>& points)
{
    std::vector<QPoint> pixels(points.size());
    std::vector<unsigned char> outside(points.size()); // bytes: a bit costs more to set and to read
    // A copy of the scale: stores to the pixels could otherwise change its members, for all the
    // compiler knows, and each point would read and convert them again.
    const DeviationScale at = scale;
    size_t placed = 0;
    const auto placeOne = [&](const DeviationPoint& point) {
        const double across = at.across(point.amps);
        const double upwards = at.up(point.deviation);
        if (!DeviationScale::placeable(across, upwards))
            return;
        pixels[placed] = QPoint(DeviationScale::nearestPixel(across), DeviationScale::nearestPixel(upwards));
        outside[placed] = point.outside;
        ++placed;
    };
    size_t i = 0;
#if defined(__SSE2__)
    // Two points at a time: the divisions took a quarter of a full grid's redraw, and the
    // processor divides two numbers at once as fast as one. The same operations in the same
    // order as across() and up(), so the same pixels.
    const __m128d left = _mm_set1_pd(at.left);
    const __m128d span = _mm_set1_pd(at.right - at.left);
    const __m128d fullScale = _mm_set1_pd(DeviationScale::FullScaleAmps);
    const __m128d top = _mm_set1_pd(at.top);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d range = _mm_set1_pd(at.ticks.range);
    const __m128d height = _mm_set1_pd(at.bottom - at.top);
    const __m128d farthest = _mm_set1_pd(FarthestPixel);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    // Stored as x and y side by side, two points in one go.
    static_assert(sizeof(QPoint) == 2 * sizeof(int));
    for (; i + 2 <= points.size(); i += 2) {
        const DeviationPoint& first = points[i];
        const DeviationPoint& second = points[i + 1];
        const __m128d amps = _mm_set_pd(second.amps, first.amps);
        const __m128d deviation = _mm_set_pd(second.deviation, first.deviation);
        const __m128d across = _mm_add_pd(left, _mm_div_pd(_mm_mul_pd(amps, span), fullScale));
        const __m128d upwards =
            _mm_add_pd(top, _mm_mul_pd(_mm_sub_pd(half, _mm_mul_pd(_mm_div_pd(deviation, range), half)), height));
        // Both within reach; a NaN compares false.
        const __m128d near = _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(across, magnitude), farthest),
                                        _mm_cmplt_pd(_mm_and_pd(upwards, magnitude), farthest));
        if (_mm_movemask_pd(near) != 3) {
            placeOne(first);
            placeOne(second);
            continue;
        }
        const __m128i both = _mm_unpacklo_epi32(_mm_cvtpd_epi32(across), _mm_cvtpd_epi32(upwards));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels.data() + placed), both);
        outside[placed] = first.outside;
        outside[placed + 1] = second.outside;
        placed += 2;
    }
#endif
    for (; i < points.size(); ++i)
        placeOne(points[i]);
    pixels.resize(placed);
    outside.resize(placed);
    if (pixels.empty())
        return;
    const std::vector<unsigned char> crossShows = lastCrossAtEachPixel(pixels, canvas.width(), canvas.height());

    CanvasState& state = canvas.state();
    state.penWidth = FramePenWidth;
    const QRgb lineColour = state.penColor.rgba();
    const QRgb crossColour = Black.rgba();
    const auto cross = [&](QPoint at) {
        if (canvas.stampCross(at, PointCrossSize, crossColour))
            canvas.moveTo(at.x(), at.y());
        else
            drawCross(at.x(), at.y(), PointCrossSize, canvas, Black);
    };
    // Steps up and down one pixel column with no cross drawn between them cover the column from
    // their lowest to their highest point, in whatever order: one line paints them all. A full grid
    // has dozens of points in each column, scattered by a few counts, which the view magnifies.
    struct ColumnRun
    {
        bool open = false;
        int x = 0;
        int top = 0;
        int bottom = 0;
    } run;
    const auto drawRun = [&canvas, &run, lineColour] {
        if (!run.open)
            return;
        canvas.lineDown(run.x, run.top, run.bottom, lineColour);
        run.open = false;
    };
    canvas.moveTo(pixels.front().x(), pixels.front().y());
    canvas.lineTo(pixels.front().x(), pixels.front().y(), lineColour);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const QPoint to = pixels[i];
        const QPoint from = i == 0 ? to : pixels[i - 1];
        if (to.x() == from.x() && to.y() != from.y()) {
            if (!run.open || run.x != to.x()) {
                drawRun();
                run = {true, to.x(), std::min(from.y(), to.y()), std::max(from.y(), to.y())};
            } else {
                run.top = std::min(run.top, to.y());
                run.bottom = std::max(run.bottom, to.y());
            }
        } else if (to != from) {
            drawRun();
            canvas.moveTo(from.x(), from.y());
            canvas.lineTo(to.x(), to.y(), lineColour);
        }
        if (crossShows[i]) {
            drawRun();
            cross(to);
        }
    }
    drawRun();

    std::vector<QPoint> marked;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (outside[i])
            marked.push_back(pixels[i]);
    }
    // The squares are all alike and come after the line: one per pixel is enough.
    const std::vector<unsigned char> markShows = lastCrossAtEachPixel(marked, canvas.width(), canvas.height());
    const QColor previous = state.penColor;
    state.penColor = Red;
    for (size_t i = 0; i < marked.size(); ++i) {
        if (!markShows[i])
            continue;
        const int x = marked[i].x();
        const int y = marked[i].y();
        canvas.moveTo(x - OutsideMarkSize, y - OutsideMarkSize);
        canvas.lineTo(x + OutsideMarkSize, y - OutsideMarkSize);
        canvas.lineTo(x + OutsideMarkSize, y + OutsideMarkSize);
        canvas.lineTo(x - OutsideMarkSize, y + OutsideMarkSize);
        canvas.lineTo(x - OutsideMarkSize, y - OutsideMarkSize);
    }
    state.penColor = previous;
}

// Each channel's deviations from the readings they were worked out from. Dragging the window's edge
// redraws a full grid's 30 000 points at every step with the same readings; working each one out
// again in extended precision costs more than Qt's repaint of the whole window.
const std::vector<DeviationPoint>& channelDeviations(DeviationPointsMemo& memo, int channel, tiarray points)
{
    static_assert(std::is_trivially_copyable_v<CalPoint> && sizeof(CalPoint) == 2 * sizeof(double));
    tiarray& readFrom = memo.readings[channel];
    // Compared bit for bit: a NaN or a negative zero typed into the grid is the same input again.
    const bool same = memo.known[channel] && readFrom.size() == points.size() &&
                      (points.empty() ||
                       std::memcmp(readFrom.data(), points.data(), points.size() * sizeof(CalPoint)) == 0);
    if (!same) {
        readFrom = points;
        memo.deviations[channel] = deviationPoints(std::move(points));
        memo.summaries[channel] = summarizeDeviation(memo.deviations[channel]);
        memo.largestFinite[channel] = largestFiniteDeviation(memo.deviations[channel]);
        memo.known[channel] = true;
    }
    return memo.deviations[channel];
}

} // namespace

ChannelDeviations drawDeviationGraph(GraphCanvas& canvas, CalGrid& grid)
{
    const int W = canvas.width();
    const int H = canvas.height();
    CanvasState& state = canvas.state();

    // The labels' font first: the scale's margin is measured in it.
    state.font = graphFont();
    if (!state.deviationPoints)
        state.deviationPoints = std::make_shared<DeviationPointsMemo>();
    DeviationPointsMemo& memo = *state.deviationPoints;
    // Texts unchanged since the last redraw give its points: a resize step need not copy and
    // compare a full grid's readings.
    if (!memo.gridKnown || memo.gridRevision != grid.revision()) {
        memo.gridKnown = false;
        for (int channel = 0; channel < 3; ++channel) {
            tiarray points;
            int count = 0;
            collectPoints(grid, points, count, CalGrid::FirstReadingColumn + channel);
            channelDeviations(memo, channel, std::move(points));
        }
        memo.gridRevision = grid.revision();
        memo.gridKnown = true;
    }
    const DeviationScale scale = scaleFor(canvas, memo);

    state.brushColor = White;
    state.penStyle = Qt::SolidLine;
    canvas.fillRect(QRect(0, 0, W, H));
    state.fontColor = Blue;
    // The axis titles sit inside the plot's corners, clear of the scale's labels.
    canvas.textOut(scale.left + TitleGap, 1, QStringLiteral("dI/A"));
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
        const std::vector<DeviationPoint>& points = memo.deviations[channel];
        summaries[channel] = memo.summaries[channel];
        if (points.empty())
            continue;
        state.penColor = seriesColor(CalGrid::FirstReadingColumn + channel);
        drawChannel(canvas, scale, points);
    }
    return summaries;
}
