#include "ComApi.h"

#include "SystemText.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <string>

#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait for input looks at the port's queue. WaitCommEvent cannot be relied on (it does
// not wait on every driver), so the queue is asked; well below the 100 ms that end a burst.
constexpr DWORD InputPassMs = 5;

HANDLE handleOf(PortHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

bool valid(PortHandle handle)
{
    // Both marks must be refused: one stands for no port, the other is what a failed comCreateFile
    // returns.
    return handle != NoPortHandle && handle != InvalidPortHandle;
}

// Gives a refused argument the same shape as a failed system call, so callers can ask comLastError
// in both cases.
bool failWith(DWORD error)
{
    ::SetLastError(error);
    return false;
}

DWORD remainingMs(Clock::time_point deadline)
{
    // Rounds up, so 0: time is over. With 0.3 ms left the result is 1; rounding down would give 0
    // and end the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

std::wstring deviceName(std::string_view name)
{
    // "COM3" alone names a file in the working folder for numbers above 9: the device folder is
    // always named.
    std::string path(name);
    // Only this copy is upper-cased, for the comparison; the name keeps its own case, so "com12"
    // becomes "\\.\com12". A name that already starts with "\\.\" does not match and passes
    // unchanged.
    std::string upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (upper.rfind("COM", 0) == 0)
        path = "\\\\.\\" + path;
    return QString::fromStdString(path).toStdWString();
}

} // namespace

std::string comPortPath(std::string_view name)
{
    return std::string(name);
}

PortHandle comCreateFile(std::string_view name)
{
    // No sharing: a second opening, by this tool or another program, is refused with "access denied".
    const std::wstring path = deviceName(name);
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A folder is refused as "access denied", which for a port means another program holds
        // it: the folder is told as what it is, no serial port.
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        ::SetLastError(error == ERROR_ACCESS_DENIED && folder ? ERROR_DIRECTORY : error);
        return InvalidPortHandle;
    }
    return reinterpret_cast<PortHandle>(handle);
}

// The port's line settings as the driver holds them.
static bool readState(PortHandle handle, DCB& dcb)
{
    if (!valid(handle))
        return failWith(ERROR_INVALID_HANDLE);
    dcb = DCB{};
    // GetCommState needs the structure's size filled in beforehand.
    dcb.DCBlength = sizeof dcb;
    return ::GetCommState(handleOf(handle), &dcb) != 0;
}

bool comGetState(PortHandle handle, ComLineSettings& settings)
{
    DCB dcb;
    if (!readState(handle, dcb))
        return false;
    settings.BaudRate = dcb.BaudRate;
    settings.ByteSize = dcb.ByteSize;
    settings.Parity = dcb.Parity;
    settings.StopBits = dcb.StopBits;
    return true;
}

bool comSetState(PortHandle handle, const ComLineSettings& settings)
{
    DCB dcb;
    // Starts from the driver's present settings, so the fields not set below, such as the hardware
    // handshake and the DTR and RTS control, go back as they were.
    if (!readState(handle, dcb))
        return false;
    dcb.BaudRate = settings.BaudRate;
    dcb.ByteSize = settings.ByteSize;
    dcb.Parity = settings.Parity;
    dcb.StopBits = settings.StopBits;
    // The device speaks binary: no XON/XOFF (it would swallow 0x11 and 0x13 inside a reply), no
    // dropped zero bytes, no stop on a line error.
    dcb.fBinary = TRUE;
    // Parity is checked only when a parity is chosen; with NoParity the check is off.
    dcb.fParity = settings.Parity != NoParity;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fAbortOnError = FALSE;
    return ::SetCommState(handleOf(handle), &dcb) != 0;
}

bool comEscape(PortHandle handle, ComEscapeCode code)
{
    if (!valid(handle))
        return failWith(ERROR_INVALID_HANDLE);
    DWORD function = SETDTR;
    switch (code) {
    case ComEscapeCode::SetDtr:
        function = SETDTR;
        break;
    case ComEscapeCode::ClrDtr:
        function = CLRDTR;
        break;
    case ComEscapeCode::SetRts:
        function = SETRTS;
        break;
    case ComEscapeCode::ClrRts:
        function = CLRRTS;
        break;
    }
    return ::EscapeCommFunction(handleOf(handle), function) != 0;
}

bool comGetTimeouts(PortHandle handle, ComTimeouts& timeouts)
{
    if (!valid(handle))
        return failWith(ERROR_INVALID_HANDLE);
    COMMTIMEOUTS t{};
    if (!::GetCommTimeouts(handleOf(handle), &t))
        return false;
    // Filled by position: the order must follow the fields of ComTimeouts. On failure the caller's
    // structure stays untouched.
    timeouts = {t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant};
    return true;
}

bool comSetTimeouts(PortHandle handle, const ComTimeouts& timeouts)
{
    if (!valid(handle))
        return failWith(ERROR_INVALID_HANDLE);
    COMMTIMEOUTS t{timeouts.ReadIntervalTimeout, timeouts.ReadTotalTimeoutMultiplier,
                   timeouts.ReadTotalTimeoutConstant, timeouts.WriteTotalTimeoutMultiplier,
                   timeouts.WriteTotalTimeoutConstant};
    return ::SetCommTimeouts(handleOf(handle), &t) != 0;
}

