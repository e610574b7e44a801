/*
 * Puts Qt's table model interface over a CalGrid without keeping a copy: data() and headerData()
 * read the grid at the moment the view asks, and setData() writes straight into it. An edit
 * through the view announces itself, but code that writes to the grid directly has to call
 * columnsChanged or cellsChanged afterwards, or the view goes on showing the old texts.
 */
#include "CalGridModel.h"

CalGridModel::CalGridModel(CalGrid& grid, QObject* parent) : QAbstractTableModel(parent), grid(grid) {}

int CalGridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : grid.dataRows();
}

int CalGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : CalGrid::ColumnCount - 1;
}

QVariant CalGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return grid.cell(gridColumn(index), gridRow(index));
}

bool CalGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    grid.setCell(gridColumn(index), gridRow(index), value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant CalGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Sections count from 0 and the grid's data from 1, so section 0 takes its text from grid
    // column 1 or row 1.
    if (orientation == Qt::Horizontal)
        return grid.cell(section + 1, CalGrid::HeaderRow);
    return grid.cell(CalGrid::NumberColumn, section + 1);
}

Qt::ItemFlags CalGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || gridColumn(index) < CalGrid::FixedColumns)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void CalGridModel::columnsChanged(int firstCol, int lastCol)
{
    emit dataChanged(indexOf(firstCol, 1), indexOf(lastCol, grid.dataRows()),
                     {Qt::DisplayRole, Qt::EditRole});
}

void CalGridModel::cellsChanged(int col, int firstRow, int lastRow)
{
    emit dataChanged(indexOf(col, firstRow), indexOf(col, lastRow), {Qt::DisplayRole, Qt::EditRole});
}
