/*
 * Detects a last row left at its default texts after other rows were read from the meter, and
 * words the warning about it. The list of rows read is checked first, and the grid's texts are
 * compared only if it leaves the question open.
 */
#include "DefaultRow.h"

#include "Convert.h"
#include "GridPoints.h"

#include <algorithm>

std::optional<int> untouchedDefaultRow(const CalGrid& grid, const QList<int>& rowsReadFromMeter)
{
    const int last = grid.dataRows();
    if (rowsReadFromMeter.contains(last))
        return std::nullopt;
    // Row numbers outside the grid's other data rows do not count. With a single data row last is
    // 1, so no row can qualify and the answer is none.
    const bool otherRowRead = std::any_of(rowsReadFromMeter.begin(), rowsReadFromMeter.end(),
                                          [last](int row) { return row >= 1 && row < last; });
    if (!otherRowRead || !holdsDefaultFullScale(grid, last))
        return std::nullopt;
    return last;
}

bool holdsDefaultFullScale(const CalGrid& grid, int row)
{
    // As every reader of the grid sees the texts: the blanks of the edit masks do not count.
    if (currentText(grid, row) != QLatin1String(CalGrid::FullScaleAmpsText))
        return false;
    // Texts are compared, not numbers: 01023 in one channel is enough to make the row count as
    // changed.
    for (int col = CalGrid::FirstReadingColumn; col <= CalGrid::LastReadingColumn; ++col) {
        if (trimBlanks(grid.cell(col, row)) != QLatin1String(CalGrid::FullScaleCountsText))
            return false;
    }
    return true;
}

QString untouchedDefaultRowText(int row)
{
    return QStringLiteral("Row %1 still holds the default %2 A and %3 in each channel: it becomes a "
                          "calibration point")
        .arg(row)
        .arg(QLatin1String(CalGrid::FullScaleAmpsText), QLatin1String(CalGrid::FullScaleCountsText));
}
