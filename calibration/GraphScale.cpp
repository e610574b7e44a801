#include "GraphScale.h"

#include "AdcScale.h"
#include "Convert.h"

#include <cmath>

namespace {

constexpr long double HalfAmp = 0.5L;
constexpr int HalfAmpCounts = 15;

int plotWidth(int width)
{
    return width - 2 * PlotMargin;
}
int plotHeight(int height)
{
    return height - 2 * PlotMargin;
}

} // namespace

SeriesScale seriesScaleFor(int width, int height)
{
    return {static_cast<double>(plotWidth(width) / AdcFullScaleAmps),
            static_cast<double>(static_cast<long double>(plotHeight(height)) / AdcFullScaleCounts)};
}

namespace {

// Two of these per point of a full grid at every redraw: the common case rounds in the current
// mode (to nearest, ties to even) as roundToInt does, in one instruction that leaves the FPU's
// control word alone; changing it around a truncating conversion stalls the pipeline. The rest,
// with the error for a value beyond a pixel, goes to roundToInt.
int roundToPixel(long double value)
{
    constexpr long double Limit = 2147483647.0L;
    if (value > -Limit && value < Limit) {
#if defined(__x86_64__) || defined(__i386__)
        // fistp: long double's own store-as-integer, in the current rounding mode.
        long long rounded;
        asm("fistpll %0" : "=m"(rounded) : "t"(value) : "st");
        return static_cast<int>(rounded);
#else
        return static_cast<int>(std::lrint(value));
#endif
    }
    return roundToInt(value);
}

} // namespace

QPoint seriesPixel(const CalPoint& point, const SeriesScale& scale, int height)
{
    const long double x = point.I * static_cast<long double>(scale.sx) + PlotMargin;
    const long double y = (height - PlotMargin) - point.ADC * static_cast<long double>(scale.sy);
    return {roundToPixel(x), roundToPixel(y)};
}

int halfAmpPixels(int width)
{
    return roundToInt(plotWidth(width) * HalfAmp / AdcFullScaleAmps);
}

int halfAmpCountPixels(int height)
{
    return roundToInt(static_cast<long double>(HalfAmpCounts * plotHeight(height)) / AdcFullScaleCounts);
}

int ampGridX(int amps, int width)
{
    return PlotMargin + roundToInt(static_cast<long double>(amps * plotWidth(width)) / AdcFullScaleAmps);
}
