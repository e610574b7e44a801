/*
 * Plays a current source that takes text lines from a pseudo-terminal and from TCP clients on the
 * loopback interface. One worker thread polls them all, joins the bytes of each connection into
 * lines, passes each line to the model and writes the answer back to where the line came from.
 * When a line alters the flowing current, the new value waits in a queue for the settling time and
 * then goes to the sink, on the worker thread. The mutex guards the model, the switches and the
 * logs, but not the connections, so openLink() and listenTcp() belong before start().
 */
#include "VirtualSource.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t ReadChunk = 1024;
// A line longer than this is no command of the dialect; it is dropped rather than grown for ever.
constexpr std::size_t MaxLineLength = 4096;

// The -1 left behind makes a second close harmless; run() also uses it to find the clients it has
// to remove, and poll() skips it.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Gives up when the peer takes nothing for a while: a tool that stopped reading a flood of a reply
// must not hold the source's thread.
void writeAll(int fd, const std::string& text)
{
    // Counted from the last byte that was taken, not from the start, so a slow reader that keeps
    // reading gets the whole reply.
    constexpr auto GiveUpAfter = std::chrono::seconds(2);
    std::size_t sent = 0;
    auto lastProgress = Clock::now();
    while (sent < text.size()) {
        // A connection whose sending side was closed must give EPIPE, not kill the process.
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        // send() works only on sockets. The pseudo-terminal master answers with ENOTSOCK and is
        // written with write() instead.
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(fd, text.data() + sent, text.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            lastProgress = Clock::now();
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR) && Clock::now() - lastProgress < GiveUpAfter) {
            // Waits up to 100 ms for room, so the loop does not spin while the peer is not
            // reading.
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else {
            // After any other error, or 2 seconds without progress, the rest of the reply is
            // dropped and the caller is not told.
            return;
        }
    }
}

} // namespace

// Today's source on a pseudo-terminal and a TCP socket with a thread of its own; VirtualSource hands
// every call to it.
struct VirtualSource::Line
{
    explicit Line(CurrentSink sink);
    ~Line();

    bool openLink();
    bool listenTcp(std::uint16_t port);
    void start();
    void stop();
    void hangUp();

    void setSettle(std::chrono::milliseconds settle);
    void setErrorAbove(std::optional<double> amps);
    void setSilent(bool silent);
    void setFrozen(bool frozen);
    void halfCloseTcp();
    void setRejectOff(bool reject);
    void setFloodReply(std::size_t bytes);
    void forceOutput(bool on, double amps);

    State state() const;
    std::vector<std::string> received() const;
    void clearReceived();

    // One place that lines come from. partial keeps the text after the last line end until the
    // rest of that line arrives.
    struct Connection
    {
        int fd = -1;
        bool ownsFd = false; // a TCP client, closed on hang-up; the pseudo-terminal master is kept
        std::string partial;
    };
    // A new value of the flowing current and the time at which the sink is to get it.
    struct Change
    {
        std::chrono::steady_clock::time_point due;
        double amps = 0.0;
    };

    void run();
    // Handles the bytes of one connection; false when it hung up.
    bool readFrom(Connection& connection);
    void handleLine(Connection& connection, const std::string& line);
    void applyDueChanges();
    int msToNextChange() const;
    void wake();

    // Called on the worker thread without the mutex held. It must not call stop() or hangUp(),
    // which would make the worker wait for itself.
    CurrentSink sink;
    int master = -1;
    int slaveFd = -1; // held open so the line stays up while the tool closes and reopens it
    // Stays -1 when there is no TCP side; poll() ignores negative descriptors, so run() needs no
    // special case.
    int listener = -1;
    int wakeFd = -1;
    std::string slave;
    // The port really in use, which differs from the requested one when that was 0.
    std::uint16_t boundPort = 0;

    mutable std::mutex mutex;
    SourceModel model;
    std::chrono::milliseconds settle{0};
    bool silent = false;
    bool frozen = false;
    bool halfCloseRequested = false;
    // Zero means off; it goes back to zero once a reply has been replaced.
    std::size_t floodBytes = 0;
    // Handled strictly in the order of queueing: a change with a short settling time waits behind
    // an earlier one with a longer time.
    std::deque<Change> changes;
    std::vector<std::string> lines;
    // Used without the mutex: by the worker while it runs, and by hangUp() and the destructor only
    // after stop() has joined it.
    std::vector<Connection> connections;

