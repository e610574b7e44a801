#pragma once

#include "CalibrationRecord.h"

#include <QByteArray>
#include <QJsonObject>

// The whole record as one JSON object: the technician's fields, the date and time (ISO 8601
// with the offset from UTC), the program and its version, the settings the readings were
// taken with, the points as in the CSV, each channel's largest deviation and verdict, the
// overall verdict and the correction entries "Generate CORRTABLE.INC files" computes.
QJsonObject recordJsonObject(const CalibrationRecord& record);
QByteArray recordJson(const CalibrationRecord& record);
// A record back from its JSON file, as far as a certificate shows it again: the fields, the
// points' currents, readings and spreads (deviations and verdicts computed anew from them) and
// the correction entries. None for a file that is no record.
std::optional<CalibrationRecord> recordFromJson(const QByteArray& json);

// ISO 8601 with the offset from UTC always written out ("+00:00", never "Z"), so a record read
// anywhere tells the local time of the calibration as well.
QString isoDateTimeWithOffset(const QDateTime& dateTime);

// "PASS", or "FAIL" with the number of points outside the limit.
QString verdictText(const CalibrationRecord& record);
