#include "ReceiveThread.h"

#include "EventLog.h"
#include "MessageBoxes.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QScopeGuard>

#include <stdexcept>

namespace {

// Lets a reply gather before it is read, and paces the passes while the line is down.
constexpr unsigned long IdlePassMs = 10;
// The wait for bytes has no time limit: the stop request wakes it. Should no wake event be available,
// the wait looks again every IdlePassMs instead, so a stop still comes through.
constexpr int NoWaitLimit = -1;
constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr std::uint8_t FirstPrintable = 32;
constexpr std::uint8_t LastPrintable = 126;

void appendHex(QString& trace, std::uint8_t byte)
{
    trace += QLatin1Char(HexDigits[byte >> 4]);
    trace += QLatin1Char(HexDigits[byte & 0x0F]);
}

bool applicationTerminating()
{
    return !QCoreApplication::instance() || QCoreApplication::closingDown();
}

} // namespace

void appendTrace(QString& trace, std::uint8_t byte, std::uint8_t mode)
{
    if (mode != ReceiveTraceText) {
        appendHex(trace, byte);
        trace += QLatin1Char(' ');
    } else if (byte == '\r') {
        trace += QLatin1String("<CR>");
    } else if (byte == '\n') {
        trace += QLatin1String("<LF>");
    } else if (byte >= FirstPrintable && byte <= LastPrintable) {
        trace += QLatin1Char(static_cast<char>(byte));
    } else {
        trace += QLatin1String("0x");
        appendHex(trace, byte);
    }
}

ReceiveThread::ReceiveThread(PortHandle handle, ReceiveBuffer& buffer,
                             const std::atomic<std::uint8_t>& traceMode, QObject* mainThreadObject)
    : port(handle), buffer(buffer), traceMode(traceMode), mainThreadObject(mainThreadObject),
      wake(comCreateWakeEvent())
{
}

ReceiveThread::~ReceiveThread()
{
    comCloseWakeEvent(wake);
}

void ReceiveThread::requestStop()
{
    requestInterruption();
    stopRequested.store(true);
    stopRequested.notify_all();
    comSetWakeEvent(wake);
}

void ReceiveThread::waitForStopRequest()
{
    stopRequested.wait(false);
}

void ReceiveThread::run()
{
    RunningCount.fetch_add(1);
    auto finished = qScopeGuard([] { RunningCount.fetch_sub(1); });
    buffer.clear();
    for (;;) {
        try {
            pass();
        } catch (const std::exception& error) {
            // Reading stops while the box is open; bytes wait in the driver's queue meanwhile.
            showError(QStringLiteral("Thread ") + QString::fromLocal8Bit(error.what()));
        }
        passCount.fetch_add(1, std::memory_order_relaxed);
        if (isInterruptionRequested() || applicationTerminating())
            break;
    }
}

void ReceiveThread::pass()
{
    // A silent port costs nothing: sleep until bytes arrive, the line drops or the stop request
    // comes.
    const int limit = wake == NoWakeEvent ? static_cast<int>(IdlePassMs) : NoWaitLimit;
    const ComWaitResult woke = comWaitForInput(port, wake, limit);
    if (woke == ComWaitResult::Woken || woke == ComWaitResult::Timeout)
        return;
    ComStatus status;
    const bool queried = comClearError(port, status);
    // An unplugged adapter or a closed far end stays "ready" for good and never brings a byte again:
    // sleep until "Close COM port", a reopening or the program's end instead of polling the dead
    // line. Commands still fail at their write as before.
    if (!queried && woke == ComWaitResult::Line) {
        emit lineLost();
        waitForStopRequest();
        return;
    }
    // Sleep also when the query failed otherwise: this loop must never spin.
    QThread::msleep(IdlePassMs);
    if (!queried || status.InQueue == 0)
        return;
    std::uint32_t count = 0;
    if (!comRead(port, chunk.data(), static_cast<std::uint32_t>(chunk.size()), count))
        return;
    // The bytes are stored and counted before the trace goes out, so a transaction waiting on the
    // main thread sees them even while this thread waits for its trace line to be shown.
    if (buffer.append(chunk.data(), count)) {
        traceText = QStringLiteral("Buffer full");
        showReceived();
    }
    traceText.clear();
    if (count > 0) {
        for (std::uint32_t i = 0; i < count; ++i)
            appendTrace(traceText, chunk[i], traceMode.load());
        showReceived();
    }
}

// Runs step on the main thread and waits for it: the log and the boxes belong to the main thread, which
// takes the call only while it processes its events.
template <typename Step> void ReceiveThread::synchronize(Step step)
{
    QMetaObject::invokeMethod(
        mainThreadObject,
        [this, &step] {
            Synchronized = true;
            auto done = qScopeGuard([this] { Synchronized = false; });
            step();
        },
        Qt::BlockingQueuedConnection);
}

// An error raised while the line is shown comes back to this pass.
void ReceiveThread::showReceived()
{
    QString failure;
    bool failed = false;
    synchronize([this, &failure, &failed] {
        try {
            if (!traceText.isEmpty())
                addLog(QStringLiteral("R: ") + traceText);
        } catch (const std::exception& error) {
            failure = QString::fromLocal8Bit(error.what());
            failed = true;
        }
    });
    if (failed)
        throw std::runtime_error(failure.toLocal8Bit().toStdString());
}

void ReceiveThread::showError(const QString& text)
{
    synchronize([&text] {
        try {
            errorBox(text);
        } catch (const std::exception&) {
            // Nothing else can report it; the pass ends as it would have.
        }
    });
}
