#include "CorrectionRow.h"

#include "AppError.h"
#include "Convert.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

// The first point from index 1 on whose current reaches the ampere; the 0 A point itself is
// never a new base.
std::optional<size_t> firstAtOrAbove(const tiarray& points, int amps)
{
    for (size_t k = 1; k < points.size(); ++k) {
        if (points[k].I >= amps)
            return k;
    }
    return std::nullopt;
}

// Counts per ampere between two points, kept as a 64-bit float like the points themselves.
double slopeBetween(const CalPoint& from, const CalPoint& to)
{
    const long double rise = static_cast<long double>(to.ADC) - from.ADC;
    const long double run = static_cast<long double>(to.I) - from.I;
    // Two readings at 0 A: the division must fail as it does on the FPU, not give inf or NaN.
    if (run == 0)
        throw rise == 0 ? AppError::invalidOperation() : AppError::divisionByZero();
    const long double slope = rise / run;
    if (std::isnan(slope))
        throw AppError::invalidOperation();
    if (std::isfinite(slope) && std::fabs(slope) > std::numeric_limits<double>::max())
        throw AppError::overflow();
    return static_cast<double>(slope);
}

// Ties go to the even neighbour. Anything beyond the byte's range is clipped and counted,
// including values too large for a 32-bit integer, which must never reach a conversion.
int clipCorrection(long double value, int& saturations)
{
    if (std::isnan(value))
        throw AppError::invalidOperation();
    const long double rounded = roundHalfEven(value);
    if (rounded > CorrectionLimit || rounded < -CorrectionLimit) {
        ++saturations;
        return rounded > 0 ? CorrectionLimit : -CorrectionLimit;
    }
    return static_cast<int>(rounded);
}

} // namespace

CorrectionRow computeCorrectionRow(const tiarray& points)
{
    if (points.empty())
        throw std::invalid_argument("ComputeCorrectionRow needs the 0 A point");
    CorrectionRow row;
    size_t base = 0;
    long double baseCurrent = 0;
    long double baseReading = points[0].ADC;
    double slope = 0;
    for (int amps = 0; amps < CorrectedAmperes; ++amps) {
        const std::optional<size_t> next = firstAtOrAbove(points, amps);
        if (next && *next != base) {
            slope = slopeBetween(points[base], points[*next]);
            base = *next;
            baseCurrent = points[base].I;
            baseReading = points[base].ADC;
        }
        const long double ideal = static_cast<long double>(CountsPerAmpere) * amps;
        const long double value = (ideal - baseReading) - (amps - baseCurrent) * slope;
        const int entry = clipCorrection(value, row.saturations);
        row.entries[amps] = static_cast<int8_t>(entry);
        row.correctionsLine += format("%3d ", entry);
        row.amperesLine += format("%3d ", amps);
    }
    return row;
}
