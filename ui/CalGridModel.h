#pragma once

#include "CalGrid.h"

#include <QAbstractTableModel>

// Shows a CalGrid in a table view whose headers are the grid's fixed cells: the horizontal
// header is row 0, the vertical header column 0, so both stay in place while the data
// scrolls. View cell (r, c) is grid cell (c + 1, r + 1). Column 1 is shown but never
// selected or edited.
class CalGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    CalGridModel(CalGrid& grid, QObject* parent = nullptr);

    static int gridColumn(const QModelIndex& index) { return index.column() + 1; }
    static int gridRow(const QModelIndex& index) { return index.row() + 1; }
    QModelIndex indexOf(int col, int row) const { return index(row - 1, col - 1); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The grid's texts changed behind the view's back (points collected, file loaded, clear).
    void columnsChanged(int firstCol, int lastCol);
    // The same for rows firstRow..lastRow of one column.
    void cellsChanged(int col, int firstRow, int lastRow);

private:
    CalGrid& grid;
};
