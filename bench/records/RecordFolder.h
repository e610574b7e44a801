#pragma once

#include <QString>

// Fills folder with count records as the tool files them: a JSON file of a 15-point calibration
// (every second one an as-left record holding its as-found record), a CSV and a PDF file and the
// folder of the unit's tables, all dated an hour back as records that were filed earlier are.
// False when a file cannot be written.
bool fillRecordFolder(const QString& folder, int count);
