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
#include "GridPoints.h"
#include "Guard.h"
#include "MessageBoxes.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>

#include <utility>

namespace {

// How often a read that waits for a running command looks whether its turn has come; well below
// the reply time of one record.
constexpr int ReadTurnPollMs = 50;

} // namespace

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
    readTurnTimer = new QTimer(this);
    readTurnTimer->setInterval(ReadTurnPollMs);
    connect(readTurnTimer, &QTimer::timeout, this, [this] { guarded([this] { startWaitingRead(); }); });
    runTurnTimer = new QTimer(this);
    runTurnTimer->setInterval(ReadTurnPollMs);
    connect(runTurnTimer, &QTimer::timeout, this, [this] {
        if (lineTaken())
            return;
        runTurnTimer->stop();
        statusBar()->clearMessage();
        guarded([this] { CalibrationRunDialog::runCalibration(*this, *toolSettings, *this->session); });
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
        guarded([this] { runCalibrationWhenFree(); });
    });
    // Escape stops a read; otherwise it stays the grid's key for cancelling an edit.
    cancelReadAction = new QAction(this);
    cancelReadAction->setShortcut(QKeySequence(Qt::Key_Escape));
    cancelReadAction->setEnabled(false);
    addAction(cancelReadAction);

    connect(readAdcAction, &QAction::triggered, this, [this] { guarded([this] { readAdcValues(); }); });
    connect(cancelReadAction, &QAction::triggered, this, [this] { cancelRead(); });
    connect(showDeviationAction, &QAction::triggered, this, [this] { guarded([this] { updateGraph(); }); });
}

void CalibrationWindow::readAdcValues()
{
    if (!adcReader || adcReader->reading() || waitingReadRow != 0)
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
    if (!rowHasCurrent(row))
        return;
    // Ctrl+R during a poll or another command runs inside that command's reply wait, which cannot
    // end before this handler does: the read takes its turn afterwards, from the window's own events.
    if (session->commandRunning()) {
        waitingReadRow = row;
        setReadRunning(true);
        statusBar()->showMessage(format("Row %d waits for the running command", row));
        readTurnTimer->start();
        return;
    }
    startRead(row);
}

void CalibrationWindow::startWaitingRead()
{
    // The command's own box comes first; a read under it would run inside the box's event loop.
    if (waitingReadRow == 0 || session->commandRunning() || QApplication::activeModalWidget())
        return;
    readTurnTimer->stop();
    const int row = std::exchange(waitingReadRow, 0);
    setReadRunning(false);
    // The current may have been cleared while the read waited.
    if (rowHasCurrent(row))
        startRead(row);
}

bool CalibrationWindow::rowHasCurrent(int row)
{
    // Readings without their reference current are no calibration point, and Ctrl+R on the wrong
    // row would put them where the technician does not look.
    if (hasCurrent(currentText(grid_, row)))
        return true;
    statusBar()->showMessage(QStringLiteral("Type the reference current first"));
    return false;
}

void CalibrationWindow::runCalibrationWhenFree()
{
    if (!session || !toolSettings || runTurnTimer->isActive())
        return;
    // Asked for inside a poll's or a read's reply wait, the run would live inside that wait and
    // find the line taken for all its points: it takes its turn once the line is free.
    if (lineTaken()) {
        statusBar()->showMessage(QStringLiteral("The run waits for the running command"));
        runTurnTimer->start();
        return;
    }
    CalibrationRunDialog::runCalibration(*this, *toolSettings, *session);
}

bool CalibrationWindow::lineTaken() const
{
    // A box of the command comes first; a run under it would live inside the box's event loop.
    return session->commandRunning() || (adcReader && adcReader->reading()) || waitingReadRow != 0 ||
           QApplication::activeModalWidget();
}

void CalibrationWindow::cancelRead()
{
    if (waitingReadRow != 0) {
        readTurnTimer->stop();
        statusBar()->showMessage(format("Reading of row %d cancelled", std::exchange(waitingReadRow, 0)));
        setReadRunning(false);
        return;
    }
    if (adcReader)
        adcReader->cancel();
}

void CalibrationWindow::setReadRunning(bool running)
{
    readAdcAction->setEnabled(!running);
    cancelReadAction->setEnabled(running);
}

void CalibrationWindow::startRead(int row)
{
    setReadRunning(true);
    const auto idle = qScopeGuard([this] { setReadRunning(false); });
    const AdcReader::Result result = adcReader->read(readSamples);
    switch (result.outcome) {
    case AdcReader::Outcome::Cancelled:
        statusBar()->showMessage(format("Reading of row %d cancelled", row));
        return;
    case AdcReader::Outcome::Failed:
        statusBar()->clearMessage();
        session->commandFailed(QStringLiteral("GetCurrent error!"));
        return;
    case AdcReader::Outcome::Read:
        break;
    }
    addLog(readingLogLine(row, result.readings, maxSpread));
    const bool steady = readingSteady(result.readings, maxSpread);
    if (steady)
        statusBar()->showMessage(format("Row %d read", row));
    else
        statusBar()->showMessage(unsteadyReadingText(row, maxSpread));
    writeReadings(row, result.readings);
    // An unsteady read is to be read again: the current cell stays on its row for the next Ctrl+R.
    if (steady && row < grid_.dataRows())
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
    runSource.reset();
    markModified();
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
    // As the end of an edit does, and the copy kept at once: in a run the point took its time
    // with the reference source live, and a read took many records.
    dataModified = true;
    writeRecoveryCopy();
    drawGraph();
}

void CalibrationWindow::forgetTypedOverReading(int col, int row)
{
    if (col < CalGrid::FirstReadingColumn || col > CalGrid::LastReadingColumn)
        return;
    const auto read = readFromDevice.constFind(row);
    if (read == readFromDevice.constEnd())
        return;
    // Entering the cell and leaving it as it was keeps the meter's reading.
    if (grid_.cell(col, row) != readingCellText((*read)[col - CalGrid::FirstReadingColumn].average))
        readFromDevice.erase(read);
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
