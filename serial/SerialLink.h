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
    bool InitComPort();
    // (Re)opens the port and starts a fresh receive thread.
    void OpenComPort();
    // "Close COM port".
    void ClosePort();
    // The main window's activation: opens the port the first time when "AutoOpen" is set.
    void OpenOnFirstActivation();
    // Program end: stops the thread, lowers RTS then DTR and closes the port.
    void ShutDown();
    // Throws away what waits in the input queue, up to 1000 bytes.
    void FlushInput();

    // Sends one frame (padded to 5 bytes) and waits up to 2 s for `expected` reply bytes. The caller
    // then judges the reply by RxCount() and copies it with RxReply().
    void SendCommand(const QByteArray& frame, std::uint8_t expected);
    bool WriteCommand(const QByteArray& frame);
    bool WaitForReply(std::uint8_t expected);

    std::uint32_t RxCount() const { return Rx.RxCount(); }
    QByteArray RxReply() const { return Rx.Reply(); }
    const ReceiveBuffer& RxBuffer() const { return Rx; }
    // RxTraceHex or RxTraceText; read by the receive thread for every byte.
    std::atomic<std::uint8_t> RxTraceMode{RxTraceHex};

    PortHandle comHandle() const { return ComHandle; }
    bool portOpen() const { return PortOpen; }
    bool cmdBusy() const { return CmdBusy; }
    const ReceiveThread* receiveThread() const { return Receiver.get(); }

signals:
    // The state of the running transaction for status bar panel 1: "", "Sending data...", then the
    // dump of the frame sent.
    void transactionText(const QString& text);
    // The port was opened or closed.
    void portStateChanged(bool open);

private:
    enum class PortAction { None, Open, Close, Destroy };

    void RequestPortAction(PortAction action);
    void RunPortAction(PortAction action);
    void DoOpenComPort();
    void DoClose();
    void DoShutDown();
    void StopReadThread(bool settle);
    bool FailStep(const QString& step);

    const Settings& settings;
    PortHandle ComHandle = NoPortHandle;
    bool PortOpen = false;
    bool FirstActivate = true;
    bool CmdBusy = false;
    bool PortActionRunning = false;
    PortAction PendingAction = PortAction::None;
    ReceiveBuffer Rx;
    std::unique_ptr<ReceiveThread> Receiver;
};
