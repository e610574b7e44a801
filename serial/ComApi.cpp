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

bool Fail(int err)
{
    tlsLastError = err;
    return false;
}

// Only handles this layer opened are accepted, so 0 ("no port") can never reach standard input.
std::optional<PortState> Lookup(PortHandle handle)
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

std::optional<speed_t> SpeedOf(std::uint32_t rate)
{
    for (const auto& entry : kBaudRates)
        if (entry.Rate == rate)
            return entry.Speed;
    return std::nullopt;
}

std::uint32_t RateOf(speed_t speed)
{
    for (const auto& entry : kBaudRates)
        if (entry.Speed == speed)
            return entry.Rate;
    return 0;
}

std::optional<tcflag_t> CharSizeOf(std::uint8_t byteSize)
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
int RemainingMs(Clock::time_point deadline)
{
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<Milliseconds>(left).count());
}

int ShorterWait(int a, int b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

} // namespace

PortHandle ComCreateFile(std::string_view name)
{
    const std::string path = ResolvePortName(MapComName(name));
    // O_NONBLOCK: never wait for a carrier at open; reads and writes wait in poll() instead.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail(errno);
        return InvalidPortHandle;
    }
    if (fd == NoPortHandle) {
        // Standard input was closed; 0 would read as "no port", so move the descriptor up.
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        int err = errno;
        ::close(fd);
        if (moved < 0) {
            Fail(err);
            return InvalidPortHandle;
        }
        fd = moved;
    }
    // The lock keeps out a second opening by this tool or any program that locks the same way (also
    // when running as root, which TIOCEXCL does not stop).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        Fail(err);
        return InvalidPortHandle;
    }
    // Not a terminal: accepted here, the line settings step reports it.
    ::ioctl(fd, TIOCEXCL);
    std::lock_guard lock(gPortsLock);
    gPorts[fd] = PortState{};
    return fd;
}

bool ComGetState(PortHandle handle, ComLineSettings& settings)
{
    if (!Lookup(handle))
        return Fail(EBADF);
    termios tio{};
    if (::tcgetattr(handle, &tio) != 0)
        return Fail(errno);
    settings.BaudRate = RateOf(cfgetospeed(&tio));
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

bool ComSetState(PortHandle handle, const ComLineSettings& settings)
{
    if (!Lookup(handle))
        return Fail(EBADF);
    termios tio{};
    if (::tcgetattr(handle, &tio) != 0)
        return Fail(errno);
    const auto speed = SpeedOf(settings.BaudRate);
    const auto charSize = CharSizeOf(settings.ByteSize);
    const bool parityOk = settings.Parity <= EvenParity;
    const bool stopOk = settings.StopBits == OneStopBit || settings.StopBits == TwoStopBits;
    if (!speed || !charSize || !parityOk || !stopOk)
        return Fail(EINVAL);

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
        return Fail(errno);
    if (::tcsetattr(handle, TCSANOW, &tio) != 0)
        return Fail(errno);
    return true;
}

bool ComEscape(PortHandle handle, ComEscapeCode code)
{
    if (!Lookup(handle))
        return Fail(EBADF);
    const bool raise = code == ComEscapeCode::SetDtr || code == ComEscapeCode::SetRts;
    int line = (code == ComEscapeCode::SetDtr || code == ComEscapeCode::ClrDtr) ? TIOCM_DTR : TIOCM_RTS;
    if (::ioctl(handle, raise ? TIOCMBIS : TIOCMBIC, &line) != 0)
        return Fail(errno);
    return true;
}

bool ComGetTimeouts(PortHandle handle, ComTimeouts& timeouts)
{
    auto state = Lookup(handle);
    if (!state)
        return Fail(EBADF);
    timeouts = state->Timeouts;
    return true;
}

bool ComSetTimeouts(PortHandle handle, const ComTimeouts& timeouts)
{
    std::lock_guard lock(gPortsLock);
    auto it = gPorts.find(handle);
    if (it == gPorts.end())
        return Fail(EBADF);
    it->second.Timeouts = timeouts;
    return true;
}

bool ComSetMask(PortHandle handle, std::uint32_t mask)
{
    std::lock_guard lock(gPortsLock);
    auto it = gPorts.find(handle);
    if (it == gPorts.end())
        return Fail(EBADF);
    it->second.Mask = mask;
    return true;
}

bool ComClearError(PortHandle handle, ComStatus& status)
{
    if (!Lookup(handle))
        return Fail(EBADF);
    pollfd p{handle, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return Fail(errno);
    // An unplugged adapter or a closed pseudo-terminal master shows up as a hang-up.
    if (p.revents & POLLNVAL)
        return Fail(EBADF);
    if (p.revents & (POLLHUP | POLLERR))
        return Fail(EIO);
    int waiting = 0;
    if (::ioctl(handle, FIONREAD, &waiting) != 0)
        return Fail(errno);
    status.InQueue = static_cast<std::uint32_t>(std::max(waiting, 0));
    return true;
}

bool ComRead(PortHandle handle, void* buffer, std::uint32_t toRead, std::uint32_t& bytesRead)
{
    bytesRead = 0;
    auto state = Lookup(handle);
    if (!state)
        return Fail(EBADF);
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
        int wait = totalLimit ? RemainingMs(totalDeadline) : -1;
        if (bytesRead > 0 && t.ReadIntervalTimeout != 0)
            wait = ShorterWait(wait, RemainingMs(lastByte + Milliseconds(t.ReadIntervalTimeout)));
        if (wait == 0)
            return true; // a timeout is not an error: the caller gets what arrived
        pollfd p{handle, POLLIN, 0};
        int ready = ::poll(&p, 1, wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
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
                return Fail(errno);
        }
        // Hang-up or end of file: hand over what arrived, or fail when nothing did.
        return bytesRead > 0 ? true : Fail(EIO);
    }
    return true;
}

bool ComWrite(PortHandle handle, const void* data, std::uint32_t size, std::uint32_t& bytesWritten)
{
    bytesWritten = 0;
    auto state = Lookup(handle);
    if (!state)
        return Fail(EBADF);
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
            return Fail(errno);
        int wait = totalLimit ? RemainingMs(deadline) : -1;
        if (wait == 0)
            return true; // write timeout: fewer bytes written, as the driver reports it
        pollfd p{handle, POLLOUT, 0};
        if (::poll(&p, 1, wait) < 0 && errno != EINTR)
            return Fail(errno);
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            return Fail(EIO);
    }
    return true;
}

