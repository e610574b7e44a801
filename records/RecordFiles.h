#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The folder of the calibration records inside the data folder (which ends with a separator).
QString recordsFolder(const QString& dataDir);

// A record's stem begins with its serial number (or an older record's device text), which must stay
// well within the system's 255 bytes for a file name with the time and suffix added.
constexpr int MaxStemNameLength = 64;
// The characters a stem's name keeps on every system: ASCII letters and digits, ".", "_" and "-".
constexpr bool isPlainNameCharacter(char16_t u)
{
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
           u == '-';
}

// The device text as it may stand in a file name: letters, digits, ".", "_" and "-" kept,
// anything else "_", no leading "." (a hidden file), "device" when nothing is left.
QString deviceFileName(const QString& device);
// "<device>-<YYYYMMDD-HHMMSS>" in the record's local time.
QString recordStem(const QString& device, const QDateTime& taken);

struct RecordFile
{
    QString suffix; // ".csv", or "/corrtable1.inc" for a file in the record's own folder
    QByteArray bytes;
};

struct CalibrationRecord;
struct RecordSummary;
// A record back from its JSON file; none for a file that cannot be read or is no record.
std::optional<CalibrationRecord> readRecordFile(const QString& jsonFile);

// "<serial>-<YYYYMMDD>-<n>": n one past the highest of that serial and day among the records, and
// past the number of that serial's JSON files of that day in folder, so a record whose file can no
// longer be read (and is left out of the list) does not get its number given again.
QString nextRecordNumber(const std::vector<RecordSummary>& records, const QString& folder, const QString& serial,
                         const QDate& day);

// Writes the files of one record into folder (created when missing) under stem, or stem-2,
// stem-3, ... when a file of that stem is already there: an existing record is never
// overwritten. Files whose suffix starts with "/" go into the folder of the stem's name, made for
// the record (a stem whose folder is there is taken as well). Each file is written whole beside its name first and only then given it, the
// files in the order given; when one fails, those already named (and the folder) are removed again, so a
// record is there whole or not at all. Returns the stem's full path. Raises AppError naming
// the file or folder and the system's text.
QString writeRecordFiles(const QString& folder, const QString& stem, const std::vector<RecordFile>& files);
