// The guardian as the run starts it, with one end of a socket pair as the source's connection:
// what it writes there, and when, is what a source would receive.
#include "ChildProcesses.h"
#include "GuardianLink.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <csignal>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class GuardianProcess : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    int connection[2] = {-1, -1}; // [0] the tool's, [1] the instrument's
    const QByteArray switchOff = "STBY\nOUT 0.000 A\n";

    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, connection), 0); }
    void TearDown() override
    {
        for (const int fd : connection)
            if (fd >= 0)
                ::close(fd);
    }
    QString logFile() const { return dir.filePath(QStringLiteral("velmira-guardian.log")); }
    GuardianLink::Orders orders(int watchdogMs = 60000) const
    {
        GuardianLink::Orders orders;
        orders.source = connection[0];
        orders.offLine = "STBY";
        orders.zeroLine = "OUT 0.000 A";
        orders.sourceName = QStringLiteral("source");
        orders.logFile = logFile();
        orders.watchdogMs = watchdogMs;
        return orders;
    }
    // What the instrument's end receives within ms, and whether the connection ended meanwhile
    // (every holder of the tool's end closed it).
    struct Received
    {
        QByteArray bytes;
        bool ended = false;
    };
    Received receive(int ms, qsizetype enough = -1)
    {
        Received received;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline &&
               (enough < 0 || received.bytes.size() < enough)) {
            pollfd readable{connection[1], POLLIN, 0};
            if (::poll(&readable, 1, 10) <= 0)
                continue;
            char bytes[256];
            const ssize_t n = ::read(connection[1], bytes, sizeof bytes);
            if (n <= 0) {
                received.ended = true;
                break;
            }
            received.bytes.append(bytes, n);
        }
        return received;
    }
    // The guardian's log once it holds a whole line: written just after the switch-off's bytes.
    QByteArray logged() const
    {
        QByteArray text;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QFile file(logFile());
                text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                return text.endsWith('\n');
            },
            5000))
            << "no whole line in the guardian's log";
        return text;
    }
};

} // namespace

TEST_F(GuardianProcess, TheToolsWordEndsItWithoutAWriteAndItLetsGoOfTheConnection)
{
    GuardianLink link;
    QString error;
    ASSERT_TRUE(link.start(orders(), error)) << error.toStdString();
    EXPECT_TRUE(link.stillWatching());
    link.outputIsOff();
    EXPECT_FALSE(link.watching());
    // Once the tool closes its own end too, nothing holds the connection: a serial port is free.
    ::close(connection[0]);
    connection[0] = -1;
    const Received received = receive(5000);
    EXPECT_EQ(received.bytes, QByteArray());
    EXPECT_TRUE(received.ended);
    EXPECT_FALSE(QFile::exists(logFile()));
}

TEST_F(GuardianProcess, ALinkClosedWithoutTheWordSwitchesTheOutputOffAndLogsIt)
{
    {
        GuardianLink link;
        QString error;
        ASSERT_TRUE(link.start(orders(), error)) << error.toStdString();
        // The tool's end of the source stays open here: the guardian writes through its own copy.
    }
    EXPECT_EQ(receive(5000, switchOff.size()).bytes, switchOff);
    const QByteArray line = logged();
    EXPECT_TRUE(line.contains(" guardian: the tool ended while the output could be live; sent to source: "
                              "STBY (written), OUT 0.000 A (written)\n"))
        << line.toStdString();
    EXPECT_TRUE(
        QDateTime::fromString(QString::fromLatin1(line.left(19)), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            .isValid())
        << line.toStdString();
}

TEST_F(GuardianProcess, SignsOfLifeHoldTheWatchdogOffAndTheirEndSwitchesTheOutputOff)
{
    constexpr int WatchdogMs = 300;
    GuardianLink link;
    QString error;
    ASSERT_TRUE(link.start(orders(WatchdogMs), error)) << error.toStdString();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * WatchdogMs);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(link.stillWatching());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(receive(0).bytes, QByteArray());
    // Silent now, as a hung tool.
    EXPECT_EQ(receive(10000, switchOff.size()).bytes, switchOff);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !link.stillWatching(); }, 5000));
    EXPECT_TRUE(link.switchedOffByGuardian());
    EXPECT_TRUE(logged().contains("the run stalled for more than 0 s")) << logged().toStdString();
}

// What ends the tool must not end the guardian, and the guardian must not keep the tool's other
// files open (a meter port, a pipe a caller waits on to end).
TEST_F(GuardianProcess, ItRunsInASessionOfItsOwnDeafToTheToolsSignalsWithOnlyItsOwnDescriptors)
{
    int inherited[2];
    ASSERT_EQ(::pipe(inherited), 0); // without close-on-exec, as a careless library would open one
    GuardianLink link;
    QString error;
    ASSERT_TRUE(link.start(orders(), error)) << error.toStdString();
    ::close(inherited[1]);
    pollfd ended{inherited[0], POLLIN, 0};
    char byte = 0;
    EXPECT_TRUE(::poll(&ended, 1, 5000) == 1 && ::read(inherited[0], &byte, 1) == 0)
        << "the guardian holds the pipe's write end";
    ::close(inherited[0]);

    QString status;
    pid_t guardian = 0;
    for (const ChildProcess& child : childrenNamed("velmira-guardian")) {
        guardian = child.pid;
        EXPECT_EQ(child.fields.value(3).toInt(), int(guardian)) << "not the leader of its own session";
        QFile file(QStringLiteral("/proc/%1/status").arg(guardian));
        if (file.open(QIODevice::ReadOnly))
            status = QString::fromLatin1(file.readAll());
    }
    ASSERT_NE(guardian, 0);
    const QString ignoredLine = status.split('\n').filter(QStringLiteral("SigIgn:")).value(0);
    const qulonglong ignored = ignoredLine.mid(7).trimmed().toULongLong(nullptr, 16);
    for (const int number : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGPIPE})
        EXPECT_TRUE(ignored & (1ull << (number - 1)))
            << "signal " << number << " in " << ignoredLine.toStdString();
    EXPECT_EQ(QDir(QStringLiteral("/proc/%1/fd").arg(guardian))
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                  .size(),
              5)
        << "standard input, output and error, the source and the link";
    link.outputIsOff();
}

TEST_F(GuardianProcess, AGuardianThatCannotBeStartedIsReportedAndNothingIsWritten)
{
    const QString program = GuardianLink::program();
    const auto restore = qScopeGuard([program] { GuardianLink::setProgram(program); });
    struct Case
    {
        const char* what;
        QString program;
        QString expected;
    };
    QFile notExecutable(dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    const Case cases[] = {
        {"missing", dir.filePath(QStringLiteral("missing")), QStringLiteral("No such file")},
        {"not executable", notExecutable.fileName(), QStringLiteral("Permission denied")},
        // Runs, but takes no orders: it ends at once with its usage.
        {"not a guardian", QStringLiteral("/bin/false"), QStringLiteral("it ended with code 1")},
    };
    for (const Case& c : cases) {
        GuardianLink::setProgram(c.program);
        GuardianLink link;
        QString error;
        EXPECT_FALSE(link.start(orders(), error)) << c.what;
        EXPECT_FALSE(link.watching()) << c.what;
        EXPECT_TRUE(error.contains(c.program) && error.contains(c.expected))
            << c.what << ": " << error.toStdString();
    }
    EXPECT_EQ(receive(200).bytes, QByteArray());
}
