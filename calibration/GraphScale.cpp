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

// Two of these per point of a full grid at every redraw: the common case rounds in line, in the
// same mode as RoundToInt (to nearest, ties to even); the rest, with the error for a value beyond
// a pixel, goes to it. Adding and taking away 1.5 * 2^63 leaves a 64-bit-mantissa value rounded
// to a whole number.
int roundToPixel(long double value)
{
    constexpr long double Limit = 2147483647.0L;
    constexpr long double Shift = 0x1.8p63L;
    if (value > -Limit && value < Limit) {
        volatile long double shifted = value + Shift;
        return static_cast<int>(shifted - Shift);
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
