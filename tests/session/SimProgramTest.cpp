// velmira-sim as a technician starts it to try a calibration without hardware: a reference current
// and channel errors on the command line, a new current on standard input, read through a session.
// And velmira-sim under remote control, as the Windows build's tests start it.
#include "DeviceSession.h"
#include "EventLog.h"
#include "RecordingUserInterface.h"
#include "Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs velmira-sim as a child process with options and standard input. start() must succeed before
// a session is made, since it fills in the settings that the session needs.
class SimProgram : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    RecordingUserInterface ui;
    QProcess sim;
    Settings settings;

    void TearDown() override
    {
        // Asks the program to end and waits for it, so that it is gone before the members, among
        // them the directory and the QProcess, are destroyed.
        sim.terminate();
        sim.waitForFinished(5000);
    }

    // Starts the program and points a settings file at the port it prints.
    bool start(const QStringList& options)
    {
        // VELMIRA_SIM_PATH has to be defined by the build as a string literal holding the
        // program's path.
        sim.start(QStringLiteral(VELMIRA_SIM_PATH), options);
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
            return false;
        // The first line of output is the port's path; trimmed() removes the line end, which would
        // otherwise break up the settings entry.
        const QByteArray port = sim.readLine().trimmed();
        settings.fileName = dir.filePath(QStringLiteral("velmira.ini"));
        QFile ini(settings.fileName);
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write("[init]\r\nAutoOpen=0\r\nport=" + port + "\r\n");
        return true;
    }
    // A line on standard input, and "state" after it: its answer shows the line was taken.
    void tell(const QByteArray& line)
    {
        // The program takes its lines in order, so an answer to "state" means that the line before
        // it was handled. Without this wait the next reading could still show the old current.
        sim.write(line + "\nstate\n");
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        sim.readAll();
    }
};

} // namespace

TEST_F(SimProgram, ReadsTheReferenceCurrentThroughEachChannelsErrorAndFollowsANewCurrent)
{
    ASSERT_TRUE(start({"--current", "10", "--gain1", "1.02", "--offset2", "-3", "--offset3", "2.6"}));
    DeviceSession session(settings);
    // A current of 10 A is 300 counts at 30 per ampere. Channel 1 reads 300 x 1.02 = 306, channel
    // 2 reads 300 - 3 = 297, and channel 3 reads 302.6, rounded to 303.
    std::optional<DeviceCurrents> currents = session.currents();
    ASSERT_TRUE(currents);
    EXPECT_EQ(currents->ADC1, 306);
    EXPECT_EQ(currents->ADC2, 297);
    EXPECT_EQ(currents->ADC3, 303);

    tell("current 20");
    // Chosen so that channel 2 reads the same as before: 600 x 0.5 - 3 = 297. A gain that was not
    // taken would give 597.
    tell("gain 2 0.5");
    currents = session.currents();
    ASSERT_TRUE(currents);
    EXPECT_EQ(currents->ADC1, 612);
    EXPECT_EQ(currents->ADC2, 297);
    EXPECT_EQ(currents->ADC3, 603);
}

TEST_F(SimProgram, RefusesAReferenceOptionItCannotUse)
{
    // In turn: a channel that does not exist, a negative noise, a current that is not a number,
    // and an offset without its channel number.
    for (const QStringList& options : {QStringList{"--gain4", "1.0"}, QStringList{"--noise", "-1"},
                                       QStringList{"--current", "ten"}, QStringList{"--offset", "2"}}) {
        QProcess bad;
        bad.start(QStringLiteral(VELMIRA_SIM_PATH), options);
        // A program that accepted the options would keep running, so the time-out is a failure
        // too.
        ASSERT_TRUE(bad.waitForFinished(5000)) << options.join(' ').toStdString();
        EXPECT_EQ(bad.exitCode(), 2) << options.join(' ').toStdString();
    }
}

