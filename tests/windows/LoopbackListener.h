#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

#include <cstdint>

#include <winsock2.h>

#include <windows.h>

// The instrument's end of a TCP source connection on 127.0.0.1: takes the tool's connection and
// reads what arrives, as a calibrator would.
class LoopbackListener
{
public:
    LoopbackListener()
    {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (peer != INVALID_SOCKET)
            ::closesocket(peer);
        ::closesocket(listener);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    // Takes the connection under way; false when none came within ms.
    bool accept(int ms)
    {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        timeval limit{ms / 1000, (ms % 1000) * 1000};
        if (::select(0, &readable, nullptr, nullptr, &limit) <= 0)
            return false;
        peer = ::accept(listener, nullptr, nullptr);
        return peer != INVALID_SOCKET;
    }
    struct Received
    {
        QByteArray bytes;
        bool ended = false; // every holder of the tool's end closed it
    };
    // What arrives within ms, or until enough bytes came.
    Received receive(int ms, qsizetype enough = -1)
    {
        Received received;
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && (enough < 0 || received.bytes.size() < enough)) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(peer, &readable);
            timeval pass{0, 10000};
            if (::select(0, &readable, nullptr, nullptr, &pass) <= 0)
                continue;
            char bytes[256];
            const int n = ::recv(peer, bytes, sizeof bytes, 0);
            if (n <= 0) {
                received.ended = true;
                break;
            }
            received.bytes.append(bytes, n);
        }
        return received;
    }

private:
    SOCKET listener = INVALID_SOCKET;
    SOCKET peer = INVALID_SOCKET;
    int port_ = 0;
};
