#include "Deviation.h"

#include "AdcScale.h"
#include "Convert.h"

#include <cmath>

namespace {

// A reading exactly 15 counts off lies on the limit, as on the graph's green lines; the product
// with 34.1 must not push it out by its last bit.
constexpr double LimitTolerance = 1e-9;
constexpr double LongestPlainAmps = 1e6;

} // namespace

double deviationAmps(double reading, double amps)
{
    // As the grid's read-out does: multiply first, divide second, in extended precision.
    return static_cast<double>(static_cast<long double>(reading) * AdcFullScaleAmps / AdcFullScaleCounts -
                               amps);
}

bool outsideDeviationLimit(double deviation)
{
    return std::fabs(deviation) > DeviationLimitAmps + LimitTolerance;
}

std::vector<DeviationPoint> deviationPoints(tiarray points)
{
    sortPoints(points, SortByCurrent);
    std::vector<DeviationPoint> result;
    result.reserve(points.size());
    for (const CalPoint& point : points) {
        const double deviation = deviationAmps(point.ADC, point.I);
        result.push_back({point.I, deviation, outsideDeviationLimit(deviation)});
    }
    return result;
}

std::optional<DeviationSummary> summarizeDeviation(const std::vector<DeviationPoint>& points)
{
    if (points.empty())
        return std::nullopt;
    DeviationSummary summary;
    for (const DeviationPoint& point : points) {
        if (std::fabs(point.deviation) > std::fabs(summary.largest))
            summary.largest = point.deviation;
        summary.within = summary.within && !point.outside;
    }
    return summary;
}

QString deviationLogLine(int channel, const std::optional<DeviationSummary>& summary)
{
    if (!summary)
        return format("ADC%d deviation: no points", channel);
    const char* verdict = summary->within ? "all within +-0.5 A" : "outside +-0.5 A";
    // A mistyped current of 1e300 gives a deviation of 300 digits: keep the line readable.
    if (!(std::fabs(summary->largest) < LongestPlainAmps))
        return format("ADC%d deviation: largest %+.3g A, %s", channel, summary->largest, verdict);
    // A reading on the line shows as +0.00, never as the -0.00 of a last-bit difference.
    double shown = std::nearbyint(summary->largest * 100.0) / 100.0;
    if (shown == 0.0)
        shown = 0.0;
    return format("ADC%d deviation: largest %+.2f A, %s", channel, shown, verdict);
}