namespace {

// velmira-sim driven over its control connection, as a test built for Windows drives it from under
// wine: the test listens on 127.0.0.1, the program connects, and every request gets one reply line.
class SimProgramControl : public ::testing::Test
{
protected:
    // Limits each single wait, not a whole request: in readLine every piece that arrives starts
    // the time anew.
    static constexpr int WaitMs = 5000;

    QTemporaryDir dir;
    RecordingUserInterface ui;
    QProcess sim;
    // -1 stands for no descriptor, here and in connection, and keeps the clean-up from closing one
    // that was not opened.
    int listener = -1;
    std::uint16_t port = 0;
    int connection = -1;
    // Bytes received after the last line handed out. One recv may bring several lines or part of
    // one, so the rest is kept for the next call.
    std::string unread;
    // Event lines in the order they came. They are not removed when waited for.
    std::vector<std::string> events;

    void TearDown() override
    {
        // Closed first because the program is expected to end when its connection does. Waiting
        // before that would only run into the time-out.
        closeConnection();
        if (sim.state() != QProcess::NotRunning && !sim.waitForFinished(WaitMs)) {
            ADD_FAILURE() << "velmira-sim did not end with its connection";
            // The failure is already recorded; killing the process keeps it from outliving the
            // test.
            sim.kill();
            sim.waitForFinished(WaitMs);
        }
        if (listener >= 0)
            ::close(listener);
    }

    // A port on 127.0.0.1 that refuses connections until listen() is called on it.
    bool bindPort()
    {
        // Close-on-exec keeps velmira-sim, started after this, from inheriting the socket.
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // sin_port is still 0 here, so the system picks a free port, and getsockname puts the
        // chosen one into address. Tests running side by side therefore do not compete for a fixed
        // number.
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port = ntohs(address.sin_port);
        return true;
    }
    bool startSim()
    {
        sim.start(QStringLiteral(VELMIRA_SIM_PATH), {QStringLiteral("--control"), QString::number(port)});
        return sim.waitForStarted(WaitMs);
    }
    bool acceptSim()
    {
        pollfd incoming{listener, POLLIN, 0};
        // Polling before accept4 bounds the wait; accept4 alone would block for good if the
        // program never connected.
        if (::listen(listener, 1) != 0 || ::poll(&incoming, 1, WaitMs) != 1)
            return false;
        connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        return connection >= 0;
    }
    // The order is fixed: the port number must be known before the program is started with it, and
    // the connection is accepted last. The first step that fails ends the chain.
    bool connectSim() { return bindPort() && startSim() && acceptSim(); }
    void closeConnection()
    {
        if (connection >= 0)
            ::close(connection);
        // Lets TearDown call this again after a test has closed the connection itself, without
        // closing a descriptor number that may have been reused.
        connection = -1;
    }

