/*
 * Drives a current source over a serial or TCP line with text commands taken from the settings.
 * connect() has to succeed first; after that, commands without a reply go through send() and
 * questions through query(), and both refuse when the line is not open. A failing step leaves its
 * reason in the shared lastError_, which the next failure overwrites, so it must be read before
 * another command is sent. switchOffConfirmed() combines these steps into one shutdown sequence.
 */
#include "ReferenceSource.h"

#include "SerialSourceTransport.h"
#include "TcpSourceTransport.h"

#include <QScopeGuard>

#include <cmath>
#include <utility>

namespace {

std::unique_ptr<SourceTransport> transportFor(const SourceSettings& settings)
{
    switch (settings.link()) {
    case SourceSettings::Link::Serial:
        return std::make_unique<SerialSourceTransport>(settings.port, settings.baud);
    case SourceSettings::Link::Tcp:
        return std::make_unique<TcpSourceTransport>(settings.host, settings.tcpPort);
    case SourceSettings::Link::None:
        break;
    }
    // No link gives a null transport. The object can still be built: connect() then fails with a
    // text, and connected() stays false.
    return nullptr;
}

// An identity is a line of printable text; line noise or a wrong baud rate gives neither.
bool looksLikeIdentity(const QByteArray& reply)
{
    if (reply.trimmed().isEmpty())
        return false;
    // The untrimmed reply is tested, so a single control byte or a byte above 0x7E anywhere in it
    // rejects the whole answer.
    for (const char c : reply) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E)
            return false;
    }
    return true;
}

// Why a command did not go out once the line is gone; the callers put the source's name in front.
QString notConnected()
{
    return QStringLiteral(
        "the connection is gone: the instrument closed it, or was unplugged or switched off");
}

} // namespace

ReferenceSource::ReferenceSource(const SourceSettings& settings, std::unique_ptr<SourceTransport> transport)
    : settings_(settings), transport(std::move(transport))
{
}

ReferenceSource::ReferenceSource(const SourceSettings& settings)
    : ReferenceSource(settings, transportFor(settings))
{
}

bool ReferenceSource::connect()
{
    // Cleared first, so that a failed attempt does not leave the identity of an earlier connection
    // behind.
    identity_.clear();
    if (!transport) {
        lastError_ = QStringLiteral("no reference source is configured");
        return false;
    }
    if (!transport->open(lastError_))
        return false;
    const std::optional<QByteArray> reply = query(settings_.identifyCommand);
    if (!reply)
        return false;
    if (!looksLikeIdentity(*reply)) {
        // The reply is shown as hex because it may hold bytes that cannot be displayed.
        lastError_ = QStringLiteral("the answer to %1 is no identity: \"%2\" (check the baud rate and that "
                                    "this is the source)")
                         .arg(settings_.identifyCommand, QString::fromLatin1(reply->toHex(' ')));
        transport->close();
        return false;
    }
    identity_ = QString::fromLatin1(reply->trimmed());
    return true;
}

void ReferenceSource::disconnect()
{
    if (transport)
        transport->close();
}

bool ReferenceSource::connected() const
{
    return transport && transport->isOpen();
}

std::intptr_t ReferenceSource::nativeHandle() const
{
    return connected() ? transport->nativeHandle() : -1;
}

QByteArray ReferenceSource::setCurrentText(const QString& commandTemplate, double amps)
{
    // QString::number ignores the user's locale, so 2.5 goes out as 2.500 even where a comma is
    // the decimal separator.
    return commandTemplate.arg(QString::number(amps, 'f', 3)).toLatin1();
}

bool ReferenceSource::setCurrent(double amps)
{
    // NaN compares false with both limits and needs its own test. The 1e-9 lets a current through
    // that exceeds the maximum only by floating-point rounding; at three decimals it is sent as
    // the maximum itself.
    if (!std::isfinite(amps) || amps < 0 || amps > settings_.maxCurrent + 1e-9) {
        lastError_ = QStringLiteral("%1 A is above MaxCurrent=%2 A, not sent")
                         .arg(QString::number(amps, 'f', 3), QString::number(settings_.maxCurrent, 'f', 3));
        return false;
    }
    return send(QString::fromLatin1(setCurrentText(settings_.setCurrentCommand, amps)));
}

bool ReferenceSource::switchOn()
{
    return send(settings_.onCommand);
}

bool ReferenceSource::switchOff()
{
    return send(settings_.offCommand);
}

