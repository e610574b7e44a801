#include "ComApi.h"

#include "PortName.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

thread_local int tlsLastError = 0;

// What Windows keeps per open port and termios does not: the timeouts and the event mask.
struct PortState
{
    ComTimeouts Timeouts;
    std::uint32_t Mask = 0;
};

std::mutex gPortsLock;
std::unordered_map<PortHandle, PortState> gPorts;

bool fail(int err)
{
    tlsLastError = err;
    return false;
}

// Only handles this layer opened are accepted, so 0 ("no port") can never reach standard input.
std::optional<PortState> lookup(PortHandle handle)
{
    std::lock_guard lock(gPortsLock);
    auto it = gPorts.find(handle);
    if (it == gPorts.end())
        return std::nullopt;
    return it->second;
}

struct BaudEntry
{
    std::uint32_t Rate;
    speed_t Speed;
};

// B0 is left out on purpose: it would hang up the line instead of setting a rate.
constexpr BaudEntry kBaudRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> speedOf(std::uint32_t rate)
{
    for (const auto& entry : kBaudRates)
        if (entry.Rate == rate)
            return entry.Speed;
    return std::nullopt;
}

std::uint32_t rateOf(speed_t speed)
{
    for (const auto& entry : kBaudRates)
        if (entry.Speed == speed)
            return entry.Rate;
    return 0;
}

std::optional<tcflag_t> charSizeOf(std::uint8_t byteSize)
{
    switch (byteSize) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    case 8:
        return CS8;
    default:
        return std::nullopt;
    }
}

// Rounded up, so a wait never turns into a busy poll with timeout 0.
int remainingMs(Clock::time_point deadline)
{
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<Milliseconds>(left).count());
}

int shorterWait(int a, int b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

} // namespace

std::string comPortPath(std::string_view name)
{
    return resolvePortName(mapComName(name));
}

PortHandle comCreateFile(std::string_view name)
{
    const std::string path = comPortPath(name);
    // O_NONBLOCK: never wait for a carrier at open; reads and writes wait in poll() instead.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(errno);
        return InvalidPortHandle;
    }
    if (fd == NoPortHandle) {
        // Standard input was closed; 0 would read as "no port", so move the descriptor up.
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        int err = errno;
        ::close(fd);
        if (moved < 0) {
            fail(err);
            return InvalidPortHandle;
        }
        fd = moved;
    }
    // The lock keeps out a second opening by this tool or any program that locks the same way (also
    // when running as root, which TIOCEXCL does not stop).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        fail(err);
        return InvalidPortHandle;
    }
    // Not a terminal: accepted here, the line settings step reports it.
    ::ioctl(fd, TIOCEXCL);
    std::lock_guard lock(gPortsLock);
    gPorts[fd] = PortState{};
    return fd;
}

bool comGetState(PortHandle handle, ComLineSettings& settings)
{
    if (!lookup(handle))
        return fail(EBADF);
    termios tio{};
    if (::tcgetattr(handle, &tio) != 0)
        return fail(errno);
    settings.BaudRate = rateOf(cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        settings.ByteSize = 5;
        break;
    case CS6:
        settings.ByteSize = 6;
        break;
    case CS7:
        settings.ByteSize = 7;
        break;
    default:
        settings.ByteSize = 8;
        break;
    }
    settings.Parity = !(tio.c_cflag & PARENB) ? NoParity : (tio.c_cflag & PARODD) ? OddParity : EvenParity;
    settings.StopBits = (tio.c_cflag & CSTOPB) ? TwoStopBits : OneStopBit;
    return true;
}