    // The next line from the program, events included; none when the connection ended or went quiet.
    std::optional<std::string> readLine()
    {
        for (;;) {
            // Looks through the kept bytes before waiting, as a complete line may have come along
            // with the previous one and nothing more may follow.
            const auto end = unread.find('\n');
            if (end != std::string::npos) {
                std::string line = unread.substr(0, end);
                unread.erase(0, end + 1);
                return line;
            }
            pollfd in{connection, POLLIN, 0};
            char buffer[4096];
            if (::poll(&in, 1, WaitMs) != 1)
                return std::nullopt;
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            // 0 means that the program closed its end, a negative value that receiving failed. A
            // last line without its line end is not handed out in either case.
            if (n <= 0)
                return std::nullopt;
            unread.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // The reply to one request; event lines before it are kept aside.
    std::string request(const std::string& line)
    {
        const std::string text = line + '\n';
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the whole test program. The texts returned on failure start with neither "ok" nor
        // "error", so a comparison with a reply fails and shows the reason.
        if (::send(connection, text.data(), text.size(), MSG_NOSIGNAL) != ssize_t(text.size()))
            return "(not sent)";
        for (;;) {
            const std::optional<std::string> reply = readLine();
            if (!reply)
                return "(no reply)";
            // rfind with position 0 can match only at the start, so this asks whether the line
            // begins with "event ".
            if (reply->rfind("event ", 0) != 0)
                return *reply;
            events.push_back(*reply);
        }
    }
    bool waitForEvent(const std::string& event)
    {
        // Looks first at events that request() has put aside. As they stay in the list, an event
        // with the same text as an earlier one is found at once, so tests wait for a different
        // current each time.
        while (std::find(events.begin(), events.end(), event) == events.end()) {
            const std::optional<std::string> line = readLine();
            if (!line)
                return false;
            // No request is open at this point, so every line must be an event; a reply would mean
            // that requests and replies have come out of step.
            EXPECT_EQ(line->rfind("event ", 0), 0u) << "a reply nobody asked for: " << *line;
            events.push_back(*line);
        }
        return true;
    }

    std::string path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    static std::string hex(const QByteArray& bytes) { return bytes.toHex().toUpper().toStdString(); }
    // A settings file that points the tool's port at path.
    Settings settingsFor(const std::string& port)
    {
        Settings settings;
        settings.fileName = dir.filePath(QStringLiteral("velmira.ini"));
        QFile ini(settings.fileName);
        // EXPECT rather than ASSERT because the function returns a value, and ASSERT needs one
        // that returns void.
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[init]\r\nAutoOpen=0\r\nport=" + QByteArray::fromStdString(port) + "\r\n");
        return settings;
    }
};

} // namespace

TEST_F(SimProgramControl, TheToolTalksToTheMeterOnItsLinkAndReadsTheStateSetThroughTheConnection)
{
    ASSERT_TRUE(connectSim());
    const std::string link = path("meter");
    const std::string opened = request("device-open " + link);
    ASSERT_EQ(opened.rfind("ok /dev/pts/", 0), 0u) << opened;
    // "ok " is three characters long, so substr(3) leaves the terminal's path, which must be where
    // the link points.
    EXPECT_EQ(QFileInfo(QString::fromStdString(link)).symLinkTarget().toStdString(), opened.substr(3));
    EXPECT_EQ(request("device-start"), "ok");

    const Settings settings = settingsFor(link);
    DeviceSession session(settings);
    ASSERT_TRUE(session.status());
    // The status command as the meter received it: its code and four zero bytes.
    EXPECT_EQ(request("device-frames"), "ok 0500000000");
    EXPECT_EQ(request("device-clear-frames"), "ok");
    // An empty list is answered with "ok" alone, without a space behind it.
    EXPECT_EQ(request("device-frames"), "ok");

    // Every field apart from its neighbours, the relay on, a manual count above one byte.
    const std::string state = "1 64 3 17 5 6 7 8 9 10 11 100 200 300 400 1023 513 " + hex("ROUND TRIP 16 B!");
    EXPECT_EQ(request("device-set-state " + state), "ok");
    EXPECT_EQ(request("device-get-state"), "ok " + state);
    const std::optional<DeviceStatus> status = session.status();
    ASSERT_TRUE(status);
    // The first 16 numbers of the state, in the same order. The manual count has no place in this
    // comparison and is covered by device-get-state above.
    const std::vector<int> reported{status->PortC,  status->PortB,   status->PortA,  status->Flags,
                                    status->Tflags, status->zofscur, status->CurInt, status->CurFrac,
                                    status->L1,     status->L2,      status->L3,     status->ADC0m,
                                    status->ADC0,   status->ADC1,    status->ADC2,   status->ADC3};
    EXPECT_EQ(reported, (std::vector<int>{1, 64, 3, 17, 5, 6, 7, 8, 9, 10, 11, 100, 200, 300, 400, 1023}));
    EXPECT_EQ(session.info(), QByteArray("ROUND TRIP 16 B!"));

    EXPECT_EQ(request("device-get-reference"), "ok none");
    // The current, then gain and offset for each of the three channels, then one last value that
    // may not be negative.
    EXPECT_EQ(request("device-set-reference 10 1.02 0 1 -3 0.5 2.6 0"), "ok");
    // 2.6 comes back as 2.6000000000000001: with 17 significant digits a double survives being
    // written and read again.
    EXPECT_EQ(request("device-get-reference"), "ok 10 1.02 0 1 -3 0.5 2.6000000000000001 0");
    const std::optional<DeviceCurrents> currents = session.currents();
    ASSERT_TRUE(currents);
    // The reference now decides the readings instead of the 200, 300 and 400 set before. 10 A is
    // 300 counts: 300 x 1.02 = 306, 300 - 3 = 297, and 300 x 0.5 + 2.6 = 152.6, rounded to 153.
    EXPECT_EQ(currents->ADC1, 306);
    EXPECT_EQ(currents->ADC2, 297);
    EXPECT_EQ(currents->ADC3, 153);

    EXPECT_EQ(request("device-hung-up"), "ok 0");
    EXPECT_EQ(request("device-hangup"), "ok");
    EXPECT_EQ(request("device-hung-up"), "ok 1");
}

TEST_F(SimProgramControl, TheSourceReportsWhatFlowsAsAnEventAndListsTheLinesItReceived)
{
    ASSERT_TRUE(connectSim());
    EXPECT_EQ(request("source-new"), "ok");
    const std::string link = path("source");
    const std::string opened = request("source-open-link " + link);
    ASSERT_EQ(opened.rfind("ok /dev/pts/", 0), 0u) << opened;
    // Port 0 asks for any free port; the reply names the one that was taken, and the client
    // further down connects to it.
    const std::string listening = request("source-listen-tcp 0");
    ASSERT_EQ(listening.rfind("ok ", 0), 0u) << listening;
    EXPECT_EQ(request("source-start"), "ok");

    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test.
    const int line = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line, 0);
    // The blank line in the middle is deliberate: it must be listed as received, and shows as "-"
    // among the hex texts.
    const std::string commands = "OUT 3 A\n\nOPER\n";
    EXPECT_EQ(::write(line, commands.data(), commands.size()), ssize_t(commands.size()));
    // The commands travel over the terminal and the requests over the socket, with no common
    // order. Only the event shows that the source has handled OUT and OPER, so the state is asked
    // for after it.
    EXPECT_TRUE(waitForEvent("event flowing 3"));
    ::close(line);
    EXPECT_EQ(request("source-state"), "ok 3 1 3");
    EXPECT_EQ(request("source-received"), "ok " + hex("OUT 3 A") + " - " + hex("OPER"));
    EXPECT_EQ(request("source-clear-received"), "ok");
    EXPECT_EQ(request("source-received"), "ok");