std::optional<QString> ReferenceSource::errors()
{
    if (settings_.errorsCommand.isEmpty())
        return QString();
    const std::optional<QByteArray> reply = query(settings_.errorsCommand);
    if (!reply)
        return std::nullopt;
    const QString text = QString::fromLatin1(reply->trimmed());
    if (text.startsWith(settings_.noErrorReply))
        return QString();
    // An empty reply is turned into a text, since an empty string would tell the caller that there
    // is no error.
    return text.isEmpty() ? QStringLiteral("(an empty reply)") : text;
}

std::optional<bool> ReferenceSource::outputOn()
{
    // Both a missing state command and a failed query return nothing. Clearing the old text lets
    // the caller tell them apart by lastError().
    lastError_.clear();
    if (settings_.outputStateCommand.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> reply = query(settings_.outputStateCommand);
    if (!reply)
        return std::nullopt;
    // A reply that does not start with the configured off text counts as on, so an unexpected
    // answer cannot confirm the output as off.
    return !QString::fromLatin1(reply->trimmed()).startsWith(settings_.outputOffReply);
}

ReferenceSource::SwitchOff ReferenceSource::switchOffConfirmed()
{
    // query() hands abortWait to the transport. While a run is being cancelled it would return
    // true and end the confirming queries at once, so it is taken out here and put back on each
    // return path.
    const std::function<bool()> abort = std::exchange(abortWait, nullptr);
    const auto restore = qScopeGuard([&] { abortWait = abort; });
    SwitchOff result;
    const bool off = switchOff();
    // Saved now because setCurrent() may overwrite lastError_. If both commands fail, the failed
    // Off is the one reported.
    const QString offError = lastError_;
    const bool zero = setCurrent(0.0);
    if (!off || !zero) {
        result.problem = off ? lastError_ : offError;
        return result;
    }
    // The queries come after both commands, so waiting for a reply does not delay the 0 A.
    const std::optional<QString> error = errors();
    if (!error) {
        result.problem = lastError_;
        return result;
    }
    if (!error->isEmpty()) {
        result.problem = QStringLiteral("it reports %1 after %2").arg(*error, settings_.offCommand);
        return result;
    }
    // Without a state command, the confirmation rests on the two sent commands and the error queue
    // alone. With one, outputOn() returns nothing only when its query failed, so lastError_ then
    // holds the reason.
    if (!settings_.outputStateCommand.isEmpty()) {
        const std::optional<bool> on = outputOn();
        if (!on) {
            result.problem = lastError_;
            return result;
        }
        if (*on) {
            result.problem = QStringLiteral("%1 still reports the output on").arg(settings_.outputStateCommand);
            return result;
        }
    }
    result.confirmed = true;
    return result;
}

bool ReferenceSource::send(const QString& command)
{
    if (!connected()) {
        lastError_ = notConnected();
        return false;
    }
    return transport->writeLine(command.toLatin1(), lastError_);
}

std::optional<QByteArray> ReferenceSource::query(const QString& command)
{
    if (!connected()) {
        lastError_ = notConnected();
        return std::nullopt;
    }
    // A late answer to an earlier query must not pass for this one's.
    transport->discardInput();
    if (!transport->writeLine(command.toLatin1(), lastError_))
        return std::nullopt;
    // The wait ends with a line, after 5 s, when abortWait returns true, or when the transport
    // fails. A reply that arrives after a timeout or an abort is left to the next query's
    // discardInput().
    const SourceTransport::ReadResult result = transport->readLine(QDeadlineTimer(ReplyTimeoutMs), abortWait);
    switch (result.outcome) {
    case SourceTransport::ReadOutcome::Line:
        return result.line;
    case SourceTransport::ReadOutcome::Timeout:
        // CalibrationRun::sourceFailure() looks for "no answer" in this text to choose
        // SourceSilent over SourceError, so rewording it changes the run's outcome.
        lastError_ =
            QStringLiteral("no answer to %1 within %2 s (check the cable, the baud rate and that the "
                           "source is in remote mode)")
                .arg(command, QString::number(ReplyTimeoutMs / 1000));
        break;
    case SourceTransport::ReadOutcome::Aborted:
        lastError_ = QStringLiteral("the wait for the answer to %1 was cancelled").arg(command);
        break;
    case SourceTransport::ReadOutcome::Failed:
        lastError_ = result.error;
        break;
    }
    return std::nullopt;
}
