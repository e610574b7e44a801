#pragma once

#include "ProgramPaths.h"
#include "Settings.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class ElidedLabel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class CalibrationWindow;
class DeviceSession;
class LogView;
struct DeviceStatus;

// The main window "Velmira": the value boxes, limit and manual-mode controls, the four
// command buttons, the event log and the two-panel status bar. Its commands read the controls,
// call the device session and show what comes back.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The program's window: it reads the settings file into settings at its start; settings and
    // session are shared with the calibration window and, like paths, must outlive the window.
    MainWindow(const ProgramPaths& paths, Settings& settings, DeviceSession& session,
               QWidget* parent = nullptr);
    // A window on its own, with settings and a session of its own (tests and tools).
    explicit MainWindow(const ProgramPaths& paths, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The settings file read at start; the calibration window is created after this window,
    // from its grid lines.
    Settings& settings() { return toolSettings; }
    const Settings& settings() const { return toolSettings; }

    void setCalibrationWindow(CalibrationWindow* window);
    CalibrationWindow* calibrationWindow() const { return calibration; }

    // Status bar panels: 0 the polling countdown, 1 the state of the command transaction.
    QString statusPanel(int index) const;
    void setStatusPanel(int index, const QString& text);

    // Index of the selected item of the "Limit" group: 0 "Max", 1 "Min".
    int limitIndex() const;
    void setLimitIndex(int index);

    // Program menu and event log.
    void showAbout();
    void exitProgram();
    void toggleShowLog();
    void confirmClose(bool& canClose);
    // Ends the tool asked from outside (a signal): a run switches its output off at once, unsaved
    // calibration data goes to its recovery copy, and nothing is asked.
    void endWithoutQuestions();

    // "Graph": shows the calibration window.
    void showCalibration();

    // Status and currents.
    bool getStatus(bool verbose);
    void showStatus(const DeviceStatus& status, bool verbose);
    void getCurrent();
    void getData();
    void manualCurrentToggled();
    void manualLimitToggled();

    // Control commands.
    void sendData();
    void toggleRelay();
    void setManualCurrent();
    void setManualControl();
    void restartDevice();
    void requestInfo();

    // Polling.
    void togglePolling();
    void pollTick();
    void setPollingInterval();
    // "Select port...": writes the chosen port into the settings file and opens it.
    void selectPort();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // The first activation's opening of the port, once no box waits for an answer.
    void openWhenNoBoxIsOpen();

private:
    // The third status-bar panel: "<port> open" or "<port> closed".
    void showPortState();
    struct OwnDevice;
    MainWindow(const ProgramPaths& paths, std::unique_ptr<OwnDevice> own, QWidget* parent);

    void startUp();
    void buildPanel();
    void buildMenu();
    void buildStatusBar();
    void connectHandlers();
    void sendManualCurrent();
    void sendManualControl();
    void nameControls();

    // The controls. Each carries its member name as its object name, so tests and tools can
    // find it the way a user does, without the window handing its widgets out.
    QWidget* valuePanel = nullptr;
    QLabel* currentLabel = nullptr;
    QLabel* phase1Label = nullptr;
    QLabel* phase2Label = nullptr;
    QLabel* phase3Label = nullptr;
    QLineEdit* currentEdit = nullptr;
    QLineEdit* phase1Edit = nullptr;
    QLineEdit* phase2Edit = nullptr;
    QLineEdit* phase3Edit = nullptr;
    QGroupBox* limitGroup = nullptr;
    QButtonGroup* limitButtons = nullptr;
    QPushButton* sendDataButton = nullptr;
    QPushButton* getDataButton = nullptr;
    QPushButton* relayButton = nullptr;
    QPushButton* getCurrentButton = nullptr;
    QCheckBox* manualRelayCheck = nullptr;
    QCheckBox* manualCurrentCheck = nullptr;
    QCheckBox* manualLimitCheck = nullptr;
    QLabel* relayLabel = nullptr;
    LogView* logView = nullptr;
    QLabel* countdownPanel = nullptr;
    QLabel* transactionPanel = nullptr;
    ElidedLabel* portPanel = nullptr; // the port in use and whether it is open
    QTimer* pollTimer = nullptr;

    QAction* aboutAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* openPortAction = nullptr;
    QAction* closePortAction = nullptr;
    QAction* infoAction = nullptr;
    QAction* pollingAction = nullptr;
    QAction* setIntervalAction = nullptr;
    QAction* manualControlAction = nullptr;
    QAction* manualCurrentAction = nullptr;
    QAction* showLogAction = nullptr;
    QAction* restartAction = nullptr;
    QAction* selectPortAction = nullptr;
    QAction* showCalibrationAction = nullptr;

    const ProgramPaths& paths;
    Settings& toolSettings;
    DeviceSession& session;
    // Only for a window on its own.
    std::unique_ptr<OwnDevice> ownDevice;
    CalibrationWindow* calibration = nullptr;
    // False once the tool ends on a signal: nobody may be there to answer.
    bool askBeforeClosing = true;
};
