#pragma once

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
class TComLink;
class TForm2;
class TLogView;
struct TDeviceStatus;

// The main window "Velmira": the value boxes, limit and manual-mode controls, the four
// command buttons, the event log and the two-panel status bar.
class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The calibration window is created after this one (it needs GridLines).
    void SetCalibrationWindow(TForm2* form2);
    TForm2* CalibrationWindow() const { return Form2; }

    // Status bar panels: 0 the polling countdown, 1 the state of the command transaction.
    QString StatusPanel(int index) const;
    void SetStatusPanel(int index, const QString& text);

    // Index of the selected item of the "Limit" group: 0 "Max", 1 "Min".
    int LimitIndex() const;
    void SetLimitIndex(int index);

    // Program menu and event log.
    void About1Click();
    void Exit1Click();
    void Showlog1Click();
    void FormCloseQuery(bool& CanClose);

    // "Graph": shows the calibration window.
    void data1Click();

    // The serial link: port lifetime and the command transaction.
    void OpenComPort();
    void SendCommand(const QByteArray& frame, std::uint8_t expected);
    std::uint32_t RxCount() const;
    // The counted reply bytes, copied at once so a later transaction cannot change them.
    QByteArray RxReply() const;
    TComLink& Link() const { return *ComLink; }
    void Open1Click();
    void Close1Click();
    void FormActivate();
    void FormDestroy();

    // Status and currents.
    bool GetStatus(bool verbose);
    void ShowStatus(const TDeviceStatus& status, bool verbose);
    void GetCurrent();
    void BitBtn2Click();
    void BitBtn4Click();
    void madcClick();
    void mlClick();

    // Control commands.
    void BitBtn1Click();
    void BitBtn3Click();
    void Setmanualcurrentlimit1Click();
    void Setmanualcontrol1Click();
    void Restart1Click();
    void Info1Click();

    // Polling.
    void Enabletimer1Click();
    void Timer1Timer();
    void SetCurrentTimerInterval1Click();
    // Ticks since the last poll, and whether a poll is waiting for its reply.
    int TimerTicks = 0;
    bool TimerBusy = false;

    // The controls, named as the technician's manual and the handlers know them.
    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* cur = nullptr;
    QLineEdit* l1 = nullptr;
    QLineEdit* l2 = nullptr;
    QLineEdit* l3 = nullptr;
    QGroupBox* limit = nullptr;
    QButtonGroup* limitItems = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* BitBtn4 = nullptr;
    QCheckBox* mc = nullptr;
    QCheckBox* madc = nullptr;
    QCheckBox* ml = nullptr;
    QLabel* relay = nullptr;
    TLogView* m = nullptr;
    QLabel* sb1Panel0 = nullptr;
    QLabel* sb1Panel1 = nullptr;
    QTimer* Timer1 = nullptr;

    QAction* About1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* Close1 = nullptr;
    QAction* Info1 = nullptr;
    QAction* Enabletimer1 = nullptr;
    QAction* SetCurrentTimerInterval1 = nullptr;
    QAction* Setmanualcontrol1 = nullptr;
    QAction* Setmanualcurrentlimit1 = nullptr;
    QAction* Showlog1 = nullptr;
    QAction* Restart1 = nullptr;
    QAction* graph1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate();
    void BuildPanel();
    void BuildMenu();
    void BuildStatusBar();
    void ConnectHandlers();
    void ConnectDeviceHandlers();
    void ConnectLink();
    void SendManualCurrent();
    void SendManualControl();

    TForm2* Form2 = nullptr;
    TComLink* ComLink = nullptr;
};
