#include "MainWindow.h"

#include "CalibrationWindow.h"
#include "Convert.h"
#include "DeviceCommands.h"
#include "DeviceCurrents.h"
#include "DeviceDisplay.h"
#include "DeviceSession.h"
#include "DeviceStatus.h"
#include "ElidedLabel.h"
#include "EventLog.h"
#include "EventLogOff.h"
#include "FileHelpers.h"
#include "Guard.h"
#include "GuardianLog.h"
#include "LogView.h"
#include "MessageBoxes.h"
#include "ProgramPaths.h"
#include "ReadableColour.h"
#include "SerialPortList.h"
#include "Settings.h"
#include "ToolFont.h"
#include "ToolIcon.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <clocale>
#include <optional>
#include <utility>

namespace {

constexpr int ClientWidth = 434;
constexpr int PanelFontPixels = 16;
constexpr int PanelHeight = 217;
constexpr int MemoHeight = 218;
constexpr int StatusBarHeight = 19;
constexpr int MinimumClientWidth = 434;
constexpr int CountdownPanelWidth = 100;
constexpr int TimerTickMs = 1000;

const QByteArray MeasurementLogHeader =
    "Date       Time      Curr0m Curr0 Curr1 Curr2 Curr3 Relay Lm Mc Mcc Zo\r\n";

template <typename Widget> Widget* place(Widget* widget, int left, int top, int width = -1, int height = -1)
{
    if (width < 0) {
        widget->adjustSize();
        widget->move(left, top);
    } else {
        widget->setGeometry(left, top, width, height);
    }
    return widget;
}

const QColor Purple(128, 0, 128);
const QColor Green(0, 128, 0);

QColor buttonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

QColor colourOf(DisplayColour colour)
{
    switch (colour) {
    case DisplayColour::Green:
        return Green;
    case DisplayColour::Purple:
        return Purple;
    case DisplayColour::Neutral:
        break;
    }
    return buttonFace();
}

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    // A text colour must stay readable on a dark desktop's background.
    const bool isText = role == QPalette::WindowText;
    palette.setColor(role, isText ? readableOn(colour, palette.color(QPalette::Window)) : colour);
    widget->setPalette(palette);
}

} // namespace

struct MainWindow::OwnDevice
{
    Settings settings;
    DeviceSession session{settings};
};

MainWindow::MainWindow(const ProgramPaths& paths, QWidget* parent)
    : MainWindow(paths, std::make_unique<OwnDevice>(), parent)
{
}

MainWindow::MainWindow(const ProgramPaths& paths, std::unique_ptr<OwnDevice> own, QWidget* parent)
    : MainWindow(paths, own->settings, own->session, parent)
{
    ownDevice = std::move(own);
}

MainWindow::MainWindow(const ProgramPaths& paths, Settings& settings, DeviceSession& session, QWidget* parent)
    : QMainWindow(parent), paths(paths), toolSettings(settings), session(session)
{
    setWindowTitle(QStringLiteral("Velmira"));
    setWindowIcon(toolIcon());
    setFont(courierNewBold(PanelFontPixels));
    buildMenu();
    buildPanel();
    buildStatusBar();
    connectHandlers();
    nameControls();
    startUp();
    resize(ClientWidth, menuBar()->sizeHint().height() + PanelHeight + MemoHeight + StatusBarHeight);
    // The panel always stays whole; only the log shrinks, down to nothing.
    setMinimumSize(MinimumClientWidth, menuBar()->sizeHint().height() + PanelHeight + statusBar()->height());
}

MainWindow::~MainWindow()
{
    pollTimer->stop();
    // A session of its own goes while the window is still whole: closing the port handles events,
    // and the log view shows the receive thread's last lines.
    ownDevice.reset();
}

