// The unattended run's cases that only Linux has: a source line answering garbage on a pseudo-terminal
// of the test's own, a TCP port held bound by a socket of its own, the guardian killed by signal.
#include "CalibrationRunWindows.h"
#include "ChildProcesses.h"
#include "EventLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// A line that answers every command with bytes no instrument's identity is made of.
class GarbageLine
{
public:
    GarbageLine()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
            ::ptsname_r(master, name, sizeof name) != 0)
            return;
        path = name;
        worker = std::thread([this] {
            while (!stop) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                    char buffer[256];
                    if (::read(master, buffer, sizeof buffer) > 0) [[maybe_unused]]
                        auto n = ::write(master, "\x01\xfe\x80\x7f\n", 5);
                }
            }
        });
    }
    ~GarbageLine()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        if (master >= 0)
            ::close(master);
    }
    std::string path;

private:
    int master = -1;
    std::atomic<bool> stop{false};
    std::thread worker;
};

} // namespace

// What the technician may have got wrong in [source]: a box that names the source and what to
// check, nothing switched on, the grid as it was.
TEST_F(CalibrationRunWindows, BadSourceSettingsGiveABoxAndEnergizeNothing)
{
    GarbageLine garbage;
    ASSERT_FALSE(garbage.path.empty());
    // A port held bound but not listening refuses every connection, and stays ours for the whole
    // test: a port merely closed again could be taken by another program, or by the connection
    // itself as its own source port, and then answer.
    struct HeldSocket
    {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ~HeldSocket()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } held;
    ASSERT_GE(held.fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(held.fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QByteArray refusedPort = QByteArray::number(ntohs(address.sin_port));
    struct Case
    {
        const char* what;
        QByteArray lines;
        QStringList expected; // fragments of the box's text
    };
    QTemporaryDir scratch;
    const QByteArray plainFile = QFile::encodeName(scratch.filePath(QStringLiteral("not-a-port")));
    QFile(QString::fromLocal8Bit(plainFile)).open(QIODevice::WriteOnly);
    const Case cases[] = {
        {"template without %1",
         "port=%PORT%\r\nSetCurrent=OUT A\r\n",
         {"SetCurrent=OUT A has no %1", "[source]"}},
        {"unreadable limit",
         "port=%PORT%\r\nMaxCurrent=0,5\r\n",
         {"MaxCurrent=0,5 is not a current", "[source] of /", "nothing was sent"}},
        {"every error counts as none",
         "port=%PORT%\r\nNoError=\r\n",
         {"NoError= is empty", "[source] of /", "nothing was sent"}},
        {"Off switches on", "port=%PORT%\r\nOff=OPER\r\n", {"Off=OPER is the same as On=", "[source] of /"}},
        {"garbage identity",
         "port=" + QByteArray::fromStdString(garbage.path) + "\r\n",
         {"is no identity", "check the baud rate"}},
        // A name the resolver refuses by itself: no query leaves the machine.
        {"unresolvable host",
         "host=no such source\r\ntcp=5025\r\n",
         {"source no such source:5025", "Host not found", "check host="}},
        {"refused connection", "host=127.0.0.1\r\ntcp=" + refusedPort + "\r\n", {"refused", "check tcp="}},
        {"no serial port",
         "port=" + plainFile + "\r\n",
         {"no serial port", "check that port= names a serial port"}},
    };
    start("port=%PORT%\r\n", "GridLines=10\r\n");
    const QString rowsBefore = graph->grid().cell(2, 10) + graph->grid().cell(3, 10);
    for (const Case& c : cases) {
        QFile ini(paths.dir + paths.name + QStringLiteral(".ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        QByteArray lines = c.lines;
        lines.replace("%PORT%", QByteArray::fromStdString(source.slavePath()));
        ini.write("[init]\r\nAutoOpen=0\r\nport=" + QByteArray::fromStdString(device.slavePath()) +
                  "\r\nGridLines=10\r\n[source]\r\n" + lines);
        ini.close();
        const int before = int(boxes.seen.size());
        runAction()->trigger();
        ASSERT_TRUE(boxes.waitForBoxes(before + 1, 20000)) << c.what;
        EXPECT_EQ(boxes.dialogsSeen, 0) << c.what;
        const QString text = boxes.seen.back().text;
        for (const QString& fragment : c.expected)
            EXPECT_TRUE(text.contains(fragment)) << c.what << ": " << text.toStdString();
    }
    EXPECT_TRUE(source.received().empty());
    EXPECT_FALSE(source.state().outputOn);
    EXPECT_EQ(graph->grid().cell(2, 10) + graph->grid().cell(3, 10), rowsBefore);
    EXPECT_FALSE(graph->isModified());
}

// The guardian killed mid-run (by hand, by an out-of-memory killer): the output would go on
// unwatched, so the run stops with a box saying why and the tool switches off itself.
TEST_F(CalibrationRunWindows, AGuardianThatDiesMidRunStopsTheRun)
{
    start("port=%PORT%\r\nSettle=60000\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"5", "6"});
    openRun(pressStart);
    int killed = 0;
    actWhen([this] { return source.state().outputOn; },
            [&] {
                // The tool's child of that name: its guardian.
                for (const ChildProcess& guardian : childrenNamed("velmira-guardian")) {
                    if (::kill(guardian.pid, SIGKILL) == 0)
                        ++killed;
                }
            });
    ASSERT_TRUE(boxes.waitForBoxes(1, 20000));
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_EQ(killed, 1);
    EXPECT_TRUE(
        boxes.texts().front().contains("the guardian process ended, so the output was no longer watched"))
        << boxes.texts().front().toStdString();
    EXPECT_EQ(linesStartingWith("OUT 6.000"), 0);
    expectSwitchedOff();
}
