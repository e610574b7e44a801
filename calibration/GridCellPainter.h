#pragma once

#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

class QPainter;

struct CellDrawState
{
    bool selected = false;
    bool focused = false;
    bool fixed = false;
};

// Paints one cell of the calibration grid: header cells in their series colour, data cells
// white, the rest button face; the current cell blue with white text while the grid has the
// focus; a raised inner edge on row 0 and column 0; the text 2 pixels in, clipped.
void paintGridCell(QPainter& painter, int col, int row, const QRect& rect, const CellDrawState& state,
                   const QString& text, const QFont& font, const QPalette& palette);
