/*
 * Turns the calibration grid's texts into a list of points, checks that list against the source's
 * limit, and words the results for display. The grid is read afresh by planFromGrid, and the later
 * functions work on the plan alone. A caller has to look at the problem text before using the
 * plan, because a bad cell and a grid without currents both give an empty plan.
 */
#include "CalibrationPlan.h"

#include "CalGrid.h"
#include "DefaultRow.h"
#include "GridPoints.h"

#include <cmath>

std::optional<int> defaultRowLeftOut(const CalGrid& grid)
{
    const int last = grid.dataRows();
    if (last < 1 || !holdsDefaultFullScale(grid, last))
        return std::nullopt;
    return last;
}

QString defaultRowLeftOutText(int row)
{
    return QStringLiteral("Row %1 still holds the default %2 A and %3 in each channel: left out of the plan")
        .arg(row)
        .arg(QLatin1String(CalGrid::FullScaleAmpsText), QLatin1String(CalGrid::FullScaleCountsText));
}

CalibrationPlan planFromGrid(const CalGrid& grid, QString& problem)
{
    problem.clear();
    CalibrationPlan plan;
    const std::optional<int> leftOut = defaultRowLeftOut(grid);
    for (int row = 1; row <= grid.dataRows(); ++row) {
        // An empty optional equals no row number, so nothing is skipped when the last row is not
        // the default.
        if (row == leftOut)
            continue;
        const QString text = currentText(grid, row);
        if (!hasCurrent(text))
            continue;
        bool ok = false;
        const double amps = text.toDouble(&ok); // "C" locale, as the grid's texts are
        if (!ok || !std::isfinite(amps)) {
            // The cell's text is inserted last, so a "%1" typed into it is not taken for a
            // placeholder.
            problem = QStringLiteral("row %1: \"%2\" is no current").arg(row).arg(text);
            return {};
        }
        plan.push_back({row, amps});
    }
    return plan;
}

QString planProblem(const CalibrationPlan& plan, double maxCurrent)
{
    if (plan.empty())
        return QStringLiteral("no row of the grid holds a reference current");
    for (const PlanPoint& point : plan) {
        if (point.amps < 0)
            return QStringLiteral("row %1: %2 A is below 0 A")
                .arg(point.row)
                .arg(QString::number(point.amps, 'f', 3));
        // The limit itself is allowed; only a current above it is refused.
        if (point.amps > maxCurrent)
            return QStringLiteral("row %1: %2 A is above MaxCurrent=%3 A")
                .arg(point.row)
                .arg(QString::number(point.amps, 'f', 3), QString::number(maxCurrent, 'f', 3));
    }
    return {};
}

bool gridHasTypedRows(const CalGrid& grid)
{
    // A new grid of the same size is the baseline, so default texts in the last row do not count
    // as typed.
    const CalGrid cleared(grid.dataRows());
    for (int row = 1; row <= grid.dataRows(); ++row) {
        for (int col = CalGrid::CurrentColumn; col <= CalGrid::LastReadingColumn; ++col) {
            if (grid.cell(col, row).trimmed() != cleared.cell(col, row).trimmed())
                return true;
        }
    }
    return false;
}

bool fillStandardPlan(CalGrid& grid)
{
    if (grid.dataRows() < StandardPlanPoints)
        return false;
    grid.clear();
    // Blanks what clearing leaves behind; with exactly 35 rows, default counts would otherwise
    // stay beside the plan's 34.0 A.
    for (int row = 1; row <= grid.dataRows(); ++row) {
        for (int col = CalGrid::CurrentColumn; col <= CalGrid::LastReadingColumn; ++col)
            grid.setCell(col, row, QString());
    }
    for (int row = 1; row <= StandardPlanPoints; ++row)
        grid.setCell(CalGrid::CurrentColumn, row, QStringLiteral("%1.0").arg(row - 1));
    return true;
}

QString planSummary(const CalibrationPlan& plan)
{
    if (plan.empty())
        return QStringLiteral("No points: type reference currents into column I, or fill the plan");
    // Currents may stand in any order, so the range is searched, while front and back give the row
    // range.
    double low = plan.front().amps;
    double high = low;
    for (const PlanPoint& point : plan) {
        low = std::min(low, point.amps);
        high = std::max(high, point.amps);
    }
    const QString points =
        plan.size() == 1 ? QStringLiteral("1 point") : QStringLiteral("%1 points").arg(plan.size());
    return QStringLiteral("Rows %1-%2: %3 A to %4 A, %5")
        .arg(plan.front().row)
        .arg(plan.back().row)
        .arg(QString::number(low, 'f', 3), QString::number(high, 'f', 3), points);
}

// 35 points with 2000 ms settling and 8 samples of 0.05 s give 35 * (2 + 0.4) = 84 s. Second
// readings of unsteady points are not counted.
double estimatedRunSeconds(const CalibrationPlan& plan, int settleMs, int samples, double transactionSeconds)
{
    return double(plan.size()) * (settleMs / 1000.0 + samples * transactionSeconds);
}

QString durationText(double seconds)
{
    // Rounded up before the split, so 59.2 s becomes 60 and reads "about 1 min 0 s".
    const long total = std::lround(std::ceil(seconds));
    if (total < 60)
        return QStringLiteral("about %1 s").arg(total);
    return QStringLiteral("about %1 min %2 s").arg(total / 60).arg(total % 60);
}
