#pragma once

#include "CalibrationRecord.h"

#include <QByteArray>

// The record's points for a spreadsheet: one header line, then one line per point (row,
// reference current, the three readings, their spreads when read from the meter, their
// deviations in amperes, whether each lies within the limit, and the unit's serial number, the
// record number and the kind of readings, so a line read alone still names its unit). UTF-8, "." as decimal
// separator, CR LF line ends; a channel without a reading in that row leaves its fields empty.
QByteArray recordCsv(const CalibrationRecord& record);

// A number as the record's files write it: "." as decimal separator whatever the locale, no
// exponent for the currents a grid holds.
QString numberText(double value);