    std::thread worker;
    std::atomic<bool> stopRequested{false};
};

VirtualSource::Line::Line(CurrentSink sink) : sink(std::move(sink))
{
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

VirtualSource::Line::~Line()
{
    // The worker uses all of these descriptors, so it has to end before they are closed.
    stop();
    for (Connection& connection : connections) {
        if (connection.ownsFd)
            closeFd(connection.fd);
    }
    closeFd(master);
    closeFd(slaveFd);
    closeFd(listener);
    closeFd(wakeFd);
}

bool VirtualSource::Line::openLink()
{
    // hangUp() keeps the slave open, so one left from an earlier line is released before a new
    // line is made.
    closeFd(slaveFd);
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return false;
    char name[128];
    termios tio{};
    // The order counts: the slave can be opened only once grantpt() and unlockpt() have prepared
    // it, and its settings can be read only once it is open.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0 ||
        (slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0 || ::tcgetattr(slaveFd, &tio) != 0) {
        // Closing may overwrite errno, which the caller reads to learn the cause.
        const int err = errno;
        closeFd(slaveFd);
        closeFd(master);
        errno = err;
        return false;
    }
    // Raw from the start, so a command is never echoed back before the tool has set the line up.
    ::cfmakeraw(&tio);
    ::tcsetattr(slaveFd, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    slave = name;
    // The terminal is served like any client but is not owned by the list, so the end of a tool's
    // session does not close it.
    connections.push_back({master, false, {}});
    return true;
}

bool VirtualSource::Line::listenTcp(std::uint16_t port)
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return false;
    // SO_REUSEADDR lets a new run bind a port again while old connections on it are still in
    // TIME_WAIT.
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // getsockname() writes the bound address back. If port 0 was asked for and the system chose
    // 40123, address now holds 40123, and boundPort is taken from there.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int err = errno;
        closeFd(listener);
        errno = err;
        return false;
    }
    boundPort = ntohs(address.sin_port);
    return true;
}

void VirtualSource::Line::start()
{
    // Without the eventfd the worker could not be woken out of a poll that has no time limit, so
    // it is not started at all.
    if (worker.joinable() || wakeFd < 0)
        return;
    stopRequested = false;
    worker = std::thread(&Line::run, this);
}

void VirtualSource::Line::stop()
{
    if (!worker.joinable())
        return;
    // The flag is set before the wake; otherwise the worker could wake, see no request and go back
    // to sleep.
    stopRequested = true;
    wake();
    worker.join();
}

void VirtualSource::Line::hangUp()
{
    // The worker must be gone first, since the connections have no lock. A change that is still
    // settling then does not reach the sink.
    stop();
    for (Connection& connection : connections) {
        if (connection.ownsFd)
            closeFd(connection.fd);
    }
    connections.clear();
    // The slave stays held until the end, so the vanished line's number is not given to a new
    // line while the tool may still open the same path.
    closeFd(master);
    closeFd(listener);
}

void VirtualSource::Line::wake()
{
    if (wakeFd >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }
}

// Only changes queued from now on use the new time; those already waiting keep the time they were
// given.
void VirtualSource::Line::setSettle(std::chrono::milliseconds value)
{
    std::lock_guard lock(mutex);
    settle = value;
}

void VirtualSource::Line::setErrorAbove(std::optional<double> amps)
{
    std::lock_guard lock(mutex);
    model.setErrorAbove(amps);
}

void VirtualSource::Line::setSilent(bool value)
{
    std::lock_guard lock(mutex);
    silent = value;
}

// Lines that arrive while frozen are lost: they are neither logged nor kept, so thawing the source
// does not replay them.
void VirtualSource::Line::setFrozen(bool value)
{
    std::lock_guard lock(mutex);
    frozen = value;
}

// Only leaves a request: the connections belong to the worker, which carries it out on its next
// pass.
void VirtualSource::Line::halfCloseTcp()
{
    {
        std::lock_guard lock(mutex);
        halfCloseRequested = true;
    }
    wake();
}

