#pragma once

#include <QString>

#include <vector>

// The deviation scale of the view: ticks in amperes, symmetric about the zero line. The step is a
// 1-2-5 value of at least 0.5 A chosen from the largest deviation, so a reading far off the line
// (a typo of 3 000 000 counts, a current of 1e300) still gives a handful of ticks, never a loop
// over millions of 0.5 A steps.
struct DeviationTicks
{
    double range; // the deviation at the top edge of the plot; its negative at the bottom
    double step;
    // From -range to +range, one step apart; at most 2 x DeviationMaxTicksPerSide + 1 of them.
    std::vector<double> values() const;
};

// The most labelled ticks either side of zero, whatever room the picture has.
constexpr int DeviationMaxTicksPerSide = 6;

// The ticks for the largest deviation (in size) that the picture must hold, with room for
// perSide labels either side of zero (clamped to 1..DeviationMaxTicksPerSide). The smallest
// scale runs to 1 A in 0.5 A steps. A non-finite or negative largest counts as 0.
DeviationTicks deviationTicks(double largest, int perSide);

// A tick's label: one decimal with 0.5 A steps, whole amperes above, and from a million amperes on
// the two digits a 1-2-5 tick needs with its power of ten, so a label stays a few characters wide.
QString deviationTickLabel(double value, double step);
