// The calibration window's "Device" menu: reading the meter's phase channels into the grid, and the
// view of their deviation from the ideal line.
#include "CalibrationWindow.h"

#include "AdcReader.h"
#include "CalGridModel.h"
#include "CalGridView.h"
#include "CalibrationRunDialog.h"
#include "Convert.h"
#include "DeviationGraph.h"
#include "DeviceSession.h"
#include "EventLog.h"
#include "GraphImage.h"
#include "Guard.h"
#include "MessageBoxes.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>

CalibrationWindow::CalibrationWindow(const ProgramPaths& paths, const Settings& settings,
                                     DeviceSession* session, QWidget* parent)
    : CalibrationWindow(paths, settings.gridLines, parent)
{
    this->session = session;
    toolSettings = &settings;
    readSamples = settings.samples;
    maxSpread = settings.maxSpread;
    if (!session)
        return;
    adcReader = new AdcReader(*session, this);
    connect(adcReader, &AdcReader::progress, this, [this](int taken, int samples) {
        statusBar()->showMessage(format("Reading %d/%d", taken, samples));
    });
    readAdcAction->setEnabled(true);
    CalibrationRunDialog::updateAction(runCalibrationAction, toolSettings, session);
}

void CalibrationWindow::buildDeviceMenu()
{
    QMenu* device = menuBar()->addMenu(QStringLiteral("Device"));
    readAdcAction = device->addAction(QStringLiteral("Read ADC values"));
    readAdcAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    readAdcAction->setEnabled(false);
    showDeviationAction = device->addAction(QStringLiteral("Show deviation"));
    showDeviationAction->setCheckable(true);
    runCalibrationAction = device->addAction(QStringLiteral("Run calibration..."));
    runCalibrationAction->setEnabled(false);
    device->setToolTipsVisible(true);
    connect(device, &QMenu::aboutToShow, this,
            [this] { CalibrationRunDialog::updateAction(runCalibrationAction, toolSettings, session); });
    connect(runCalibrationAction, &QAction::triggered, this, [this] {
        guarded([this] { CalibrationRunDialog::runCalibration(*this, *toolSettings, *session); });
    });
    // Escape stops a read; otherwise it stays the grid's key for cancelling an edit.
    cancelReadAction = new QAction(this);
    cancelReadAction->setShortcut(QKeySequence(Qt::Key_Escape));
    cancelReadAction->setEnabled(false);
    addAction(cancelReadAction);

    connect(readAdcAction, &QAction::triggered, this, [this] { guarded([this] { readAdcValues(); }); });
    connect(cancelReadAction, &QAction::triggered, this, [this] {
        if (adcReader)
            adcReader->cancel();
    });
    connect(showDeviationAction, &QAction::triggered, this, [this] { guarded([this] { updateGraph(); }); });
}

void CalibrationWindow::readAdcValues()
{
    if (!adcReader || adcReader->reading())
        return;
    // A current typed but not yet entered is taken over first, as Enter would: the technician
    // types the current and reads at once.
    if (gridView->inEditorMode()) {
        if (QWidget* editor = gridView->indexWidget(gridView->currentIndex())) {
            emit gridView->itemDelegate()->commitData(editor);
            emit gridView->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    const QModelIndex current = gridView->currentIndex();
    const int row = current.isValid() ? CalGridModel::gridRow(current) : 1;

    readAdcAction->setEnabled(false);
    cancelReadAction->setEnabled(true);
    const auto idle = qScopeGuard([this] {
        readAdcAction->setEnabled(true);
        cancelReadAction->setEnabled(false);
    });
    const AdcReader::Result result = adcReader->read(readSamples);
    switch (result.outcome) {
    case AdcReader::Outcome::Cancelled:
        statusBar()->showMessage(format("Reading of row %d cancelled", row));
        return;
    case AdcReader::Outcome::Failed:
        statusBar()->clearMessage();
        errorBox(QStringLiteral("GetCurrent error!"));
        return;
    case AdcReader::Outcome::Read:
        break;
    }
    addLog(readingLogLine(row, result.readings, maxSpread));
    if (readingSteady(result.readings, maxSpread))
        statusBar()->showMessage(format("Row %d read", row));
    else
        statusBar()->showMessage(unsteadyReadingText(row, maxSpread));
    writeReadings(row, result.readings);
    if (row < grid_.dataRows())
        gridView->setCurrentIndex(gridModel->indexOf(CalGrid::CurrentColumn, row + 1));
}

void CalibrationWindow::followRow(int row)
{
    const QModelIndex index = gridModel->indexOf(CalGrid::CurrentColumn, row);
    gridView->setCurrentIndex(index);
    gridView->scrollTo(index);
}

void CalibrationWindow::gridRefilled()
{
    readFromDevice.clear();
    dataModified = true;
    gridTextsChanged(CalGrid::IdealColumn, CalGrid::LastReadingColumn);
    drawGraph();
}

void CalibrationWindow::writeReadings(int row, const PhaseReadings& readings)
{
    for (int channel = 0; channel < PhaseChannels; ++channel) {
        const int col = CalGrid::FirstReadingColumn + channel;
        grid_.setCell(col, row, readingCellText(readings[channel].average));
        gridModel->cellsChanged(col, row, row);
    }
    readFromDevice[row] = readings;
    // As the end of an edit does.
    dataModified = true;
    drawGraph();
}

void CalibrationWindow::drawDeviation()
{
    const auto refresh = qScopeGuard([this] {
        idealTextsChanged();
        graph->update();
    });
    ChannelDeviations summaries;
    {
        GraphCanvas canvas(graph->picture(), graphState);
        summaries = drawDeviationGraph(canvas, grid_);
    }
    for (int channel = 0; channel < PhaseChannels; ++channel)
        addLog(deviationLogLine(channel + 1, summaries[channel]));
}