void MainWindow::buildMenu()
{
    QMenu* programMenu = menuBar()->addMenu(QStringLiteral("Program"));
    aboutAction = programMenu->addAction(QStringLiteral("About"));
    exitAction = programMenu->addAction(QStringLiteral("Exit"));

    QMenu* deviceMenu = menuBar()->addMenu(QStringLiteral("Device"));
    openPortAction = deviceMenu->addAction(QStringLiteral("Open COM port"));
    closePortAction = deviceMenu->addAction(QStringLiteral("Close COM port"));
    deviceMenu->addSeparator(); // N2
    infoAction = deviceMenu->addAction(QStringLiteral("Info"));
    infoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    pollingAction = deviceMenu->addAction(QStringLiteral("Get Current - Timer"));
    pollingAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T));
    pollingAction->setCheckable(true);
    setIntervalAction = deviceMenu->addAction(QStringLiteral("Set Interval (Get Current - Timer)"));
    manualControlAction = deviceMenu->addAction(QStringLiteral("Set manual Limit and Relay control"));
    manualCurrentAction = deviceMenu->addAction(QStringLiteral("Set manual Current value"));
    showLogAction = deviceMenu->addAction(QStringLiteral("Show log"));
    showLogAction->setCheckable(true);
    showLogAction->setChecked(true);
    deviceMenu->addSeparator(); // N1
    restartAction = deviceMenu->addAction(QStringLiteral("ReStart"));
    deviceMenu->addSeparator();
    selectPortAction = deviceMenu->addAction(QStringLiteral("Select port..."));

    QMenu* dataMenu = menuBar()->addMenu(QStringLiteral("Data"));
    showCalibrationAction = dataMenu->addAction(QStringLiteral("Graph"));
    showCalibrationAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
}

