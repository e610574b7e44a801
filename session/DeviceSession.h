#pragma once

#include "DeviceCurrents.h"
#include "DeviceStatus.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class SerialLink;
struct Settings;

// What one tick of the polling timer came to.
struct PollTick
{
    enum class Step {
        Counted, // counted down towards the next poll
        Skipped, // a poll was due while another one still waited for its reply
        Held,    // a poll is due, but waits until a read of the phase channels has finished
        Polled,  // the status was requested
    };
    Step step = Step::Counted;
    // After a poll: the status, or none when no reply of the right length came.
    std::optional<DeviceStatus> status;
};

// The tool's conversation with the meter: it owns the serial link, opens and closes the port, and
// offers the meter's commands, each returning what came back. The windows hold a reference to one
// session, read their controls, call it and show the result.
//
// Every command waits for its reply with events handled, so another command, a timer tick or
// "Open COM port" can run inside it. A second command is refused while one runs (a beep and
// "Cmd in progress..." in the log); its caller then sees the running command's reply, which is
// almost never of the length it expects. Port errors and a failed write show their error boxes
// from here, before the command returns.
class DeviceSession : public QObject
{
    Q_OBJECT

public:
    // The port and baud rate are read from the settings file at every opening, "AutoOpen" at the
    // first activation and the polling interval at every tick; settings must outlive the session.
    explicit DeviceSession(const Settings& settings, QObject* parent = nullptr);
    // Stops the receive thread, lowers RTS then DTR and closes the port.
    ~DeviceSession() override;

    // "Open COM port": (re)opens the port. Commands open it themselves when it is not open.
    void openPort();
    // "Close COM port".
    void closePort();
    // The main window's first activation opens the port when "AutoOpen" is set; later ones do nothing.
    void openOnFirstActivation();
    bool portOpen() const;
    // The device node the settings name now (COMn mapped, case resolved), for showing it.
    QString portPath() const;
    // A command is waiting for its reply; another one now would be refused.
    bool commandRunning() const;
    // A command runs, or a read of several records holds the session: the port must not be changed
    // under it.
    bool busy() const;
    // The other programs that had the port open when it was opened ("minicom, pid 4242"), or empty.
    QString portSharedWith() const;
    // Shows a command's error box; when the command failed because the connection was lost, with the
    // port and what to check under it.
    void commandFailed(const QString& text) const;

    // The status record, or none when the reply was missing or not 23 bytes long.
    std::optional<DeviceStatus> status();
    // The five ADC words, or none when the reply was not 12 bytes long. The command's trace lines
    // are kept out of the log: the words are what the technician asked for.
    std::optional<DeviceCurrents> currents();
    // The acknowledged commands return whether the meter's 2-byte acknowledgement came.
    // count: from ManualCurrentCount; useManualCurrent: whether the meter uses it.
    bool setManualCurrent(bool useManualCurrent, int count);
    // limitIndex: 0 "Max", 1 "Min".
    bool setManualControl(bool manualRelay, int limitIndex, bool manualLimit);
    bool switchRelay(bool on);
    bool restart();
    // The meter's identification text as it arrived, also traced in the log as characters.
    QByteArray info();

    // The polling schedule, one tick a second while polling is on: a poll at the first tick after
    // switching on, then every interval. Skipped ticks restart the count.
    void restartPollCount();
    // Counts one tick, and requests the status (with its trace lines kept out of the log) when a poll
    // is due.
    PollTick pollTick();
    // Seconds to the next poll, as the status bar counts down.
    int pollCountdown() const;
    int ticksSincePoll() const { return pollTicks; }
    bool pollInProgress() const { return polling; }
    // A read of the phase channels takes its current records one after the other; a status poll
    // between two of them would be refused or would refuse the next record. Polls due meanwhile
    // wait for the read's end and then go out at the next tick.
    void setReadRunning(bool running);

signals:
    // The running command for the status bar: "", "Sending data...", then the dump of the frame sent.
    void transactionText(const QString& text);
    // The port was opened or closed.
    void portStateChanged(bool open);
    // busy() changed.
    void busyChanged(bool busy);

private:
    // Sends one frame and returns the counted reply bytes, copied before another command can run.
    QByteArray transact(const QByteArray& frame, std::uint8_t expected);

    const Settings& settings;
    std::unique_ptr<SerialLink> link;
    int pollTicks = 0;
    bool polling = false;
    bool readRunning = false;
};
