#include "SerialLink.h"
#include "PortAdvice.h"

#include "Delay.h"
#include "EventLog.h"
#include "MessageBoxes.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTimer>

#include <array>
#include <cerrno>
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

// A write that fails with one of these found the line gone, not a port that was never open.
bool lineGone(int error)
{
    return comLineGone(error);
}

} // namespace

QString shownPortPath(const PortSettings& port)
{
    return QString::fromStdString(comPortPath(port.typed.toStdString()));
}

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
    const int error = comLastError();
    const QString text = systemText();
    const QString box =
        QStringLiteral("ComHandle ") + step + QLatin1Char(' ') + text + QLatin1Char('\r') + text;
    // A directory, a pipe, /dev/null or a plain file opens but has no line to set up.
    if (comOpenErrorKind(error) != ComErrorKind::NotSerialPort) {
        errorBox(box);
        return false;
    }
    const QString advice = portOpenAdvice({OpenedPath, comNotSerialPortError(), true, settings.fileName, OpenedForThisRun});
    addLog(advice);
    errorBoxWithAdvice(box, advice);
    return false;
}

bool SerialLink::initComPort()
{
    const PortSettings port = settings.readPort();
    OpenedPath = shownPortPath(port);
    OpenedForThisRun = port.forThisRun;
    comHandle_ = comCreateFile(port.port.toStdString());
    if (comHandle_ == InvalidPortHandle) {
        const int error = comLastError();
        const QString text = QStringLiteral("CreateFile INVALID_HANDLE_VALUE\r") + systemText();
        const QString advice =
            portOpenAdvice({OpenedPath, error, port.portSet, settings.fileName, port.forThisRun});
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
    // The old line is closed whether or not the new one opens: the window must not show it open.
    const bool wasOpen = std::exchange(PortOpen, false);
    if (!initComPort()) {
        if (wasOpen)
            emit portStateChanged(false);
        return;
    }
    if (!comSetMask(comHandle_, EvReceivedChar))
        failStep(QStringLiteral("SetCommMask"));
    QThread::msleep(SettleMs);
    flushInput();
    receiver = std::make_unique<ReceiveThread>(comHandle_, received, traceMode, this);
    LinkLost = false;
    connect(receiver.get(), &ReceiveThread::lineLost, this,
            [this, opening = ++Openings] { lineLost(opening); });
    receiver->start(QThread::NormalPriority);
    PortOpen = true;
    addLog(QStringLiteral("COM port opened"));
    // A terminal program reading the same adapter without a lock would take the device's replies.
    SharedWith = programsHolding(OpenedPath, QStringLiteral("/proc"));
    if (!SharedWith.isEmpty())
        addLog(sharedPortNotice(OpenedPath, SharedWith));
    emit portStateChanged(true);
}

void SerialLink::doClose()
{
    stopReadThread(true);
    if (comHandle_ != NoPortHandle && comClose(comHandle_)) {
        PortOpen = false;
        comHandle_ = NoPortHandle;
    }
    SharedWith.clear();
    addLog(QStringLiteral("COM port closed"));
    emit portStateChanged(PortOpen);
}

// The receive thread found the line dead: the port is closed at once, or when the running command
// has given up, so the technician sees it closed and the next command opens it afresh.
void SerialLink::lineLost(unsigned opening)
{
    if (opening != Openings || LinkLost || !PortOpen)
        return;
    LinkLost = true;
    if (!CmdBusy)
        closeLostLink();
}

void SerialLink::closeLostLink()
{
    addLog(QStringLiteral("Connection lost on port %1").arg(OpenedPath));
    closePort();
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
    FailureAdvice.clear();
    emit busyChanged(true);
    {
        auto idle = qScopeGuard([this] {
            CmdBusy = false;
            try {
                emit busyChanged(false);
            } catch (...) {
                // Only enables a menu item; the command's own error is what the technician must see.
            }
        });
        transactOnce(frame, expected);
    }
    if (LinkLost && PortOpen)
        closeLostLink();
}

void SerialLink::transactOnce(const QByteArray& frame, std::uint8_t expected)
{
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
        const int error = comLastError();
        if (!lineGone(error) || !PortOpen) {
            errorBox(systemText());
            return false;
        }
        LinkLost = true;
        const QString advice = linkLostAdvice(OpenedPath);
        addLog(advice);
        errorBoxWithAdvice(systemText(), advice);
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
        if (received.receivedCount() >= expected)
            return !timedOut;
        // A dead line brings no reply: no use waiting out the time.
        if (LinkLost) {
            FailureAdvice = linkLostAdvice(OpenedPath);
            addLog(FailureAdvice);
            return false;
        }
        if (timedOut)
            return false;
    }
}
