// velmira-sim: a virtual meter on a pseudo-terminal, for demonstrations and manual testing of the tool.
#include "ControlSession.h"
#include "PortLink.h"
#include "VirtualDevice.h"
#include "VirtualSource.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace meter;

namespace {

constexpr const char* kUsage =
    "usage: velmira-sim [--link PATH] [--info TEXT] [--adc W0m,W0,W1,W2,W3] [--drift N]\n"
    "                   [--flags BYTE] [--fault silent|short:N|extra|split:MS|hangup]\n"
    "                   [--current A] [--gainK G] [--offsetK C] [--noise N]   (K = 1, 2, 3)\n"
    "                   [--garbage BYTES_PER_SECOND]\n"
    "                   [--source-link PATH] [--source-tcp PORT] [--source-settle MS]\n"
    "                   [--source-error-above A]\n"
    "       velmira-sim --control PORT\n"
    "Prints the path of its port and answers the meter's commands on it until SIGINT or SIGTERM.\n"
    "A reference current (--current, or any of the reference options) makes ADC1..ADC3 read\n"
    "round(A x 30 x G + C) plus up to +-N counts of noise.\n"
    "--garbage sends that many bytes of noise a second, unasked, as a faulty meter or a wrong\n"
    "baud rate does; \"garbage 0\" stops it.\n"
    "A reference source (--source-link: a second port, --source-tcp: 127.0.0.1 only) takes\n"
    "*IDN? OUT <A> A, OPER, STBY, OUT?, OPER?, ERR? and *RST; while its output is on it sets the\n"
    "reference current, in standby the current is 0 A. Its port and TCP port follow on the next lines.\n"
    "Commands on standard input: adc K WORD | drift N | fault KIND[:N] | send HEX... | flood N | hangup | "
    "state\n"
    "                            current A | gain K G | offset K C | noise N\n"
    "                            source-silent | source-answer | source-freeze | source-thaw\n"
    "                            source-half-close | source-reject-off | source-accept-off\n"
    "                            source-flood BYTES | source-on A\n"
    "source-freeze: the source swallows every line without obeying or answering; source-half-close:\n"
    "it ends its sending side of the TCP connections; source-reject-off: STBY is refused with an\n"
    "error; source-flood: the next query is answered with BYTES bytes; source-on: the output is on\n"
    "at A amperes, as a killed tool may have left it.\n"
    "--control: no meter or source of its own; it connects to 127.0.0.1:PORT and takes requests\n"
    "there, one a line, each answered with one line (device-open LINK, device-get-state, source-new,\n"
    "source-open-link LINK, ...), for a test program that cannot hold the virtual meter itself. It\n"
    "takes no other option, uses neither standard input nor output, and ends when the connection\n"
    "closes, on \"quit\", SIGINT or SIGTERM.\n";

// Base 0 lets the text choose its notation: "31", "0x1F" and "037" all give 31. The whole text
// must be a number, so "12x" gives nullopt. A number too large for long comes back clamped to its
// limit, so the range is for the caller to check.
std::optional<long> parseNumber(const std::string& text)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 0);
    // For an empty text strtol leaves end on the terminating zero, just as after a complete
    // number, so emptiness needs its own test.
    if (text.empty() || *end != '\0')
        return std::nullopt;
    return value;
}

