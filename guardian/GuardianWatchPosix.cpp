#include "GuardianProtocol.h"
#include "GuardianWatch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A source that takes no data (flow control held, a full socket) must not hold the 0 A back long.
constexpr milliseconds WriteLimit{2000};

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

// The descriptor is the tool's, duplicated: it may be non-blocking, so a full buffer is waited out
// here within the limit.
bool writeLine(int fd, const std::string& line)
{
    const std::string bytes = line + '\n';
    std::size_t sent = 0;
    const Clock::time_point deadline = Clock::now() + WriteLimit;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (Clock::now() >= deadline)
            return false;
        pollfd writable{fd, POLLOUT, 0};
        ::poll(&writable, 1, millisecondsUntil(deadline));
    }
    return true;
}

bool isSocket(int fd)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

std::string localStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return stamp;
}

void appendToLog(const std::string& file, const std::string& line)
{
    if (file.empty())
        return;
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string bytes = line + '\n';
    [[maybe_unused]] const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ::close(fd);
}

void switchOff(const GuardianOrders& orders, GuardianReason reason)
{
    const int fd = int(orders.source);
    // Both go out even when the first fails: one of them may still reach the instrument.
    const bool off = writeLine(fd, orders.offLine);
    const bool zero = writeLine(fd, orders.zeroLine);
    appendToLog(orders.logFile, guardianLogLine(localStamp(), reason, orders, off, zero));
}

// After the tool's end the guardian holds the last reference to the connection.
void releaseSourceOfAnEndedTool(int fd)
{
    if (isSocket(fd)) {
        // Unread input (a reply the tool never read) would make closing reset the connection, and a
        // reset may drop the Off still on its way.
        char scrap[4096];
        while (::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
        }
        ::shutdown(fd, SHUT_WR);
    } else if (::isatty(fd)) {
        // The tool's exclusive use of the port would outlive it and lock the next opening out.
        ::ioctl(fd, TIOCNXCL);
    }
    ::close(fd);
}

void tellTheTool(int control, char byte)
{
    [[maybe_unused]] const ssize_t n = ::send(control, &byte, 1, MSG_NOSIGNAL);
}

} // namespace

std::vector<std::string> guardianCommandLine(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

void detachFromTheTool()
{
    for (const int number : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGPIPE})
        std::signal(number, SIG_IGN);
    // A session of its own: no terminal, no process group of the tool's.
    ::setsid();
    // Holds no folder of the tool's open.
    [[maybe_unused]] const int ignored = ::chdir("/");
}

int watchOverOutput(const GuardianOrders& orders)
{
    const int control = int(orders.control);
    const milliseconds watchdog{orders.watchdogMs};
    tellTheTool(control, guardian::Ready);
    Clock::time_point deadline = Clock::now() + watchdog;
    for (;;) {
        pollfd word{control, POLLIN, 0};
        const int ready = ::poll(&word, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            if (Clock::now() < deadline)
                continue;
            switchOff(orders, GuardianReason::ToolStalled);
            // The tool still holds the connection and its port: it switches off again on its way out.
            ::close(int(orders.source));
            tellTheTool(control, guardian::SwitchedOff);
            return 0;
        }
        char bytes[256];
        const ssize_t n = ready > 0 ? ::recv(control, bytes, sizeof bytes, 0) : -1;
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            switchOff(orders, GuardianReason::ToolEnded);
            releaseSourceOfAnEndedTool(int(orders.source));
            return 0;
        }
        if (std::memchr(bytes, guardian::OutputOff, std::size_t(n))) {
            // The tool switched off itself and closes the port next: it must find it free.
            ::close(int(orders.source));
            return 0;
        }
        deadline = Clock::now() + watchdog;
    }
}
