#pragma once

#include "ComApi.h"
#include "ReceiveBuffer.h"
#include "ReceiveThread.h"
#include "Settings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

// The device path the settings name, for showing it: as the technician typed it (COMn mapped), with
// each component that names an existing entry ignoring case spelled as that entry.
QString shownPortPath(const PortSettings& port);

// The serial link to the meter: the port's lifetime, its receive thread and the command
// transaction. Lives in the main thread; the device session owns one and passes transactionText() on
// to the main window's status bar.
//
// Every wait here processes events, so "Open COM port", "Close COM port" and commands can arrive
// inside another opening or closing. Such a nested request is not run on the spot: it is remembered
// and runs as soon as the running one has finished (see RequestPortAction), so there is never more
// than one receive thread and a handle is never closed under a running thread.
class SerialLink : public QObject
{
    Q_OBJECT

public:
    // The settings are read at the first activation (AutoOpen) and at every opening (port, baud).
    explicit SerialLink(const Settings& settings, QObject* parent = nullptr);
    ~SerialLink() override;

    // Reads "port" and "baud" anew, opens the port and configures it; each failing step reports
    // itself in an error box.
    bool initComPort();
    // (Re)opens the port and starts a fresh receive thread.
    void openComPort();
    // "Close COM port".
    void closePort();
    // The main window's activation: opens the port the first time when "AutoOpen" is set.
    void openOnFirstActivation();
    // Program end: stops the thread, lowers RTS then DTR and closes the port.
    void shutDown();
    // Throws away what waits in the input queue, up to 1000 bytes.
    void flushInput();

    // Sends one frame (padded to 5 bytes) and waits up to 2 s for `expected` reply bytes. The caller
    // then judges the reply by receivedCount() and copies it with reply().
    void sendCommand(const QByteArray& frame, std::uint8_t expected);
    bool writeCommand(const QByteArray& frame);
    bool waitForReply(std::uint8_t expected);

    std::uint32_t receivedCount() const { return received.receivedCount(); }
    QByteArray reply() const { return received.reply(); }
    const ReceiveBuffer& receiveBuffer() const { return received; }
    // ReceiveTraceHex or ReceiveTraceText; read by the receive thread for every byte.
    std::atomic<std::uint8_t> traceMode{ReceiveTraceHex};

    PortHandle comHandle() const { return comHandle_; }
    bool portOpen() const { return PortOpen; }
    bool cmdBusy() const { return CmdBusy; }
    // The other programs that had the port open when it was opened ("minicom, pid 4242"); empty
    // when none, or when the port is closed.
    const QString& sharedWith() const { return SharedWith; }
    // What to check after the last command failed because the connection was lost; empty otherwise.
    const QString& failureAdvice() const { return FailureAdvice; }
    const ReceiveThread* receiveThread() const { return receiver.get(); }

signals:
    // The state of the running transaction for status bar panel 1: "", "Sending data...", then the
    // dump of the frame sent.
    void transactionText(const QString& text);
    // The port was opened or closed.
    void portStateChanged(bool open);
    // A command started (true) or ended (false).
    void busyChanged(bool busy);

private:
    enum class PortAction { None, Open, Close, Destroy };

    void requestPortAction(PortAction action);
    void runPortAction(PortAction action);
    void doOpenComPort();
    void doClose();
    void doShutDown();
    void stopReadThread(bool settle);
    bool failStep(const QString& step);
    void transactOnce(const QByteArray& frame, std::uint8_t expected);
    void lineLost(unsigned opening);
    void closeLostLink();

    const Settings& settings;
    PortHandle comHandle_ = NoPortHandle;
    bool PortOpen = false;
    bool FirstActivate = true;
    bool CmdBusy = false;
    bool PortActionRunning = false;
    PortAction PendingAction = PortAction::None;
    // The port as the technician named it (COMn mapped, case resolved where a node matches), for the
    // texts that name it; and whether it came from the settings file.
    QString OpenedPath;
    bool OpenedForThisRun = false;
    QString SharedWith;
    QString FailureAdvice;
    // Counts the openings, so a dead line reported by an earlier opening's thread is not taken for
    // the present one.
    unsigned Openings = 0;
    bool LinkLost = false;
    ReceiveBuffer received;
    std::unique_ptr<ReceiveThread> receiver;
};
