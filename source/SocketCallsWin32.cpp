/*
 * Carries the TCP link's socket calls on Winsock. Resolving a host starts Winsock, and a
 * connection needs the address list that resolving returns, so the library is up before the first
 * socket exists. Connecting is begun by startConnection, awaited with waitForSocket and judged by
 * connectionError; sendSome and receiveSome then move bytes without blocking. Errors come from
 * WSAGetLastError, not errno, and must be fetched before another Winsock call can replace them.
 */
#include "SocketCalls.h"

#include "SystemText.h"

#include <QByteArray>

#include <algorithm>

// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

struct SocketAddresses
{
    addrinfo* first = nullptr;
};

void SocketAddressesDeleter::operator()(SocketAddresses* addresses) const
{
    if (addresses && addresses->first)
        ::freeaddrinfo(addresses->first);
    delete addresses;
}

namespace {

// Winsock serves a process only between WSAStartup and WSACleanup: started at the first use and
// kept for the life of the program.
bool winsockStarted()
{
    // The language runs this initialiser once even when a look-up thread and the main thread
    // arrive together. A failed start is remembered too: later calls get false without another
    // attempt.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

SOCKET socketOf(SocketHandle socket)
{
    // SocketHandle is signed and SOCKET unsigned, both as wide as a pointer, so the value survives
    // the cast in either direction and INVALID_SOCKET corresponds to NoSocket.
    return static_cast<SOCKET>(socket);
}

SocketAddressList resolve(const QByteArray& host, const QByteArray& service, int flags, int& result)
{
    if (!winsockStarted()) {
        // getaddrinfo is not reached in this case, so the code is set by hand for
        // lookupFailureText to have something to explain.
        result = WSANOTINITIALISED;
        return {};
    }
    addrinfo hints{};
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
    // Stops at the end of the chain, so an index that is too large gives null instead of reading
    // past the last entry.
    for (int i = 0; address && i < index; ++i)
        address = address->ai_next;
    return address;
}

} // namespace

SocketAddressList numericAddresses(const QByteArray& host, const QByteArray& service)
{
    int result = 0;
    return resolve(host, service, AI_NUMERICHOST | AI_NUMERICSERV, result);
}

SocketAddressList lookUpAddresses(const QByteArray& host, const QByteArray& service, int& result)
{
    return resolve(host, service, 0, result);
}

QString lookupFailureText(int result)
{
    // Winsock's getaddrinfo returns WSA numbers, so any other code can go through the same text
    // function as the socket errors.
    if (result == WSAHOST_NOT_FOUND || result == WSANO_DATA)
        return QStringLiteral("Host not found");
    return socketErrorText(result);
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
        err = WSAEHOSTUNREACH;
        return NoSocket;
    }
    // Not inherited: a program the tool starts must not keep the instrument's connection open. The
    // guardian is handed its own duplicate on purpose.
    const SOCKET socket = ::WSASocketW(address->ai_family, address->ai_socktype, address->ai_protocol,
                                       nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        err = ::WSAGetLastError();
        return NoSocket;
    }
    // A non-zero value switches blocking off. It has to happen before connect, which would
    // otherwise hold the thread until the connection succeeds or fails.
    u_long nonBlocking = 1;
    ::ioctlsocket(socket, FIONBIO, &nonBlocking);
    // WSAEWOULDBLOCK means the connection is under way, where BSD sockets say EINPROGRESS. For a
    // real failure the code is read before closesocket, which may replace it.
    if (::connect(socket, address->ai_addr, int(address->ai_addrlen)) != 0 &&
        ::WSAGetLastError() != WSAEWOULDBLOCK) {
        err = ::WSAGetLastError();
        ::closesocket(socket);
        return NoSocket;
    }
    return SocketHandle(socket);
}

SocketReady waitForSocket(SocketHandle socket, bool forWrite, int ms, int& err)
{
    // select overwrites its sets with the sockets that are ready, so they are built anew for each
    // call.
    fd_set wanted;
    fd_set failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    FD_SET(socketOf(socket), &wanted);
    // A connection that failed shows here, not as writable.
    FD_SET(socketOf(socket), &failed);
    // Whole seconds and the remaining microseconds: 2500 ms become 2 s and 500000 us, 10 ms become
    // 0 s and 10000 us.
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    const int ready =
        ::select(0, forWrite ? nullptr : &wanted, forWrite ? &wanted : nullptr, &failed, &limit);
    if (ready == SOCKET_ERROR) {
        err = ::WSAGetLastError();
        return SocketReady::Failed;
    }
    // A socket in the failed set counts as Ready as well, so after a connect the caller must still
    // ask connectionError.
    return ready > 0 ? SocketReady::Ready : SocketReady::NotYet;
}

int connectionError(SocketHandle socket)
{
    int result = 0;
    int length = sizeof result;
    if (::getsockopt(socketOf(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result), &length) != 0)
        result = ::WSAGetLastError();
    return result;
}

void sendAtOnce(SocketHandle socket)
{
    const BOOL on = TRUE;
    ::setsockopt(socketOf(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

long long sendSome(SocketHandle socket, const char* data, std::size_t size, int& err)
{
    // Winsock takes the length as an int, so one call offers at most 1 MiB (1 << 20 bytes) and the
    // cast cannot overflow. A larger block simply comes back partly sent, and the caller goes on
    // from there.
    const int n = ::send(socketOf(socket), data, int(std::min<std::size_t>(size, 1 << 20)), 0);
    if (n != SOCKET_ERROR)
        return n;
    const int error = ::WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAEINTR)
        return 0;
    err = error;
    return -1;
}

Received receiveSome(SocketHandle socket, char* buffer, std::size_t size, std::size_t& count, int& err)
{
    count = 0;
    // The socket is non-blocking: nothing waiting gives WSAEWOULDBLOCK.
    const int n = ::recv(socketOf(socket), buffer, int(std::min<std::size_t>(size, 1 << 20)), 0);
    if (n > 0) {
        count = std::size_t(n);
        return Received::Bytes;
    }
    // An orderly end from the peer, as long as size is above zero. A reset connection arrives as
    // SOCKET_ERROR instead and is sorted out below.
    if (n == 0)
        return Received::Ended;
    const int error = ::WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAEINTR)
        return Received::Nothing;
    err = error;
    return Received::Failed;
}

void endSending(SocketHandle socket)
{
    ::shutdown(socketOf(socket), SD_SEND);
}

void closeSocket(SocketHandle socket)
{
    ::closesocket(socketOf(socket));
}

int timedOutError()
{
    return WSAETIMEDOUT;
}

int unreachableError()
{
    return WSAEHOSTUNREACH;
}

bool isRefused(int err)
{
    return err == WSAECONNREFUSED;
}

QString socketErrorText(int err)
{
    return systemCodeText(err);
}
