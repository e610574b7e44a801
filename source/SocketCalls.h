#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

// The few socket calls the source's TCP link makes, whose form differs between the systems (BSD
// sockets here, Winsock on Windows). Every failing call leaves the system's error code (errno, or
// Windows' WSA numbers) in its err argument, so the link builds its messages the same way on both.

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle NoSocket = -1;

// The addresses a host name and port were resolved to; tried in order.
struct SocketAddresses;
struct SocketAddressesDeleter
{
    void operator()(SocketAddresses* addresses) const;
};
using SocketAddressList = std::unique_ptr<SocketAddresses, SocketAddressesDeleter>;

// An address written as numbers, found without a name server; empty when host is a name.
SocketAddressList numericAddresses(const QByteArray& host, const QByteArray& service);
// Asks the name server (blocks, cannot be cancelled: run on a thread of its own). result is 0 or the
// look-up's own error code, for lookupFailureText().
SocketAddressList lookUpAddresses(const QByteArray& host, const QByteArray& service, int& result);
// "Host not found", or the resolver's own text for a look-up's error code.
QString lookupFailureText(int result);
int addressCount(const SocketAddresses& addresses);

// A non-blocking socket, not inherited by started programs, whose connection to address number
// index is under way; NoSocket with err when even that failed.
SocketHandle startConnection(const SocketAddresses& addresses, int index, int& err);
enum class SocketReady { Ready, NotYet, Failed };
// Waits at most ms for the socket to take bytes (forWrite) or to have some (or its end) to read.
SocketReady waitForSocket(SocketHandle socket, bool forWrite, int ms, int& err);
// The outcome of a connection under way once the socket is writable: 0, or its error code.
int connectionError(SocketHandle socket);
// Each command goes out at once, not gathered with the next.
void sendAtOnce(SocketHandle socket);
// Bytes sent, 0 when the socket takes none just now, -1 with err when the connection failed.
// Never raises a signal for a connection the peer has closed.
long long sendSome(SocketHandle socket, const char* data, std::size_t size, int& err);
enum class Received { Bytes, Nothing, Ended, Failed };
// Reads what has arrived without waiting.
Received receiveSome(SocketHandle socket, char* buffer, std::size_t size, std::size_t& count, int& err);
// Ends our sending side: the peer sees the end after every byte already sent.
void endSending(SocketHandle socket);
void closeSocket(SocketHandle socket);

// The system's error codes the link tells apart.
int timedOutError();
int unreachableError();
bool isRefused(int err);
// The system's text for a socket error code.
QString socketErrorText(int err);