    // The port it reported is the one it answers on.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(listening.substr(3))));
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(client, "OPER?\n", 6, MSG_NOSIGNAL), 6);
    pollfd answer{client, POLLIN, 0};
    char reply[16] = {};
    ASSERT_EQ(::poll(&answer, 1, WaitMs), 1);
    // recv returns -1 on failure; max raises that to 0, since as an unsigned length it would
    // become huge.
    EXPECT_EQ(std::string(reply, std::size_t(std::max<ssize_t>(::recv(client, reply, sizeof reply, 0), 0))),
              "1\n");
    ::close(client);

    // Sets output and current without a command on either line, and still has to raise the event
    // as a command would.
    EXPECT_EQ(request("source-force 1 2.5"), "ok");
    EXPECT_TRUE(waitForEvent("event flowing 2.5"));
    EXPECT_EQ(request("source-state"), "ok 2.5 1 2.5");
}

// A client that sets the meter's reference from the events holds the source's answer back until it
// has done so: the tool reads the meter only once the source has answered.
TEST_F(SimProgramControl, AnAwaitedEventHoldsTheSourcesAnswerUntilItIsAcknowledged)
{
    // How long the line must stay silent to count as held back. The answer that follows the
    // acknowledgement gets the full WaitMs instead.
    constexpr int QuietMs = 300;
    ASSERT_TRUE(connectSim());
    EXPECT_EQ(request("source-new"), "ok");
    const std::string link = path("source");
    ASSERT_EQ(request("source-open-link " + link).rfind("ok ", 0), 0u);
    // Longer than a reply may take: a stop that kept waiting for the acknowledgement shows as no reply.
    EXPECT_EQ(request("source-event-wait 60000"), "ok");
    // An acknowledgement is accepted only for an event that has been sent; here the source has not
    // even started.
    EXPECT_EQ(request("source-event-done").rfind("error ", 0), 0u) << "no event waits yet";
    EXPECT_EQ(request("source-start"), "ok");
    EXPECT_EQ(request("source-event-wait 0").rfind("error ", 0), 0u)
        << "changed while events may be on their way";

    const int line = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line, 0);
    // Gives an empty string both when nothing arrives in time and when reading fails, so silence
    // can be compared like any other answer.
    const auto answerWithin = [line](int ms) {
        pollfd in{line, POLLIN, 0};
        char buffer[16] = {};
        if (::poll(&in, 1, ms) != 1)
            return std::string();
        return std::string(buffer, std::size_t(std::max<ssize_t>(::read(line, buffer, sizeof buffer), 0)));
    };
    // One write carries all three lines, so the question is already there when OPER raises the
    // event, and only the hold can delay its answer.
    const std::string switchOn = "OUT 3 A\nOPER\nOPER?\n";
    ASSERT_EQ(::write(line, switchOn.data(), switchOn.size()), ssize_t(switchOn.size()));
    EXPECT_TRUE(waitForEvent("event flowing 3"));
    EXPECT_EQ(answerWithin(QuietMs), "") << "answered before the event was acknowledged";
    // The hold applies to the source's line alone. The control connection has to stay responsive,
    // or the acknowledgement could not get through.
    EXPECT_EQ(request("source-state"), "ok 3 1 3") << "requests are still answered meanwhile";
    EXPECT_EQ(request("source-event-done"), "ok");
    EXPECT_EQ(answerWithin(WaitMs), "1\n");
    EXPECT_EQ(request("source-event-done").rfind("error ", 0), 0u) << "acknowledged twice";

    // Stopping lets a waiting event go; its late acknowledgement is still taken.
    const std::string switchOff = "STBY\nOPER?\n";
    ASSERT_EQ(::write(line, switchOff.data(), switchOff.size()), ssize_t(switchOff.size()));
    EXPECT_TRUE(waitForEvent("event flowing 0"));
    // The event has not been acknowledged and could wait 60 s, while request() gives up after 5 s
    // without a reply. An "ok" therefore means that stopping ended the wait.
    EXPECT_EQ(request("source-stop"), "ok");
    EXPECT_EQ(request("source-event-done"), "ok");
    ::close(line);
}

