#pragma once

#include "CalGrid.h"
#include "GraphCanvas.h"

#include <QFont>
#include <QPoint>
#include <QString>

#include <vector>

// "Courier New", 12 points on a 96-dpi screen, bold.
QFont graphFont();

// A cross of half-size r centred on (x, y) in 1-pixel lines; leaves the pen position at the
// centre and the pen's colour and width as they were.
void drawCross(int x, int y, int r, GraphCanvas& canvas, const QColor& colour);

// A full grid puts many points on the same pixel. A cross drawn again later at the same place
// paints every pixel of the earlier one anew, whatever was drawn over it in between, so only the
// last cross at each pixel of a width x height bitmap needs drawing: 1 for those. Bytes, not bits:
// one is read for each of a full grid's points.
std::vector<unsigned char> lastCrossAtEachPixel(const std::vector<QPoint>& pixels, int width, int height);

// The points of one reading column: a dotted line from the origin to the point of the
// largest current, a solid line through all points by current, a black cross on each.
void drawSeries(GraphCanvas& canvas, int width, int height, int column, CalGrid& grid);

// The whole graph: axes, labels, the two green lines 0.5 A either side of the ideal line,
// the grey ampere grid lines when showAxis, and the series of every reading column.
// Collecting the points rewrites the grid's column 1; a text that does not convert ends the
// drawing with its error, leaving what was drawn.
void drawGraph(GraphCanvas& canvas, CalGrid& grid, bool showAxis);

// The deviation read-out of a selected reading, in whatever the last DrawGraph left.
void drawReadout(GraphCanvas& canvas, const QString& text);