bool comSetState(PortHandle handle, const ComLineSettings& settings)
{
    if (!lookup(handle))
        return fail(EBADF);
    termios tio{};
    if (::tcgetattr(handle, &tio) != 0)
        return fail(errno);
    const auto speed = speedOf(settings.BaudRate);
    const auto charSize = charSizeOf(settings.ByteSize);
    const bool parityOk = settings.Parity <= EvenParity;
    const bool stopOk = settings.StopBits == OneStopBit || settings.StopBits == TwoStopBits;
    if (!speed || !charSize || !parityOk || !stopOk)
        return fail(EINVAL);

    // The device speaks binary: no echo, no line editing, no CR/LF translation, no signals, and no
    // XON/XOFF, which would swallow 0x11 and 0x13 inside a reply. Hardware flow control is kept.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Reads must not depend on a carrier the adapter may not wire.
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    tio.c_cflag |= *charSize;
    if (settings.Parity != NoParity)
        tio.c_cflag |= PARENB | (settings.Parity == OddParity ? PARODD : 0);
    if (settings.StopBits == TwoStopBits)
        tio.c_cflag |= CSTOPB;
    // Reads poll() for their own timeouts, so the driver must never wait.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0)
        return fail(errno);
    if (::tcsetattr(handle, TCSANOW, &tio) != 0)
        return fail(errno);
    return true;
}

bool comEscape(PortHandle handle, ComEscapeCode code)
{
    if (!lookup(handle))
        return fail(EBADF);
    const bool raise = code == ComEscapeCode::SetDtr || code == ComEscapeCode::SetRts;
    int line = (code == ComEscapeCode::SetDtr || code == ComEscapeCode::ClrDtr) ? TIOCM_DTR : TIOCM_RTS;
    if (::ioctl(handle, raise ? TIOCMBIS : TIOCMBIC, &line) != 0)
        return fail(errno);
    return true;
}

bool comGetTimeouts(PortHandle handle, ComTimeouts& timeouts)
{
    auto state = lookup(handle);
    if (!state)
        return fail(EBADF);
    timeouts = state->Timeouts;
    return true;
}

bool comSetTimeouts(PortHandle handle, const ComTimeouts& timeouts)
{
    std::lock_guard lock(gPortsLock);
    auto it = gPorts.find(handle);
    if (it == gPorts.end())
        return fail(EBADF);
    it->second.Timeouts = timeouts;
    return true;
}

bool comSetMask(PortHandle handle, std::uint32_t mask)
{
    std::lock_guard lock(gPortsLock);
    auto it = gPorts.find(handle);
    if (it == gPorts.end())
        return fail(EBADF);
    it->second.Mask = mask;
    return true;
}

