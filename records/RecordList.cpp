/*
 * Turns a folder of record files into the sorted rows of a list and narrows those rows by device.
 * listRecords hands each *.json name to readSummary, which gives either a complete summary or
 * nothing, so a bad file costs only its own row. recordsOfDevice then works on that result in
 * memory and reads no file again.
 */
#include "RecordList.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace {

// A record's JSON is a few tens of kilobytes; anything far larger is not one.
constexpr qint64 MaxRecordJsonBytes = 4 * 1024 * 1024;

std::optional<RecordSummary> readSummary(const QString& fileName)
{
    // A pipe named like a record would stop the list for ever.
    int error = 0;
    const int fd = openRegularFileForReading(fileName, error);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // Checked before readAll, so an oversized file is turned down without being loaded.
    if (file.size() > MaxRecordJsonBytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QDateTime taken =
        QDateTime::fromString(object.value(QStringLiteral("dateTime")).toString(), Qt::ISODate);
    const QString verdict = object.value(QStringLiteral("verdict")).toString();
    // Date and verdict are what make a file a record; a missing device, technician or count only
    // leaves an empty text or 0.
    if (!taken.isValid() || verdict.isEmpty())
        return std::nullopt;
    RecordSummary summary;
    // Cuts the five characters of ".json"; pdfFile() later puts ".pdf" in their place.
    summary.stem = fileName.chopped(5);
    summary.taken = taken;
    summary.device = object.value(QStringLiteral("device")).toString();
    summary.technician = object.value(QStringLiteral("technician")).toString();
    const int outside = object.value(QStringLiteral("pointsOutside")).toInt();
    // A count of 1 gives "FAIL (1 point outside)", 3 gives "FAIL (3 points outside)"; a FAIL
    // without a count stays plain "FAIL".
    summary.verdict =
        verdict == QLatin1String("FAIL") && outside > 0
            ? QStringLiteral("FAIL (%1 point%2 outside)").arg(outside).arg(outside == 1 ? "" : "s")
            : verdict;
    return summary;
}

} // namespace

std::vector<RecordSummary> listRecords(const QString& folder)
{
    std::vector<RecordSummary> records;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        if (auto summary = readSummary(dir.filePath(name)))
            records.push_back(std::move(*summary));
    }
    // Two records of one second keep the order of their stems, the later "-2" first.
    std::sort(records.begin(), records.end(), [](const RecordSummary& a, const RecordSummary& b) {
        if (a.taken != b.taken)
            return a.taken > b.taken;
        // Length comes before text, since as plain text "-9" would sort above "-10".
        if (a.stem.size() != b.stem.size())
            return a.stem.size() > b.stem.size();
        return a.stem > b.stem;
    });
    return records;
}

std::vector<RecordSummary> recordsOfDevice(const std::vector<RecordSummary>& records, const QString& filter)
{
    // A filter of blanks alone becomes empty, which every device text contains.
    const QString wanted = filter.trimmed();
    std::vector<RecordSummary> shown;
    std::copy_if(records.begin(), records.end(), std::back_inserter(shown),
                 [&wanted](const RecordSummary& record) {
                     return record.device.contains(wanted, Qt::CaseInsensitive);
                 });
    return shown;
}
