#include "DeviationTicks.h"

#include "Convert.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SmallestStepAmps = 0.5;
constexpr double SmallestRangeAmps = 1.0;
constexpr double PlainLabelLimit = 1e6;
// The top of the largest scale: five steps of 2e307. A deviation beyond it (there is room for one
// up to 1.8e308) lies above the top edge, where nothing can be read anyway.
constexpr double LargestRangeAmps = 1e308;
// A largest deviation that is a whole number of steps must not gain a tick from the last bit of
// the division.
constexpr double StepTolerance = 1e-9;

// The smallest 1, 2 or 5 times a power of ten that is at least atLeast.
double niceStepAtLeast(double atLeast)
{
    double power = std::pow(10.0, std::floor(std::log10(atLeast)));
    for (;;) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            if (factor * power >= atLeast)
                return factor * power;
        }
        power *= 10.0;
    }
}

} // namespace

DeviationTicks deviationTicks(double largest, int perSide)
{
    if (!std::isfinite(largest) || largest < 0)
        largest = 0;
    perSide = std::clamp(perSide, 1, DeviationMaxTicksPerSide);
    const double covered = std::clamp(largest, SmallestRangeAmps, LargestRangeAmps);
    const double step = std::max(SmallestStepAmps, niceStepAtLeast(covered / perSide));
    const double steps = std::max(1.0, std::ceil(covered / step - StepTolerance));
    return {steps * step, step};
}

std::vector<double> DeviationTicks::values() const
{
    std::vector<double> ticks;
    const int perSide = static_cast<int>(std::floor(range / step + StepTolerance));
    ticks.reserve(static_cast<size_t>(2 * perSide + 1));
    for (int k = -perSide; k <= perSide; ++k)
        ticks.push_back(k * step);
    return ticks;
}

QString deviationTickLabel(double value, double step)
{
    // A negative zero reads as plus zero: printed, it would put a minus on the zero line.
    if (value == 0.0)
        value = 0.0;
    if (step < 1.0)
        return format("%.1f", value);
    if (std::fabs(value) < PlainLabelLimit)
        return format("%.0f", value);
    return QString::number(value, 'g', 2);
}