TEST_F(SimProgramControl, AnswersABadRequestWithAnErrorAndChangesNothing)
{
    ASSERT_TRUE(connectSim());
    // No meter and no source exist yet, so even well-formed requests such as device-start and
    // source-state must be refused.
    for (const char* bad : {"bogus", "", "device-start", "device-get-state", "source-state", "source-start",
                            "device-open", "device-open a b", "quit now"})
        EXPECT_EQ(request(bad).rfind("error ", 0), 0u) << '"' << bad << '"';
    // "-" opens the terminal without a link; the meter and source made here let the requests below
    // fail for their own contents.
    ASSERT_EQ(request("device-open -").rfind("ok /dev/pts/", 0), 0u);
    ASSERT_EQ(request("source-new"), "ok");
    // Taken before the bad requests and compared after them, which would also show a request that
    // was refused after being applied in part.
    const std::string state = request("device-get-state");
    // All 17 numbers are valid, so only the info text appended to this can be the reason for a
    // refusal.
    const std::string validState = "device-set-state 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 ";
    // Most entries break one rule in an otherwise good request. The first set-state has 16 numbers
    // instead of 17; the next two hold 256 in a byte field and 65536 in a 16-bit one. The info
    // texts are a byte short, an odd digit too long, and of the right 32 digits but ending in
    // "zz". device-open and source-new are refused because both objects exist already.
    const std::vector<std::string> badRequests{
        "device-open -",
        "source-new",
        "device-start now",
        "device-drift -1",
        "device-drift 1.5",
        "device-drift 0x10",
        "device-fault sometimes 0",
        "device-fault short -1",
        "device-fault short",
        "device-send 0 0a",
        "device-send 0 ABC",
        "device-send 0 0G",
        "device-send -5 00",
        "device-send 0",
        "device-flood many",
        "device-set-state 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 " + hex("0123456789ABCDEF"),
        "device-set-state 256 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 " + hex("0123456789ABCDEF"),
        "device-set-state 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 65536 17 " + hex("0123456789ABCDEF"),
        // Everything valid up to an info one byte short: nothing may have been taken before it.
        validState + hex("0123456789ABCDE"),
        validState + hex("0123456789ABCDEF") + "0",
        validState + hex("0123456789ABCDEF").substr(0, 30) + "zz",
        "device-set-reference 1 1 0 1 0 1 0",
        "device-set-reference 1 1 0 1 0 1 0 -1",
        "device-set-reference nan 1 0 1 0 1 0 0",
        "device-set-reference 1 1 0 1 0 1 x 0",
        "source-silent 2",
        "source-force 1 inf",
        "source-force on 1",
        "source-error-above some",
        "source-listen-tcp 65536",
        "source-settle -1",
        "source-open-link",
    };
    for (const std::string& bad : badRequests)
        EXPECT_EQ(request(bad).rfind("error ", 0), 0u) << bad;
    EXPECT_EQ(request("device-get-state"), state);
    EXPECT_EQ(request("device-get-reference"), "ok none");
    EXPECT_EQ(request("source-state"), "ok 0 0 0");
    // The source still starts, so the refused requests have not spoilt it; the request after this
    // one needs it running.
    EXPECT_EQ(request("source-start"), "ok");
    EXPECT_EQ(request("source-open-link -").rfind("error ", 0), 0u)
        << "a link opened under the running source";
}