void MainWindow::buildPanel()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    valuePanel = new QWidget(central);
    valuePanel->setFixedHeight(PanelHeight);
    layout->addWidget(valuePanel);

    currentLabel = place(new QLabel(QStringLiteral("Current"), valuePanel), 17, 16);
    currentEdit = place(new QLineEdit(QStringLiteral("cur"), valuePanel), 96, 12, 49, 26);
    currentEdit->setEnabled(false);
    phase1Label = place(new QLabel(QStringLiteral("L1"), valuePanel), 65, 42);
    phase2Label = place(new QLabel(QStringLiteral("L2"), valuePanel), 65, 69);
    phase3Label = place(new QLabel(QStringLiteral("L3"), valuePanel), 65, 96);
    phase1Edit = place(new QLineEdit(QStringLiteral("L1"), valuePanel), 96, 39, 49, 26);
    phase2Edit = place(new QLineEdit(QStringLiteral("L2"), valuePanel), 96, 66, 49, 26);
    phase3Edit = place(new QLineEdit(QStringLiteral("L3"), valuePanel), 96, 93, 49, 26);
    for (QLineEdit* phase : {phase1Edit, phase2Edit, phase3Edit})
        phase->setEnabled(false);

    limitGroup = place(new QGroupBox(QStringLiteral(" Limit "), valuePanel), 151, 8, 89, 110);
    limitGroup->setAutoFillBackground(true);
    auto* limitLayout = new QVBoxLayout(limitGroup);
    limitButtons = new QButtonGroup(limitGroup);
    const QStringList items{QStringLiteral("Max"), QStringLiteral("Min")};
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items[i], limitGroup);
        limitButtons->addButton(item, i);
        limitLayout->addWidget(item);
    }
    limitButtons->button(0)->setChecked(true);
    limitGroup->setEnabled(false);
    // The group is one Tab stop, at its checked item; the arrow keys choose the other. Qt only
    // moves the stop when a button gets the focus, so follow every check, also the status's.
    const auto tabOnCheckedItem = [this] {
        for (QAbstractButton* item : limitButtons->buttons())
            item->setFocusPolicy(item->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    connect(limitButtons, &QButtonGroup::buttonToggled, this, tabOnCheckedItem);
    tabOnCheckedItem();

    QStyle* style = this->style();
    sendDataButton = place(
        new QPushButton(style->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Send Data"), valuePanel),
        257, 14, 160, 27);
    getDataButton = place(
        new QPushButton(style->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Get Data"), valuePanel),
        257, 46, 160, 27);
    relayButton = place(new QPushButton(style->standardIcon(QStyle::SP_DialogApplyButton),
                                        QStringLiteral("Relay"), valuePanel),
                        257, 78, 160, 27);
    getCurrentButton = place(new QPushButton(style->standardIcon(QStyle::SP_BrowserReload),
                                             QStringLiteral("Get Current"), valuePanel),
                             257, 109, 160, 27);

    manualRelayCheck =
        place(new QCheckBox(QStringLiteral("Manual Relay control"), valuePanel), 16, 130, 225, 17);
    manualCurrentCheck =
        place(new QCheckBox(QStringLiteral("Manual Current value"), valuePanel), 16, 160, 225, 17);
    manualLimitCheck = place(new QCheckBox(QStringLiteral("Manual Limit"), valuePanel), 16, 189, 149, 17);
    relayLabel = place(new QLabel(QStringLiteral("Relay ???"), valuePanel), 293, 158);

    // Read-only and unwrapped by design: the log's lines are shown as they are, newest on top.
    logView = new LogView(theEventLog(), central);
    logView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // No height of its own to defend: the log gets what the panel leaves.
    logView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    layout->addWidget(logView, 1);

    // Tab order down the panel: the buttons first, then the boxes, the group and the checks. The
    // group box itself takes no focus, so its items stand in its place.
    QWidget* order[] = {sendDataButton,
                        getDataButton,
                        relayButton,
                        getCurrentButton,
                        currentEdit,
                        phase1Edit,
                        phase2Edit,
                        phase3Edit,
                        limitButtons->button(0),
                        limitButtons->button(1),
                        manualRelayCheck,
                        manualCurrentCheck,
                        manualLimitCheck,
                        logView};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    setCentralWidget(central);

    pollTimer = new QTimer(this);
    pollTimer->setInterval(TimerTickMs);
}

void MainWindow::buildStatusBar()
{
    auto* bar = statusBar();
    bar->setSizeGripEnabled(true);
    bar->setFixedHeight(StatusBarHeight + 4);
    countdownPanel = new QLabel(bar);
    countdownPanel->setFixedWidth(CountdownPanelWidth);
    countdownPanel->setFrameShape(QFrame::Panel);
    countdownPanel->setFrameShadow(QFrame::Sunken);
    transactionPanel = new QLabel(bar);
    transactionPanel->setFrameShape(QFrame::Panel);
    transactionPanel->setFrameShadow(QFrame::Sunken);
    bar->addWidget(countdownPanel, 0);
    bar->addWidget(transactionPanel, 1);
    portPanel = new ElidedLabel(bar);
    // The desktop's own font, smaller than the panel's: at the narrowest window the last transaction
    // and the whole state word ("closed") both fit beside the countdown. All of it, weight
    // included: a bold taken over from the window would load one more face at every start.
    QFont desktopFont = QApplication::font();
    desktopFont.setResolveMask(QFont::AllPropertiesResolved);
    portPanel->setFont(desktopFont);
    portPanel->setFrameShape(QFrame::Panel);
    portPanel->setFrameShadow(QFrame::Sunken);
    bar->addPermanentWidget(portPanel, 0);
}

void MainWindow::connectHandlers()
{
    connect(aboutAction, &QAction::triggered, this, [this] { guarded([this] { showAbout(); }); });
    connect(exitAction, &QAction::triggered, this, [this] { guarded([this] { exitProgram(); }); });
    connect(showLogAction, &QAction::triggered, this, [this] { guarded([this] { toggleShowLog(); }); });
    connect(showCalibrationAction, &QAction::triggered, this,
            [this] { guarded([this] { showCalibration(); }); });

    connect(&session, &DeviceSession::transactionText, this,
            [this](const QString& text) { setStatusPanel(1, text); });

    auto onClick = [this](QPushButton* button, void (MainWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    onClick(sendDataButton, &MainWindow::sendData);
    onClick(getDataButton, &MainWindow::getData);
    onClick(relayButton, &MainWindow::toggleRelay);
    onClick(getCurrentButton, &MainWindow::getCurrent);

    auto onTrigger = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, [handler] { guarded(handler); });
    };
    onTrigger(openPortAction, [this] { session.openPort(); });
    onTrigger(closePortAction, [this] { session.closePort(); });
    onTrigger(infoAction, [this] { requestInfo(); });
    onTrigger(pollingAction, [this] { togglePolling(); });
    onTrigger(setIntervalAction, [this] { setPollingInterval(); });
    onTrigger(manualControlAction, [this] { setManualControl(); });
    onTrigger(manualCurrentAction, [this] { setManualCurrent(); });
    onTrigger(restartAction, [this] { restartDevice(); });
    onTrigger(selectPortAction, [this] { selectPort(); });
    connect(&session, &DeviceSession::portStateChanged, this, [this] { showPortState(); });
    // Changing the port under a running command or read would make it fail, and its boxes follow.
    connect(&session, &DeviceSession::busyChanged, selectPortAction,
            [this](bool busy) { selectPortAction->setEnabled(!busy); });

    // toggled, not clicked: the boxes must also follow a state that ShowStatus sets, and only
    // when it changes.
    connect(manualCurrentCheck, &QCheckBox::toggled, this,
            [this] { guardedInsideWidget([this] { manualCurrentToggled(); }); });
    connect(manualLimitCheck, &QCheckBox::toggled, this,
            [this] { guardedInsideWidget([this] { manualLimitToggled(); }); });

    // Queued: a QTimer never fires again while its own handler runs, but the countdown must go on
    // inside a poll's reply wait (and TimerBusy must see those ticks). A tick still queued when
    // polling was switched off is dropped.
    connect(
        pollTimer, &QTimer::timeout, this,
        [this] {
            if (pollTimer->isActive())
                guarded([this] { pollTick(); });
        },
        Qt::QueuedConnection);
}

void MainWindow::nameControls()
{
    const std::pair<QObject*, const char*> controls[] = {
        {valuePanel, "valuePanel"},
        {currentLabel, "currentLabel"},
        {phase1Label, "phase1Label"},
        {phase2Label, "phase2Label"},
        {phase3Label, "phase3Label"},
        {currentEdit, "currentEdit"},
        {phase1Edit, "phase1Edit"},
        {phase2Edit, "phase2Edit"},
        {phase3Edit, "phase3Edit"},
        {limitGroup, "limitGroup"},
        {limitButtons, "limitButtons"},
        {sendDataButton, "sendDataButton"},
        {getDataButton, "getDataButton"},
        {relayButton, "relayButton"},
        {getCurrentButton, "getCurrentButton"},
        {manualRelayCheck, "manualRelayCheck"},
        {manualCurrentCheck, "manualCurrentCheck"},
        {manualLimitCheck, "manualLimitCheck"},
        {relayLabel, "relayLabel"},
        {logView, "logView"},
        {countdownPanel, "countdownPanel"},
        {transactionPanel, "transactionPanel"},
        {portPanel, "portPanel"},
        {selectPortAction, "selectPortAction"},
        {pollTimer, "pollTimer"},
        {aboutAction, "aboutAction"},
        {exitAction, "exitAction"},
        {openPortAction, "openPortAction"},
        {closePortAction, "closePortAction"},
        {infoAction, "infoAction"},
        {pollingAction, "pollingAction"},
        {setIntervalAction, "setIntervalAction"},
        {manualControlAction, "manualControlAction"},
        {manualCurrentAction, "manualCurrentAction"},
        {showLogAction, "showLogAction"},
        {restartAction, "restartAction"},
        {showCalibrationAction, "showCalibrationAction"},
    };
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));
}

void MainWindow::startUp()
{
    // Amperes are parsed and shown with "." whatever the technician's regional settings.
    std::setlocale(LC_NUMERIC, "C");
    theEventLog().clear();
    const QString measurementLog = paths.dataDir() + paths.name + QStringLiteral(".cur");
    if (!QFile::exists(measurementLog))
        appendToFile(MeasurementLogHeader, measurementLog);
    toolSettings.nameFiles(paths);
    toolSettings.readStart(theEventLog());
    // What the guardian did after the last run ended without the tool: shown once.
    for (const QString& line : takeGuardianLog(paths))
        addLog(line);
    for (QLineEdit* box : {currentEdit, phase1Edit, phase2Edit, phase3Edit})
        box->setText(QStringLiteral("?"));
    showPortState();
}

void MainWindow::setCalibrationWindow(CalibrationWindow* window)
{
    calibration = window;
}

QString MainWindow::statusPanel(int index) const
{
    return (index == 0 ? countdownPanel : transactionPanel)->text();
}

void MainWindow::setStatusPanel(int index, const QString& text)
{
    (index == 0 ? countdownPanel : transactionPanel)->setText(text);
}

int MainWindow::limitIndex() const
{
    return limitButtons->checkedId() == 1 ? 1 : 0;
}

void MainWindow::setLimitIndex(int index)
{
    limitButtons->button(index == 1 ? 1 : 0)->setChecked(true);
}

void MainWindow::showAbout()
{
    infoBox(QStringLiteral("Velmira measure service"));
}

void MainWindow::exitProgram()
{
    close();
}

void MainWindow::toggleShowLog()
{
    // QAction toggles its own mark when triggered; nothing else happens here.
}

void MainWindow::showCalibration()
{
    if (calibration) {
        calibration->show();
        calibration->raise();
    }
}

void MainWindow::confirmClose(bool& canClose)
{
    if (!calibration)
        return;
    calibration->askAboutUnsavedData(canClose);
    if (!canClose) {
        calibration->show();
        calibration->raise();
    }
}

void MainWindow::endWithoutQuestions()
{
    askBeforeClosing = false;
    if (calibration) {
        emit calibration->toolClosing();
        calibration->keepRecoveryCopyNow();
    }
    close();
    // Also out of a box or dialog that is open: their loops end and later boxes return at once.
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A reference source driven by a run must not stay live while the closing question waits
    // for an answer.
    if (calibration)
        emit calibration->toolClosing();
    bool canClose = true;
    if (askBeforeClosing)
        guardedInsideWidget([&] { confirmClose(canClose); });
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    if (calibration) {
        // A read under way would go on taking records for a grid nobody sees and hold the port
        // until its end; it stops after the record under way and writes nothing.
        calibration->cancelRead();
        calibration->close();
    }
}

bool MainWindow::event(QEvent* event)
{
    // The opening's boxes must not open inside the activation itself: they run right after it.
    if (event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, [this] { openWhenNoBoxIsOpen(); });
    return QMainWindow::event(event);
}

void MainWindow::openWhenNoBoxIsOpen()
{
    // A question asked at start (the recovery copy's) is answered first: the port's own box would
    // open over it.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(100, this, [this] { openWhenNoBoxIsOpen(); });
        return;
    }
    guarded([this] { session.openOnFirstActivation(); });
}

