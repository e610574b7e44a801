#include "GridPoints.h"

#include "AdcScale.h"
#include "AppError.h"
#include "Convert.h"

#include <cmath>
#include <limits>

QString currentText(const CalGrid& grid, int row)
{
    QString text = trimBlanks(grid.cell(CalGrid::CurrentColumn, row));
    text.remove(QLatin1Char(' '));
    return text;
}

bool hasCurrent(const QString& currentText)
{
    return !currentText.isEmpty() && currentText != QLatin1String(".");
}

QString idealReadingText(long double amps)
{
    return formatOneDecimal(amps * AdcFullScaleCounts / AdcFullScaleAmps);
}

namespace {

// A current too large even for the 80-bit intermediate is a floating-point error like one that
// only a point cannot hold; it must not turn into an "inf" in column 1 or a point at infinity.
long double currentValue(const QString& currentText)
{
    const long double amps = strToFloat(currentText);
    if (!std::isfinite(amps))
        throw AppError::overflow();
    return amps;
}

} // namespace

double storeDouble(long double value)
{
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<double>::max())
        throw AppError::overflow();
    return static_cast<double>(value);
}

namespace {

// The row's current and its column-1 text, converted anew only when the text changed. A text
// that does not convert raises its error each time it is read.
const CalGrid::CurrentReading& readCurrent(CalGrid& grid, int row)
{
    CalGrid::CurrentReading& last = grid.lastCurrentReading(row);
    const QString& text = grid.cell(CalGrid::CurrentColumn, row);
    if (last.known && last.text == text)
        return last;
    last.known = false;
    const QString current = currentText(grid, row);
    last.hasCurrent = hasCurrent(current);
    last.amps = last.hasCurrent ? currentValue(current) : 0;
    last.idealText = last.hasCurrent ? idealReadingText(last.amps) : QString();
    last.text = text;
    last.known = true;
    return last;
}

} // namespace

void collectPoints(CalGrid& grid, tiarray& points, int& count, int column)
{
    // Unchanged texts give the same points and leave column 1 as it is: a redraw after a resize
    // step need not read the rows again.
    CalGrid::CollectedPoints& last = grid.lastCollectedPoints(column);
    if (last.known && last.revision == grid.revision()) {
        points = last.points;
        count = static_cast<int>(points.size());
        return;
    }
    last.known = false;
    points.clear();
    count = 0;
    for (int row = 1; row <= grid.dataRows(); ++row) {
        const CalGrid::CurrentReading& current = readCurrent(grid, row);
        const QString& ideal = grid.cell(CalGrid::IdealColumn, row);
        if (ideal != current.idealText || ideal.isNull() != current.idealText.isNull())
            grid.setCell(CalGrid::IdealColumn, row, current.idealText);
        const QStringView reading = blanksTrimmed(grid.cell(column, row));
        if (current.hasCurrent && !reading.isEmpty()) {
            const double I = storeDouble(current.amps);
            points.push_back({I, static_cast<double>(strToInt(reading))});
            ++count;
        }
    }
    last.points = points;
    last.revision = grid.revision();
    last.known = true;
}

std::optional<QString> deviationReadout(const CalGrid& grid, int col, int row)
{
    if (col < CalGrid::FirstReadingColumn)
        return std::nullopt;
    const QString reading = trimBlanks(grid.cell(col, row));
    if (reading.isEmpty())
        return std::nullopt;
    const QString current = currentText(grid, row);
    if (!hasCurrent(current))
        return std::nullopt;
    const long double counts = strToInt(reading);
    const double d = storeDouble(counts * AdcFullScaleAmps / AdcFullScaleCounts - currentValue(current));
    return QStringLiteral("Diff: ") + format("%.2f", d) + QStringLiteral("A    ");
}
