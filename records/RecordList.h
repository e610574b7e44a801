#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// What the list of records shows of one record, read from its JSON file.
struct RecordSummary
{
    QString stem; // full path without suffix
    QDateTime taken;
    QString device;
    QString technician;
    QString verdict; // "PASS" or "FAIL (n points outside)"
    // Empty for records of versions that did not ask for them.
    QString serial;
    QString recordNumber; // "<serial>-<YYYYMMDD>-<n>"
    QString kind;         // "As found" or "As left"

    QString pdfFile() const { return stem + QStringLiteral(".pdf"); }
};

// The bytes of a record's JSON file; none for a file that cannot be read, a pipe or device named
// like one (which would stop the list for ever), or one far too large to be a record.
std::optional<QByteArray> recordJsonBytes(const QString& fileName);

// The name of the list's own file in the records folder, which remembers the summaries of the
// records' JSON files by their size and time so that the list need not read them all each time.
QString recordIndexFileName();

// The records in folder, newest first. A file that is not a record's JSON (a half-copied one, a
// stranger's) is left out rather than failing the list; a missing folder lists nothing. The
// summaries come from the folder's index where it agrees with the files; a new or changed file is
// read and the index written anew. An index that is damaged or cannot be written costs time only.
std::vector<RecordSummary> listRecords(const QString& folder);

// The records whose serial number or device text contains the trimmed filter, ignoring case; all
// of them for an empty filter.
std::vector<RecordSummary> recordsMatching(const std::vector<RecordSummary>& records, const QString& filter);

// The first record of the list (the newest, in listRecords' order) of exactly this serial number
// and kind ("As found", "As left"); none when there is none.
std::optional<RecordSummary> newestRecord(const std::vector<RecordSummary>& records, const QString& serial,
                                          const QString& kind);
