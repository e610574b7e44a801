/*
 * Carries the TCP link's socket calls on BSD sockets. A host and port become an addrinfo chain
 * owned by a SocketAddressList; startConnection begins a non-blocking connect to one entry,
 * waitForSocket tells when it has settled, and connectionError gives the outcome. From then on
 * sendSome and receiveSome move what the socket takes or holds at that moment. A call that would
 * block or was interrupted counts as no progress, not as a failure, so callers loop under a
 * deadline of their own.
 */
#include "SocketCalls.h"

#include <QByteArray>

#include <cerrno>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

struct SocketAddresses
{
    addrinfo* first = nullptr;
};

void SocketAddressesDeleter::operator()(SocketAddresses* addresses) const
{
    // freeaddrinfo releases the whole chain from its head, so the other entries need no owner.
    if (addresses && addresses->first)
        ::freeaddrinfo(addresses->first);
    delete addresses;
}

namespace {

SocketAddressList resolve(const QByteArray& host, const QByteArray& service, int flags, int& result)
{
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are wanted. Naming the stream type keeps an address from being
    // listed again for other socket types.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    result = ::getaddrinfo(host.constData(), service.constData(), &hints, &found);
    if (result != 0)
        return {};
    return SocketAddressList(new SocketAddresses{found});
}

const addrinfo* addressAt(const SocketAddresses& addresses, int index)
{
    const addrinfo* address = addresses.first;
    // An index past the end yields null, which startConnection reports as an unreachable host.
    for (int i = 0; address && i < index; ++i)
        address = address->ai_next;
    return address;
}

} // namespace

SocketAddressList numericAddresses(const QByteArray& host, const QByteArray& service)
{
    int result = 0;
    // The code is dropped: a host that is a name fails here as a matter of course, and the empty
    // list says enough.
    return resolve(host, service, AI_NUMERICHOST | AI_NUMERICSERV, result);
}

SocketAddressList lookUpAddresses(const QByteArray& host, const QByteArray& service, int& result)
{
    return resolve(host, service, 0, result);
}

QString lookupFailureText(int result)
{
    if (result == EAI_NONAME || result == EAI_NODATA)
        return QStringLiteral("Host not found");
    return QString::fromLocal8Bit(::gai_strerror(result));
}

int addressCount(const SocketAddresses& addresses)
{
    int count = 0;
    for (const addrinfo* address = addresses.first; address; address = address->ai_next)
        ++count;
    return count;
}

SocketHandle startConnection(const SocketAddresses& addresses, int index, int& err)
{
    const addrinfo* address = addressAt(addresses, index);
    if (!address) {
        err = EHOSTUNREACH;
        return NoSocket;
    }
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address->ai_protocol);
    if (fd < 0) {
        err = errno;
        return NoSocket;
    }
    // EINPROGRESS is the normal answer of a non-blocking connect. errno is copied before close,
    // which may overwrite it.
    if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0 && errno != EINPROGRESS) {
        err = errno;
        ::close(fd);
        return NoSocket;
    }
    return fd;
}

SocketReady waitForSocket(SocketHandle socket, bool forWrite, int ms, int& err)
{
    // poll also reports errors and hang-ups nobody asked for, so a refused connection comes back
    // as Ready; connectionError then tells it from a good one.
    pollfd wait{int(socket), short(forWrite ? POLLOUT : POLLIN), 0};
    const int ready = ::poll(&wait, 1, ms);
    if (ready < 0 && errno != EINTR) {
        err = errno;
        return SocketReady::Failed;
    }
    return ready > 0 ? SocketReady::Ready : SocketReady::NotYet;
}

int connectionError(SocketHandle socket)
{
    int result = 0;
    socklen_t length = sizeof result;
    // Reading SO_ERROR also clears it: a second call would report 0 for the same failure.
    if (::getsockopt(int(socket), SOL_SOCKET, SO_ERROR, &result, &length) != 0)
        result = errno;
    return result;
}

void sendAtOnce(SocketHandle socket)
{
    const int on = 1;
    ::setsockopt(int(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

long long sendSome(SocketHandle socket, const char* data, std::size_t size, int& err)
{
    // Without MSG_NOSIGNAL, a connection the peer has closed would raise SIGPIPE, which ends the
    // program by default. The count may be below size; the caller sends the rest.
    const ssize_t n = ::send(int(socket), data, size, MSG_NOSIGNAL);
    if (n >= 0)
        return n;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return 0;
    err = errno;
    return -1;
}

Received receiveSome(SocketHandle socket, char* buffer, std::size_t size, std::size_t& count, int& err)
{
    count = 0;
    const ssize_t n = ::recv(int(socket), buffer, size, MSG_DONTWAIT);
    if (n > 0) {
        count = std::size_t(n);
        return Received::Bytes;
    }
    // Zero bytes mean the peer ended its side, provided size is above zero: an empty buffer would
    // give the same answer.
    if (n == 0)
        return Received::Ended;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return Received::Nothing;
    err = errno;
    return Received::Failed;
}

void endSending(SocketHandle socket)
{
    ::shutdown(int(socket), SHUT_WR);
}

void closeSocket(SocketHandle socket)
{
    ::close(int(socket));
}

int timedOutError()
{
    return ETIMEDOUT;
}

int unreachableError()
{
    return EHOSTUNREACH;
}

bool isRefused(int err)
{
    return err == ECONNREFUSED;
}

QString socketErrorText(int err)
{
    return qt_error_string(err);
}
