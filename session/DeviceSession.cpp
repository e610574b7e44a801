#include "DeviceSession.h"

#include "DeviceCommands.h"
#include "EventLogOff.h"
#include "Guard.h"
#include "MessageBoxes.h"
#include "SerialLink.h"
#include "Settings.h"

#include <QScopeGuard>

#if defined(QT_WIDGETS_LIB)
#error "The device session is used by windows and tests alike and must not link the widgets"
#endif

DeviceSession::DeviceSession(const Settings& settings, QObject* parent)
    : QObject(parent), settings(settings), link(std::make_unique<SerialLink>(settings))
{
    connect(link.get(), &SerialLink::transactionText, this, &DeviceSession::transactionText);
    connect(link.get(), &SerialLink::portStateChanged, this, &DeviceSession::portStateChanged);
    connect(link.get(), &SerialLink::busyChanged, this, [this] { emit busyChanged(busy()); });
}

DeviceSession::~DeviceSession()
{
    guarded([this] { link->shutDown(); });
}

void DeviceSession::openPort()
{
    link->openComPort();
}

void DeviceSession::closePort()
{
    link->closePort();
}

void DeviceSession::openOnFirstActivation()
{
    link->openOnFirstActivation();
}

bool DeviceSession::portOpen() const
{
    return link->portOpen();
}

QString DeviceSession::portPath() const
{
    return shownPortPath(settings.readPort());
}

bool DeviceSession::commandRunning() const
{
    return link->cmdBusy();
}

bool DeviceSession::busy() const
{
    return link->cmdBusy() || readRunning;
}

void DeviceSession::setReadRunning(bool running)
{
    const bool before = busy();
    readRunning = running;
    if (busy() != before)
        emit busyChanged(busy());
}

QString DeviceSession::portSharedWith() const
{
    return link->sharedWith();
}

void DeviceSession::commandFailed(const QString& text) const
{
    if (link->failureAdvice().isEmpty())
        errorBox(text);
    else
        errorBoxWithAdvice(text, link->failureAdvice());
}

QByteArray DeviceSession::transact(const QByteArray& frame, std::uint8_t expected)
{
    link->sendCommand(frame, expected);
    return link->reply();
}

std::optional<DeviceStatus> DeviceSession::status()
{
    return decodeStatus(transact(statusFrame(), StatusReplyLength));
}

std::optional<DeviceCurrents> DeviceSession::currents()
{
    QByteArray reply;
    {
        const EventLogOff quiet;
        reply = transact(currentFrame(), CurrentReplyLength);
    }
    return decodeCurrent(reply);
}

bool DeviceSession::setManualCurrent(bool useManualCurrent, int count)
{
    return transact(manualCurrentFrame(useManualCurrent, count), SetManualCurrentReplyLength).size() >=
           SetManualCurrentReplyLength;
}

bool DeviceSession::setManualControl(bool manualRelay, int limitIndex, bool manualLimit)
{
    return transact(manualControlFrame(manualRelay, limitIndex, manualLimit), SetManualControlReplyLength)
               .size() >= SetManualControlReplyLength;
}

bool DeviceSession::switchRelay(bool on)
{
    return transact(relayFrame(on), RelayReplyLength).size() >= RelayReplyLength;
}

bool DeviceSession::restart()
{
    return transact(restartFrame(), RestartReplyLength).size() >= RestartReplyLength;
}

QByteArray DeviceSession::info()
{
    // The info reply is text; the technician reads it in the receive trace. Bytes that come after
    // the command are traced as before it.
    const std::uint8_t previous = link->traceMode.load();
    link->traceMode = ReceiveTraceText;
    const auto restore = qScopeGuard([&] { link->traceMode = previous; });
    return transact(infoFrame(), InfoReplyLength);
}

void DeviceSession::restartPollCount()
{
    pollTicks = settings.timerInterval;
}

PollTick DeviceSession::pollTick()
{
    // A poll is due when this tick's count would reach the interval. Asking before counting never
    // counts past the interval, so the largest one polls at the first tick and counts down too.
    if (pollTicks < settings.timerInterval - 1) {
        ++pollTicks;
        return {};
    }
    // The count stays at the due tick, so the poll goes out at the first tick after the read.
    if (readRunning)
        return {PollTick::Step::Held, std::nullopt};
    pollTicks = 0;
    // A tick that arrives inside a running poll's reply wait must not start another.
    if (polling)
        return {PollTick::Step::Skipped, std::nullopt};
    polling = true;
    const auto done = qScopeGuard([this] { polling = false; });
    QByteArray reply;
    {
        const EventLogOff quiet;
        reply = transact(statusFrame(), StatusReplyLength);
    }
    return {PollTick::Step::Polled, decodeStatus(reply)};
}

int DeviceSession::pollCountdown() const
{
    return settings.timerInterval - pollTicks;
}
