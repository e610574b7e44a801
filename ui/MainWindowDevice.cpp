#include "MainWindow.h"

#include "Convert.h"
#include "DeviceCommands.h"
#include "DeviceCurrents.h"
#include "DeviceDisplay.h"
#include "DeviceStatus.h"
#include "EventLog.h"
#include "Guard.h"
#include "MessageBoxes.h"
#include "SerialLink.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace {

const QColor Purple(128, 0, 128);
const QColor Green(0, 128, 0);

QColor ButtonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

QColor ColourOf(DisplayColour colour)
{
    switch (colour) {
    case DisplayColour::Green:
        return Green;
    case DisplayColour::Purple:
        return Purple;
    case DisplayColour::Neutral:
        break;
    }
    return ButtonFace();
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// Logging goes off around transactions whose trace lines would only clutter the log, and must
// be on again whichever way the handler ends.
auto LogOffUntilScopeEnd()
{
    TheEventLog().SetEnabled(false);
    return qScopeGuard([] { TheEventLog().SetEnabled(true); });
}

} // namespace

void MainWindow::connectDeviceHandlers()
{
    connectLink();

    auto onClick = [this](QPushButton* button, void (MainWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    onClick(sendDataButton, &MainWindow::sendData);
    onClick(getDataButton, &MainWindow::getData);
    onClick(relayButton, &MainWindow::toggleRelay);
    onClick(getCurrentButton, &MainWindow::getCurrent);

    auto onTrigger = [this](QAction* action, void (MainWindow::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    onTrigger(openPortAction, &MainWindow::openPort);
    onTrigger(closePortAction, &MainWindow::closePort);
    onTrigger(infoAction, &MainWindow::requestInfo);
    onTrigger(pollingAction, &MainWindow::togglePolling);
    onTrigger(setIntervalAction, &MainWindow::setPollingInterval);
    onTrigger(manualControlAction, &MainWindow::setManualControl);
    onTrigger(manualCurrentAction, &MainWindow::setManualCurrent);
    onTrigger(restartAction, &MainWindow::restartDevice);

    // toggled, not clicked: the boxes must also follow a state that ShowStatus sets, and only
    // when it changes.
    connect(manualCurrentCheck, &QCheckBox::toggled, this,
            [this] { GuardedInsideWidget([this] { manualCurrentToggled(); }); });
    connect(manualLimitCheck, &QCheckBox::toggled, this,
            [this] { GuardedInsideWidget([this] { manualLimitToggled(); }); });

    // Queued: a QTimer never fires again while its own handler runs, but the countdown must go on
    // inside a poll's reply wait (and TimerBusy must see those ticks). A tick still queued when
    // polling was switched off is dropped.
    connect(
        pollTimer, &QTimer::timeout, this,
        [this] {
            if (pollTimer->isActive())
                Guarded([this] { pollTick(); });
        },
        Qt::QueuedConnection);
}

bool MainWindow::getStatus(bool verbose)
{
    sendCommand(StatusFrame(), StatusReplyLength);
    const std::optional<DeviceStatus> status = DecodeStatus(reply());
    if (!status)
        return false;
    showStatus(*status, verbose);
    return true;
}

void MainWindow::showStatus(const DeviceStatus& status, bool verbose)
{
    currentEdit->setText(CurrentText(status));
    phase1Edit->setText(QString::number(status.L1));
    phase2Edit->setText(QString::number(status.L2));
    phase3Edit->setText(QString::number(status.L3));
    relayLabel->setText(RelayCaption(status));
    SetColour(relayLabel, QPalette::WindowText, ColourOf(RelayColour(status)));
    setLimitIndex(LimitIndexOf(status));
    if (verbose) {
        for (const QString& line : StatusLines(status))
            AddLog(line);
    }
    manualCurrentCheck->setChecked(status.Has(UseManADC));
    manualRelayCheck->setChecked(status.Has(UseManual));
    manualLimitCheck->setChecked(status.Has(UseManLimit));
    SetColour(limitGroup, QPalette::Window, ColourOf(LimitColour(status, manualLimitCheck->isChecked())));
}

void MainWindow::getCurrent()
{
    {
        const auto logBackOn = LogOffUntilScopeEnd();
        sendCommand(CurrentFrame(), CurrentReplyLength);
    }
    const std::optional<DeviceCurrents> current = DecodeCurrent(reply());
    if (!current) {
        ErrorBox(QStringLiteral("GetCurrent error!"));
        return;
    }
    AddLog(QStringLiteral(">"));
    for (const QString& line : CurrentLines(*current))
        AddLog(line);
}

void MainWindow::getData()
{
    if (!getStatus(true))
        ErrorBox(QStringLiteral("GetStatus error!"));
}

void MainWindow::manualCurrentToggled()
{
    currentEdit->setEnabled(manualCurrentCheck->isChecked());
}

void MainWindow::manualLimitToggled()
{
    limitGroup->setEnabled(manualLimitCheck->isChecked());
}

void MainWindow::sendManualCurrent()
{
    // Read before anything goes out: a text that is no current ends the command here.
    const int count = ManualCurrentCount(currentEdit->text());
    sendCommand(ManualCurrentFrame(manualCurrentCheck->isChecked(), count), SetManualCurrentReplyLength);
}

void MainWindow::sendManualControl()
{
    sendCommand(
        ManualControlFrame(manualRelayCheck->isChecked(), limitIndex(), manualLimitCheck->isChecked()),
        SetManualControlReplyLength);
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
    const auto logBackOn = LogOffUntilScopeEnd();
    sendCommand(StatusFrame(), StatusReplyLength);
    // The window is not updated from this reply: it only tells whether and which way to switch.
    const std::optional<DeviceStatus> status = DecodeStatus(reply());
    if (!status) {
        ErrorBox(QStringLiteral("GetStatus error!"));
        return;
    }
    if (!status->Has(UseManual)) {
        ErrorBox(QStringLiteral("Manual control disabled!"));
        return;
    }
    const bool on = status->RelayOn();
    const QString question = QStringLiteral("Switch relay ") +
                             (on ? QStringLiteral("Off") : QStringLiteral("On")) + QStringLiteral("?");
    if (AskYesNo(question) != IDYES)
        return;
    sendCommand(RelayFrame(!on), RelayReplyLength);
    getStatus(false);
}

void MainWindow::restartDevice()
{
    if (AskYesNo(QStringLiteral("Are you sure?")) != IDYES)
        return;
    sendCommand(RestartFrame(), RestartReplyLength);
    if (replyCount() < RestartReplyLength)
        ErrorBox(QStringLiteral("Restart error!"));
}

void MainWindow::requestInfo()
{
    // The info reply is text; the technician reads it in the receive trace.
    const std::uint8_t previous = serialLink->RxTraceMode.load();
    serialLink->RxTraceMode = RxTraceText;
    const auto restore = qScopeGuard([&] { serialLink->RxTraceMode = previous; });
    sendCommand(InfoFrame(), InfoReplyLength);
}

void MainWindow::togglePolling()
{
    // The action has already toggled its own check mark.
    const bool polling = pollingAction->isChecked();
    // The first tick after switching on polls at once.
    pollTicks = toolSettings.timerInterval;
    if (polling)
        pollTimer->start();
    else
        pollTimer->stop();
    for (QPushButton* button : {sendDataButton, getDataButton, relayButton, getCurrentButton})
        button->setEnabled(!polling);
}

void MainWindow::pollTick()
{
    // A poll is due when this tick's count would reach the interval. Asking before counting never
    // counts past the interval, so the largest one polls at the first tick and counts down too.
    if (pollTicks >= toolSettings.timerInterval - 1) {
        pollTicks = 0;
        // A tick that arrives inside a running poll's reply wait must not start another.
        if (pollRunning)
            return;
        pollRunning = true;
        const auto notBusy = qScopeGuard([this] { pollRunning = false; });
        {
            const auto logBackOn = LogOffUntilScopeEnd();
            sendCommand(StatusFrame(), StatusReplyLength);
        }
        const std::optional<DeviceStatus> status = DecodeStatus(reply());
        if (status)
            showStatus(*status, showLogAction->isChecked());
        else
            AddLog(QStringLiteral("GetCurrent error!"));
    } else {
        ++pollTicks;
    }
    setStatusPanel(0, Format(" %d", toolSettings.timerInterval - pollTicks));
}

void MainWindow::setPollingInterval()
{
    const std::optional<QString> text = CurrentUserInterface().InputBox(
        QStringLiteral("Set current timer interval"), QStringLiteral("Enter new value in seconds"),
        QString::number(toolSettings.timerInterval));
    if (!text)
        return;
    const int seconds = std::max(StrToInt(*text), 1);
    if (seconds == toolSettings.timerInterval)
        return;
    toolSettings.timerInterval = seconds;
    AddLog(Format("Timer value set to %ds", seconds));
    // Raises "Unable to write to ..." when the file is read-only; the new interval stays in force.
    toolSettings.WriteTimerInterval(seconds);
}