bool ComClose(PortHandle handle)
{
    {
        std::lock_guard lock(gPortsLock);
        if (gPorts.erase(handle) == 0)
            return Fail(EBADF);
    }
    // Clear exclusivity first: another process (or the virtual device) may keep the terminal open, and
    // the flag would outlive us and lock the next opening out.
    ::ioctl(handle, TIOCNXCL);
    if (::close(handle) != 0 && errno != EINTR)
        return Fail(errno);
    return true;
}

WakeEvent ComCreateWakeEvent()
{
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        Fail(errno);
        return NoWakeEvent;
    }
    return fd;
}

bool ComSetWakeEvent(WakeEvent wake)
{
    if (wake == NoWakeEvent)
        return Fail(EBADF);
    const std::uint64_t one = 1;
    // EAGAIN only when the counter is full, and then it is raised already.
    if (::write(wake, &one, sizeof one) < 0 && errno != EAGAIN)
        return Fail(errno);
    return true;
}

void ComCloseWakeEvent(WakeEvent wake)
{
    if (wake != NoWakeEvent)
        ::close(wake);
}

ComWaitResult ComWaitForInput(PortHandle handle, WakeEvent wake, int timeoutMs)
{
    pollfd fds[2] = {{handle, POLLIN, 0}, {wake, POLLIN, 0}};
    const nfds_t count = wake == NoWakeEvent ? 1 : 2;
    const auto deadline = Clock::now() + Milliseconds(timeoutMs);
    for (;;) {
        const int wait = timeoutMs < 0 ? -1 : RemainingMs(deadline);
        const int ready = ::poll(fds, count, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            Fail(errno);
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

int ComLastError()
{
    return tlsLastError;
}

std::string ComSystemText(int err)
{
    char buffer[256];
    return TrimSystemText(::strerror_r(err, buffer, sizeof buffer));
}

std::string TrimSystemText(std::string text)
{
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}
