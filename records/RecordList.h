#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

// What the list of records shows of one record, read from its JSON file.
struct RecordSummary
{
    QString stem; // full path without suffix
    QDateTime taken;
    QString device;
    QString technician;
    QString verdict; // "PASS" or "FAIL (n points outside)"

    QString pdfFile() const { return stem + QStringLiteral(".pdf"); }
};

// The records in folder, newest first. A file that is not a record's JSON (a half-copied one, a
// stranger's) is left out rather than failing the list; a missing folder lists nothing.
std::vector<RecordSummary> listRecords(const QString& folder);

// The records whose device text contains filter, ignoring case; all of them for an empty filter.
std::vector<RecordSummary> recordsOfDevice(const std::vector<RecordSummary>& records, const QString& filter);
