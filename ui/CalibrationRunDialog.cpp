#include "CalibrationRunDialog.h"

#include "CalGrid.h"
#include "CalibrationWindow.h"
#include "Convert.h"
#include "DeviceSession.h"
#include "EventLog.h"
#include "Guard.h"
#include "GuardianLog.h"
#include "MessageBoxes.h"
#include "ReferenceSource.h"
#include "Settings.h"

#include <QAction>
#include <QEventLoop>
#include <QMenuBar>
#include <QScopeGuard>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One current record takes about this long on the meter's link (its waits go in 100 ms passes).
constexpr double TransactionSeconds = 0.2;

QString settingsAdvice(const Settings& settings)
{
    return QStringLiteral("check the section [source] of %1").arg(settings.fileName);
}

} // namespace

// Reads the settings file anew on each call, so a changed [source] section counts the next time
// the menu opens. With no source configured the action is disabled and its tooltip explains how to
// set one up.
void CalibrationRunDialog::updateAction(QAction* action, const Settings* settings, DeviceSession* session)
{
    if (!action)
        return;
    if (!settings || !session) {
        action->setEnabled(false);
        return;
    }
    // Read without a log: the menu opens often, the run itself logs what is wrong.
    EventLog quiet;
    const SourceSettings source = SourceSettings::read(settings->fileName, quiet);
    const bool configured = source.link() != SourceSettings::Link::None;
    action->setEnabled(configured);
    action->setToolTip(configured
                           ? QStringLiteral("Drive the %1 through the grid's currents and read each point")
                                 .arg(source.name())
                           : sourceHowTo(settings->fileName));
}

// Returns only when a check has failed or the dialog has closed. The callers see to it that the
// meter's line is free first. The settings are checked before connecting, so a mistake in them is
// reported before the instrument is contacted.
void CalibrationRunDialog::runCalibration(CalibrationWindow& window, const Settings& settings,
                                          DeviceSession& session)
{
    const SourceSettings sourceSettings = SourceSettings::read(settings.fileName, theEventLog());
    if (sourceSettings.link() == SourceSettings::Link::None) {
        errorBox(sourceHowTo(settings.fileName));
        return;
    }
    const QString templateProblem = sourceSettings.templateProblem();
    if (!templateProblem.isEmpty()) {
        const QString text = QStringLiteral("%1: %2 (%3); nothing was sent")
                                 .arg(sourceSettings.name(), templateProblem, settingsAdvice(settings));
        addLog(text);
        errorBox(text);
        return;
    }
    window.statusBar()->showMessage(QStringLiteral("Connecting to the %1...").arg(sourceSettings.name()));
    ReferenceSource source(sourceSettings);
    if (!source.connect()) {
        window.statusBar()->clearMessage();
        const QString text = QStringLiteral("%1: %2").arg(sourceSettings.name(), source.lastError());
        addLog(text);
        errorBox(text);
        return;
    }
    window.statusBar()->clearMessage();
    addLog(QStringLiteral("%1: %2").arg(sourceSettings.name(), source.identity()));
    // Set only once connect() has succeeded, and ahead of the dialog: locals are destroyed in
    // reverse order, so the link is closed after the dialog and its run are gone. The early
    // returns below are covered too.
    const auto disconnect = qScopeGuard([&source] { source.disconnect(); });
    // A source left live (by a run the tool could not finish) is switched off before anything else.
    QString foundOn;
    // There are three answers: true has the output switched off first, false goes straight on to
    // the dialog, and no value ends the attempt only if the source also left an error text.
    const std::optional<bool> on = source.outputOn();
    if (on.value_or(false)) {
        addLog(QStringLiteral("%1: its output is on; switching it off").arg(sourceSettings.name()));
        const ReferenceSource::SwitchOff off = source.switchOffConfirmed();
        // An output that may still be live ends the attempt here: no dialog opens, and the
        // technician is told what went wrong.
        if (!off.confirmed) {
            const QString text = QStringLiteral("%1: its output was on, and %2 (%3)")
                                     .arg(sourceSettings.name(), CalibrationRun::notConfirmedOffText(), off.problem);
            addLog(text);
            errorBox(text);
            return;
        }
        foundOn = QStringLiteral("The output was on: it was switched off (%1, 0 A).").arg(sourceSettings.offCommand);
        addLog(QStringLiteral("%1: the output was on: output off (%2), current set to 0 A")
                   .arg(sourceSettings.name(), sourceSettings.offCommand));
    } else if (!on && !source.lastError().isEmpty()) {
        const QString text = QStringLiteral("%1: %2").arg(sourceSettings.name(), source.lastError());
        addLog(text);
        errorBox(text);
        return;
    }
    // Not modal: the technician can still close either window, which stops the run at once. The
    // windows' own controls wait until the dialog has gone.
    CalibrationRunDialog dialog(window, settings, session, source);
    if (!foundOn.isEmpty())
        dialog.progressLabel->setText(foundOn + QStringLiteral(" Nothing is switched on before Start."));
    const QList<QWidget*> held{window.centralWidget(), window.menuBar()};
    for (QWidget* widget : held)
        widget->setEnabled(false);
    // Runs before the dialog is destroyed, and after an exception as well; without it the window's
    // grid and menus would stay disabled once the run is over.
    const auto release = qScopeGuard([&held] {
        for (QWidget* widget : held)
            widget->setEnabled(true);
    });
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
    // Return starts and Escape stops at once, as in a modal dialog.
    dialog.raise();
    dialog.activateWindow();
    // quit() only tells this loop to end. start() is itself called from the loop, so a box that
    // finish() shows after closing the dialog is answered before exec() returns and the dialog is
    // destroyed.
    loop.exec();
}

