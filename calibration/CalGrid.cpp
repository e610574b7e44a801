/*
 * Holds the calibration table as text in one row-by-row array, with a header row above a clamped
 * number of data rows. Cell writes here end in the moving setCell, which also flags the change and
 * widens the range of touched ideal-column rows until takeChangedIdealRows collects it. The
 * constructor and clear both finish with the same default content.
 */
#include "CalGrid.h"

#include "Convert.h"

#include <QtGlobal>
#include <algorithm>
#include <atomic>

namespace {

const char* const HeaderTexts[CalGrid::ColumnCount] = {"", " ADC", " I", "ADC1", "ADC2", "ADC3"};

} // namespace

int CalGrid::dataRowsFor(int gridLines)
{
    return std::clamp(gridLines, MinDataRows, MaxDataRows);
}

// Numbers start at 1 and are shared by all grids, so no two calls get the same one, even from
// different threads. Relaxed order is enough because only uniqueness counts.
quint64 CalGrid::newRevision()
{
    static std::atomic<quint64> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

CalGrid::CalGrid(int gridLines)
    : dataRows_(dataRowsFor(gridLines)), cells(static_cast<size_t>(rowCount()) * ColumnCount),
      currentReadings(static_cast<size_t>(rowCount())), collectedPoints(ColumnCount)
{
    for (int col = 0; col < ColumnCount; ++col)
        setCell(col, HeaderRow, QString::fromLatin1(HeaderTexts[col]));
    for (int row = 1; row <= dataRows_; ++row)
        setCell(NumberColumn, row, format("%2d", row));
    putDefaultContent();
}

const QString& CalGrid::cell(int col, int row) const
{
    Q_ASSERT(col >= 0 && col < ColumnCount && row >= 0 && row < rowCount());
    return cells[static_cast<size_t>(row) * ColumnCount + col];
}

// Copies the text and hands it to the moving overload, so the change tracking lives in one place.
void CalGrid::setCell(int col, int row, const QString& text)
{
    setCell(col, row, QString(text));
}

void CalGrid::setCell(int col, int row, QString&& text)
{
    Q_ASSERT(col >= 0 && col < ColumnCount && row >= 0 && row < rowCount());
    cells[static_cast<size_t>(row) * ColumnCount + col] = std::move(text);
    changedSinceRevision = true;
    // A first row of 0 means nothing changed, which works because the header row is left out.
    // Writes to rows 5, 3 and 9 give the range 3 to 9, including untouched rows between.
    if (col == IdealColumn && row != HeaderRow) {
        auto& [first, last] = changedIdealRows;
        first = first == 0 ? row : std::min(first, row);
        last = std::max(last, row);
    }
}

// Reading the range also resets it, so a second call without a write in between returns 0, 0.
std::pair<int, int> CalGrid::takeChangedIdealRows()
{
    return std::exchange(changedIdealRows, {0, 0});
}

CalGrid::CurrentReading& CalGrid::lastCurrentReading(int row)
{
    Q_ASSERT(row > HeaderRow && row < rowCount());
    return currentReadings[static_cast<size_t>(row)];
}

CalGrid::CollectedPoints& CalGrid::lastCollectedPoints(int col)
{
    Q_ASSERT(col >= 0 && col < ColumnCount);
    return collectedPoints[static_cast<size_t>(col)];
}

// Rows start at 1, so the header texts survive.
void CalGrid::clear()
{
    for (int row = 1; row <= dataRows_; ++row) {
        for (int col = IdealColumn; col < ColumnCount; ++col)
            setCell(col, row, QString());
    }
    putDefaultContent();
}

QString CalGrid::editMask(int col, int /*row*/)
{
    return col == CurrentColumn ? QStringLiteral("99.99") : QStringLiteral("9999");
}

void CalGrid::putDefaultContent()
{
    // 0 A first and full scale last, so a one-row grid ends up holding full scale. The 0 A
    // readings are left for the technician to type.
    setCell(CurrentColumn, 1, QString::fromLatin1(ZeroAmpsText));
    setCell(CurrentColumn, dataRows_, QString::fromLatin1(FullScaleAmpsText));
    for (int col = FirstReadingColumn; col <= LastReadingColumn; ++col)
        setCell(col, dataRows_, QString::fromLatin1(FullScaleCountsText));
}
