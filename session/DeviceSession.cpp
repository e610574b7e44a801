#include "DeviceSession.h"

#include "DeviceCommands.h"
#include "EventLogOff.h"
#include "Guard.h"
#include "PortName.h"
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
}

DeviceSession::~DeviceSession()
{
    Guarded([this] { link->ShutDown(); });
}

void DeviceSession::openPort()
{
    link->OpenComPort();
}

void DeviceSession::closePort()
{
    link->ClosePort();
}

void DeviceSession::openOnFirstActivation()
{
    link->OpenOnFirstActivation();
}

bool DeviceSession::portOpen() const
{
    return link->portOpen();
}

QString DeviceSession::portPath() const
{
    return QString::fromStdString(ResolvePortName(MapComName(settings.ReadPort().port.toStdString())));
}

bool DeviceSession::commandRunning() const
{
    return link->cmdBusy();
}

QByteArray DeviceSession::transact(const QByteArray& frame, std::uint8_t expected)
{
    link->SendCommand(frame, expected);
    return link->RxReply();
}

std::optional<DeviceStatus> DeviceSession::status()
{
    return DecodeStatus(transact(StatusFrame(), StatusReplyLength));
}

std::optional<DeviceCurrents> DeviceSession::currents()
{
    QByteArray reply;
    {
        const EventLogOff quiet;
        reply = transact(CurrentFrame(), CurrentReplyLength);
    }
    return DecodeCurrent(reply);
}

bool DeviceSession::setManualCurrent(bool useManualCurrent, int count)
{
    return transact(ManualCurrentFrame(useManualCurrent, count), SetManualCurrentReplyLength).size() >=
           SetManualCurrentReplyLength;
}

bool DeviceSession::setManualControl(bool manualRelay, int limitIndex, bool manualLimit)
{
    return transact(ManualControlFrame(manualRelay, limitIndex, manualLimit), SetManualControlReplyLength)
               .size() >= SetManualControlReplyLength;
}

bool DeviceSession::switchRelay(bool on)
{
    return transact(RelayFrame(on), RelayReplyLength).size() >= RelayReplyLength;
}

bool DeviceSession::restart()
{
    return transact(RestartFrame(), RestartReplyLength).size() >= RestartReplyLength;
}

QByteArray DeviceSession::info()
{
    // The info reply is text; the technician reads it in the receive trace. Bytes that come after
    // the command are traced as before it.
    const std::uint8_t previous = link->RxTraceMode.load();
    link->RxTraceMode = RxTraceText;
    const auto restore = qScopeGuard([&] { link->RxTraceMode = previous; });
    return transact(InfoFrame(), InfoReplyLength);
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
    pollTicks = 0;
    // A tick that arrives inside a running poll's reply wait must not start another.
    if (polling)
        return {PollTick::Step::Skipped, std::nullopt};
    polling = true;
    const auto done = qScopeGuard([this] { polling = false; });
    QByteArray reply;
    {
        const EventLogOff quiet;
        reply = transact(StatusFrame(), StatusReplyLength);
    }
    return {PollTick::Step::Polled, DecodeStatus(reply)};
}

int DeviceSession::pollCountdown() const
{
    return settings.timerInterval - pollTicks;
}
