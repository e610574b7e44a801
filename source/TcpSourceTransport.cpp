#include "TcpSourceTransport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads away whatever has arrived, without waiting.
void dropInput(int fd)
{
    char scrap[4096];
    while (::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
    }
}

constexpr int ConnectTimeoutMs = 5000;
constexpr int WritePassMs = 10;
// Between two looks at a name look-up or a connection under way: the windows' events are handled
// in between, so they stay drawn while a slow name server answers.
constexpr int EventPassMs = 10;

// A name look-up on a thread of its own: getaddrinfo() blocks and cannot be cancelled. When the
// connection gives up first, the thread finishes alone and frees what it found.
struct Lookup
{
    std::mutex lock;
    bool done = false;
    bool abandoned = false;
    int result = 0;
    addrinfo* addresses = nullptr;

    static std::pair<std::shared_ptr<Lookup>, std::thread> start(const QByteArray& host, const QByteArray& service)
    {
        auto lookup = std::make_shared<Lookup>();
        std::thread thread([lookup, host, service] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int result = ::getaddrinfo(host.constData(), service.constData(), &hints, &found);
            const std::lock_guard guard(lookup->lock);
            lookup->result = result;
            lookup->done = true;
            if (lookup->abandoned) {
                if (found)
                    ::freeaddrinfo(found);
                return;
            }
            lookup->addresses = found;
        });
        return {std::move(lookup), std::move(thread)};
    }
};

// Look-ups a connection gave up on: each is joined at the next connection once it has ended, and
// the rest when the program ends, so none runs on past the objects of the process.
class AbandonedLookups
{
public:
    static AbandonedLookups& instance()
    {
        static AbandonedLookups lookups;
        return lookups;
    }
    ~AbandonedLookups()
    {
        for (auto& [lookup, thread] : threads)
            thread.join();
    }
    void add(std::shared_ptr<Lookup> lookup, std::thread thread)
    {
        const std::lock_guard guard(lock);
        threads.emplace_back(std::move(lookup), std::move(thread));
    }
    void joinEnded()
    {
        const std::lock_guard guard(lock);
        std::erase_if(threads, [](auto& entry) {
            {
                const std::lock_guard lookupGuard(entry.first->lock);
                if (!entry.first->done)
                    return false;
            }
            entry.second.join();
            return true;
        });
    }

private:
    std::mutex lock;
    std::vector<std::pair<std::shared_ptr<Lookup>, std::thread>> threads;
};

// An address written as numbers needs no name server, and no thread.
addrinfo* numericAddresses(const QByteArray& host, const QByteArray& service)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    return ::getaddrinfo(host.constData(), service.constData(), &hints, &found) == 0 ? found : nullptr;
}

} // namespace

TcpSourceTransport::TcpSourceTransport(QString host, int port) : host(std::move(host)), port(port) {}

TcpSourceTransport::~TcpSourceTransport()
{
    close();
}

QString TcpSourceTransport::where() const
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

QString TcpSourceTransport::failure(int errorNumber) const
{
    const QString text = QStringLiteral("%1: %2").arg(where(), qt_error_string(errorNumber));
    if (errorNumber == ECONNREFUSED)
        return text + QStringLiteral(" (check tcp= and that the instrument's remote interface is on)");
    return text + QStringLiteral(" (check the network and that the instrument is on)");
}

bool TcpSourceTransport::connectTo(const addrinfo& address, const QDeadlineTimer& deadline, int& errorNumber)
{
    fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        errorNumber = errno;
        return false;
    }
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
        errorNumber = errno;
        return false;
    }
    for (;;) {
        pollfd writable{fd, POLLOUT, 0};
        const int ready = ::poll(&writable, 1, EventPassMs);
        if (ready < 0 && errno != EINTR) {
            errorNumber = errno;
            return false;
        }
        if (ready > 0)
            break;
        if (deadline.hasExpired()) {
            errorNumber = ETIMEDOUT;
            return false;
        }
        QCoreApplication::processEvents();
    }
    int result = 0;
    socklen_t length = sizeof result;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0)
        result = errno;
    errorNumber = result;
    return result == 0;
}