std::optional<double> parseReal(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also accepts "inf" and "nan", and turns "1e999" into infinity; isfinite keeps all of
    // these out of the reference current.
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "current A", "gain K G", "offset K C" or "noise N", from an option or a line of standard input.
bool changeReference(ReferenceCurrent& reference, const std::string& what, const std::string& channel,
                     const std::string& value)
{
    // The number is read before anything is written, so a value that does not parse leaves the
    // reference as it was.
    const std::optional<double> number = parseReal(value);
    if (!number)
        return false;
    if (what == "current" || what == "noise") {
        // These two apply to all channels alike, so a leftover such as the "1" of "--current1" is
        // refused. Noise must be a whole count from 0 to AdcMax: 2.5 differs from its floor 2 and
        // fails.
        if (!channel.empty())
            return false;
        if (what == "current")
            reference.amps = *number;
        else if (*number < 0 || *number != std::floor(*number) || *number > AdcMax)
            return false;
        else
            reference.noise = static_cast<int>(*number);
        return true;
    }
    // Channels count from 1 for the user and from 0 in the array: "gain 2 1.05" sets
    // errors[1].gain to 1.05. Channel 0, or one past the array's size, is refused before it is
    // used as an index.
    const std::optional<long> k = parseNumber(channel);
    if (!k || *k < 1 || *k > long(reference.errors.size()))
        return false;
    ChannelError& error = reference.errors[static_cast<std::size_t>(*k - 1)];
    if (what == "gain")
        error.gain = *number;
    else if (what == "offset")
        error.offset = *number;
    else
        return false;
    return true;
}

// "--gain2" is the option of "gain 2".
bool referenceOption(const std::string& arg, std::string& what, std::string& channel)
{
    // A prefix match, with whatever follows the name handed on as the channel: "--offset3" gives
    // "offset" and "3", "--noise" gives "noise" and an empty channel. A nonsense suffix still
    // matches here; changeReference is what refuses it.
    for (const char* name : {"current", "noise", "gain", "offset"}) {
        const std::string option = std::string("--") + name;
        if (arg.rfind(option, 0) == 0) {
            what = name;
            channel = arg.substr(option.size());
            return true;
        }
    }
    return false;
}

// Reads KIND or KIND:N, so "short:3" gives Short with param 3. Both outputs are set whenever the
// result is true. After false they may be half changed or untouched, so callers must not use them.
bool parseFault(const std::string& text, ReplyFault& fault, int& param)
{
    const auto colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    // Without a colon the argument is empty. The kinds that take no number require that, while for
    // "short" and "split" parseNumber then fails, which makes their number mandatory.
    const std::string arg = colon == std::string::npos ? "" : text.substr(colon + 1);
    param = 0;
    if (kind == "none" || kind == "silent" || kind == "extra" || kind == "hangup") {
        fault = kind == "none"     ? ReplyFault::None
                : kind == "silent" ? ReplyFault::Silent
                : kind == "extra"  ? ReplyFault::Extra
                                   : ReplyFault::HangUp;
        return arg.empty();
    }
    auto value = parseNumber(arg);
    if (!value || *value < 0)
        return false;
    param = static_cast<int>(*value);
    if (kind == "short")
        fault = ReplyFault::Short;
    else if (kind == "split")
        fault = ReplyFault::Split;
    else
        return false;
    return true;
}

// Takes exactly AdcWords values separated by commas, each from 0 to AdcMax. On failure the words
// before the bad one have already been overwritten, so the array counts only when the result is
// true.
bool parseAdc(const std::string& list, std::array<std::uint16_t, AdcWords>& adc)
{
    std::stringstream in(list);
    std::string item;
    for (auto& word : adc) {
        if (!std::getline(in, item, ','))
            return false;
        auto value = parseNumber(item);
        if (!value || *value < 0 || *value > AdcMax)
            return false;
        word = static_cast<std::uint16_t>(*value);
    }
    // Another item after the last word means the list is too long.
    return !std::getline(in, item, ',');
}

void printState(const DeviceState& s)
{
    std::printf("PortB %02X Flags %02X relay %s manual count %u ADC %u %u %u %u %u\n", s.PortB, s.Flags,
                (s.PortB & RelayBit) ? "on" : "off", s.ManualCount, s.Adc[0], s.Adc[1], s.Adc[2], s.Adc[3],
                s.Adc[4]);
    // A program driving the meter through a pipe waits for this line.
    std::fflush(stdout);
}

// Noise on the line at a steady rate: the bytes owed since the stream started go out in small
// bursts, as a meter with a broken firmware or a line at the wrong baud rate delivers them.
class GarbageStream
{
public:
    using Clock = std::chrono::steady_clock;
    // While garbage runs, main uses this as its poll timeout, so at 1000 bytes a second a burst is
    // about 20 bytes.
    static constexpr int BurstMs = 20;

    // Restarting the clock and the count makes the new rate apply from now on; otherwise sendDue
    // would charge it for all the time since the old start. Rate 0 makes running() false, which
    // stops the stream.
    void setRate(long bytesPerSecond)
    {
        rate = bytesPerSecond;
        started = Clock::now();
        sent = 0;
    }
    bool running() const { return rate > 0; }
    // Must be called regularly, as main does after each poll: nothing is sent between calls, and a
    // late call sends all that has built up.
    void sendDue(VirtualDevice& device)
    {
        if (!running())
            return;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        // Counted from the start of the stream rather than from the last call, so rounding never
        // adds up. At 1000 bytes a second, 250 ms after the start and with 240 sent, 250 - 240 =
        // 10 bytes are due. At 10 bytes a second nothing is due before 100 ms.
        const long long owed = static_cast<long long>(rate) * elapsed.count() / 1000 - sent;
        if (owed <= 0)
            return;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(owed));
        for (std::uint8_t& byte : bytes) {
            // Every byte value, printable or not, in no order the tool could take for a reply.
            noise = noise * 1103515245u + 12345u;
            // The low bits of such a generator repeat after a short cycle, the lowest eight after
            // 256 steps, so the byte is taken from higher up.
            byte = static_cast<std::uint8_t>(noise >> 16);
        }
        device.sendUnsolicited(std::move(bytes));
        sent += owed;
    }

private:
    long rate = 0;
    Clock::time_point started;
    long long sent = 0;
    // A fixed seed that setRate leaves alone: each run of the program produces the same sequence,
    // and a change of rate continues it.
    std::uint32_t noise = 1;
};

