#pragma once

#include "CalPoint.h"

#include <ostream>
#include <vector>

// Channels whose tables were computed by hand.
struct CorrectionExample
{
    const char* name;
    tiarray points; // sorted, 0 A first
    std::vector<int> entries;
    const char* correctionsLine;
    int saturations;
};

inline void PrintTo(const CorrectionExample& example, std::ostream* os)
{
    *os << example.name;
}

inline const char* const AmperesLine =
    "  0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18  19"
    "  20  21  22  23  24  25  26  27  28  29  30  31  32  33  34 ";

// Ties to even at entries 1, 3, 5, 7 (-1.5, 0.5, 3.5, 6.5); extrapolated beyond 4 A.
inline const CorrectionExample ThreePoints{
    "ThreePointsExtrapolated",
    {{0, 2}, {2, 61}, {4, 118}},
    {-2, -2, -1, 0,  2,  4,  5,  6,  8,  10, 11, 12, 14, 16, 17, 18, 20, 22,
     23, 24, 26, 28, 29, 30, 32, 34, 35, 36, 38, 40, 41, 42, 44, 46, 47},
    " -2  -2  -1   0   2   4   5   6   8  10  11  12  14  16  17  18  20  22  23  24"
    "  26  28  29  30  32  34  35  36  38  40  41  42  44  46  47 ",
    0};

// The 0.8 A point is never the first at or above a whole ampere and takes no part.
inline const CorrectionExample SkippedPoint{
    "PointBetweenAmperesIgnored",
    {{0, 0}, {0.5, 14}, {0.8, 25}, {2, 60}},
    {0,   1,   0,   -1,  -1,  -2,  -3,  -3,  -4,  -5,  -5,  -6,  -7,  -7,  -8,  -9,  -9, -10,
     -11, -11, -12, -13, -13, -14, -15, -15, -16, -17, -17, -18, -19, -19, -20, -21, -21},
    "  0   1   0  -1  -1  -2  -3  -3  -4  -5  -5  -6  -7  -7  -8  -9  -9 -10 -11 -11"
    " -12 -13 -13 -14 -15 -15 -16 -17 -17 -18 -19 -19 -20 -21 -21 ",
    0};

// 20 x A - 200: clipped at both ends, 4 + 18 saturations.
inline const CorrectionExample Saturating{
    "ClippedBothWays",
    {{0, 200}, {10, 300}},
    {-127, -127, -127, -127, -120, -100, -80, -60, -40, -20, 0,   20,  40,  60,  80,  100, 120, 127,
     127,  127,  127,  127,  127,  127,  127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127},
    "-127 -127 -127 -127 -120 -100 -80 -60 -40 -20   0  20  40  60  80 100 120 127 127 127"
    " 127 127 127 127 127 127 127 127 127 127 127 127 127 127 127 ",
    22};