bool comSetMask(PortHandle handle, std::uint32_t mask)
{
    if (!valid(handle))
        return failWith(ERROR_INVALID_HANDLE);
    return ::SetCommMask(handleOf(handle), mask) != 0;
}

// Asks for the queue length, but the call also clears the driver's error flags; the flags it
// returns are dropped here. status is written only on success.
bool comClearError(PortHandle handle, ComStatus& status)
{
    if (!valid(handle))
        return failWith(ERROR_INVALID_HANDLE);
    DWORD errors = 0;
    COMSTAT stat{};
    // Fails once the adapter has gone (a USB adapter unplugged, a closed line).
    if (!::ClearCommError(handleOf(handle), &errors, &stat))
        return false;
    status.InQueue = stat.cbInQue;
    return true;
}

bool comRead(PortHandle handle, void* buffer, std::uint32_t toRead, std::uint32_t& bytesRead)
{
    // Zeroed before the handle check, so a refused call never leaves an old count behind.
    bytesRead = 0;
    if (!valid(handle))
        return failWith(ERROR_INVALID_HANDLE);
    DWORD read = 0;
    const BOOL done = ::ReadFile(handleOf(handle), buffer, toRead, &read, nullptr);
    bytesRead = read;
    // True with bytesRead at 0 is no failure: the read timeouts ran out before a byte came.
    return done != 0;
}

bool comWrite(PortHandle handle, const void* data, std::uint32_t size, std::uint32_t& bytesWritten)
{
    bytesWritten = 0;
    if (!valid(handle))
        return failWith(ERROR_INVALID_HANDLE);
    DWORD written = 0;
    const BOOL done = ::WriteFile(handleOf(handle), data, size, &written, nullptr);
    bytesWritten = written;
    // Success does not prove that size bytes went out: a write timeout can end the call early, so
    // bytesWritten has to be compared too.
    return done != 0;
}

bool comClose(PortHandle handle)
{
    if (!valid(handle))
        return failWith(ERROR_INVALID_HANDLE);
    return ::CloseHandle(handleOf(handle)) != 0;
}

WakeEvent comCreateWakeEvent()
{
    // Auto-reset: taken back by the wait that sees it.
    const HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // CreateEventW returns null on failure. The resulting NoWakeEvent is still accepted by
    // comWaitForInput, which then just sleeps between looks.
    return event ? reinterpret_cast<WakeEvent>(event) : NoWakeEvent;
}

bool comSetWakeEvent(WakeEvent wake)
{
    if (wake == NoWakeEvent)
        return failWith(ERROR_INVALID_HANDLE);
    // The signal stays set until a wait takes it, so one sent before the wait begins is not lost;
    // several sent in between count as one.
    return ::SetEvent(reinterpret_cast<HANDLE>(wake)) != 0;
}

void comCloseWakeEvent(WakeEvent wake)
{
    if (wake != NoWakeEvent)
        ::CloseHandle(reinterpret_cast<HANDLE>(wake));
}

// Returns at the first of input, lost line, wake or timeout. A negative timeout waits without end,
// and 0 looks once. With 12 ms and no input the passes are nominally 5, 5 and 2 ms, then Timeout.
ComWaitResult comWaitForInput(PortHandle handle, WakeEvent wake, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        ComStatus status;
        if (!comClearError(handle, status))
            return ComWaitResult::Line;
        // Input is tested before the wake event, so when both are there Input is returned and the
        // signal remains for the next wait.
        if (status.InQueue > 0)
            return ComWaitResult::Input;
        const DWORD left = timeoutMs < 0 ? INFINITE : remainingMs(deadline);
        // Tested after the queue, so bytes that arrive during the last pass are still reported as
        // Input.
        if (left == 0)
            return ComWaitResult::Timeout;
        // INFINITE is the largest DWORD, so an endless wait also runs in 5 ms passes.
        const DWORD pass = std::min(left, InputPassMs);
        if (wake == NoWakeEvent) {
            ::Sleep(pass);
            continue;
        }
        if (::WaitForSingleObject(reinterpret_cast<HANDLE>(wake), pass) == WAIT_OBJECT_0)
            return ComWaitResult::Woken;
    }
}

int comLastError()
{
    // Read it directly after the failed call: a later system call may overwrite the value.
    return static_cast<int>(::GetLastError());
}

std::string comSystemText(int err)
{
    return systemCodeText(err).toLocal8Bit().toStdString();
}

ComErrorKind comOpenErrorKind(int err)
{
    switch (static_cast<DWORD>(err)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
        return ComErrorKind::NoSuchPort;
    // A COM port is opened without sharing: another program holding it is "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return ComErrorKind::Busy;
    case ERROR_INVALID_FUNCTION:
    // What wine answers GetCommState on a plain file's handle, which CreateFile has just given.
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
        return ComErrorKind::NotSerialPort;
    case ERROR_FILENAME_EXCED_RANGE:
        return ComErrorKind::NameTooLong;
    default:
        return ComErrorKind::Other;
    }
}

// Tells a lost connection from a call that merely failed: codes not listed, such as the
// ERROR_INVALID_HANDLE set by failWith, give false.
bool comLineGone(int err)
{
    switch (static_cast<DWORD>(err)) {
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_BROKEN_PIPE:
        return true;
    default:
        return false;
    }
}

int comNotSerialPortError()
{
    // Must stay among the codes that comOpenErrorKind sorts as NotSerialPort.
    return ERROR_NOT_SUPPORTED;
}
