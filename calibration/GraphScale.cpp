#include "GraphScale.h"

#include "AdcScale.h"
#include "Convert.h"

namespace {

constexpr long double HalfAmp = 0.5L;
constexpr int HalfAmpCounts = 15;

int PlotWidth(int width)
{
    return width - 2 * PlotMargin;
}
int PlotHeight(int height)
{
    return height - 2 * PlotMargin;
}

} // namespace

SeriesScale SeriesScaleFor(int width, int height)
{
    return {static_cast<double>(PlotWidth(width) / AdcFullScaleAmps),
            static_cast<double>(static_cast<long double>(PlotHeight(height)) / AdcFullScaleCounts)};
}

QPoint SeriesPixel(const CalPoint& point, const SeriesScale& scale, int height)
{
    const long double x = point.I * static_cast<long double>(scale.sx) + PlotMargin;
    const long double y = (height - PlotMargin) - point.ADC * static_cast<long double>(scale.sy);
    return {RoundToInt(x), RoundToInt(y)};
}

int HalfAmpPixels(int width)
{
    return RoundToInt(PlotWidth(width) * HalfAmp / AdcFullScaleAmps);
}

int HalfAmpCountPixels(int height)
{
    return RoundToInt(static_cast<long double>(HalfAmpCounts * PlotHeight(height)) / AdcFullScaleCounts);
}

int AmpGridX(int amps, int width)
{
    return PlotMargin + RoundToInt(static_cast<long double>(amps * PlotWidth(width)) / AdcFullScaleAmps);
}
