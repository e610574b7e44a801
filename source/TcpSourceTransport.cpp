#include "TcpSourceTransport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int ConnectTimeoutMs = 5000;
constexpr int WritePassMs = 10;

} // namespace

TcpSourceTransport::TcpSourceTransport(QString host, int port) : host(std::move(host)), port(port) {}

QString TcpSourceTransport::failure() const
{
    QString text = QStringLiteral("%1:%2: %3").arg(host).arg(port).arg(socket.errorString());
    switch (socket.error()) {
    case QAbstractSocket::HostNotFoundError:
        return text + QStringLiteral(" (check host= in the settings file and the network)");
    case QAbstractSocket::ConnectionRefusedError:
        return text + QStringLiteral(" (check tcp= and that the instrument's remote interface is on)");
    default:
        return text + QStringLiteral(" (check the network and that the instrument is on)");
    }
}

bool TcpSourceTransport::open(QString& error)
{
    close();
    // Resolving and connecting run in an event loop of their own, never in a blocking look-up:
    // the windows stay drawn while a slow name server answers.
    QEventLoop waiting;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &waiting, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::connected, &waiting, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &waiting, &QEventLoop::quit);
    limit.start(ConnectTimeoutMs);
    socket.connectToHost(host, static_cast<quint16>(port));
    if (socket.state() != QAbstractSocket::ConnectedState &&
        socket.state() != QAbstractSocket::UnconnectedState)
        waiting.exec();
    QObject::disconnect(&socket, nullptr, &waiting, nullptr);
    if (socket.state() == QAbstractSocket::ConnectedState) {
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }
    error = socket.error() == QAbstractSocket::UnknownSocketError
                ? QStringLiteral("%1:%2: no connection within 5 s (check host=, tcp= and the network)")
                      .arg(host)
                      .arg(port)
                : failure();
    socket.abort();
    return false;
}

void TcpSourceTransport::close()
{
    if (socket.state() == QAbstractSocket::ConnectedState) {
        socket.flush();
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(WritePassMs);
    }
    socket.abort();
    pending.clear();
}

bool TcpSourceTransport::writeLine(const QByteArray& text, QString& error)
{
    if (!isOpen()) {
        error = QStringLiteral("%1:%2: not connected").arg(host).arg(port);
        return false;
    }
    if (socket.write(text + '\n') < 0) {
        error = failure();
        return false;
    }
    // Out before the next step: the Off of a closing window must reach the instrument.
    const QDeadlineTimer deadline(ConnectTimeoutMs);
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket.waitForBytesWritten(WritePassMs) && socket.state() != QAbstractSocket::ConnectedState) {
            error = failure();
            return false;
        }
    }
    if (socket.bytesToWrite() > 0) {
        error = QStringLiteral("%1:%2: the instrument takes no data").arg(host).arg(port);
        return false;
    }
    return true;
}

SourceTransport::Wait TcpSourceTransport::receive(int ms, QString& error)
{
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(ms) &&
        socket.state() != QAbstractSocket::ConnectedState) {
        error = QStringLiteral("%1:%2: the instrument closed the connection").arg(host).arg(port);
        return Wait::Failed;
    }
    const QByteArray bytes = socket.readAll();
    pending += bytes;
    return bytes.isEmpty() ? Wait::Nothing : Wait::Input;
}
