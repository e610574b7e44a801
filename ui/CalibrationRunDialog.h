#pragma once

#include "AdcReader.h"
#include "CalibrationPlan.h"
#include "CalibrationRun.h"
#include "SourceSettings.h"

#include <QDialog>
#include <QPointer>

class CalibrationWindow;
class DeviceSession;
class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class ReferenceSource;
struct Settings;

// "Run calibration": the source's identity, the plan and how long it takes. Nothing is energized
// before the technician presses Start; while the run goes, the dialog's Cancel (or Escape) and
// closing either window stop it, and the run switches the output off on its way out. The dialog
// is not modal, so that closing either window reaches the tool while it runs.
class CalibrationRunDialog : public QDialog
{
    Q_OBJECT

public:
    // Reads [source] anew, connects and asks the source who it is, then shows the dialog over the
    // window. Every failure before that is an error box naming the source; nothing is sent but
    // the identity query.
    static void runCalibration(CalibrationWindow& window, const Settings& settings, DeviceSession& session);
    // Enabled only with a meter session and a source in the settings; the tooltip says how to
    // configure one.
    static void updateAction(QAction* action, const Settings* settings, DeviceSession* session);

    bool runInProgress() const { return run.running(); }

protected:
    void reject() override;
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CalibrationRunDialog(CalibrationWindow& window, const Settings& settings, DeviceSession& session,
                         ReferenceSource& source);

    void showPlan();
    void fillPlan();
    void start();
    void showPoint(int number, int count, const PlanPoint& point);
    // error: what an exception said, when one ended the run.
    void finish(CalibrationRun::Outcome outcome, const QString& error = QString());

    CalibrationWindow& window;
    const Settings& settings;
    ReferenceSource& source;
    AdcReader reader;
    CalibrationRun run;
    CalibrationPlan plan;
    QLabel* planLabel = nullptr;
    QLabel* durationLabel = nullptr;
    QLabel* progressLabel = nullptr;
    QPushButton* fillButton = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPointer<QProgressBar> progressBar;
};