namespace {

// How the test lets the program go; each way must stop its objects and remove its links.
enum class ControlEnd { ConnectionClosed, Quit, Terminated };

// Serves both the failure messages and the test names, so the texts must differ and hold only
// letters, digits or underscores.
const char* nameOf(ControlEnd end)
{
    // There is no default, which lets a compiler warn about an enumerator that is not handled; the
    // return behind the switch covers the last case.
    switch (end) {
    case ControlEnd::ConnectionClosed:
        return "ConnectionClosed";
    case ControlEnd::Quit:
        return "Quit";
    case ControlEnd::Terminated:
        break;
    }
    return "Terminated";
}

// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// ControlEnd. Failures then show the name instead of raw bytes.
void PrintTo(ControlEnd end, std::ostream* out)
{
    *out << nameOf(end);
}

// WithParamInterface adds GetParam() to the existing fixture, so the parameterised test keeps all
// its helpers.
class SimProgramControlEnds : public SimProgramControl, public ::testing::WithParamInterface<ControlEnd>
{
};

bool linkLeft(const std::string& path)
{
    // Asks about the link itself. A test for existence would follow it and miss a link left behind
    // after its terminal is gone.
    return QFileInfo(QString::fromStdString(path)).isSymLink();
}

} // namespace

TEST_P(SimProgramControlEnds, RemovesItsLinks)
{
    ASSERT_TRUE(connectSim());
    const std::string meter = path("meter");
    const std::string source = path("source");
    ASSERT_EQ(request("device-open " + meter).rfind("ok ", 0), 0u);
    ASSERT_EQ(request("source-new"), "ok");
    ASSERT_EQ(request("source-open-link " + source).rfind("ok ", 0), 0u);
    ASSERT_EQ(request("device-start"), "ok");
    ASSERT_EQ(request("source-start"), "ok");
    // Without this, links that were never made would pass as removed at the end.
    ASSERT_TRUE(linkLeft(meter) && linkLeft(source));

    switch (GetParam()) {
    case ControlEnd::ConnectionClosed:
        closeConnection();
        break;
    case ControlEnd::Quit:
        // The reply has to arrive before the program ends, so quitting is confirmed and not just
        // seen as a lost connection.
        EXPECT_EQ(request("quit"), "ok");
        // Nothing more comes: the program closes its end.
        EXPECT_FALSE(readLine());
        break;
    case ControlEnd::Terminated:
        sim.terminate();
        break;
    }
    ASSERT_TRUE(sim.waitForFinished(WaitMs));
    // A process killed by the signal would be reported as CrashExit, so NormalExit shows that
    // terminate() led to an orderly end.
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(linkLeft(meter));
    EXPECT_FALSE(linkLeft(source));
}

