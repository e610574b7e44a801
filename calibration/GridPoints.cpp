#include "GridPoints.h"

#include "AdcScale.h"
#include "AppError.h"
#include "Convert.h"

#include <cmath>
#include <limits>

QString CurrentText(const CalGrid& grid, int row)
{
    QString text = TrimBlanks(grid.Cell(CalGrid::CurrentColumn, row));
    text.remove(QLatin1Char(' '));
    return text;
}

bool HasCurrent(const QString& currentText)
{
    return !currentText.isEmpty() && currentText != QLatin1String(".");
}

QString IdealReadingText(long double amps)
{
    return Format("%.1Lf", amps * AdcFullScaleCounts / AdcFullScaleAmps);
}

namespace {

// A current too large even for the 80-bit intermediate is a floating-point error like one that
// only a point cannot hold; it must not turn into an "inf" in column 1 or a point at infinity.
long double CurrentValue(const QString& currentText)
{
    const long double amps = StrToFloat(currentText);
    if (!std::isfinite(amps))
        throw AppError::Overflow();
    return amps;
}

} // namespace

double StoreDouble(long double value)
{
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<double>::max())
        throw AppError::Overflow();
    return static_cast<double>(value);
}

void CollectPoints(CalGrid& grid, tiarray& points, int& count, int column)
{
    points.clear();
    count = 0;
    for (int row = 1; row <= grid.DataRows(); ++row) {
        const QString current = CurrentText(grid, row);
        const bool hasCurrent = HasCurrent(current);
        long double amps = 0;
        if (hasCurrent) {
            amps = CurrentValue(current);
            grid.SetCell(CalGrid::IdealColumn, row, IdealReadingText(amps));
        } else {
            grid.SetCell(CalGrid::IdealColumn, row, QString());
        }
        const QString reading = TrimBlanks(grid.Cell(column, row));
        if (hasCurrent && !reading.isEmpty()) {
            const double I = StoreDouble(amps);
            points.push_back({I, static_cast<double>(StrToInt(reading))});
            ++count;
        }
    }
}

std::optional<QString> DeviationReadout(const CalGrid& grid, int col, int row)
{
    if (col < CalGrid::FirstReadingColumn)
        return std::nullopt;
    const QString reading = TrimBlanks(grid.Cell(col, row));
    if (reading.isEmpty())
        return std::nullopt;
    const QString current = CurrentText(grid, row);
    if (!HasCurrent(current))
        return std::nullopt;
    const long double counts = StrToInt(reading);
    const double d = StoreDouble(counts * AdcFullScaleAmps / AdcFullScaleCounts - CurrentValue(current));
    return QStringLiteral("Diff: ") + Format("%.2f", d) + QStringLiteral("A    ");
}
