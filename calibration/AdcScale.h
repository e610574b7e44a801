#pragma once

// The ideal line of the meter's 10-bit ADC: full scale 1023 counts at 34.1 A. The grid and the
// graph use the two constants themselves (multiply first, divide second), not a factor of 30.
constexpr int AdcFullScaleCounts = 1023;
constexpr long double AdcFullScaleAmps = 34.1L;