bool MainWindow::getStatus(bool verbose)
{
    const std::optional<DeviceStatus> status = session.status();
    if (!status)
        return false;
    showStatus(*status, verbose);
    return true;
}

void MainWindow::showStatus(const DeviceStatus& status, bool verbose)
{
    currentEdit->setText(currentText(status));
    phase1Edit->setText(QString::number(status.L1));
    phase2Edit->setText(QString::number(status.L2));
    phase3Edit->setText(QString::number(status.L3));
    relayLabel->setText(relayCaption(status));
    setColour(relayLabel, QPalette::WindowText, colourOf(relayColour(status)));
    setLimitIndex(limitIndexOf(status));
    if (verbose) {
        for (const QString& line : statusLines(status))
            addLog(line);
    }
    manualCurrentCheck->setChecked(status.has(UseManADC));
    manualRelayCheck->setChecked(status.has(UseManual));
    manualLimitCheck->setChecked(status.has(UseManLimit));
    setColour(limitGroup, QPalette::Window, colourOf(limitColour(status, manualLimitCheck->isChecked())));
}

void MainWindow::getCurrent()
{
    const std::optional<DeviceCurrents> currents = session.currents();
    if (!currents) {
        session.commandFailed(QStringLiteral("GetCurrent error!"));
        return;
    }
    addLog(QStringLiteral(">"));
    for (const QString& line : currentLines(*currents))
        addLog(line);
}

