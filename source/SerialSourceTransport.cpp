/*
 * Carries the command and reply lines of a reference source over a serial port. open() takes the
 * port, sets up the line and its time limits and empties the input. writeLine() then sends one
 * command, and receive() moves arriving bytes into pending, from which the base class's readLine()
 * cuts whole lines. The handle is the one sign of an open port, and error texts that need the
 * system's reason come from failure().
 */
#include "SerialSourceTransport.h"

#include "PortName.h"

#include <array>
#include <cerrno>

namespace {

constexpr std::uint32_t ReadChunk = 1024;
constexpr std::uint32_t ReadLimitMs = 50;
constexpr std::uint32_t WriteLimitMs = 5000;

} // namespace

SerialSourceTransport::SerialSourceTransport(QString port, int baud) : port(std::move(port)), baud(baud) {}

SerialSourceTransport::~SerialSourceTransport()
{
    close();
}

// Call it straight after the step that failed: it reads the layer's last error, which another call
// could replace. So open() builds its text before it calls close().
QString SerialSourceTransport::failure(const QString& step) const
{
    const int err = comLastError();
    QString text = QStringLiteral("%1: %2").arg(step, QString::fromStdString(comSystemText(err)));
    switch (comOpenErrorKind(err)) {
    case ComErrorKind::NotSerialPort:
    case ComErrorKind::NameTooLong:
        text += QStringLiteral(" (check that port= names a serial port)");
        break;
    case ComErrorKind::NoAccess:
        text += QStringLiteral(" (check that your account may open it, e.g. the group dialout)");
        break;
    case ComErrorKind::NoSuchPort:
        text += QStringLiteral(" (check port= and that the adapter is plugged in)");
        break;
    case ComErrorKind::Busy:
        text += QStringLiteral(" (another program holds the port)");
        break;
    case ComErrorKind::Other:
        break;
    }
    return text;
}

bool SerialSourceTransport::open(QString& error)
{
    close();
    const std::string name = port.toStdString();
    // No /dev/ttyS node is opened by name mapping alone: COMn maps as for the meter's port.
    handle = comCreateFile(name);
    if (handle == InvalidPortHandle) {
        // The layer's failure value becomes NoPortHandle, so isOpen() and close() have a single
        // closed value to test.
        handle = NoPortHandle;
        error = failure(QStringLiteral("cannot open %1").arg(port));
        return false;
    }
    ComLineSettings line;
    line.BaudRate = static_cast<std::uint32_t>(baud);
    line.ByteSize = 8;
    line.Parity = NoParity;
    line.StopBits = OneStopBit;
    ComLineSettings current;
    // Reading the state first is a test that the device has line settings at all, before new ones
    // are written.
    if (!comGetState(handle, current) || !comSetState(handle, line)) {
        error = failure(QStringLiteral("%1 is no serial port to set up").arg(port));
        close();
        return false;
    }
    // Adapters without modem lines (and pseudo-terminals) refuse these; instruments rarely need them.
    comEscape(handle, ComEscapeCode::SetDtr);
    comEscape(handle, ComEscapeCode::SetRts);
    // A source that holds the line (flow control, a hung adapter) must not stop the tool for good:
    // writes give up after the command timeout, and a read takes only what is waiting.
    ComTimeouts timeouts;
    timeouts.ReadTotalTimeoutConstant = ReadLimitMs;
    timeouts.WriteTotalTimeoutConstant = WriteLimitMs;
    comSetTimeouts(handle, timeouts);
    // Comes last because discardInput() calls receive(), which needs the handle and reads under
    // the limits just set.
    discardInput();
    return true;
}

void SerialSourceTransport::close()
{
    // open() and the destructor call this whatever the state, so a port that is not open must pass
    // through.
    if (handle == NoPortHandle)
        return;
    comClose(handle);
    handle = NoPortHandle;
    pending.clear();
}

bool SerialSourceTransport::writeLine(const QByteArray& text, QString& error)
{
    if (handle == NoPortHandle) {
        error = QStringLiteral("the port is not open");
        return false;
    }
    const QByteArray line = text + '\n';
    std::uint32_t written = 0;
    // A short write counts as failed too: half a command is no command to the source.
    if (!comWrite(handle, line.constData(), static_cast<std::uint32_t>(line.size()), written) ||
        written != static_cast<std::uint32_t>(line.size())) {
        error = failure(QStringLiteral("cannot write to %1").arg(port));
        return false;
    }
    return true;
}

SourceTransport::Wait SerialSourceTransport::receive(int ms, QString& error)
{
    if (handle == NoPortHandle) {
        error = QStringLiteral("the port is not open");
        return Wait::Failed;
    }
    switch (comWaitForInput(handle, NoWakeEvent, ms)) {
    // No wake event is passed, so being woken brings no news and counts as a quiet pass;
    // readLine() goes on until its own deadline.
    case ComWaitResult::Timeout:
    case ComWaitResult::Woken:
        return Wait::Nothing;
    case ComWaitResult::Line:
        error =
            QStringLiteral("the line to %1 hung up (check the cable and that the source is on)").arg(port);
        return Wait::Failed;
    case ComWaitResult::Input:
        break;
    }
    ComStatus status;
    if (!comClearError(handle, status)) {
        error = failure(QStringLiteral("%1 went away").arg(port));
        return Wait::Failed;
    }
    std::array<char, ReadChunk> buffer;
    std::uint32_t count = 0;
    // Asks for at least 1 byte and at most the buffer: 0 waiting asks for 1, 300 for 300, and of
    // 3000 the first 1024 are read while the rest waits for the next pass.
    const std::uint32_t toRead = std::min<std::uint32_t>(status.InQueue == 0 ? 1 : status.InQueue, ReadChunk);
    if (!comRead(handle, buffer.data(), toRead, count)) {
        error = failure(QStringLiteral("cannot read from %1").arg(port));
        return Wait::Failed;
    }
    pending.append(buffer.data(), count);
    return count > 0 ? Wait::Input : Wait::Nothing;
}