// The last argument names each run after its way of ending, such as RemovesItsLinks/Quit, instead
// of by a number.
INSTANTIATE_TEST_SUITE_P(SimProgramControl, SimProgramControlEnds,
                         ::testing::Values(ControlEnd::ConnectionClosed, ControlEnd::Quit,
                                           ControlEnd::Terminated),
                         [](const ::testing::TestParamInfo<ControlEnd>& info) { return nameOf(info.param); });

TEST_F(SimProgramControl, WaitsForTheTestToListen)
{
    // Started before anybody listens, as under wine the two come up in no fixed order.
    ASSERT_TRUE(bindPort());
    ASSERT_TRUE(startSim());
    // Leaves the program 300 ms in which the bound port refuses connections, because listen() is
    // called only in acceptSim. It must keep trying to get through afterwards.
    QThread::msleep(300);
    ASSERT_TRUE(acceptSim());
    EXPECT_EQ(request("device-open -").rfind("ok /dev/pts/", 0), 0u);
}

TEST_F(SimProgramControl, GivesUpWhenNobodyListens)
{
    ASSERT_TRUE(bindPort());
    ASSERT_TRUE(startSim());
    // The program has to give up by itself, as nothing here ends it; the limit is 15 s, three
    // times the usual wait.
    ASSERT_TRUE(sim.waitForFinished(3 * WaitMs));
    EXPECT_EQ(sim.exitCode(), 1);
    // The message has to name the address it tried, so that a failed start can be traced to the
    // connection.
    EXPECT_TRUE(sim.readAllStandardError().contains("127.0.0.1"));
}

TEST_F(SimProgramControl, RefusesABadPortOrAnotherOption)
{
    // Port 0 and 65536 lie just outside the usable range, and the third is not a number. The last
    // has a usable port but adds --link, which is refused together with --control.
    for (const QStringList& options :
         {QStringList{"--control", "0"}, QStringList{"--control", "65536"}, QStringList{"--control", "port"},
          QStringList{"--control", "5", "--link", dir.filePath("meter")}}) {
        QProcess bad;
        bad.start(QStringLiteral(VELMIRA_SIM_PATH), options);
        ASSERT_TRUE(bad.waitForFinished(WaitMs)) << options.join(' ').toStdString();
        EXPECT_EQ(bad.exitCode(), 2) << options.join(' ').toStdString();
    }
    // The refusal has to come before any work is done: the link named in the last case must not
    // have been made.
    EXPECT_FALSE(QFileInfo(dir.filePath("meter")).isSymLink());
}