CalibrationRunDialog::CalibrationRunDialog(CalibrationWindow& window, const Settings& settings,
                                           DeviceSession& session, ReferenceSource& source)
    : QDialog(&window), window(window), settings(settings), source(source), reader(session),
      run(source, reader,
          {settings.samples, settings.maxSpread, source.settings().settleMs,
           guardianLogFile(window.programPaths())},
          this)
{
    run.setObjectName(QStringLiteral("calibrationRun"));
    setWindowTitle(QStringLiteral("Run calibration"));
    setObjectName(QStringLiteral("calibrationRunDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* identity =
        new QLabel(QStringLiteral("Source: %1 (%2)").arg(source.identity(), source.settings().name()));
    identity->setObjectName(QStringLiteral("identityLabel"));
    identity->setTextInteractionFlags(Qt::TextSelectableByMouse);
    planLabel = new QLabel;
    planLabel->setObjectName(QStringLiteral("planLabel"));
    durationLabel = new QLabel;
    durationLabel->setObjectName(QStringLiteral("durationLabel"));
    progressLabel = new QLabel(QStringLiteral("Nothing is switched on before Start."));
    progressLabel->setObjectName(QStringLiteral("progressLabel"));
    layout->addWidget(identity);
    layout->addWidget(planLabel);
    layout->addWidget(durationLabel);
    layout->addWidget(progressLabel);

    auto* buttons = new QDialogButtonBox;
    fillButton = buttons->addButton(QStringLiteral("Fill 0-34 A"), QDialogButtonBox::ActionRole);
    fillButton->setObjectName(QStringLiteral("fillPlanButton"));
    fillButton->setAutoDefault(false);
    startButton = buttons->addButton(QStringLiteral("Start"), QDialogButtonBox::AcceptRole);
    startButton->setObjectName(QStringLiteral("startButton"));
    startButton->setDefault(true);
    cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setAutoDefault(false);
    layout->addWidget(buttons);
    if (window.grid().dataRows() < StandardPlanPoints) {
        fillButton->setEnabled(false);
        fillButton->setToolTip(QStringLiteral("The grid has %1 rows, the plan needs %2: set GridLines=%2 in "
                                              "[init] of %3")
                                   .arg(window.grid().dataRows())
                                   .arg(StandardPlanPoints)
                                   .arg(settings.fileName));
    }

    connect(fillButton, &QPushButton::clicked, this, [this] { guarded([this] { fillPlan(); }); });
    // The run starts after the click has been handled, so its waits never run inside the button's.
    connect(startButton, &QPushButton::clicked, this,
            [this] { QTimer::singleShot(0, this, [this] { guarded([this] { start(); }); }); });
    connect(cancelButton, &QPushButton::clicked, this, &CalibrationRunDialog::reject);
    connect(&run, &CalibrationRun::pointStarted, this, &CalibrationRunDialog::showPoint);
    connect(&run, &CalibrationRun::pointRead, this, [this](int row, const PhaseReadings& readings) {
        this->window.writeDeviceReadings(row, readings);
        this->window.noteRunSource(this->source.identity(), this->source.settings().settleMs,
                                   planSummary(plan));
    });
    connect(&window, &CalibrationWindow::toolClosing, this, [this] { run.switchOffNow(); });
    connect(&window, &CalibrationWindow::closing, this, [this] {
        run.switchOffNow();
        if (!run.running())
            QDialog::reject();
    });
    showPlan();
}

// Shows either the plan's summary or the reason why the grid gives none. An empty plan leaves the
// duration blank, and a default row that was left out is named on a line of its own.
void CalibrationRunDialog::showPlan()
{
    QString problem;
    plan = planFromGrid(window.grid(), problem);
    QString text = problem.isEmpty() ? planSummary(plan) : problem;
    if (const std::optional<int> row = defaultRowLeftOut(window.grid()))
        text += QStringLiteral("\n") + defaultRowLeftOutText(*row);
    planLabel->setText(text);
    durationLabel->setText(
        plan.empty() ? QString()
                     : QStringLiteral("Settle %1 ms, %2 samples a point: %3")
                           .arg(source.settings().settleMs)
                           .arg(settings.samples)
                           .arg(durationText(estimatedRunSeconds(plan, source.settings().settleMs,
                                                                 settings.samples, TransactionSeconds))));
}

void CalibrationRunDialog::fillPlan()
{
    // The question comes only when typed rows would be lost, and any answer but Yes leaves the
    // grid as it is.
    if (gridHasTypedRows(window.grid()) &&
        askYesNo(QStringLiteral("Replace the grid's rows with the plan 0, 1, 2 ... 34 A?")) != IDYES)
        return;
    // gridRefilled() drops the readings taken from the meter and the noted run source, since they
    // belong to the old rows, and marks the data as modified. It is therefore called only when the
    // fill reports success.
    if (fillStandardPlan(window.grid()))
        window.gridRefilled();
    showPlan();
    // Return after filling starts the run, as it does before: the dialog is in front again once the
    // question's box has gone, whichever window the system would activate next.
    activateWindow();
    startButton->setDefault(true);
    startButton->setFocus();
}

void CalibrationRunDialog::start()
{
    // Two quick clicks queue two starts; one that arrives while a run is going must not begin
    // another.
    if (run.running())
        return;
    showPlan();
    QString problem;
    // showPlan() puts a problem only into its label, so the plan is built again here to get the
    // text. The source's current limit is checked only if the grid itself raised no problem, so
    // the first one found is reported.
    plan = planFromGrid(window.grid(), problem);
    if (problem.isEmpty())
        problem = planProblem(plan, source.settings().maxCurrent);
    if (!problem.isEmpty()) {
        const QString text =
            QStringLiteral("%1: %2; nothing was sent").arg(source.settings().name(), problem);
        addLog(text);
        errorBox(text);
        return;
    }
    // Neither button is enabled again, because finish() closes the dialog for every outcome.
    // Cancel stays usable as the way to stop the run.
    fillButton->setEnabled(false);
    startButton->setEnabled(false);
    cancelButton->setFocus();
    progressBar = new QProgressBar;
    progressBar->setObjectName(QStringLiteral("runProgressBar"));
    progressBar->setRange(0, int(plan.size()));
    progressBar->setValue(0);
    // The status bar becomes the bar's parent; deleting it after the run takes it out of the
    // status bar again.
    window.statusBar()->addPermanentWidget(progressBar);
    addLog(QStringLiteral("Calibration run started: %1").arg(planSummary(plan)));
    CalibrationRun::Outcome outcome = CalibrationRun::Outcome::Finished;
    QString error;
    try {
        // Blocks until the run has ended. Cancel, Escape and the closing of either window arrive
        // meanwhile, through the events handled during the run's waits.
        outcome = run.run(plan);
    } catch (const std::exception& thrown) {
        // The run's own guard has switched off; the dialog ends as after any stopped run.
        outcome = CalibrationRun::Outcome::SourceError;
        error = QString::fromLocal8Bit(thrown.what());
    }
    delete progressBar;
    finish(outcome, error);
}

// number counts the plan's points from 1, while point.row is the row in the grid. The two can
// differ, because the plan may leave a row out.
void CalibrationRunDialog::showPoint(int number, int count, const PlanPoint& point)
{
    const QString text = format("Point %d/%d at %.3f A", number, count, point.amps);
    window.statusBar()->showMessage(text);
    progressLabel->setText(text);
    if (progressBar)
        progressBar->setValue(number - 1);
    window.followRow(point.row);
}

namespace {

QString pointsText(int points)
{
    // Zero takes the plural too, so a run cancelled before its first reading reports "0 points".
    return points == 1 ? QStringLiteral("1 point") : QStringLiteral("%1 points").arg(points);
}

} // namespace

// Status text and log entry are written before a box opens, as the box waits for an answer. An
// exception's text takes precedence over the run's own failure text.
void CalibrationRunDialog::finish(CalibrationRun::Outcome outcome, const QString& error)
{
    const int points = run.pointsRead();
    const QString failure = error.isEmpty() ? run.failure() : error;
    // Checked before the outcome: an output that may still be on matters more than how the run
    // ended, even if all points were read.
    if (!run.switchedOff()) {
        // The log has the reason; the technician must act at the instrument now.
        window.statusBar()->showMessage(
            QStringLiteral("Calibration run ended: switch the source's output off"));
        addLog(QStringLiteral("Calibration run stopped after %1: %2")
                   .arg(pointsText(points), failure.isEmpty() ? QStringLiteral("cancelled") : failure));
        // Calls the base class directly, since this class's own reject() would only ask for a
        // cancel if the run still counted as running.
        QDialog::reject();
        errorBox(QStringLiteral("%1: %2; %3")
                     .arg(source.settings().name(), CalibrationRun::notConfirmedOffText(), run.switchOffError()));
        return;
    }
    switch (outcome) {
    case CalibrationRun::Outcome::Finished:
        window.statusBar()->showMessage(
            QStringLiteral("Calibration run finished: %1 read").arg(pointsText(points)));
        addLog(QStringLiteral("Calibration run finished: %1 read").arg(pointsText(points)));
        accept();
        return;
    case CalibrationRun::Outcome::Cancelled:
        window.statusBar()->showMessage(
            QStringLiteral("Calibration run cancelled after %1; output off").arg(pointsText(points)));
        addLog(QStringLiteral("Calibration run cancelled after %1").arg(pointsText(points)));
        QDialog::reject();
        return;
    case CalibrationRun::Outcome::Refused:
        window.statusBar()->showMessage(QStringLiteral("Calibration run refused: nothing was sent"));
        addLog(QStringLiteral("Calibration run refused: %1").arg(failure));
        QDialog::reject();
        errorBox(failure);
        return;
    // These four share the ending below: the run broke off, but the output is confirmed off.
    case CalibrationRun::Outcome::SourceError:
    case CalibrationRun::Outcome::SourceSilent:
    case CalibrationRun::Outcome::DeviceFailed:
    case CalibrationRun::Outcome::Stalled:
        break;
    }
    window.statusBar()->showMessage(
        QStringLiteral("Calibration run stopped after %1; output off").arg(pointsText(points)));
    addLog(QStringLiteral("Calibration run stopped: %1").arg(failure));
    QDialog::reject();
    // The meter's failure gets the same short text as a failed single read in the window; the
    // details are in the log entry above.
    if (outcome == CalibrationRun::Outcome::DeviceFailed)
        errorBox(QStringLiteral("GetCurrent error!"));
    else
        errorBox(failure + QStringLiteral("\nThe run stopped and the output was switched off."));
}

// accept() and both forms of reject() end up here, so the held boxes are shown however the dialog
// closes.
void CalibrationRunDialog::done(int result)
{
    QDialog::done(result);
    // What was asked for during the run opens once the dialog has gone, before the run's own box.
    run.showHeldBoxes();
}

void CalibrationRunDialog::reject()
{
    // Escape and Cancel stop a running run; the dialog closes once the output is off.
    if (run.running()) {
        // Only a request: run.run() is still on the call stack below this handler, and it has to
        // return to start() before finish() can close the dialog.
        run.cancel();
        return;
    }
    QDialog::reject();
}

void CalibrationRunDialog::closeEvent(QCloseEvent* event)
{
    if (run.running()) {
        run.cancel();
        // Ignoring the event keeps the dialog on the screen until the run has stopped. When idle,
        // the base class handles the close as a reject.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
