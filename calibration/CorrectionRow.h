#pragma once

#include "CalPoint.h"

#include <QString>
#include <array>
#include <cstdint>

// The firmware corrects each whole ampere 0..34 of the 10-bit ADC's range against the ideal
// line of 30 counts per ampere.
constexpr int CountsPerAmpere = 30;
constexpr int CorrectedAmperes = 35;
// The include codes an entry in sign-magnitude form, so -128 has no code.
constexpr int CorrectionLimit = 127;

struct CorrectionRow
{
    std::array<int8_t, CorrectedAmperes> entries{};
    QString amperesLine;     // "%3d " for each ampere 0..34
    QString correctionsLine; // "%3d " for each entry
    int saturations = 0;     // entries clipped to -127 or 127
};

// One channel's corrections from its points, sorted by current with the 0 A point first.
// The line runs through the base point and the first point at or above each whole ampere,
// and carries on beyond the last point. Raises "Floating point division by zero" (or
// "Invalid floating point operation" for 0/0) when two points share 0 A.
CorrectionRow computeCorrectionRow(const tiarray& points);
