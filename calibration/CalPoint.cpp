#include "CalPoint.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

void sortPoints(tiarray& points, int field)
{
    const auto key = [field](const CalPoint& p) { return field == SortByReading ? p.ADC : p.I; };
    const size_t n = points.size();
    if (n < 2)
        return;
    // For keys that all compare, n - 1 passes of neighbour swaps that never swap equal keys end
    // in the stable order; a full grid of 10000 rows must not wait for n * n comparisons.
    if (std::none_of(points.begin(), points.end(), [&](const CalPoint& p) { return std::isnan(key(p)); })) {
        // Points typed or loaded in order of current need no passes at all.
        const auto before = [&](const CalPoint& a, const CalPoint& b) { return key(a) < key(b); };
        if (std::is_sorted(points.begin(), points.end(), before))
            return;
        std::stable_sort(points.begin(), points.end(),
                         [&](const CalPoint& a, const CalPoint& b) { return key(a) < key(b); });
        return;
    }
    // A NaN compares with nothing, so only the passes themselves say where it ends up.
    for (size_t pass = 1; pass < n; ++pass) {
        for (size_t i = 1; i < n; ++i) {
            if (key(points[i]) < key(points[i - 1]))
                std::swap(points[i], points[i - 1]);
        }
    }
}
