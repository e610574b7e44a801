#pragma once

#include "SourceTransport.h"

#include <QDeadlineTimer>
#include <QString>

struct addrinfo;

// A source on the network: a raw TCP socket to host:port, as bench calibrators offer (often 5025).
// Plain POSIX sockets, not Qt Network: that library and the eight it loads in turn cost every start
// of the tool about a twentieth of its time, for a link most technicians never use.
class TcpSourceTransport : public SourceTransport
{
public:
    TcpSourceTransport(QString host, int port);
    ~TcpSourceTransport() override;
    TcpSourceTransport(const TcpSourceTransport&) = delete;
    TcpSourceTransport& operator=(const TcpSourceTransport&) = delete;

    bool open(QString& error) override;
    void close() override;
    // A peer that closed only its sending side still takes our lines: only a failed send means the
    // connection is gone, so an Off is always tried.
    bool isOpen() const override { return fd >= 0 && !sendFailed; }
    std::intptr_t nativeHandle() const override { return fd; }
    bool writeLine(const QByteArray& text, QString& error) override;

protected:
    Wait receive(int ms, QString& error) override;

private:
    QString where() const;
    QString failure(int errorNumber) const;
    // Connects fd to one address found for the host; false with errno's reason.
    bool connectTo(const addrinfo& address, const QDeadlineTimer& deadline, int& errorNumber);

    QString host;
    int port;
    int fd = -1;
    bool sendFailed = false;
};