// One line from standard input; false when it could not be understood.
bool runCommand(VirtualDevice& device, GarbageStream& garbage, VirtualSource* source, const std::string& line)
{
    std::istringstream in(line);
    std::string command;
    in >> command;
    // A blank line is no error and does nothing.
    if (command.empty())
        return true;
    if (command == "adc") {
        long k = -1, word = -1;
        in >> k >> word;
        // A missing or malformed number puts the stream in a failed state, which is why it is
        // tested along with the ranges. Here K is the index into the ADC words themselves, from 0,
        // unlike the channel of gain and offset.
        if (!in || k < 0 || k >= AdcWords || word < 0 || word > AdcMax)
            return false;
        device.changeState([&](DeviceState& s) { s.Adc[k] = static_cast<std::uint16_t>(word); });
    } else if (command == "drift") {
        int counts = -1;
        in >> counts;
        if (!in || counts < 0)
            return false;
        device.setDrift(counts);
    } else if (command == "fault") {
        std::string kind;
        in >> kind;
        // Left unset on purpose of parseFault, which fills both before it returns true; they are
        // read only after that.
        ReplyFault fault;
        int param;
        if (!parseFault(kind, fault, param))
            return false;
        device.setFault(fault, param);
    } else if (command == "send") {
        std::vector<std::uint8_t> bytes;
        std::string hex;
        while (in >> hex) {
            // The prefix makes a bare "1F" hexadecimal, giving 31, while "100" is 256 and too
            // large for a byte. Bytes are gathered first, so one bad item means that none of the
            // line is sent.
            auto value = parseNumber("0x" + hex);
            if (!value || *value > 0xFF)
                return false;
            bytes.push_back(static_cast<std::uint8_t>(*value));
        }
        device.sendUnsolicited(std::move(bytes));
    } else if (command == "flood") {
        long count = -1;
        in >> count;
        if (!in || count < 0)
            return false;
        device.flood(static_cast<std::size_t>(count));
    } else if (command == "garbage") {
        long rate = -1;
        in >> rate;
        if (!in || rate < 0)
            return false;
        garbage.setRate(rate);
    } else if (command == "hangup") {
        device.hangUp();
    } else if (command == "current" || command == "noise" || command == "gain" || command == "offset") {
        // The third word is read only to notice a surplus. "gain 2 1.05" needs first and second,
        // while "current 1.5" must leave second empty.
        std::string first, second, rest;
        in >> first >> second >> rest;
        const bool perChannel = command == "gain" || command == "offset";
        if (!rest.empty() || (perChannel ? second.empty() : !second.empty()))
            return false;
        // The callback writes ok through a reference and it is returned straight afterwards, so
        // changeReference has to run the callback before it returns.
        bool ok = true;
        device.changeReference([&](ReferenceCurrent& reference) {
            ok = perChannel ? changeReference(reference, command, first, second)
                            : changeReference(reference, command, "", first);
        });
        return ok;
    } else if (command == "state") {
        // The source's line goes out ahead of the meter's, because printState ends with the flush
        // and a waiting program then has both.
        if (source) {
            const VirtualSource::State s = source->state();
            std::printf("source %.3f A output %s\n", s.setting, s.outputOn ? "on" : "off");
        }
        printState(device.state());
    } else if (source && (command == "source-silent" || command == "source-answer")) {
        // Each source command also tests the pointer, so without a source it falls through to the
        // last branch and is reported as not understood. The two names of a pair share a branch,
        // and the comparison yields the on or off value.
        source->setSilent(command == "source-silent");
    } else if (source && (command == "source-freeze" || command == "source-thaw")) {
        source->setFrozen(command == "source-freeze");
    } else if (source && command == "source-half-close") {
        source->halfCloseTcp();
    } else if (source && (command == "source-reject-off" || command == "source-accept-off")) {
        source->setRejectOff(command == "source-reject-off");
    } else if (source && command == "source-flood") {
        long bytes = -1;
        in >> bytes;
        if (!in || bytes <= 0)
            return false;
        source->setFloodReply(static_cast<std::size_t>(bytes));
    } else if (source && command == "source-on") {
        std::string amps;
        in >> amps;
        char* end = nullptr;
        const double value = std::strtod(amps.c_str(), &end);
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // refused together with negative currents.
        if (amps.empty() || *end != '\0' || !(value >= 0))
            return false;
        source->forceOutput(true, value);
    } else {
        return false;
    }
    return true;
}