void VirtualSource::Line::setRejectOff(bool reject)
{
    std::lock_guard lock(mutex);
    model.setRejectOff(reject);
}

// Replaces the text of the next reply only. A command that yields no reply does not use it up.
void VirtualSource::Line::setFloodReply(std::size_t bytes)
{
    std::lock_guard lock(mutex);
    floodBytes = bytes;
}

// Skips the settling time, though changes already queued still go first. The value is queued even
// when the flow stays the same, so the sink hears it in any case. The wake makes the worker work
// out its sleep time anew.
void VirtualSource::Line::forceOutput(bool on, double amps)
{
    {
        std::lock_guard lock(mutex);
        model.forceOutput(on, amps);
        changes.push_back({Clock::now(), model.flowing()});
    }
    wake();
}

// flowing is the model's value at this moment; the sink may get that value only after the settling
// time.
VirtualSource::State VirtualSource::Line::state() const
{
    std::lock_guard lock(mutex);
    return {model.setting(), model.outputOn(), model.flowing()};
}

std::vector<std::string> VirtualSource::Line::received() const
{
    std::lock_guard lock(mutex);
    return lines;
}

void VirtualSource::Line::clearReceived()
{
    std::lock_guard lock(mutex);
    lines.clear();
}

// The poll list is rebuilt on each pass: entry 0 is the eventfd, entry 1 the listener, and entry i
// from 2 on belongs to connections[i - 2]. Every pass reads at most one chunk per connection and
// ends with the changes that have fallen due.
void VirtualSource::Line::run()
{
    while (!stopRequested) {
        std::vector<pollfd> fds;
        fds.push_back({wakeFd, POLLIN, 0});
        fds.push_back({listener, POLLIN, 0});
        for (const Connection& connection : connections)
            fds.push_back({connection.fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), msToNextChange());
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto n = ::read(wakeFd, &count, sizeof count);
        }
        if (fds[1].revents & POLLIN) {
            // The listener does not block, so a client that left before it was accepted gives -1
            // here instead of holding the thread.
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0) {
                const int yes = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                connections.push_back({client, true, {}});
            }
        }
        // Only the connections polled above: one accepted just now waits for the next pass.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Connection& connection = connections[i - 2];
            // A client that hung up is only marked with -1 here. Removing it at once would shift
            // the later connections away from their poll entries. The terminal stays in the list
            // even then.
            if (!readFrom(connection) && connection.ownsFd)
                closeFd(connection.fd);
        }
        std::erase_if(connections, [](const Connection& connection) { return connection.fd < 0; });
        bool halfClose = false;
        {
            std::lock_guard lock(mutex);
            // Takes the request and clears it in one step, so each request is carried out once.
            std::swap(halfClose, halfCloseRequested);
        }
        if (halfClose) {
            for (const Connection& connection : connections) {
                // The client sees the end of the stream, while its own lines are still read and
                // obeyed. A later reply to it fails with EPIPE, and writeAll() drops it.
                if (connection.ownsFd)
                    ::shutdown(connection.fd, SHUT_WR);
            }
        }
        applyDueChanges();
    }
}

bool VirtualSource::Line::readFrom(Connection& connection)
{
    char buffer[ReadChunk];
    const ssize_t n = ::read(connection.fd, buffer, sizeof buffer);
    if (n == 0)
        return false;
    if (n < 0)
        return errno == EAGAIN || errno == EINTR || errno == EIO; // EIO: the tool's side is closed
    connection.partial.append(buffer, static_cast<std::size_t>(n));
    // One read may hold several lines, or only part of one. From "A\nB" the line "A" is handled,
    // and "B" stays in partial until its line end comes.
    for (auto end = connection.partial.find('\n'); end != std::string::npos;
         end = connection.partial.find('\n')) {
        const std::string line = connection.partial.substr(0, end);
        connection.partial.erase(0, end + 1);
        handleLine(connection, line);
    }
    if (connection.partial.size() > MaxLineLength)
        connection.partial.clear();
    return true;
}

