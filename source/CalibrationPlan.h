#pragma once

#include <QString>

#include <optional>
#include <vector>

class CalGrid;

// One calibration point of an unattended run: the grid row its readings go into and the reference
// current the source is set to.
struct PlanPoint
{
    int row = 0;
    double amps = 0.0;
};
using CalibrationPlan = std::vector<PlanPoint>;

// The rows that hold a reference current, in row order. A current that is no number stops the
// plan: problem names its row. The grid's last row while it still holds its default full scale
// (34.1 A, 1023 in each channel) is no reference point anybody chose: it is left out.
CalibrationPlan planFromGrid(const CalGrid& grid, QString& problem);
// That last row, when the plan leaves it out.
std::optional<int> defaultRowLeftOut(const CalGrid& grid);
// "Row 15 still holds the default 34.1 A and 1023 in each channel: left out of the plan".
QString defaultRowLeftOutText(int row);
// Why the source may not be driven through this plan (a current below 0 or above maxCurrent, or
// no point at all), or empty.
QString planProblem(const CalibrationPlan& plan, double maxCurrent);

// The whole-ampere plan 0, 1, 2 ... 34 A, one point a row from row 1.
constexpr int StandardPlanPoints = 35;
// Whether the grid holds anything besides what Clear leaves in it.
bool gridHasTypedRows(const CalGrid& grid);
// Clears the grid and writes the whole-ampere plan into rows 1 to 35; false (grid untouched) when
// the grid has fewer rows.
bool fillStandardPlan(CalGrid& grid);

// "Rows 1-35: 0.000 A to 34.000 A, 35 points".
QString planSummary(const CalibrationPlan& plan);
// How long a run takes: each point settles, then the samples are read one transaction each.
double estimatedRunSeconds(const CalibrationPlan& plan, int settleMs, int samples, double transactionSeconds);
// "about 2 min 5 s".
QString durationText(double seconds);
