#include "DeviceDisplay.h"

#include "Convert.h"

#include <algorithm>
#include <array>

QString CurrentText(const DeviceStatus& status)
{
    return Format("%d.%d", int{status.CurInt}, int{status.CurFrac});
}

QString RelayCaption(const DeviceStatus& status)
{
    return status.RelayOn() ? QStringLiteral("Relay On") : QStringLiteral("Relay Off");
}

DisplayColour RelayColour(const DeviceStatus& status)
{
    return status.RelayOn() ? DisplayColour::Purple : DisplayColour::Green;
}

int LimitIndexOf(const DeviceStatus& status)
{
    return status.Has(UseMinCurr) ? 1 : 0;
}

DisplayColour LimitColour(const DeviceStatus& status, bool manualLimit)
{
    if (!manualLimit)
        return DisplayColour::Neutral;
    const std::array phases{status.ADC1, status.ADC2, status.ADC3};
    const bool minimum = status.Has(UseMinCurr);
    const bool safe = std::all_of(phases.begin(), phases.end(), [&](std::uint16_t phase) {
        return minimum ? phase > status.ADC0 : phase < status.ADC0;
    });
    return safe ? DisplayColour::Green : DisplayColour::Purple;
}
