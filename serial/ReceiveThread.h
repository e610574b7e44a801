#pragma once

#include "ComApi.h"
#include "ReceiveBuffer.h"

#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdint>

// Forms of the receive trace. The Info command switches to text while its reply comes in.
inline constexpr std::uint8_t ReceiveTraceHex = 1;
inline constexpr std::uint8_t ReceiveTraceText = 2;

// Appends one received byte to a trace line: "1A " in hex form; in text form the character itself,
// "<CR>", "<LF>" or "0x" and two hex digits for anything else.
void appendTrace(QString& trace, std::uint8_t byte, std::uint8_t mode);

// The receive thread of one opening of the port: sleeps until bytes arrive, appends every burst to the
// receive buffer and hands a trace line of it to the main thread's event log.
class ReceiveThread : public QThread
{
    Q_OBJECT

public:
    // mainThreadObject lives in the main thread; the trace lines and error boxes run there.
    ReceiveThread(PortHandle handle, ReceiveBuffer& buffer, const std::atomic<std::uint8_t>& traceMode,
                  QObject* mainThreadObject);
    ~ReceiveThread() override;

    // The termination request: the body ends at the end of its pass, and at once when it is waiting
    // for the port.
    void requestStop();

    // Passes run so far: none while an open port stays silent, one per burst read, and one when the
    // device has gone (the thread then sleeps until the port is closed or reopened).
    std::uint64_t passes() const { return passCount.load(std::memory_order_relaxed); }
    // True while the main thread runs this thread's trace line or error box, i.e. while this thread
    // waits for the main thread. Main thread only.
    bool inSynchronizedCall() const { return Synchronized; }
    // Receive threads whose body is running, in the whole program: never more than one.
    static int running() { return RunningCount.load(); }

signals:
    // The line went dead (adapter unplugged, far end closed); emitted once, from this thread.
    void lineLost();

protected:
    void run() override;

private:
    void pass();
    void waitForStopRequest();
    void showReceived();
    void showError(const QString& text);
    template <typename Step> void synchronize(Step step);

    const PortHandle port;
    ReceiveBuffer& buffer;
    const std::atomic<std::uint8_t>& traceMode;
    QObject* const mainThreadObject;
    const WakeEvent wake;
    QString traceText;
    bool Synchronized = false;
    std::array<std::uint8_t, ReceiveCapacity> chunk{};
    std::atomic<std::uint64_t> passCount{0};
    std::atomic<bool> stopRequested{false};
    static inline std::atomic<int> RunningCount{0};
};
