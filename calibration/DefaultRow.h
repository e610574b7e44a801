#pragma once

#include "CalGrid.h"

#include <QList>
#include <QString>
#include <optional>

// The grid's last row starts out holding full scale (34.1 A, 1023 in each channel), which the
// correction tables take as a calibration point like any other. When the other points came from
// the meter, a row still holding that default was most likely never read, and it pulls the table
// towards an ideal channel at the top of the range.
//
// The last row, when it still holds the default texts and was not read from the meter while
// some other row was; none otherwise.
std::optional<int> untouchedDefaultRow(const CalGrid& grid, const QList<int>& rowsReadFromMeter);

// Whether a row holds the default full-scale texts (34.1 A, 1023 in each channel), as every reader
// of the grid sees them.
bool holdsDefaultFullScale(const CalGrid& grid, int row);

// The warning that names it, for the log and the status bar.
QString untouchedDefaultRowText(int row);
