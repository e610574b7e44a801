#pragma once

#include "CalGrid.h"
#include "CalPoint.h"

#include <QString>
#include <optional>

// The reference current of a row as every reader sees it: trimmed, with the blanks that the
// edit mask leaves at empty digit positions removed. Empty or a lone "." means no value.
QString currentText(const CalGrid& grid, int row);
bool hasCurrent(const QString& currentText);

// The ideal reading for a current, as column 1 shows it ("0.0": one decimal).
QString idealReadingText(long double amps);

// The points of one reading column, in row order: rows with both a current and a reading.
// Rewrites column 1 of every data row on the way. A text that does not convert raises its
// conversion error; the rows before it keep their new column-1 text.
void collectPoints(CalGrid& grid, tiarray& points, int& count, int column);

// "Diff: ...A    ": the current a reading stands for on the ideal line, less the row's
// reference current. Nothing for the current column or a row without reading or current.
std::optional<QString> deviationReadout(const CalGrid& grid, int col, int row);

// Stores an intermediate in a point; a value beyond the 64-bit range raises
// "Floating point overflow" rather than becoming undefined.
double storeDouble(long double value);
