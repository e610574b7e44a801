#include "CalGrid.h"

#include "Convert.h"

#include <QtGlobal>
#include <algorithm>

namespace {

const char* const HeaderTexts[CalGrid::ColumnCount] = {"", " ADC", " I", "ADC1", "ADC2", "ADC3"};

constexpr char ZeroAmps[] = "0.0";
constexpr char FullScaleAmpsText[] = "34.1";
constexpr char FullScaleCountsText[] = "1023";

} // namespace

int CalGrid::DataRowsFor(int gridLines)
{
    return std::clamp(gridLines, MinDataRows, MaxDataRows);
}

CalGrid::CalGrid(int gridLines)
    : dataRows(DataRowsFor(gridLines)), cells(static_cast<size_t>(RowCount()) * ColumnCount),
      currentReadings(static_cast<size_t>(RowCount())), collectedPoints(ColumnCount)
{
    for (int col = 0; col < ColumnCount; ++col)
        SetCell(col, HeaderRow, QString::fromLatin1(HeaderTexts[col]));
    for (int row = 1; row <= dataRows; ++row)
        SetCell(NumberColumn, row, Format("%2d", row));
    PutDefaultContent();
}

const QString& CalGrid::Cell(int col, int row) const
{
    Q_ASSERT(col >= 0 && col < ColumnCount && row >= 0 && row < RowCount());
    return cells[static_cast<size_t>(row) * ColumnCount + col];
}

void CalGrid::SetCell(int col, int row, const QString& text)
{
    Q_ASSERT(col >= 0 && col < ColumnCount && row >= 0 && row < RowCount());
    cells[static_cast<size_t>(row) * ColumnCount + col] = text;
    ++revision;
}

CalGrid::CurrentReading& CalGrid::LastCurrentReading(int row)
{
    Q_ASSERT(row > HeaderRow && row < RowCount());
    return currentReadings[static_cast<size_t>(row)];
}

CalGrid::CollectedPoints& CalGrid::LastCollectedPoints(int col)
{
    Q_ASSERT(col >= 0 && col < ColumnCount);
    return collectedPoints[static_cast<size_t>(col)];
}

void CalGrid::Clear()
{
    for (int row = 1; row <= dataRows; ++row) {
        for (int col = IdealColumn; col < ColumnCount; ++col)
            SetCell(col, row, QString());
    }
    PutDefaultContent();
}

QString CalGrid::EditMask(int col, int /*row*/)
{
    return col == CurrentColumn ? QStringLiteral("99.99") : QStringLiteral("9999");
}

void CalGrid::PutDefaultContent()
{
    // 0 A first and full scale last, so a one-row grid ends up holding full scale. The 0 A
    // readings are left for the technician to type.
    SetCell(CurrentColumn, 1, QString::fromLatin1(ZeroAmps));
    SetCell(CurrentColumn, dataRows, QString::fromLatin1(FullScaleAmpsText));
    for (int col = FirstReadingColumn; col <= LastReadingColumn; ++col)
        SetCell(col, dataRows, QString::fromLatin1(FullScaleCountsText));
}
