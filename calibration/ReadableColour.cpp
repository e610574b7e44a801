/*
 * Computes contrast from the linear-light luminance of two colours and uses it to find the least
 * lightening that makes a text readable on a dark background. readableOn tries ever lighter mixes
 * and returns the first that passes.
 */
#include "ReadableColour.h"

#include <cmath>

namespace {

constexpr double ReadableContrast = 4.5;
// Backgrounds at least as light as mid grey keep the colours the windows were drawn with.
constexpr double DarkBackgroundLuminance = 0.18;

double channelLuminance(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * channelLuminance(rgb.red()) + 0.7152 * channelLuminance(rgb.green())
           + 0.0722 * channelLuminance(rgb.blue());
}

QColor towardsWhite(const QColor& colour, int step, int steps)
{
    const QColor rgb = colour.toRgb();
    // Adding steps / 2 rounds to nearest: c = 0 at step 1 of 64 gives (255 + 32) / 64 = 4, not 3.
    const auto mix = [&](int c) { return c + ((255 - c) * step + steps / 2) / steps; };
    return QColor(mix(rgb.red()), mix(rgb.green()), mix(rgb.blue()));
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& text, const QColor& background)
{
    if (luminance(background) >= DarkBackgroundLuminance || contrastRatio(text, background) >= ReadableContrast)
        return text;
    constexpr int Steps = 64;
    for (int step = 1; step < Steps; ++step) {
        const QColor lighter = towardsWhite(text, step, Steps);
        if (contrastRatio(lighter, background) >= ReadableContrast)
            return lighter;
    }
    // Step 64 would be white itself. It passes on every background that gets here: luminance below
    // 0.18 gives more than 1.05 / 0.23, about 4.57.
    return QColor(Qt::white);
}
