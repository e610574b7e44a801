#include "CalGridModel.h"

CalGridModel::CalGridModel(CalGrid& grid, QObject* parent) : QAbstractTableModel(parent), grid(grid) {}

int CalGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : grid.DataRows();
}

int CalGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : CalGrid::ColumnCount - 1;
}

QVariant CalGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return grid.Cell(GridColumn(index), GridRow(index));
}

bool CalGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    grid.SetCell(GridColumn(index), GridRow(index), value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant CalGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return grid.Cell(section + 1, CalGrid::HeaderRow);
    return grid.Cell(CalGrid::NumberColumn, section + 1);
}

Qt::ItemFlags CalGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || GridColumn(index) < CalGrid::FixedColumns)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void CalGridModel::ColumnsChanged(int firstCol, int lastCol)
{
    emit dataChanged(IndexOf(firstCol, 1), IndexOf(lastCol, grid.DataRows()),
                     {Qt::DisplayRole, Qt::EditRole});
}

void CalGridModel::CellsChanged(int col, int firstRow, int lastRow)
{
    emit dataChanged(IndexOf(col, firstRow), IndexOf(col, lastRow), {Qt::DisplayRole, Qt::EditRole});
}
