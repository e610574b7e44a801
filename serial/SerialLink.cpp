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

QString systemText()
{
    return QString::fromLocal8Bit(comSystemText(comLastError()));
}

QString frameDump(const QByteArray& frame)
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
    if (receiver || comHandle_ != NoPortHandle)
        doShutDown();
}

void SerialLink::openComPort()
{
    requestPortAction(PortAction::Open);
}

void SerialLink::closePort()
{
    requestPortAction(PortAction::Close);
}

void SerialLink::shutDown()
{
    requestPortAction(PortAction::Destroy);
}

void SerialLink::openOnFirstActivation()
{
    if (!FirstActivate)
        return;
    FirstActivate = false;
    if (settings.autoOpen)
        openComPort();
}

// Opening, closing and the final stop all wait with events processed. A request that arrives during
// such a wait is kept (the last one; a pending program end is never replaced) and runs when the
// running one is done, instead of stopping the same thread twice or closing its handle under it.
void SerialLink::requestPortAction(PortAction action)
{
    // Asked from inside the receive thread's own trace call or error box (a handler run by the log,
    // a timer tick under the box): that thread cannot end before the call returns, so go on after it.
    if (receiver && receiver->inSynchronizedCall()) {
        QTimer::singleShot(0, this, [this, action] { requestPortAction(action); });
        return;
    }
    if (PortActionRunning) {
        if (PendingAction != PortAction::Destroy)
            PendingAction = action;
        return;
    }
    runPortAction(action);
}

void SerialLink::runPortAction(PortAction action)
{
    PortActionRunning = true;
    auto done = qScopeGuard([this] {
        PortActionRunning = false;
        PendingAction = PortAction::None;
    });
    while (action != PortAction::None) {
        switch (action) {
        case PortAction::Open:
            doOpenComPort();
            break;
        case PortAction::Close:
            doClose();
            break;
        case PortAction::Destroy:
            doShutDown();
            break;
        case PortAction::None:
            break;
        }
        action = std::exchange(PendingAction, PortAction::None);
    }
}

void SerialLink::stopReadThread(bool settle)
{
    if (!receiver)
        return;
    receiver->requestStop();
    if (settle) {
        comSetMask(comHandle_, 0);
        delay(StopDelayMs);
    }
    // The thread may be waiting for the main thread to show its trace line, so keep handling events.
    while (!receiver->wait(QDeadlineTimer(StopPollMs)))
        QCoreApplication::processEvents();
    receiver.reset();
}

bool SerialLink::failStep(const QString& step)
{
    const QString text = systemText();
    errorBox(QStringLiteral("ComHandle ") + step + QLatin1Char(' ') + text + QLatin1Char('\r') + text);
    return false;
}

bool SerialLink::initComPort()
{
    const PortSettings port = settings.readPort();
    comHandle_ = comCreateFile(port.port.toStdString());
    if (comHandle_ == InvalidPortHandle) {
        const int error = comLastError();
        const QString text = QStringLiteral("CreateFile INVALID_HANDLE_VALUE\r") + systemText();
        const QString path = QString::fromStdString(resolvePortName(mapComName(port.port.toStdString())));
        const QString advice = portOpenAdvice({path, error, port.portSet, settings.fileName});
        addLog(advice);
        errorBoxWithAdvice(text, advice);
        return false;
    }
    ComLineSettings line;
    if (!comGetState(comHandle_, line))
        return failStep(QStringLiteral("GetCommState"));
    line.BaudRate = static_cast<std::uint32_t>(port.baud);
    line.ByteSize = 8;
    line.Parity = NoParity;
    line.StopBits = OneStopBit;
    if (!comSetState(comHandle_, line))
        return failStep(QStringLiteral("SetCommState"));
    // Adapters without modem lines (and pseudo-terminals) refuse these; the device does not need them.
    comEscape(comHandle_, ComEscapeCode::SetDtr);
    comEscape(comHandle_, ComEscapeCode::SetRts);
    ComTimeouts timeouts;
    if (!comGetTimeouts(comHandle_, timeouts))
        return failStep(QStringLiteral("GetCommTimeOuts"));
    timeouts.ReadIntervalTimeout = ReadIntervalMs;
    timeouts.ReadTotalTimeoutMultiplier = ReadMultiplierMs;
    if (!comSetTimeouts(comHandle_, timeouts))
        return failStep(QStringLiteral("SetCommTimeOuts"));
    return true;
}

