#pragma once

#include <QColor>

// Colour of each grid column's series in the graph and of its header cell, indexed by grid
// column from 1; columns above 7 have no series.
constexpr int SeriesColorCount = 7;

QColor seriesColor(int column);