bool placeLink(const std::string& path, const std::string& target)
{
    // No path means that no link was asked for, which counts as success, so main can call this
    // without testing the option first.
    if (path.empty())
        return true;
    if (!placePortLink(path, target)) {
        std::perror(("velmira-sim: " + path).c_str());
        return false;
    }
    return true;
}

// SIGINT and SIGTERM are taken through a descriptor, so the device thread never sees them.
int stopSignalDescriptor()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A thread inherits the mask of the one that creates it, so this has to run before any other
    // thread starts. A thread without the mask could receive SIGTERM and end the process with its
    // links still in place.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return signalfd(-1, &stopSignals, SFD_CLOEXEC);
}

// Looks without waiting and without reading the signal. As nothing here reads the descriptor, it
// stays readable once a stop signal has come, and a later check still sees it.
bool signalPending(int signals)
{
    pollfd stop{signals, POLLIN, 0};
    return ::poll(&stop, 1, 0) > 0;
}

// Started by wine, the program may find its standard descriptors closed. A socket or a terminal
// opened then would take their numbers, and a message meant for stderr would land in the protocol.
void holdStandardDescriptors()
{
    // Goes upwards because open returns the lowest free number: with 0 closed, /dev/null lands on
    // 0 itself and is simply kept. Only when it lands elsewhere is it duplicated onto fd and the
    // spare closed.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

// The program that started us listens already or will in a moment: under wine the two do not
// start in a fixed order. -1 when no connection came (or a stop signal arrived meanwhile).
int connectControl(std::uint16_t port, int signals)
{
    constexpr auto RetryFor = std::chrono::seconds(5);
    constexpr int RetryMs = 50;
    const auto giveUp = std::chrono::steady_clock::now() + RetryFor;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    for (;;) {
        // Each attempt gets a new socket, since the state of one whose connect failed is not
        // specified.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            std::perror("velmira-sim: control socket");
            return -1;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // A request and its reply are one short line each; neither may wait for more to send.
            const int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            return fd;
        }
        // Saved before close, which may change errno.
        const int err = errno;
        ::close(fd);
        // Only a refused or interrupted attempt is worth repeating. With a pause of 50 ms that
        // allows roughly 100 attempts in the five seconds; any other error ends the wait at once.
        if ((err != ECONNREFUSED && err != EINTR) || std::chrono::steady_clock::now() >= giveUp) {
            std::fprintf(stderr, "velmira-sim: control port 127.0.0.1:%u: %s\n", unsigned(port),
                         std::strerror(err));
            return -1;
        }
        // The pause between attempts is a poll on the signal descriptor, so SIGINT or SIGTERM cuts
        // it short instead of waiting for the deadline.
        pollfd stop{signals, POLLIN, 0};
        if (::poll(&stop, 1, RetryMs) > 0)
            return -1;
    }
}

