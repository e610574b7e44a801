#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Windows serial calls the link was designed around: on Windows the calls themselves, elsewhere a
// thin stand-in over POSIX termios. Every call returns false (or InvalidPortHandle) on failure and
// leaves the error code for comLastError() (the system's own: errno, or Windows' error numbers), so
// the link can build its messages exactly as before.

// A descriptor, or a Windows handle.
using PortHandle = std::intptr_t;
// 0 means "no port"; a valid handle is never 0.
inline constexpr PortHandle NoPortHandle = 0;
inline constexpr PortHandle InvalidPortHandle = -1;

inline constexpr std::uint8_t NoParity = 0;
inline constexpr std::uint8_t OddParity = 1;
inline constexpr std::uint8_t EvenParity = 2;
inline constexpr std::uint8_t OneStopBit = 0;
inline constexpr std::uint8_t TwoStopBits = 2;

struct ComLineSettings
{
    std::uint32_t BaudRate = 0;
    std::uint8_t ByteSize = 8;
    std::uint8_t Parity = NoParity;
    std::uint8_t StopBits = OneStopBit;
};

// Milliseconds, with the Windows meaning: for a read of N bytes the total limit is
// N * ReadTotalTimeoutMultiplier + ReadTotalTimeoutConstant (none when both are 0), and the read also
// ends ReadIntervalTimeout after the last byte received (not used when 0).
struct ComTimeouts
{
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

struct ComStatus
{
    std::uint32_t InQueue = 0; // bytes waiting to be read
};

enum class ComEscapeCode { SetDtr, ClrDtr, SetRts, ClrRts };

inline constexpr std::uint32_t EvReceivedChar = 0x0001;

// The port a name opens, as the technician is told of it: on Windows the name itself (the system
// resolves it), elsewhere the path the name goes to through mapComName and resolvePortName.
std::string comPortPath(std::string_view name);
// Opens an existing port for reading and writing, exclusively. The name goes through comPortPath first.
PortHandle comCreateFile(std::string_view name);
bool comGetState(PortHandle handle, ComLineSettings& settings);
// Applies baud rate, data bits, parity and stop bits and puts the line in raw binary mode.
bool comSetState(PortHandle handle, const ComLineSettings& settings);
bool comEscape(PortHandle handle, ComEscapeCode code);
bool comGetTimeouts(PortHandle handle, ComTimeouts& timeouts);
bool comSetTimeouts(PortHandle handle, const ComTimeouts& timeouts);
bool comSetMask(PortHandle handle, std::uint32_t mask);
// Reports the bytes waiting; fails when the device has gone away.
bool comClearError(PortHandle handle, ComStatus& status);
bool comRead(PortHandle handle, void* buffer, std::uint32_t toRead, std::uint32_t& bytesRead);
bool comWrite(PortHandle handle, const void* data, std::uint32_t size, std::uint32_t& bytesWritten);
bool comClose(PortHandle handle);

// A signal another thread raises to end a ComWaitForInput early, as the receive thread's stop request
// does. NoWakeEvent when none could be made.
using WakeEvent = std::intptr_t;
inline constexpr WakeEvent NoWakeEvent = -1;
WakeEvent comCreateWakeEvent();
bool comSetWakeEvent(WakeEvent wake);
void comCloseWakeEvent(WakeEvent wake);

enum class ComWaitResult {
    Input, // bytes are waiting
    Line,  // the line hung up or failed; a status query tells more
    Woken, // the wake event was raised (and is taken back)
    Timeout,
};
// Sleeps until bytes wait on the port, the line hangs up, the wake event is raised, or timeoutMs
// passes (-1: no limit). Without a wake event only the port and the time limit count.
ComWaitResult comWaitForInput(PortHandle handle, WakeEvent wake, int timeoutMs);

// The error code of the last failed call on this thread.
int comLastError();
// The system's text for err (the C library's, or Windows' FormatMessage), trimmed as trimSystemText does.
std::string comSystemText(int err);
// Drops trailing blanks, control characters and full stops, so the text fits into a message line.
std::string trimSystemText(std::string text);

// What a failed opening or line set-up means for the technician, the same on every system.
enum class ComErrorKind { Other, NoSuchPort, NoAccess, Busy, NotSerialPort, NameTooLong };
ComErrorKind comOpenErrorKind(int err);
// The error of a failed read or write says the line itself has gone (an adapter unplugged).
bool comLineGone(int err);
// An error code comOpenErrorKind() takes for NotSerialPort: a file or folder has no line to set up.
int comNotSerialPortError();