bool TcpSourceTransport::open(QString& error)
{
    close();
    const QDeadlineTimer deadline(ConnectTimeoutMs);
    const QString noConnection =
        QStringLiteral("%1: no connection within 5 s (check host=, tcp= and the network)").arg(where());
    AbandonedLookups::instance().joinEnded();
    const QByteArray service = QByteArray::number(port);
    addrinfo* found = numericAddresses(host.toUtf8(), service);
    if (!found) {
        auto [lookup, thread] = Lookup::start(host.toUtf8(), service);
        for (;;) {
            {
                const std::lock_guard guard(lookup->lock);
                if (lookup->done)
                    break;
                if (deadline.hasExpired()) {
                    lookup->abandoned = true;
                    error = noConnection;
                    AbandonedLookups::instance().add(std::move(lookup), std::move(thread));
                    return false;
                }
            }
            QCoreApplication::processEvents();
            QThread::msleep(EventPassMs);
        }
        thread.join();
        if (lookup->result != 0) {
            const QString reason = lookup->result == EAI_NONAME || lookup->result == EAI_NODATA
                                       ? QStringLiteral("Host not found")
                                       : QString::fromLocal8Bit(::gai_strerror(lookup->result));
            error = QStringLiteral("%1: %2 (check host= in the settings file and the network)").arg(where(), reason);
            return false;
        }
        found = lookup->addresses;
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    int errorNumber = EHOSTUNREACH;
    for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
        if (connectTo(*address, deadline, errorNumber)) {
            // Each command goes out at once, not gathered with the next.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            sendFailed = false;
            return true;
        }
        ::close(fd);
        fd = -1;
        if (errorNumber == ETIMEDOUT)
            break;
    }
    error = errorNumber == ETIMEDOUT ? noConnection : failure(errorNumber);
    return false;
}

void TcpSourceTransport::close()
{
    if (fd >= 0) {
        // Unread input makes the system reset the connection at closing, which may drop the last
        // command still on its way (the Off of a closing window): read it away, then end our side
        // in order.
        dropInput(fd);
        ::shutdown(fd, SHUT_WR);
        pollfd closing{fd, POLLIN, 0};
        if (::poll(&closing, 1, WritePassMs) > 0)
            dropInput(fd);
        ::close(fd);
        fd = -1;
    }
    sendFailed = false;
    pending.clear();
}

bool TcpSourceTransport::writeLine(const QByteArray& text, QString& error)
{
    if (!isOpen()) {
        error = QStringLiteral("%1: not connected").arg(where());
        return false;
    }
    const QByteArray line = text + '\n';
    qsizetype sent = 0;
    // Out before the next step: the Off of a closing window must reach the instrument.
    const QDeadlineTimer deadline(ConnectTimeoutMs);
    while (sent < line.size()) {
        const ssize_t n = ::send(fd, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            sendFailed = true;
            error = failure(errno);
            return false;
        }
        if (deadline.hasExpired()) {
            error = QStringLiteral("%1: the instrument takes no data").arg(where());
            return false;
        }
        pollfd writable{fd, POLLOUT, 0};
        ::poll(&writable, 1, WritePassMs);
    }
    return true;
}

SourceTransport::Wait TcpSourceTransport::receive(int ms, QString& error)
{
    const auto closed = [this] { return QStringLiteral("%1: the instrument closed the connection").arg(where()); };
    if (!isOpen()) {
        error = closed();
        return Wait::Failed;
    }
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, ms) <= 0)
        return Wait::Nothing;
    char bytes[4096];
    const ssize_t n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n > 0) {
        pending.append(bytes, n);
        return Wait::Input;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return Wait::Nothing;
    // Nothing more will come, but the connection may still take what we send.
    error = n == 0 ? closed() : failure(errno);
    return Wait::Failed;
}
