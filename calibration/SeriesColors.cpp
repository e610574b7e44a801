/*
 * Looks up a series colour in a fixed table that starts at column 1.
 */
#include "SeriesColors.h"

#include <QtGlobal>

namespace {

const QColor SeriesColors[SeriesColorCount] = {
    QColor(0, 0, 0),     // black
    QColor(255, 0, 0),   // red
    QColor(255, 0, 255), // fuchsia
    QColor(128, 128, 0), // olive
    QColor(0, 255, 255), // aqua
    QColor(255, 255, 0), // yellow
    QColor(0, 255, 0),   // lime
};

} // namespace

QColor seriesColor(int column)
{
    // The caller must pass 1 to 7; column 7 reads index 6, the last.
    Q_ASSERT(column >= 1 && column <= SeriesColorCount);
    return SeriesColors[column - 1];
}
