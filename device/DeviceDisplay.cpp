/*
 * Derives the texts, colours and limit choice of the display from a decoded status record, keeping
 * no state of its own.
 */
#include "DeviceDisplay.h"

#include "Convert.h"

#include <algorithm>
#include <array>

QString currentText(const DeviceStatus& status)
{
    return format("%d.%d", int{status.CurInt}, int{status.CurFrac});
}

QString relayCaption(const DeviceStatus& status)
{
    return status.relayOn() ? QStringLiteral("Relay On") : QStringLiteral("Relay Off");
}

DisplayColour relayColour(const DeviceStatus& status)
{
    return status.relayOn() ? DisplayColour::Purple : DisplayColour::Green;
}

int limitIndexOf(const DeviceStatus& status)
{
    return status.has(UseMinCurr) ? 1 : 0;
}

DisplayColour limitColour(const DeviceStatus& status, bool manualLimit)
{
    // The caller decides this; the UseManLimit flag in the record is not consulted.
    if (!manualLimit)
        return DisplayColour::Neutral;
    const std::array phases{status.ADC1, status.ADC2, status.ADC3};
    const bool minimum = status.has(UseMinCurr);
    // Both comparisons are strict: with ADC0 at 300, a phase of 300 gives purple under either
    // limit.
    const bool safe = std::all_of(phases.begin(), phases.end(), [&](std::uint16_t phase) {
        return minimum ? phase > status.ADC0 : phase < status.ADC0;
    });
    return safe ? DisplayColour::Green : DisplayColour::Purple;
}