bool comClearError(PortHandle handle, ComStatus& status)
{
    if (!lookup(handle))
        return fail(EBADF);
    pollfd p{static_cast<int>(handle), POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return fail(errno);
    // An unplugged adapter or a closed pseudo-terminal master shows up as a hang-up.
    if (p.revents & POLLNVAL)
        return fail(EBADF);
    if (p.revents & (POLLHUP | POLLERR))
        return fail(EIO);
    int waiting = 0;
    if (::ioctl(handle, FIONREAD, &waiting) != 0)
        return fail(errno);
    status.InQueue = static_cast<std::uint32_t>(std::max(waiting, 0));
    return true;
}

bool comRead(PortHandle handle, void* buffer, std::uint32_t toRead, std::uint32_t& bytesRead)
{
    bytesRead = 0;
    auto state = lookup(handle);
    if (!state)
        return fail(EBADF);
    if (toRead == 0)
        return true;
    const ComTimeouts& t = state->Timeouts;
    const bool totalLimit = t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0;
    const auto totalDeadline =
        Clock::now() +
        Milliseconds(std::uint64_t(toRead) * t.ReadTotalTimeoutMultiplier + t.ReadTotalTimeoutConstant);
    auto lastByte = Clock::now();
    auto* bytes = static_cast<unsigned char*>(buffer);

    while (bytesRead < toRead) {
        int wait = totalLimit ? remainingMs(totalDeadline) : -1;
        if (bytesRead > 0 && t.ReadIntervalTimeout != 0)
            wait = shorterWait(wait, remainingMs(lastByte + Milliseconds(t.ReadIntervalTimeout)));
        if (wait == 0)
            return true; // a timeout is not an error: the caller gets what arrived
        pollfd p{static_cast<int>(handle), POLLIN, 0};
        int ready = ::poll(&p, 1, wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (ready == 0)
            return true;
        if (p.revents & POLLIN) {
            ssize_t n = ::read(handle, bytes + bytesRead, toRead - bytesRead);
            if (n > 0) {
                bytesRead += static_cast<std::uint32_t>(n);
                lastByte = Clock::now();
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n < 0 && bytesRead == 0)
                return fail(errno);
        }
        // Hang-up or end of file: hand over what arrived, or fail when nothing did.
        return bytesRead > 0 ? true : fail(EIO);
    }
    return true;
}

bool comWrite(PortHandle handle, const void* data, std::uint32_t size, std::uint32_t& bytesWritten)
{
    bytesWritten = 0;
    auto state = lookup(handle);
    if (!state)
        return fail(EBADF);
    const ComTimeouts& t = state->Timeouts;
    const bool totalLimit = t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0;
    const auto deadline = Clock::now() + Milliseconds(std::uint64_t(size) * t.WriteTotalTimeoutMultiplier +
                                                      t.WriteTotalTimeoutConstant);
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (bytesWritten < size) {
        ssize_t n = ::write(handle, bytes + bytesWritten, size - bytesWritten);
        if (n > 0) {
            bytesWritten += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return fail(errno);
        int wait = totalLimit ? remainingMs(deadline) : -1;
        if (wait == 0)
            return true; // write timeout: fewer bytes written, as the driver reports it
        pollfd p{static_cast<int>(handle), POLLOUT, 0};
        if (::poll(&p, 1, wait) < 0 && errno != EINTR)
            return fail(errno);
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            return fail(EIO);
    }
    return true;
}

bool comClose(PortHandle handle)
{
    {
        std::lock_guard lock(gPortsLock);
        if (gPorts.erase(handle) == 0)
            return fail(EBADF);
    }
    // Clear exclusivity first: another process (or the virtual device) may keep the terminal open, and
    // the flag would outlive us and lock the next opening out.
    ::ioctl(handle, TIOCNXCL);
    if (::close(handle) != 0 && errno != EINTR)
        return fail(errno);
    return true;
}

WakeEvent comCreateWakeEvent()
{
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        fail(errno);
        return NoWakeEvent;
    }
    return fd;
}

bool comSetWakeEvent(WakeEvent wake)
{
    if (wake == NoWakeEvent)
        return fail(EBADF);
    const std::uint64_t one = 1;
    // EAGAIN only when the counter is full, and then it is raised already.
    if (::write(wake, &one, sizeof one) < 0 && errno != EAGAIN)
        return fail(errno);
    return true;
}

void comCloseWakeEvent(WakeEvent wake)
{
    if (wake != NoWakeEvent)
        ::close(wake);
}

ComWaitResult comWaitForInput(PortHandle handle, WakeEvent wake, int timeoutMs)
{
    pollfd fds[2] = {{static_cast<int>(handle), POLLIN, 0}, {static_cast<int>(wake), POLLIN, 0}};
    const nfds_t count = wake == NoWakeEvent ? 1 : 2;
    const auto deadline = Clock::now() + Milliseconds(timeoutMs);
    for (;;) {
        const int wait = timeoutMs < 0 ? -1 : remainingMs(deadline);
        const int ready = ::poll(fds, count, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            fail(errno);
            return ComWaitResult::Line;
        }
        if (ready == 0)
            return ComWaitResult::Timeout;
        if (count == 2 && (fds[1].revents & POLLIN)) {
            std::uint64_t raised = 0;
            [[maybe_unused]] auto n = ::read(wake, &raised, sizeof raised);
            return ComWaitResult::Woken;
        }
        // A closed pseudo-terminal master or an unplugged adapter stays "ready" for good.
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return ComWaitResult::Line;
        return ComWaitResult::Input;
    }
}

int comLastError()
{
    return tlsLastError;
}

std::string comSystemText(int err)
{
    char buffer[256];
    return trimSystemText(::strerror_r(err, buffer, sizeof buffer));
}

ComErrorKind comOpenErrorKind(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
        return ComErrorKind::NoAccess;
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
        return ComErrorKind::NoSuchPort;
    case EISDIR:
    case ENOTTY:
    case EINVAL:
        return ComErrorKind::NotSerialPort;
    case ENAMETOOLONG:
        return ComErrorKind::NameTooLong;
    case EBUSY:
        return ComErrorKind::Busy;
    default:
        return ComErrorKind::Other;
    }
}

bool comLineGone(int err)
{
    return err == EIO || err == ENXIO || err == ENODEV || err == EPIPE;
}

int comNotSerialPortError()
{
    return ENOTTY;
}
