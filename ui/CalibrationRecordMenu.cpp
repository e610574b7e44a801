// The calibration window's records: "Save calibration record..." and "Calibration records..." in
// its "Data" menu.
#include "CalibrationWindow.h"

#include "AppError.h"
#include "CalGridView.h"
#include "DefaultRow.h"
#include "EventLog.h"
#include "Guard.h"
#include "MessageBoxes.h"
#include "RecordCsv.h"
#include "RecordDialog.h"
#include "RecordFiles.h"
#include "RecordJson.h"
#include "RecordList.h"
#include "RecordListDialog.h"
#include "RecordPdf.h"
#include "RecordSettings.h"
#include "UnitTables.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QStatusBar>

void CalibrationWindow::buildRecordMenu(QMenu* data)
{
    data->addSeparator();
    saveRecordAction = data->addAction(QStringLiteral("Save calibration record..."));
    saveRecordAction->setObjectName(QStringLiteral("saveRecordAction"));
    recordsAction = data->addAction(QStringLiteral("Calibration records..."));
    recordsAction->setObjectName(QStringLiteral("recordsAction"));
    connect(saveRecordAction, &QAction::triggered, this,
            [this] { guarded([this] { saveCalibrationRecord(); }); });
    connect(recordsAction, &QAction::triggered, this,
            [this] { guarded([this] { showCalibrationRecords(); }); });
}

void CalibrationWindow::saveCalibrationRecord()
{
    if (!endEdit())
        return;
    CalibrationRecord record;
    {
        const auto refresh = qScopeGuard([this] { idealTextsChanged(); });
        record = makeRecord(grid_, readFromDevice);
    }
    if (record.points.empty()) {
        errorBox(QStringLiteral("No calibration points: a record needs a reference current with a reading."));
        return;
    }
    // The record keeps such a row as a point as Generate does; the technician hears of it once,
    // before filling in the fields, and again beside the file's name.
    QString defaultRowWarning;
    if (const std::optional<int> row = untouchedDefaultRow(grid_, readFromDevice.keys())) {
        defaultRowWarning = untouchedDefaultRowText(*row);
        addLog(defaultRowWarning);
        statusBar()->showMessage(defaultRowWarning);
    }
    const QString settingsFile = paths.settingsFile();
    const RecordSettings remembered = RecordSettings::read(settingsFile);
    RecordFields initial;
    initial.technician = remembered.technician;
    initial.referenceInstrument = remembered.referenceInstrument;
    initial.referenceDue = remembered.referenceDue;
    // Readings a run took with the reference source: the source names itself as the reference
    // instrument, and the remembered due date stays only if it was this instrument's.
    if (runSource && !readFromDevice.isEmpty()) {
        initial.referenceInstrument = runSource->identity;
        if (runSource->identity != remembered.referenceInstrument)
            initial.referenceDue.clear();
        record.settleMs = runSource->settleMs;
        record.plan = runSource->plan;
    }
    saveRecordAction->setEnabled(false);
    const auto enable = qScopeGuard([this] { saveRecordAction->setEnabled(true); });
    initial.device = deviceInfoText();
    initial.serial = unitSerial;
    initial.kind = unitSerial.isEmpty() ? RecordKind::AsFound : RecordKind::AsLeft;
    // What was typed for a record that could not be written comes back for the next try.
    if (unsavedFields)
        initial = *unsavedFields;

    RecordDialog dialog(initial, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    record.fields = dialog.fields();
    const QDateTime now = QDateTime::currentDateTime();
    record.taken = now.toOffsetFromUtc(now.offsetFromUtc());
    record.programName = paths.name;
    record.programVersion = QStringLiteral(VELMIRA_VERSION);
    record.samples = readSamples;
    record.maxSpread = maxSpread;

    const QString folder = recordsFolder(paths.dataDir());
    const std::vector<RecordSummary> filed = listRecords(folder);
    record.recordNumber = nextRecordNumber(filed, folder, record.fields.serial, record.taken.date());
    QString asFoundNote;
    if (record.fields.kind == RecordKind::AsLeft) {
        const std::optional<RecordSummary> found =
            newestRecord(filed, record.fields.serial, recordKindText(RecordKind::AsFound));
        if (found) {
            if (std::optional<CalibrationRecord> readings = readRecordFile(found->stem + QStringLiteral(".json")))
                record.asFound = std::make_shared<const CalibrationRecord>(std::move(*readings));
        }
        asFoundNote = record.asFound ? QStringLiteral("as left of ") + record.asFound->recordNumber
                      : found        ? QStringLiteral("the as-found record ") + found->stem +
                                    QStringLiteral(".json could not be read: saved alone")
                                     : QStringLiteral("no as-found record of ") + record.fields.serial +
                                    QStringLiteral(": saved alone");
    }

    // The JSON last: the list of records reads it, so it never shows a record in the making. The
    // CSV first, so a folder that cannot be written is reported with the record's own first file.
    std::vector<RecordFile> files{{QStringLiteral(".csv"), recordCsv(record)},
                                  {QStringLiteral(".pdf"), recordPdf(record)}};
    for (RecordFile& table : unitTableFiles(record, paths.name))
        files.push_back(std::move(table));
    files.push_back({QStringLiteral(".json"), recordJson(record)});
    unsavedFields = std::make_shared<const RecordFields>(record.fields);
    QString stem;
    try {
        stem = writeRecordFiles(folder, recordStem(record.fields.serial, record.taken), files);
    } catch (const AppError& error) {
        addLog(QStringLiteral("Calibration record not written: ") + error.message());
        throw;
    }
    unsavedFields.reset();
    unitSerial = record.fields.kind == RecordKind::AsFound ? record.fields.serial : QString();
    QString written = QStringLiteral("Record ") + record.recordNumber + QStringLiteral(" written: ") + stem +
                      QStringLiteral(".pdf");
    if (!asFoundNote.isEmpty())
        written += QStringLiteral(" (") + asFoundNote + QLatin1Char(')');
    addLog(QStringLiteral("Calibration ") + written.at(0).toLower() + written.mid(1));
    if (!defaultRowWarning.isEmpty())
        written += QStringLiteral("; ") + defaultRowWarning;
    statusBar()->showMessage(written);
    RecordSettings chosen{record.fields.technician, record.fields.referenceInstrument,
                          record.fields.referenceDue};
    chosen.write(settingsFile, remembered);
}

void CalibrationWindow::showCalibrationRecords()
{
    RecordListDialog dialog(recordsFolder(paths.dataDir()), this);
    dialog.exec();
}
