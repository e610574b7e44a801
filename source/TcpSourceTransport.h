#pragma once

#include "SourceTransport.h"

#include <QTcpSocket>

// A source on the network: a raw TCP socket to host:port, as bench calibrators offer (often 5025).
class TcpSourceTransport : public SourceTransport
{
public:
    TcpSourceTransport(QString host, int port);

    bool open(QString& error) override;
    void close() override;
    bool isOpen() const override { return socket.state() == QAbstractSocket::ConnectedState; }
    bool writeLine(const QByteArray& text, QString& error) override;

protected:
    Wait receive(int ms, QString& error) override;

private:
    QString failure() const;

    QString host;
    int port;
    QTcpSocket socket;
};