void SerialLink::doOpenComPort()
{
    stopReadThread(true);
    if (comHandle_ != NoPortHandle && comClose(comHandle_))
        comHandle_ = NoPortHandle;
    if (!initComPort())
        return;
    if (!comSetMask(comHandle_, EvReceivedChar))
        failStep(QStringLiteral("SetCommMask"));
    QThread::msleep(SettleMs);
    flushInput();
    receiver = std::make_unique<ReceiveThread>(comHandle_, received, traceMode, this);
    receiver->start(QThread::NormalPriority);
    PortOpen = true;
    addLog(QStringLiteral("COM port opened"));
    emit portStateChanged(true);
}

void SerialLink::doClose()
{
    stopReadThread(true);
    if (comHandle_ != NoPortHandle && comClose(comHandle_)) {
        PortOpen = false;
        comHandle_ = NoPortHandle;
    }
    addLog(QStringLiteral("COM port closed"));
    emit portStateChanged(PortOpen);
}

void SerialLink::doShutDown()
{
    // No fixed wait: the program is ending and the thread stops after its current pass.
    stopReadThread(false);
    comEscape(comHandle_, ComEscapeCode::ClrRts);
    comEscape(comHandle_, ComEscapeCode::ClrDtr);
    // The handle is cleared too, so a late command cannot reach a descriptor number reused elsewhere.
    if (comHandle_ != NoPortHandle && comClose(comHandle_)) {
        comHandle_ = NoPortHandle;
        PortOpen = false;
    }
}

void SerialLink::flushInput()
{
    ComStatus status;
    if (!comClearError(comHandle_, status) || status.InQueue == 0)
        return;
    std::array<std::uint8_t, FlushLimit> discarded;
    std::uint32_t count = 0;
    comRead(comHandle_, discarded.data(), FlushLimit, count);
}

void SerialLink::sendCommand(const QByteArray& frame, std::uint8_t expected)
{
    if (CmdBusy) {
        messageBeep();
        theEventLog().setEnabled(true);
        addLog(QStringLiteral("Cmd in progress..."));
        return;
    }
    CmdBusy = true;
    auto idle = qScopeGuard([this] { CmdBusy = false; });

    emit transactionText(QString());
    if (!PortOpen)
        openComPort();
    QByteArray padded = frame;
    if (padded.size() < FrameLength)
        padded.append(FrameLength - padded.size(), '\0');
    emit transactionText(QStringLiteral("Sending data..."));
    const QString dump = frameDump(padded);
    addLog(QStringLiteral("S: %1B").arg(padded.size()));
    if (writeCommand(padded) && !waitForReply(expected)) {
        addLog(QStringLiteral("Receive error!"));
        messageBeep();
    }
    emit transactionText(dump);
}

bool SerialLink::writeCommand(const QByteArray& frame)
{
    // Cleared before the write, so no byte of the reply can arrive before the clear.
    received.clear();
    std::uint32_t written = 0;
    if (!comWrite(comHandle_, frame.constData(), static_cast<std::uint32_t>(frame.size()), written)) {
        errorBox(systemText());
        return false;
    }
    return true;
}

// The receive thread shows a burst about 100 ms after its last byte and then waits for the main
// thread to log it, so this wait must handle events between its passes.
bool SerialLink::waitForReply(std::uint8_t expected)
{
    const QDeadlineTimer deadline(ReplyTimeoutMs);
    for (;;) {
        QThread::msleep(WaitPassMs);
        const bool timedOut = deadline.hasExpired();
        QCoreApplication::processEvents();
        if (timedOut || received.receivedCount() >= expected)
            return !timedOut;
    }
}
