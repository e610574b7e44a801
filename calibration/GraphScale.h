#pragma once

#include "CalPoint.h"

#include <QPoint>

// Pixel positions of the calibration graph in a W x H bitmap: 0..34.1 A across, 0..1023
// counts up, inside a 20-pixel margin, so the origin lies at (20, H - 20). Every float that
// becomes a pixel rounds half to even; one too large for a pixel raises
// "Invalid floating point operation".
constexpr int PlotMargin = 20;

// Pixels per ampere and per count, held as 64-bit floats like the series drawing does.
struct SeriesScale
{
    double sx;
    double sy;
};
SeriesScale seriesScaleFor(int width, int height);
QPoint seriesPixel(const CalPoint& point, const SeriesScale& scale, int height);

// e: 0.5 A in pixels across, the offset of the two green lines from the ideal line.
int halfAmpPixels(int width);
// g: 15 counts (0.5 A on the ideal line) in pixels up.
int halfAmpCountPixels(int height);
// x of the grey grid line for a whole ampere.
int ampGridX(int amps, int width);