// The sim's end of the control connection. A reply and an event line each go out whole under one
// lock: events come from the source's thread while the main thread replies.
class ControlLine
{
public:
    // The descriptor is borrowed: runControlMode opens it and closes it, after the session has
    // finished.
    explicit ControlLine(int fd) : fd(fd) {}

    void send(const std::string& line)
    {
        const std::string text = line + '\n';
        std::lock_guard lock(mutex);
        std::size_t sent = 0;
        // A send may take only part of the text. The lock is held over the whole loop, or a line
        // from the other thread could slip in between two parts.
        while (sent < text.size()) {
            const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            // The other side is gone: the main loop sees the connection end and finishes.
            if (n <= 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
    }

private:
    int fd;
    std::mutex mutex;
};

// Serves one control connection from connect to close. The result is 0 for every end after
// connecting, and 1 when the signal descriptor or the connection could not be had.
int runControlMode(std::uint16_t port)
{
    // Comes before any descriptor is opened, so that neither the signal descriptor nor the socket
    // can take one of the numbers 0 to 2.
    holdStandardDescriptors();
    // Whatever wine left as standard error, and the connection once its peer is gone, must give an
    // error, never end the program before it removed its links.
    ::signal(SIGPIPE, SIG_IGN);
    const int signals = stopSignalDescriptor();
    if (signals < 0) {
        std::perror("velmira-sim: signals");
        return 1;
    }
    const int fd = connectControl(port, signals);
    // connectControl gives -1 both for a failure and for a stop signal; a signal still pending
    // tells them apart and makes it a normal exit.
    if (fd < 0)
        return signalPending(signals) ? 0 : 1;

    // Declared before the session, whose callback refers to it, so that it is destroyed after the
    // session.
    ControlLine line(fd);
    ControlSession session([&line](const std::string& event) { line.send(event); });
    // TCP keeps no line boundaries: one recv may bring half a request or several. What follows the
    // last newline waits here for the next bytes.
    std::string pending;
    while (!session.quitRequested()) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents & POLLIN)
            break;
        // A hang-up or an error also goes on to recv, which then reports it as 0 or -1 and ends
        // the loop.
        if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        // The quit flag is tested before each request, so the request that sets it still gets its
        // reply, while lines already received behind it are dropped.
        for (auto end = pending.find('\n'); end != std::string::npos && !session.quitRequested();
             end = pending.find('\n')) {
            const std::string request = pending.substr(0, end);
            pending.erase(0, end + 1);
            line.send(session.reply(request));
        }
    }
    // The source's thread sends its events on the connection: it stops before the connection closes.
    session.finish();
    ::close(fd);
    return 0;
}

} // namespace

