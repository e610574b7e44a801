/*
 * Fills a folder with synthetic calibration records for the benchmarks to list. Each pass builds a
 * grid, turns it into a record and then a JSON object, and writes that beside filler CSV, PDF and
 * table files under one shared stem. Contents depend only on the record's index, so repeated fills
 * hold the same readings; only the file times follow the clock.
 */
#include "RecordFolder.h"

#include "CalGrid.h"
#include "CalibrationRecord.h"
#include "RecordFiles.h"
#include "RecordJson.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTimeZone>

namespace {

constexpr int CalibrationPoints = 15;
// Fifteen points span fourteen gaps, so the rows run from 0 to 34.0 A inclusive.
constexpr double AmperesPerPoint = 34.0 / (CalibrationPoints - 1);
constexpr double CountsPerAmpere = 30.0;
constexpr qint64 CsvBytes = 2 * 1024;
constexpr qint64 PdfBytes = 60 * 1024;
constexpr int FiledSecondsAgo = 3600;

CalGrid fifteenPoints(int record)
{
    CalGrid grid(CalibrationPoints);
    for (int r = 1; r <= grid.dataRows(); ++r) {
        const double amps = (r - 1) * AmperesPerPoint;
        grid.setCell(2, r, QString::number(amps, 'f', 1));
        // Record 0, row 2: 2.43 A gives 73 counts, and the offsets 0, 1 and 2 make the readings
        // 73, 74 and 75.
        for (int column = 3; column <= 5; ++column)
            grid.setCell(column, r,
                         QString::number(qRound(amps * CountsPerAmpere) + (record + r + column) % 5));
    }
    return grid;
}

// A short write counts as failure, and an existing file is truncated.
bool writeFile(const QString& name, const QByteArray& bytes, const QDateTime& modified)
{
    QFile file(name);
    // Flushed first: bytes written after the time is set would set it anew.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
           file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

// The folder must end in a slash, because stems are appended directly. A failure leaves earlier
// files in place; a count of zero just creates the folder.
bool fillRecordFolder(const QString& folder, int count)
{
    if (!QDir().mkpath(folder))
        return false;
    const QDateTime filed = QDateTime::currentDateTime().addSecs(-FiledSecondsAgo);
    // The fixed UTC+1 offset keeps dates independent of the machine's time zone.
    const QDateTime first(QDate(2026, 3, 2), QTime(8, 0), QTimeZone(3600));
    for (int n = 0; n < count; ++n) {
        CalGrid grid = fifteenPoints(n);
        CalibrationRecord record = makeRecord(grid, {});
        // Integer division pairs records: 0 and 1 share A-1000, 2 and 3 share A-1001.
        const QString serial = QStringLiteral("A-%1").arg(1000 + n / 2);
        record.fields.device = QStringLiteral("VELMIRA PIC v1.0 ") + serial;
        record.fields.technician = QStringLiteral("Ann Tester");
        record.fields.referenceInstrument = QStringLiteral("Fluke 8846A #12");
        record.taken = first.addSecs(n * 600);
        QJsonObject object = recordJsonObject(record);
        const bool asLeft = n % 2 == 1;
        // The nested copy is made from the record, so it lacks the serial, number and kind
        // inserted below.
        if (asLeft)
            object.insert(QStringLiteral("asFound"), recordJsonObject(record));
        object.insert(QStringLiteral("serial"), serial);
        object.insert(QStringLiteral("recordNumber"),
                      serial + record.taken.toString(QStringLiteral("-yyyyMMdd-")) +
                          QString::number(n % 2 + 1));
        object.insert(QStringLiteral("kind"),
                      asLeft ? QStringLiteral("As left") : QStringLiteral("As found"));

        const QString stem = folder + recordStem(record.fields.device, record.taken);
        if (!writeFile(stem + QStringLiteral(".csv"), QByteArray(CsvBytes, 'c'), filed) ||
            !writeFile(stem + QStringLiteral(".pdf"), QByteArray(PdfBytes, 'p'), filed) ||
            !QDir().mkpath(stem) ||
            !writeFile(stem + QStringLiteral("/CORRTAB1.INC"), QByteArray(1024, 't'), filed) ||
            !writeFile(stem + QStringLiteral(".json"), QJsonDocument(object).toJson(), filed))
            return false;
    }
    return true;
}
