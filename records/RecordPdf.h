#pragma once

#include "CalibrationRecord.h"

#include <QByteArray>
#include <QImage>

// The deviation view of the record's points, as the calibration window draws it.
QImage recordDeviationPicture(const CalibrationRecord& record, QSize size);

// The record as one A4 page for filing and printing: title, the technician's fields, the
// verdict in large letters, the points with the values outside the limit marked, the
// deviation view, the correction entries and the program at the foot. The text stays text,
// so the page can be searched.
QByteArray recordPdf(const CalibrationRecord& record);
