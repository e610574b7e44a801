#pragma once

#include "CalPoint.h"

#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

// The texts of the calibration grid. Row 0 holds the headers; each data row holds a reference
// current (column 2) and the readings of the three ADC channels for it (columns 3 to 5).
// Column 0 numbers the rows and column 1 shows the ideal reading of the row's current.
// Numbers stay text, exactly as typed or loaded, and are converted whenever they are needed.
class CalGrid
{
public:
    static constexpr int ColumnCount = 6;
    static constexpr int NumberColumn = 0;
    static constexpr int IdealColumn = 1;
    static constexpr int CurrentColumn = 2;
    static constexpr int FirstReadingColumn = 3;
    static constexpr int LastReadingColumn = 5;
    static constexpr int FixedColumns = 2;
    static constexpr int HeaderRow = 0;
    // A hand-edited GridLines outside these bounds would leave no row to type into, or ask for
    // a grid the window cannot hold (GridLines + 1 overflows at 2147483647). Up to the upper
    // bound the window opens, loads a full file and redraws the graph without a noticeable wait.
    static constexpr int MinDataRows = 1;
    static constexpr int MaxDataRows = 10000;

    // The default content: 0 A in the first row, full scale with its readings in the last.
    static constexpr char ZeroAmpsText[] = "0.0";
    static constexpr char FullScaleAmpsText[] = "34.1";
    static constexpr char FullScaleCountsText[] = "1023";

    // The number of data rows a grid gets for the GridLines setting.
    static int dataRowsFor(int gridLines);

    // Headers, row numbers and the default content.
    explicit CalGrid(int gridLines);

    int dataRows() const { return dataRows_; }
    int rowCount() const { return dataRows_ + 1; }

    const QString& cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    void setCell(int col, int row, QString&& text);

    // Columns 1 to 5 of every data row emptied, then the default content; headers and row
    // numbers stay.
    void clear();

    // The edit mask of a cell: optional digits, the current with two decimals.
    static QString editMask(int col, int row);

    // A row's reference-current text as last converted for column 1, with what it gave. A redraw
    // reads every row once per reading column, and dragging the window's edge redraws at every
    // step; a text that has not changed since is not converted or formatted again.
    struct CurrentReading
    {
        bool known = false;
        QString text;
        bool hasCurrent = false;
        long double amps = 0;
        QString idealText;
    };
    CurrentReading& lastCurrentReading(int row);

    // The first and last data row whose column-1 text changed since the last call; 0 and 0 when
    // none did. Collecting points rewrites column 1, and the view repaints just those rows.
    std::pair<int, int> takeChangedIdealRows();

    // Names the texts as they are, so that what was read from them holds until the next change.
    // Unique among all grids: two grids give the same revision only for the same texts (a copy).
    quint64 revision() const
    {
        if (changedSinceRevision) {
            revision_ = newRevision();
            changedSinceRevision = false;
        }
        return revision_;
    }
    // The points last collected from a reading column, at the revision they were read at.
    struct CollectedPoints
    {
        bool known = false;
        quint64 revision = 0;
        tiarray points;
    };
    CollectedPoints& lastCollectedPoints(int col);

private:
    void putDefaultContent();

    int dataRows_;
    std::vector<QString> cells; // row by row
    std::vector<CurrentReading> currentReadings; // by data row, from 1
    static quint64 newRevision();
    // Taken when asked for, not at each change: Load of a full file sets 40 000 cells.
    mutable quint64 revision_ = 0;
    mutable bool changedSinceRevision = true;
    std::pair<int, int> changedIdealRows{0, 0};
    std::vector<CollectedPoints> collectedPoints; // by column
};