void MainWindow::getData()
{
    if (!getStatus(true))
        session.commandFailed(QStringLiteral("GetStatus error!"));
}

void MainWindow::manualCurrentToggled()
{
    currentEdit->setEnabled(manualCurrentCheck->isChecked());
}

void MainWindow::manualLimitToggled()
{
    limitGroup->setEnabled(manualLimitCheck->isChecked());
}

// The acknowledgements of the two settings are not checked: the status read after them shows
// what the meter took over.
void MainWindow::sendManualCurrent()
{
    // Read before anything goes out: a text that is no current ends the command here.
    const int count = manualCurrentCount(currentEdit->text());
    session.setManualCurrent(manualCurrentCheck->isChecked(), count);
}

void MainWindow::sendManualControl()
{
    session.setManualControl(manualRelayCheck->isChecked(), limitIndex(), manualLimitCheck->isChecked());
}

void MainWindow::sendData()
{
    sendManualCurrent();
    sendManualControl();
    getStatus(false);
}

void MainWindow::setManualCurrent()
{
    sendManualCurrent();
    getStatus(false);
}

void MainWindow::setManualControl()
{
    sendManualControl();
    getStatus(true);
}

void MainWindow::toggleRelay()
{
    // None of this command's trace lines are wanted, its boxes included.
    const EventLogOff quiet;
    // The window is not updated from this status: it only tells whether and which way to switch.
    const std::optional<DeviceStatus> status = session.status();
    if (!status) {
        session.commandFailed(QStringLiteral("GetStatus error!"));
        return;
    }
    if (!status->has(UseManual)) {
        errorBox(QStringLiteral("Manual control disabled!"));
        return;
    }
    const bool on = status->relayOn();
    const QString question = QStringLiteral("Switch relay ") +
                             (on ? QStringLiteral("Off") : QStringLiteral("On")) + QStringLiteral("?");
    if (askYesNo(question) != IDYES)
        return;
    session.switchRelay(!on);
    getStatus(false);
}

