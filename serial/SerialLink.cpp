#include "SerialLink.h"
#include "PortAdvice.h"
#include "PortName.h"

#include "Delay.h"
#include "EventLog.h"
#include "MessageBoxes.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTimer>

#include <array>
#include <utility>

namespace {

constexpr qsizetype FrameLength = 5;
constexpr std::uint32_t ReadIntervalMs = 100;
constexpr std::uint32_t ReadMultiplierMs = 1;
// After the line is configured: let what the device sent at power-up arrive, then discard it.
constexpr unsigned long SettleMs = 100;
constexpr std::uint32_t FlushLimit = 1000;
// The receive thread ends at once when idle, else at the end of its pass; a pass lasts far less.
constexpr int StopDelayMs = 500;
constexpr int StopPollMs = 10;
constexpr int ReplyTimeoutMs = 2000;
constexpr unsigned long WaitPassMs = 100;

QString SystemText()
{
    return QString::fromLocal8Bit(ComSystemText(ComLastError()));
}

QString FrameDump(const QByteArray& frame)
{
    QString dump;
    for (char byte : frame)
        dump += QStringLiteral("0x") +
                QString::number(static_cast<std::uint8_t>(byte), 16)
                    .rightJustified(2, QLatin1Char('0'))
                    .toUpper() +
                QLatin1Char(' ');
    return dump;
}

} // namespace

SerialLink::SerialLink(const Settings& settings, QObject* parent) : QObject(parent), settings(settings) {}

SerialLink::~SerialLink()
{
    // The window normally ran ShutDown already; this only makes sure no thread outlives the link.
    if (Receiver || ComHandle != NoPortHandle)
        DoShutDown();
}

void SerialLink::OpenComPort()
{
    RequestPortAction(PortAction::Open);
}

void SerialLink::ClosePort()
{
    RequestPortAction(PortAction::Close);
}

void SerialLink::ShutDown()
{
    RequestPortAction(PortAction::Destroy);
}

void SerialLink::OpenOnFirstActivation()
{
    if (!FirstActivate)
        return;
    FirstActivate = false;
    if (settings.autoOpen)
        OpenComPort();
}

// Opening, closing and the final stop all wait with events processed. A request that arrives during
// such a wait is kept (the last one; a pending program end is never replaced) and runs when the
// running one is done, instead of stopping the same thread twice or closing its handle under it.
void SerialLink::RequestPortAction(PortAction action)
{
    // Asked from inside the receive thread's own trace call or error box (a handler run by the log,
    // a timer tick under the box): that thread cannot end before the call returns, so go on after it.
    if (Receiver && Receiver->InSynchronizedCall()) {
        QTimer::singleShot(0, this, [this, action] { RequestPortAction(action); });
        return;
    }
    if (PortActionRunning) {
        if (PendingAction != PortAction::Destroy)
            PendingAction = action;
        return;
    }
    RunPortAction(action);
}

void SerialLink::RunPortAction(PortAction action)
{
    PortActionRunning = true;
    auto done = qScopeGuard([this] {
        PortActionRunning = false;
        PendingAction = PortAction::None;
    });
    while (action != PortAction::None) {
        switch (action) {
        case PortAction::Open:
            DoOpenComPort();
            break;
        case PortAction::Close:
            DoClose();
            break;
        case PortAction::Destroy:
            DoShutDown();
            break;
        case PortAction::None:
            break;
        }
        action = std::exchange(PendingAction, PortAction::None);
    }
}

void SerialLink::StopReadThread(bool settle)
{
    if (!Receiver)
        return;
    Receiver->RequestStop();
    if (settle) {
        ComSetMask(ComHandle, 0);
        Delay(StopDelayMs);
    }
    // The thread may be waiting for the main thread to show its trace line, so keep handling events.
    while (!Receiver->wait(QDeadlineTimer(StopPollMs)))
        QCoreApplication::processEvents();
    Receiver.reset();
}

bool SerialLink::FailStep(const QString& step)
{
    const QString text = SystemText();
    ErrorBox(QStringLiteral("ComHandle ") + step + QLatin1Char(' ') + text + QLatin1Char('\r') + text);
    return false;
}

