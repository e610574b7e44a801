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

namespace {

// The row's current and its column-1 text, converted anew only when the text changed. A text
// that does not convert raises its error each time it is read.
const CalGrid::CurrentReading& ReadCurrent(CalGrid& grid, int row)
{
    CalGrid::CurrentReading& last = grid.LastCurrentReading(row);
    const QString& text = grid.Cell(CalGrid::CurrentColumn, row);
    if (last.known && last.text == text)
        return last;
    last.known = false;
    const QString current = CurrentText(grid, row);
    last.hasCurrent = HasCurrent(current);
    last.amps = last.hasCurrent ? CurrentValue(current) : 0;
    last.idealText = last.hasCurrent ? IdealReadingText(last.amps) : QString();
    last.text = text;
    last.known = true;
    return last;
}

} // namespace

void CollectPoints(CalGrid& grid, tiarray& points, int& count, int column)
{
    // Unchanged texts give the same points and leave column 1 as it is: a redraw after a resize
    // step need not read the rows again.
    CalGrid::CollectedPoints& last = grid.LastCollectedPoints(column);
    if (last.known && last.revision == grid.Revision()) {
        points = last.points;
        count = static_cast<int>(points.size());
        return;
    }
    last.known = false;
    points.clear();
    count = 0;
    for (int row = 1; row <= grid.DataRows(); ++row) {
        const CalGrid::CurrentReading& current = ReadCurrent(grid, row);
        const QString& ideal = grid.Cell(CalGrid::IdealColumn, row);
        if (ideal != current.idealText || ideal.isNull() != current.idealText.isNull())
            grid.SetCell(CalGrid::IdealColumn, row, current.idealText);
        const QString reading = TrimBlanks(grid.Cell(column, row));
        if (current.hasCurrent && !reading.isEmpty()) {
            const double I = StoreDouble(current.amps);
            points.push_back({I, static_cast<double>(StrToInt(reading))});
            ++count;
        }
    }
    last.points = points;
    last.revision = grid.Revision();
    last.known = true;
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
