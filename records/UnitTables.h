#pragma once

#include "CalibrationRecord.h"
#include "RecordFiles.h"

#include <vector>

// The unit's own copy of what "Generate CORRTABLE.INC files" writes for the record's grid: for
// each channel it would not skip, the listing "<program name><n>.inc" and "corrtable<n>.inc",
// byte for byte, to go into the record's folder. A batch's Generate overwrites the files beside
// the program with every unit; these stay with the unit's record.
std::vector<RecordFile> unitTableFiles(const CalibrationRecord& record, const QString& programName);
