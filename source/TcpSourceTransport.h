#pragma once

#include "SocketCalls.h"
#include "SourceTransport.h"

#include <QDeadlineTimer>
#include <QString>

// A source on the network: a raw TCP socket to host:port, as bench calibrators offer (often 5025).
// The system's own sockets (SocketCalls), not Qt Network: that library and the eight it loads in
// turn cost every start of the tool about a twentieth of its time, for a link most technicians
// never use.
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
    bool isOpen() const override { return socket != NoSocket && !sendFailed; }
    std::intptr_t nativeHandle() const override { return socket; }
    bool writeLine(const QByteArray& text, QString& error) override;

protected:
    Wait receive(int ms, QString& error) override;

private:
    QString where() const;
    QString failure(int errorNumber) const;
    // Connects socket to the address number index found for the host; false with the system's
    // error code.
    bool connectTo(const SocketAddresses& addresses, int index, const QDeadlineTimer& deadline, int& errorNumber);

    QString host;
    int port;
    SocketHandle socket = NoSocket;
    bool sendFailed = false;
};
