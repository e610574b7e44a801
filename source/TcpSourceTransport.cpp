#include "TcpSourceTransport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Reads away whatever has arrived, without waiting.
void dropInput(SocketHandle socket)
{
    char scrap[4096];
    std::size_t count = 0;
    int err = 0;
    while (receiveSome(socket, scrap, sizeof scrap, count, err) == Received::Bytes) {
    }
}

constexpr int ConnectTimeoutMs = 5000;
constexpr int WritePassMs = 10;
// Between two looks at a name look-up or a connection under way: the windows' events are handled
// in between, so they stay drawn while a slow name server answers.
constexpr int EventPassMs = 10;

// A name look-up on a thread of its own: it blocks and cannot be cancelled. When the connection
// gives up first, the thread finishes alone and frees what it found.
struct Lookup
{
    std::mutex lock;
    bool done = false;
    bool abandoned = false;
    int result = 0;
    SocketAddressList addresses;

    static std::pair<std::shared_ptr<Lookup>, std::thread> start(const QByteArray& host, const QByteArray& service)
    {
        auto lookup = std::make_shared<Lookup>();
        std::thread thread([lookup, host, service] {
            int result = 0;
            SocketAddressList found = lookUpAddresses(host, service, result);
            const std::lock_guard guard(lookup->lock);
            lookup->result = result;
            lookup->done = true;
            if (!lookup->abandoned)
                lookup->addresses = std::move(found);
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
    const QString text = QStringLiteral("%1: %2").arg(where(), socketErrorText(errorNumber));
    if (isRefused(errorNumber))
        return text + QStringLiteral(" (check tcp= and that the instrument's remote interface is on)");
    return text + QStringLiteral(" (check the network and that the instrument is on)");
}

bool TcpSourceTransport::connectTo(const SocketAddresses& addresses, int index, const QDeadlineTimer& deadline,
                                   int& errorNumber)
{
    socket = startConnection(addresses, index, errorNumber);
    if (socket == NoSocket)
        return false;
    for (;;) {
        const SocketReady ready = waitForSocket(socket, true, EventPassMs, errorNumber);
        if (ready == SocketReady::Failed)
            return false;
        if (ready == SocketReady::Ready)
            break;
        if (deadline.hasExpired()) {
            errorNumber = timedOutError();
            return false;
        }
        QCoreApplication::processEvents();
    }
    errorNumber = connectionError(socket);
    return errorNumber == 0;
}

bool TcpSourceTransport::open(QString& error)
{
    close();
    const QDeadlineTimer deadline(ConnectTimeoutMs);
    const QString noConnection =
        QStringLiteral("%1: no connection within 5 s (check host=, tcp= and the network)").arg(where());
    AbandonedLookups::instance().joinEnded();
    const QByteArray service = QByteArray::number(port);
    SocketAddressList addresses = numericAddresses(host.toUtf8(), service);
    if (!addresses) {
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
        if (lookup->result != 0 || !lookup->addresses) {
            error = QStringLiteral("%1: %2 (check host= in the settings file and the network)")
                        .arg(where(), lookupFailureText(lookup->result));
            return false;
        }
        addresses = std::move(lookup->addresses);
    }
    int errorNumber = unreachableError();
    const int count = addressCount(*addresses);
    for (int index = 0; index < count; ++index) {
        if (connectTo(*addresses, index, deadline, errorNumber)) {
            sendAtOnce(socket);
            sendFailed = false;
            return true;
        }
        if (socket != NoSocket)
            closeSocket(socket);
        socket = NoSocket;
        if (errorNumber == timedOutError())
            break;
    }
    error = errorNumber == timedOutError() ? noConnection : failure(errorNumber);
    return false;
}

void TcpSourceTransport::close()
{
    if (socket != NoSocket) {
        // Unread input makes the system reset the connection at closing, which may drop the last
        // command still on its way (the Off of a closing window): read it away, then end our side
        // in order.
        dropInput(socket);
        endSending(socket);
        int err = 0;
        if (waitForSocket(socket, false, WritePassMs, err) == SocketReady::Ready)
            dropInput(socket);
        closeSocket(socket);
        socket = NoSocket;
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
        int err = 0;
        const long long n = sendSome(socket, line.constData() + sent, std::size_t(line.size() - sent), err);
        if (n > 0) {
            sent += qsizetype(n);
            continue;
        }
        if (n < 0) {
            sendFailed = true;
            error = failure(err);
            return false;
        }
        if (deadline.hasExpired()) {
            error = QStringLiteral("%1: the instrument takes no data").arg(where());
            return false;
        }
        waitForSocket(socket, true, WritePassMs, err);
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
    int err = 0;
    if (waitForSocket(socket, false, ms, err) != SocketReady::Ready)
        return Wait::Nothing;
    char bytes[4096];
    std::size_t count = 0;
    switch (receiveSome(socket, bytes, sizeof bytes, count, err)) {
    case Received::Bytes:
        pending.append(bytes, qsizetype(count));
        return Wait::Input;
    case Received::Nothing:
        return Wait::Nothing;
    case Received::Ended:
        // Nothing more will come, but the connection may still take what we send.
        error = closed();
        return Wait::Failed;
    case Received::Failed:
        break;
    }
    error = failure(err);
    return Wait::Failed;
}
