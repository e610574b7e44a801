#pragma once

#include "ProgramPaths.h"
#include "Settings.h"

#include <QByteArray>
#include <QMainWindow>

#include <cstdint>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class SerialLink;
class CalibrationWindow;
class LogView;
struct DeviceStatus;

// The main window "Velmira": the value boxes, limit and manual-mode controls, the four
// command buttons, the event log and the two-panel status bar.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // paths: where the side files go; it must outlive the window.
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

    // "Graph": shows the calibration window.
    void showCalibration();

    // The serial link: port lifetime and the command transaction.
    void openPort();
    void sendCommand(const QByteArray& frame, std::uint8_t expected);
    std::uint32_t replyCount() const;
    // The counted reply bytes, copied at once so a later transaction cannot change them.
    QByteArray reply() const;
    SerialLink& link() const { return *serialLink; }
    void closePort();
    void openPortOnFirstActivation();
    void shutDownLink();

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
    // Ticks since the last poll, and whether a poll is waiting for its reply.
    int ticksSincePoll() const { return pollTicks; }
    bool pollInProgress() const { return pollRunning; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void startUp();
    void buildPanel();
    void buildMenu();
    void buildStatusBar();
    void connectHandlers();
    void connectDeviceHandlers();
    void connectLink();
    void sendManualCurrent();
    void sendManualControl();
    void nameControls();

    int pollTicks = 0;
    bool pollRunning = false;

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
    QAction* showCalibrationAction = nullptr;

    const ProgramPaths& paths;
    Settings toolSettings;
    CalibrationWindow* calibration = nullptr;
    SerialLink* serialLink = nullptr;
};
