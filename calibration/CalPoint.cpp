#include "CalPoint.h"

#include <cstddef>
#include <utility>

void SortPoints(tiarray& points, int field)
{
    const auto key = [field](const TCalPoint& p) { return field == SortByReading ? p.ADC : p.I; };
    const size_t n = points.size();
    if (n < 2)
        return;
    // n - 1 full passes of neighbour swaps; equal keys are never swapped.
    for (size_t pass = 1; pass < n; ++pass) {
        for (size_t i = 1; i < n; ++i) {
            if (key(points[i]) < key(points[i - 1]))
                std::swap(points[i], points[i - 1]);
        }
    }
}
