#pragma once

#include "DeviceModel.h"

#include <algorithm>
#include <cmath>

// The virtual meter's channel errors of the calibration tests, chosen so that no reading falls on
// a half count, and so that ADC2 and ADC3 run into the ends of the 10-bit range.
inline constexpr ChannelError TestChannelErrors[3] = {{0.991, 4.0}, {1.004, -2.0}, {1.0, 5.3}};

// A reference current of the meter with those errors.
inline ReferenceCurrent testReference()
{
    ReferenceCurrent reference;
    for (int k = 0; k < 3; ++k)
        reference.errors[k] = TestChannelErrors[k];
    return reference;
}

// What a channel reads at a current, computed here from the errors, not by the meter's model.
inline int expectedReading(double amps, int channel)
{
    const ChannelError& error = TestChannelErrors[channel];
    const double counts = amps * 30.0 * error.gain + error.offset;
    return std::clamp(static_cast<int>(std::nearbyint(counts)), 0, 1023);
}