void MainWindow::restartDevice()
{
    if (askYesNo(QStringLiteral("Are you sure?")) != IDYES)
        return;
    if (!session.restart())
        session.commandFailed(QStringLiteral("Restart error!"));
}

void MainWindow::requestInfo()
{
    // Nothing to show: the technician reads the text in the receive trace.
    session.info();
}

void MainWindow::togglePolling()
{
    // The action has already toggled its own check mark.
    const bool polling = pollingAction->isChecked();
    // The first tick after switching on polls at once.
    session.restartPollCount();
    if (polling)
        pollTimer->start();
    else
        pollTimer->stop();
    for (QPushButton* button : {sendDataButton, getDataButton, relayButton, getCurrentButton})
        button->setEnabled(!polling);
}

void MainWindow::pollTick()
{
    const PollTick tick = session.pollTick();
    // A tick skipped because the last poll still waits leaves the countdown as it is.
    if (tick.step == PollTick::Step::Skipped)
        return;
    if (tick.step == PollTick::Step::Polled) {
        if (tick.status)
            showStatus(*tick.status, showLogAction->isChecked());
        else
            addLog(QStringLiteral("GetCurrent error!"));
    }
    setStatusPanel(0, format(" %d", session.pollCountdown()));
}

void MainWindow::showPortState()
{
    if (!session.portOpen()) {
        portPanel->setFullText(session.portPath() + QStringLiteral(" closed"));
        return;
    }
    const QString others = session.portSharedWith();
    if (others.isEmpty())
        portPanel->setFullText(session.portPath() + QStringLiteral(" open"));
    else
        portPanel->setFullText(session.portPath() + QStringLiteral(" open, shared with ") + others,
                               QStringLiteral("shared"));
}

void MainWindow::selectPort()
{
    const std::optional<QString> port = currentUserInterface().choosePort(
        serialPortsPresent(), session.portPath());
    // A command that started while the dialog was open keeps its port.
    if (!port || session.busy())
        return;
    // The choice holds for this run even when the settings file cannot be written.
    const QString previous = std::exchange(toolSettings.portForThisRun, *port);
    if (session.portOpen())
        session.closePort();
    session.openPort();
    if (!session.portOpen()) {
        // A port that did not open is not kept: its boxes have said why.
        toolSettings.portForThisRun = previous;
        showPortState();
        return;
    }
    showPortState();
    // Raises "Unable to write to ..." when the file is read-only, as the interval does.
    toolSettings.writePort(*port);
}

void MainWindow::setPollingInterval()
{
    const std::optional<QString> text = currentUserInterface().inputBox(
        QStringLiteral("Set current timer interval"), QStringLiteral("Enter new value in seconds"),
        QString::number(toolSettings.timerInterval));
    if (!text)
        return;
    const int seconds = std::max(strToInt(*text), 1);
    if (seconds == toolSettings.timerInterval)
        return;
    toolSettings.timerInterval = seconds;
    addLog(format("Timer value set to %ds", seconds));
    // Raises "Unable to write to ..." when the file is read-only; the new interval stays in force.
    toolSettings.writeTimerInterval(seconds);
}