// Reads all options before it creates anything, then sets up the meter and the optional source,
// and serves standard input until a stop signal. Exit codes: 0 for a normal end or --help, 1 when
// a port, link or descriptor fails, 2 for bad usage.
int main(int argc, char** argv)
{
    std::string link;
    // Optional where "not given" differs from every value: what stays unset leaves the device's
    // own setting untouched.
    std::optional<std::string> info;
    std::optional<std::array<std::uint16_t, AdcWords>> adc;
    std::optional<std::uint8_t> flags;
    int drift = 0;
    ReplyFault fault = ReplyFault::None;
    int faultParam = 0;
    std::optional<ReferenceCurrent> reference;
    GarbageStream garbage;
    std::string sourceLink;
    std::optional<long> sourceTcp;
    long sourceSettle = 0;
    std::optional<double> sourceErrorAbove;
    std::optional<long> control;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Every option but help takes a value, so a last argument standing alone is a usage error.
        if (!hasValue) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        const std::string value = argv[++i];
        bool ok = true;
        std::string what, channel;
        if (referenceOption(arg, what, channel)) {
            // The first reference option creates the reference, and later ones change the same
            // object, so "--gain1 1.02 --noise 3" adds up in any order.
            if (!reference)
                reference.emplace();
            ok = changeReference(*reference, what, channel, value);
        } else if (arg == "--link") {
            link = value;
        } else if (arg == "--info") {
            info = value;
        } else if (arg == "--adc") {
            adc.emplace();
            ok = parseAdc(value, *adc);
        } else if (arg == "--drift") {
            auto n = parseNumber(value);
            ok = n && *n >= 0;
            drift = ok ? static_cast<int>(*n) : 0;
        } else if (arg == "--flags") {
            auto n = parseNumber(value);
            ok = n && *n >= 0 && *n <= 0xFF;
            if (ok)
                flags = static_cast<std::uint8_t>(*n);
        } else if (arg == "--fault") {
            ok = parseFault(value, fault, faultParam);
        } else if (arg == "--garbage") {
            auto n = parseNumber(value);
            ok = n && *n >= 0;
            if (ok)
                garbage.setRate(*n);
        } else if (arg == "--source-link") {
            sourceLink = value;
        } else if (arg == "--source-tcp") {
            sourceTcp = parseNumber(value);
            ok = sourceTcp && *sourceTcp >= 0 && *sourceTcp <= 65535;
        } else if (arg == "--source-settle") {
            auto n = parseNumber(value);
            ok = n && *n >= 0;
            sourceSettle = ok ? *n : 0;
        } else if (arg == "--source-error-above") {
            sourceErrorAbove = parseReal(value);
            ok = sourceErrorAbove.has_value();
        } else if (arg == "--control") {
            control = parseNumber(value);
            // The program connects to this port, so 0 is refused here, although --source-tcp
            // accepts it.
            ok = control && *control >= 1 && *control <= 65535;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "velmira-sim: bad option %s %s\n%s", arg.c_str(), value.c_str(), kUsage);
            return 2;
        }
    }

    if (control) {
        // The objects and their settings come by requests, so nothing else may be asked for here.
        if (argc != 3) {
            std::fprintf(stderr, "velmira-sim: --control takes no other option\n%s", kUsage);
            return 2;
        }
        return runControlMode(static_cast<std::uint16_t>(*control));
    }

    // Stands before the device and the source so that threads they start inherit the blocked
    // signals.
    int signals = stopSignalDescriptor();

    VirtualDevice device;
    if (!device.isValid() || signals < 0) {
        std::perror("velmira-sim: pseudo-terminal");
        return 1;
    }
    device.changeState([&](DeviceState& s) {
        if (info) {
            s.Info.fill(' ');
            // The field has a fixed size: a longer text is cut, and a shorter one keeps the spaces
            // filled in above.
            std::memcpy(s.Info.data(), info->data(), std::min(info->size(), s.Info.size()));
        }
        if (adc)
            s.Adc = *adc;
        if (flags)
            s.Flags = *flags;
    });
    device.setDrift(drift);
    if (reference)
        device.setReference(*reference);
    device.setFault(fault, faultParam);

    // The source's output is the meter's reference current: its setting while on, 0 A in standby.
    std::unique_ptr<VirtualSource> source;
    // Only a link or a TCP port brings a source into being; --source-settle and
    // --source-error-above alone have no effect.
    if (!sourceLink.empty() || sourceTcp) {
        // The callback keeps a reference to device, which is declared earlier and therefore
        // outlives the source.
        source = std::make_unique<VirtualSource>([&device](double amps) {
            device.changeReference([amps](ReferenceCurrent& r) { r.amps = amps; });
        });
        // The source begins in standby, so this overrides the amperes of --current, while gains,
        // offsets and noise given as options stay.
        device.changeReference([](ReferenceCurrent& r) { r.amps = 0.0; });
        source->setSettle(std::chrono::milliseconds(sourceSettle));
        source->setErrorAbove(sourceErrorAbove);
        if (!sourceLink.empty() && !source->openLink()) {
            std::perror("velmira-sim: source pseudo-terminal");
            return 1;
        }
        if (sourceTcp && !source->listenTcp(static_cast<std::uint16_t>(*sourceTcp))) {
            std::perror("velmira-sim: source TCP port");
            return 1;
        }
    }

    // Links are in place before any path is printed, so a program that waits for the output can
    // open them at once.
    if (!placeLink(link, device.slavePath()) || (source && !placeLink(sourceLink, source->slavePath())))
        return 1;
    device.start();
    std::printf("%s\n", device.slavePath().c_str());
    if (source) {
        source->start();
        if (!sourceLink.empty())
            std::printf("source %s\n", source->slavePath().c_str());
        // Taken from the source rather than from the option, so it is the port actually bound.
        if (sourceTcp)
            std::printf("source tcp 127.0.0.1:%u\n", unsigned(source->tcpPort()));
    }
    std::fflush(stdout);

    // The end of standard input does not end the program: the meter goes on answering until a
    // signal, as when started with input from /dev/null.
    bool readInput = true;
    std::string pending;
    for (;;) {
        // poll ignores an entry whose descriptor is -1. Left in the set, an input at its end would
        // be ready every time and the loop would spin.
        pollfd fds[2] = {{signals, POLLIN, 0}, {readInput ? STDIN_FILENO : -1, POLLIN, 0}};
        const int poll = ::poll(fds, 2, garbage.running() ? GarbageStream::BurstMs : -1);
        // Runs after every wake-up, whether from the timeout, input or a failed poll, and sends
        // only what the elapsed time calls for.
        garbage.sendDue(device);
        if (poll < 0)
            continue;
        if (fds[0].revents & POLLIN)
            break;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                readInput = false;
                continue;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
            // Runs each complete line and keeps the rest for the next read, so "dri" followed by
            // "ft 2\n" is one command. A last line without a newline is never run.
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!runCommand(device, garbage, source.get(), line))
                    std::fprintf(stderr, "velmira-sim: not understood: %s\n", line.c_str());
            }
        }
    }

    // The source goes first because its callback changes the device: after stop no sink call is
    // left to come, and the device can stop in turn.
    if (source)
        source->stop();
    device.stop();
    if (!link.empty())
        ::unlink(link.c_str());
    if (!sourceLink.empty())
        ::unlink(sourceLink.c_str());
    return 0;
}