bool SerialLink::InitComPort()
{
    const PortSettings port = settings.ReadPort();
    ComHandle = ComCreateFile(port.port.toStdString());
    if (ComHandle == InvalidPortHandle) {
        const int error = ComLastError();
        const QString text = QStringLiteral("CreateFile INVALID_HANDLE_VALUE\r") + SystemText();
        const QString path = QString::fromStdString(ResolvePortName(MapComName(port.port.toStdString())));
        const QString advice = portOpenAdvice({path, error, port.portSet, settings.fileName});
        AddLog(advice);
        ErrorBoxWithAdvice(text, advice);
        return false;
    }
    ComLineSettings line;
    if (!ComGetState(ComHandle, line))
        return FailStep(QStringLiteral("GetCommState"));
    line.BaudRate = static_cast<std::uint32_t>(port.baud);
    line.ByteSize = 8;
    line.Parity = NoParity;
    line.StopBits = OneStopBit;
    if (!ComSetState(ComHandle, line))
        return FailStep(QStringLiteral("SetCommState"));
    // Adapters without modem lines (and pseudo-terminals) refuse these; the device does not need them.
    ComEscape(ComHandle, ComEscapeCode::SetDtr);
    ComEscape(ComHandle, ComEscapeCode::SetRts);
    ComTimeouts timeouts;
    if (!ComGetTimeouts(ComHandle, timeouts))
        return FailStep(QStringLiteral("GetCommTimeOuts"));
    timeouts.ReadIntervalTimeout = ReadIntervalMs;
    timeouts.ReadTotalTimeoutMultiplier = ReadMultiplierMs;
    if (!ComSetTimeouts(ComHandle, timeouts))
        return FailStep(QStringLiteral("SetCommTimeOuts"));
    return true;
}

void SerialLink::DoOpenComPort()
{
    StopReadThread(true);
    if (ComHandle != NoPortHandle && ComClose(ComHandle))
        ComHandle = NoPortHandle;
    if (!InitComPort())
        return;
    if (!ComSetMask(ComHandle, EvRxChar))
        FailStep(QStringLiteral("SetCommMask"));
    QThread::msleep(SettleMs);
    FlushInput();
    Receiver = std::make_unique<ReceiveThread>(ComHandle, Rx, RxTraceMode, this);
    Receiver->start(QThread::NormalPriority);
    PortOpen = true;
    AddLog(QStringLiteral("COM port opened"));
    emit portStateChanged(true);
}

void SerialLink::DoClose()
{
    StopReadThread(true);
    if (ComHandle != NoPortHandle && ComClose(ComHandle)) {
        PortOpen = false;
        ComHandle = NoPortHandle;
    }
    AddLog(QStringLiteral("COM port closed"));
    emit portStateChanged(PortOpen);
}

void SerialLink::DoShutDown()
{
    // No fixed wait: the program is ending and the thread stops after its current pass.
    StopReadThread(false);
    ComEscape(ComHandle, ComEscapeCode::ClrRts);
    ComEscape(ComHandle, ComEscapeCode::ClrDtr);
    // The handle is cleared too, so a late command cannot reach a descriptor number reused elsewhere.
    if (ComHandle != NoPortHandle && ComClose(ComHandle)) {
        ComHandle = NoPortHandle;
        PortOpen = false;
    }
}

void SerialLink::FlushInput()
{
    ComStatus status;
    if (!ComClearError(ComHandle, status) || status.InQueue == 0)
        return;
    std::array<std::uint8_t, FlushLimit> discarded;
    std::uint32_t count = 0;
    ComRead(ComHandle, discarded.data(), FlushLimit, count);
}

void SerialLink::SendCommand(const QByteArray& frame, std::uint8_t expected)
{
    if (CmdBusy) {
        MessageBeep();
        TheEventLog().SetEnabled(true);
        AddLog(QStringLiteral("Cmd in progress..."));
        return;
    }
    CmdBusy = true;
    auto idle = qScopeGuard([this] { CmdBusy = false; });

    emit transactionText(QString());
    if (!PortOpen)
        OpenComPort();
    QByteArray padded = frame;
    if (padded.size() < FrameLength)
        padded.append(FrameLength - padded.size(), '\0');
    emit transactionText(QStringLiteral("Sending data..."));
    const QString dump = FrameDump(padded);
    AddLog(QStringLiteral("S: %1B").arg(padded.size()));
    if (WriteCommand(padded) && !WaitForReply(expected)) {
        AddLog(QStringLiteral("Receive error!"));
        MessageBeep();
    }
    emit transactionText(dump);
}

bool SerialLink::WriteCommand(const QByteArray& frame)
{
    // Cleared before the write, so no byte of the reply can arrive before the clear.
    Rx.Clear();
    std::uint32_t written = 0;
    if (!ComWrite(ComHandle, frame.constData(), static_cast<std::uint32_t>(frame.size()), written)) {
        ErrorBox(SystemText());
        return false;
    }
    return true;
}

// The receive thread shows a burst about 100 ms after its last byte and then waits for the main
// thread to log it, so this wait must handle events between its passes.
bool SerialLink::WaitForReply(std::uint8_t expected)
{
    const QDeadlineTimer deadline(ReplyTimeoutMs);
    for (;;) {
        QThread::msleep(WaitPassMs);
        const bool timedOut = deadline.hasExpired();
        QCoreApplication::processEvents();
        if (timedOut || Rx.RxCount() >= expected)
            return !timedOut;
    }
}