// The model is used under the lock, but the sink and the reply come after its release: writing may
// take seconds when the peer does not read, and the setters must not wait for that.
void VirtualSource::Line::handleLine(Connection& connection, const std::string& line)
{
    std::optional<std::string> reply;
    {
        std::lock_guard lock(mutex);
        if (frozen)
            return;
        std::string text = line;
        // Lines may end in CR LF or in LF alone; the log and the model see the text without
        // either.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        lines.push_back(text);
        // The flow before and after shows whether the line altered it. A line that leaves the flow
        // as it was queues nothing for the sink.
        const double before = model.flowing();
        reply = model.answer(text);
        if (model.flowing() != before)
            changes.push_back({Clock::now() + settle, model.flowing()});
        // Dropped only after model.answer() has run, so a silent source still obeys. This also
        // comes before the flood check, so a silent reply does not use up the flood.
        if (silent)
            reply.reset();
        if (reply && floodBytes > 0) {
            reply = std::string(floodBytes, 'X');
            floodBytes = 0;
        }
    }
    // A change already due (no settling time) reaches the meter before the answer goes out: the
    // tool reads the meter as soon as the source has answered its error query.
    applyDueChanges();
    if (reply)
        writeAll(connection.fd, *reply + "\n");
}

// Due values are copied out under the lock and handed over after it is released, so the sink may
// call state() or wait for another lock without a deadlock here. Several due values go out in
// order, and the newest is the last.
void VirtualSource::Line::applyDueChanges()
{
    std::vector<double> due;
    {
        std::lock_guard lock(mutex);
        const auto now = Clock::now();
        while (!changes.empty() && changes.front().due <= now) {
            due.push_back(changes.front().amps);
            changes.pop_front();
        }
    }
    for (double amps : due)
        sink(amps);
}

// The time limit for poll(): -1 with nothing queued, which means no limit, and 0 for a change that
// is overdue, since a negative number would also mean no limit. Rounding up turns 0.4 ms into 1
// ms; 0 would make the loop spin until the change is due.
int VirtualSource::Line::msToNextChange() const
{
    std::lock_guard lock(mutex);
    if (changes.empty())
        return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(changes.front().due - Clock::now());
    return wait.count() < 0 ? 0 : static_cast<int>(wait.count());
}

VirtualSource::VirtualSource(CurrentSink sink) : line(std::make_unique<Line>(std::move(sink))) {}

// Line is complete only in this file, and the unique_ptr needs that to destroy it.
VirtualSource::~VirtualSource() = default;

bool VirtualSource::openLink()
{
    return line->openLink();
}

const std::string& VirtualSource::slavePath() const
{
    // Empty until openLink() has worked; the path stays readable after a hang-up.
    return line->slave;
}

bool VirtualSource::listenTcp(std::uint16_t port)
{
    return line->listenTcp(port);
}

std::uint16_t VirtualSource::tcpPort() const
{
    // Zero until listenTcp() has worked; a hang-up does not reset it.
    return line->boundPort;
}

void VirtualSource::start()
{
    line->start();
}

void VirtualSource::stop()
{
    line->stop();
}

void VirtualSource::hangUp()
{
    line->hangUp();
}

void VirtualSource::setSettle(std::chrono::milliseconds settle)
{
    line->setSettle(settle);
}

void VirtualSource::setErrorAbove(std::optional<double> amps)
{
    line->setErrorAbove(amps);
}

void VirtualSource::setSilent(bool silent)
{
    line->setSilent(silent);
}

void VirtualSource::setFrozen(bool frozen)
{
    line->setFrozen(frozen);
}

void VirtualSource::halfCloseTcp()
{
    line->halfCloseTcp();
}

void VirtualSource::setRejectOff(bool reject)
{
    line->setRejectOff(reject);
}

void VirtualSource::setFloodReply(std::size_t bytes)
{
    line->setFloodReply(bytes);
}

void VirtualSource::forceOutput(bool on, double amps)
{
    line->forceOutput(on, amps);
}

VirtualSource::State VirtualSource::state() const
{
    return line->state();
}

std::vector<std::string> VirtualSource::received() const
{
    return line->received();
}

void VirtualSource::clearReceived()
{
    line->clearReceived();
}
