#pragma once

#include "SourceSettings.h"
#include "SourceTransport.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The programmable reference current source, spoken to in its own plain-text dialect through the
// command templates of the settings. Each verb is one command with a time limit; the queries'
// replies are checked, and a command without a reply is judged by the error queue the caller asks.
// The run decides when the output is on; this class only says what happened.
class ReferenceSource
{
public:
    static constexpr int ReplyTimeoutMs = 5000;

    ReferenceSource(const SourceSettings& settings, std::unique_ptr<SourceTransport> transport);
    // Makes the transport the settings name (serial port or TCP socket).
    explicit ReferenceSource(const SourceSettings& settings);

    // Opens the line and asks for the identity; false with a box-ready text when either fails or
    // the reply does not look like an identity (printable text).
    bool connect();
    void disconnect();
    bool connected() const;
    // The connection's system handle (SourceTransport::nativeHandle()), -1 when not connected.
    std::intptr_t nativeHandle() const;
    QString identity() const { return identity_; }

    // False with lastError() set. A current above MaxCurrent (or below 0) is refused before
    // anything is sent.
    bool setCurrent(double amps);
    bool switchOn();
    bool switchOff();
    // The first error the source queued, or empty when it reports none (or none is asked: Errors=).
    // Nothing when the query failed (lastError() says why).
    std::optional<QString> errors();

    // Whether the output is on, by OutputState (its reply starting with OutputOff means off). Nothing
    // when the query failed, or when no state query is set (false then, with lastError() empty).
    std::optional<bool> outputOn();

    // Off, then 0 A, then the error queue and the output state asked to confirm both: true only when
    // every step was sent and answered as it should be. Both commands are sent even when one fails.
    // Its waits are never aborted: a cancelled run must still learn whether the output is off.
    struct SwitchOff
    {
        bool confirmed = false;
        QString problem; // why not, without the source's name
    };
    SwitchOff switchOffConfirmed();

    // The command text of SetCurrent for a current: three decimals, "." as separator.
    static QByteArray setCurrentText(const QString& commandTemplate, double amps);

    QString lastError() const { return lastError_; }
    const SourceSettings& settings() const { return settings_; }
    // Asked while a reply is awaited: true ends the wait (a cancelled run must still switch off).
    std::function<bool()> abortWait;

private:
    bool send(const QString& command);
    std::optional<QByteArray> query(const QString& command);

    SourceSettings settings_;
    std::unique_ptr<SourceTransport> transport;
    QString identity_;
    QString lastError_;
};
