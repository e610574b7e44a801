#include "TForm1.h"

#include "ComLink.h"
#include "Convert.h"
#include "DeviceCommands.h"
#include "DeviceDisplay.h"
#include "EventLog.h"
#include "Guard.h"
#include "Settings.h"
#include "TDeviceCurrent.h"
#include "TDeviceStatus.h"
#include "Unitx.h"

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
    LogEnabled = false;
    return qScopeGuard([] { LogEnabled = true; });
}

} // namespace

void TForm1::ConnectDeviceHandlers()
{
    ConnectLink();

    auto onClick = [this](QPushButton* button, void (TForm1::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    onClick(BitBtn1, &TForm1::BitBtn1Click);
    onClick(BitBtn2, &TForm1::BitBtn2Click);
    onClick(BitBtn3, &TForm1::BitBtn3Click);
    onClick(BitBtn4, &TForm1::BitBtn4Click);

    auto onTrigger = [this](QAction* action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    onTrigger(Open1, &TForm1::Open1Click);
    onTrigger(Close1, &TForm1::Close1Click);
    onTrigger(Info1, &TForm1::Info1Click);
    onTrigger(Enabletimer1, &TForm1::Enabletimer1Click);
    onTrigger(SetCurrentTimerInterval1, &TForm1::SetCurrentTimerInterval1Click);
    onTrigger(Setmanualcontrol1, &TForm1::Setmanualcontrol1Click);
    onTrigger(Setmanualcurrentlimit1, &TForm1::Setmanualcurrentlimit1Click);
    onTrigger(Restart1, &TForm1::Restart1Click);

    // toggled, not clicked: the boxes must also follow a state that ShowStatus sets, and only
    // when it changes.
    connect(madc, &QCheckBox::toggled, this, [this] { GuardedInsideWidget([this] { madcClick(); }); });
    connect(ml, &QCheckBox::toggled, this, [this] { GuardedInsideWidget([this] { mlClick(); }); });

    // Queued: a QTimer never fires again while its own handler runs, but the countdown must go on
    // inside a poll's reply wait (and TimerBusy must see those ticks). A tick still queued when
    // polling was switched off is dropped.
    connect(
        Timer1, &QTimer::timeout, this,
        [this] {
            if (Timer1->isActive())
                Guarded([this] { Timer1Timer(); });
        },
        Qt::QueuedConnection);
}

bool TForm1::GetStatus(bool verbose)
{
    SendCommand(StatusFrame(), StatusReplyLength);
    const std::optional<TDeviceStatus> status = DecodeStatus(RxReply());
    if (!status)
        return false;
    ShowStatus(*status, verbose);
    return true;
}

void TForm1::ShowStatus(const TDeviceStatus& status, bool verbose)
{
    cur->setText(CurrentText(status));
    l1->setText(QString::number(status.L1));
    l2->setText(QString::number(status.L2));
    l3->setText(QString::number(status.L3));
    relay->setText(RelayCaption(status));
    SetColour(relay, QPalette::WindowText, ColourOf(RelayColour(status)));
    SetLimitIndex(LimitIndexOf(status));
    if (verbose) {
        for (const QString& line : StatusLines(status))
            AddLog(line);
    }
    madc->setChecked(status.Has(UseManADC));
    mc->setChecked(status.Has(UseManual));
    ml->setChecked(status.Has(UseManLimit));
    SetColour(limit, QPalette::Window, ColourOf(LimitColour(status, ml->isChecked())));
}

void TForm1::GetCurrent()
{
    {
        const auto logBackOn = LogOffUntilScopeEnd();
        SendCommand(CurrentFrame(), CurrentReplyLength);
    }
    const std::optional<TDeviceCurrent> current = DecodeCurrent(RxReply());
    if (!current) {
        ErrorBox(QStringLiteral("GetCurrent error!"));
        return;
    }
    AddLog(QStringLiteral(">"));
    for (const QString& line : CurrentLines(*current))
        AddLog(line);
}

void TForm1::BitBtn2Click()
{
    if (!GetStatus(true))
        ErrorBox(QStringLiteral("GetStatus error!"));
}

void TForm1::BitBtn4Click()
{
    GetCurrent();
}

void TForm1::madcClick()
{
    cur->setEnabled(madc->isChecked());
}

void TForm1::mlClick()
{
    limit->setEnabled(ml->isChecked());
}

void TForm1::SendManualCurrent()
{
    // Read before anything goes out: a text that is no current ends the command here.
    const int count = ManualCurrentCount(cur->text());
    SendCommand(ManualCurrentFrame(madc->isChecked(), count), SetManualCurrentReplyLength);
}

void TForm1::SendManualControl()
{
    SendCommand(ManualControlFrame(mc->isChecked(), LimitIndex(), ml->isChecked()),
                SetManualControlReplyLength);
}

void TForm1::BitBtn1Click()
{
    SendManualCurrent();
    SendManualControl();
    GetStatus(false);
}

void TForm1::Setmanualcurrentlimit1Click()
{
    SendManualCurrent();
    GetStatus(false);
}

void TForm1::Setmanualcontrol1Click()
{
    SendManualControl();
    GetStatus(true);
}

void TForm1::BitBtn3Click()
{
    const auto logBackOn = LogOffUntilScopeEnd();
    SendCommand(StatusFrame(), StatusReplyLength);
    // The window is not updated from this reply: it only tells whether and which way to switch.
    const std::optional<TDeviceStatus> status = DecodeStatus(RxReply());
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
    SendCommand(RelayFrame(!on), RelayReplyLength);
    GetStatus(false);
}

void TForm1::Restart1Click()
{
    if (AskYesNo(QStringLiteral("Are you sure?")) != IDYES)
        return;
    SendCommand(RestartFrame(), RestartReplyLength);
    if (RxCount() < RestartReplyLength)
        ErrorBox(QStringLiteral("Restart error!"));
}

void TForm1::Info1Click()
{
    // The info reply is text; the technician reads it in the receive trace.
    const std::uint8_t previous = ComLink->RxTraceMode.load();
    ComLink->RxTraceMode = RxTraceText;
    const auto restore = qScopeGuard([&] { ComLink->RxTraceMode = previous; });
    SendCommand(InfoFrame(), InfoReplyLength);
}

void TForm1::Enabletimer1Click()
{
    // The action has already toggled its own check mark.
    const bool polling = Enabletimer1->isChecked();
    // The first tick after switching on polls at once.
    TimerTicks = TimerInterval;
    if (polling)
        Timer1->start();
    else
        Timer1->stop();
    for (QPushButton* button : {BitBtn1, BitBtn2, BitBtn3, BitBtn4})
        button->setEnabled(!polling);
}

void TForm1::Timer1Timer()
{
    // A poll is due when this tick's count would reach the interval. Asking before counting never
    // counts past the interval, so the largest one polls at the first tick and counts down too.
    if (TimerTicks >= TimerInterval - 1) {
        TimerTicks = 0;
        // A tick that arrives inside a running poll's reply wait must not start another.
        if (TimerBusy)
            return;
        TimerBusy = true;
        const auto notBusy = qScopeGuard([this] { TimerBusy = false; });
        {
            const auto logBackOn = LogOffUntilScopeEnd();
            SendCommand(StatusFrame(), StatusReplyLength);
        }
        const std::optional<TDeviceStatus> status = DecodeStatus(RxReply());
        if (status)
            ShowStatus(*status, Showlog1->isChecked());
        else
            AddLog(QStringLiteral("GetCurrent error!"));
    } else {
        ++TimerTicks;
    }
    SetStatusPanel(0, Format(" %d", TimerInterval - TimerTicks));
}

void TForm1::SetCurrentTimerInterval1Click()
{
    const std::optional<QString> text = CurrentUserInterface().InputBox(
        QStringLiteral("Set current timer interval"), QStringLiteral("Enter new value in seconds"),
        QString::number(TimerInterval));
    if (!text)
        return;
    const int seconds = std::max(StrToInt(*text), 1);
    if (seconds == TimerInterval)
        return;
    TimerInterval = seconds;
    AddLog(Format("Timer value set to %ds", seconds));
    // Raises "Unable to write to ..." when the file is read-only; the new interval stays in force.
    WriteTimerInterval(seconds);
}
