/*
 * Turns one line of text into one action on a virtual meter or a virtual source, and the outcome
 * into one line of answer. reply() splits the request, finds its row in the table of requests(),
 * checks the argument count and the object the row needs, then runs the row's lambda, which
 * converts its arguments with the parsers at the top. Failures travel as exceptions and become
 * "error" lines in reply(). Current changes go the other way: sendFlowing() runs on the source's
 * thread and may wait there for source-event-done, sharing its counters with the requests under
 * eventMutex. A source's lines and event wait have to be set up before source-start.
 */
#include "ControlSession.h"

#include "PortLink.h"
#include "VirtualDevice.h"
#include "VirtualSource.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace {

using Fields = std::vector<std::string>;

// A request that cannot be carried out; its text follows "error" in the reply.
struct BadRequest : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A flood or a reply larger than this is no test of the tool, only a way to exhaust the machine.
constexpr long long MaxFloodBytes = 64ll << 20;
// A digit's position is its value: hexBytes() subtracts this array's address from what strchr
// finds, and hex() indexes it with four bits.
constexpr char HexDigits[] = "0123456789ABCDEF";

// Reads errno, so call it straight after the failed call, before anything else can overwrite the
// value. The exception is returned, and the caller throws it.
BadRequest systemError()
{
    return BadRequest(std::strerror(errno));
}

// Cuts at every single space and keeps empty fields, so "source-settle  5" with two spaces gives
// three fields and is then refused for having two arguments. The result has at least one field,
// even for an empty line.
Fields splitFields(const std::string& line)
{
    Fields fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        // Without a further space the length is computed from npos and is far too large; substr
        // cuts it at the end of the line, which yields the last field.
        fields.push_back(line.substr(start, space - start));
        if (space == std::string::npos)
            return fields;
        start = space + 1;
    }
}

// Reads a whole decimal number within low and high, both included. from_chars skips no blanks,
// takes no plus sign and ignores the locale, so " 5" and "+5" are refused.
long long integer(const std::string& text, long long low, long long high, const char* what)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    // Comparing next with end refuses trailing text such as "12x", and a number too large for long
    // long arrives as an error code, not as a wrapped value.
    if (text.empty() || error != std::errc() || next != end || value < low || value > high)
        throw BadRequest(std::string("bad ") + what + ": " + text);
    return value;
}

// The range passed to integer() is what makes the narrowing cast lossless; byte() and word() work
// the same way, so "256" as a byte is an error and never becomes 0.
int count(const std::string& text, const char* what)
{
    return static_cast<int>(integer(text, 0, INT_MAX, what));
}

std::uint8_t byte(const std::string& text, const char* what)
{
    return static_cast<std::uint8_t>(integer(text, 0, 0xFF, what));
}

std::uint16_t word(const std::string& text, const char* what)
{
    return static_cast<std::uint16_t>(integer(text, 0, 0xFFFF, what));
}

// Unlike integer(), this goes through strtod, which is more lenient, so the checks after it
// restore the rule that the whole field must be one finite number.
double real(const std::string& text, const char* what)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod skips leading blanks, hence the look at the first character. Empty text needs its own
    // test because strtod would stop at the terminator and return 0. The finite test refuses "inf"
    // and "nan" as well as "1e999", which overflows to infinity.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) || *end != '\0' ||
        !std::isfinite(value))
        throw BadRequest(std::string("bad ") + what + ": " + text);
    return value;
}

bool flag(const std::string& text, const char* what)
{
    if (text != "0" && text != "1")
        throw BadRequest(std::string("bad ") + what + " (0 or 1): " + text);
    return text == "1";
}

// Two digits make one byte, and empty text gives no bytes. The even length is checked first
// because the loop reads text[i + 1] without a further test.
std::vector<std::uint8_t> hexBytes(const std::string& text, const char* what)
{
    std::vector<std::uint8_t> bytes;
    if (text.size() % 2 != 0)
        throw BadRequest(std::string("bad ") + what + " (an odd number of hex digits): " + text);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const char* high = std::strchr(HexDigits, text[i]);
        const char* low = std::strchr(HexDigits, text[i + 1]);
        // strchr also finds the terminating zero of HexDigits, so a zero character in the text
        // would pass as a digit of value 16 without the explicit tests.
        if (text[i] == '\0' || text[i + 1] == '\0' || !high || !low)
            throw BadRequest(std::string("bad ") + what + " (upper-case hex digits): " + text);
        // For "3F" the positions are 3 and 15, and 3 << 4 | 15 gives 63.
        bytes.push_back(static_cast<std::uint8_t>((high - HexDigits) << 4 | (low - HexDigits)));
    }
    return bytes;
}

template <typename Bytes> std::string hex(const Bytes& bytes)
{
    std::string text;
    for (const auto value : bytes) {
        // A plain char can be negative, and shifting it would index before the start of HexDigits;
        // the cast brings each element into 0 to 255 first.
        const auto b = static_cast<std::uint8_t>(value);
        text += HexDigits[b >> 4];
        text += HexDigits[b & 0x0F];
    }
    return text;
}

// Enough digits that the other side reads back exactly the same double.
std::string formatReal(double value)
{
    // The longest results, such as -2.2250738585072014e-308, take 24 characters and the
    // terminator, so nothing is cut off.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string formatFlag(bool value)
{
    return value ? "1" : "0";
}

// Maps the word of a device-fault request to its value. The match is exact, and an unknown word is
// refused with the list of valid ones.
ReplyFault fault(const std::string& kind)
{
    static constexpr std::pair<std::string_view, ReplyFault> kinds[] = {
        {"none", ReplyFault::None},   {"silent", ReplyFault::Silent}, {"short", ReplyFault::Short},
        {"extra", ReplyFault::Extra}, {"split", ReplyFault::Split},   {"hangup", ReplyFault::HangUp},
    };
    for (const auto& [name, value] : kinds) {
        if (kind == name)
            return value;
    }
    throw BadRequest("bad fault (none, silent, short, extra, split or hangup): " + kind);
}

} // namespace

// One row of the request table. reply() enforces arguments and needs before it calls run, so a
// lambda may index its arguments up to that count and dereference the needed object without
// checking. A new row must state both correctly.
struct ControlSession::Request
{
    enum class Needs { Nothing, Device, Source };

    std::string_view name;
    std::size_t arguments;
    Needs needs;
    // The reply's fields after "ok".
    std::function<Fields(ControlSession&, const Arguments&)> run;
};

ControlSession::ControlSession(EventSink events) : events(std::move(events)) {}

ControlSession::~ControlSession()
{
    // Has to happen in the destructor's body: members are destroyed in reverse order, so the mutex
    // and condition variable would otherwise be gone before the source whose thread uses them.
    finish();
}

// Can run more than once: resetting an empty pointer does nothing and the list of links is
// emptied, so the destructor may follow an explicit call.
void ControlSession::finish()
{
    stopSource([this] { source.reset(); });
    sourceRunning = false;
    device.reset();
    for (const std::string& path : links)
        removePortLink(path);
    links.clear();
}

// Sends the event and, when a wait is set, holds the source's thread until this event is
// acknowledged, the wait runs out or stopSource() releases it.
void ControlSession::sendFlowing(double amps)
{
    std::unique_lock lock(eventMutex);
    const std::string line = "event flowing " + formatReal(amps);
    // A wait of zero means the client acknowledges nothing. The event then leaves the counters
    // alone and is sent without the lock, so a slow sink does not block requests that need
    // eventMutex.
    if (eventWait.count() == 0) {
        lock.unlock();
        events(line);
        return;
    }
    // Counted and sent under the lock, so the acknowledgement cannot overtake its count.
    const std::uint64_t number = ++eventsAwaited;
    events(line);
    // wait_for gives up the mutex while it sleeps, which lets source-event-done take it and count.
    // Comparing with this event's own number keeps a late acknowledgement from releasing the next
    // one: if event 1 timed out and is acknowledged during event 2, the count is 1 and event 2
    // still waits.
    eventAcknowledged.wait_for(lock, eventWait,
                               [&] { return eventsAcknowledged >= number || eventWaitsReleased; });
}

// Every path that ends the source's thread goes through here, with the actual stopping passed in
// as a function.
void ControlSession::stopSource(const std::function<void()>& stop)
{
    {
        std::lock_guard lock(eventMutex);
        eventWaitsReleased = true;
    }
    eventAcknowledged.notify_all();
    // Runs without eventMutex, since the source's thread may need it to get out of sendFlowing().
    // Events sent meanwhile do not wait, because the release flag is still set.
    stop();
    // Cleared only after the stop, so that events wait again if the source is started later.
    std::lock_guard lock(eventMutex);
    eventWaitsReleased = false;
}

// Puts a link at path that leads to target; "-" asks for none. A failure is thrown with the
// system's error text.
void ControlSession::placeLink(const std::string& path, const std::string& target)
{
    if (path == "-")
        return;
    if (!placePortLink(path, target))
        throw systemError();
    // Recorded only once placed, so finish() removes no path that this session failed to place,
    // and a path used again is listed once.
    if (std::find(links.begin(), links.end(), path) == links.end())
        links.push_back(path);
}

// Checks go from the name to the argument count to the needed object, and the first failure
// decides the text. Nothing is thrown for a request that fails in its lambda; the exception's text
// becomes the reply.
std::string ControlSession::reply(const std::string& request)
{
    if (request.empty())
        return "error empty request";
    const Fields fields = splitFields(request);
    const Arguments arguments(fields.begin() + 1, fields.end());
    for (const Request& known : requests()) {
        if (fields.front() != known.name)
            continue;
        // The count must match exactly, and empty fields count too: "device-start " with a
        // trailing space has one argument and is refused.
        if (arguments.size() != known.arguments)
            return "error " + fields.front() + " takes " + std::to_string(known.arguments) + " argument" +
                   (known.arguments == 1 ? "" : "s");
        if (known.needs == Request::Needs::Device && !device)
            return "error no device: device-open first";
        if (known.needs == Request::Needs::Source && !source)
            return "error no source: source-new first";
        try {
            std::string line = "ok";
            // The lambda finishes before the first field is appended, so a failing request never
            // yields a half-built "ok" line.
            for (const std::string& field : known.run(*this, arguments))
                line += ' ' + field;
            return line;
        } catch (const std::exception& error) {
            // A bad_alloc from an absurd size is the client's mistake too: the objects stay usable.
            return std::string("error ") + error.what();
        }
    }
    return "error unknown request: " + fields.front();
}

// Built at the first call and shared by all sessions, which is why the lambdas get the session as
// a parameter instead of capturing it.
const std::vector<ControlSession::Request>& ControlSession::requests()
{
    using Needs = Request::Needs;
    using Self = ControlSession;
    using Args = Arguments;
    static const std::vector<Request> table = {
        {"device-open", 1, Needs::Nothing,
         [](Self& self, const Args& args) -> Fields {
             if (self.device)
                 throw BadRequest("the device is already open");
             // Kept in a local until the link is in place: if either step throws, self.device
             // stays empty and device-open can be tried again.
             auto opened = std::make_unique<VirtualDevice>();
             if (!opened->isValid())
                 throw systemError();
             self.placeLink(args[0], opened->slavePath());
             self.device = std::move(opened);
             return {self.device->slavePath()};
         }},
        {"device-start", 0, Needs::Device,
         [](Self& self, const Args&) -> Fields {
             self.device->start();
             return {};
         }},
        {"device-stop", 0, Needs::Device,
         [](Self& self, const Args&) -> Fields {
             self.device->stop();
             return {};
         }},
        {"device-get-state", 0, Needs::Device,
         [](Self& self, const Args&) -> Fields {
             const DeviceState s = self.device->state();
             // The order is a contract with device-set-state, which reads the same fields back:
             // eleven bytes, the ADC words, the manual count, then the info as one hex field.
             Fields fields;
             for (const std::uint8_t b : {s.PortC, s.PortB, s.PortA, s.Flags, s.Tflags, s.zofscur, s.CurInt,
                                          s.CurFrac, s.L1, s.L2, s.L3})
                 fields.push_back(std::to_string(b));
             for (const std::uint16_t w : s.Adc)
                 fields.push_back(std::to_string(w));
             fields.push_back(std::to_string(s.ManualCount));
             fields.push_back(hex(s.Info));
             return fields;
         }},
        {"device-set-state", 18, Needs::Device,
         [](Self& self, const Args& args) -> Fields {
             DeviceState s;
             std::uint8_t* bytes[] = {&s.PortC,  &s.PortB,   &s.PortA, &s.Flags, &s.Tflags, &s.zofscur,
                                      &s.CurInt, &s.CurFrac, &s.L1,    &s.L2,    &s.L3};
             std::size_t next = 0;
             for (std::uint8_t* b : bytes)
                 *b = byte(args[next++], "state byte");
             for (std::uint16_t& w : s.Adc)
                 w = word(args[next++], "ADC word");
             s.ManualCount = word(args[next++], "manual count");
             const std::vector<std::uint8_t> info = hexBytes(args[next], "info");
             // The copy below writes as many bytes as were parsed, so a longer text would run past
             // the end of s.Info.
             if (info.size() != s.Info.size())
                 throw BadRequest("bad info (32 hex digits): " + args[next]);
             std::copy(info.begin(), info.end(), s.Info.begin());
             // Applied only after all arguments have been parsed into the local s, so a bad one
             // leaves the device's state as it was.
             self.device->changeState([&s](DeviceState& state) { state = s; });
             return {};
         }},
        {"device-drift", 1, Needs::Device,
         [](Self& self, const Args& args) -> Fields {
             self.device->setDrift(count(args[0], "drift"));
             return {};
         }},
        {"device-get-reference", 0, Needs::Device,
         [](Self& self, const Args&) -> Fields {
             const std::optional<ReferenceCurrent> reference = self.device->reference();
             // A single "none" tells the client that no reference is set; otherwise the fields
             // come in the order device-set-reference takes them.
             if (!reference)
                 return {"none"};
             Fields fields{formatReal(reference->amps)};
             for (const ChannelError& error : reference->errors) {
                 fields.push_back(formatReal(error.gain));
                 fields.push_back(formatReal(error.offset));
             }
             fields.push_back(std::to_string(reference->noise));
             return fields;
         }},
        {"device-set-reference", 8, Needs::Device,
         [](Self& self, const Args& args) -> Fields {
             ReferenceCurrent reference;
             reference.amps = real(args[0], "amps");
             // Argument 0 is the current, then come a gain and an offset per channel, and the
             // noise is last: 1 + 3 * 2 + 1 makes the eight arguments.
             std::size_t next = 1;
             for (ChannelError& error : reference.errors) {
                 error.gain = real(args[next++], "gain");
                 error.offset = real(args[next++], "offset");
             }
             reference.noise = count(args[next], "noise");
             self.device->setReference(reference);
             return {};
         }},
        {"device-fault", 2, Needs::Device,
         [](Self& self, const Args& args) -> Fields {
             self.device->setFault(fault(args[0]), count(args[1], "fault parameter"));
             return {};
         }},
        {"device-send", 2, Needs::Device,
         [](Self& self, const Args& args) -> Fields {
             const int delay = count(args[0], "delay");
             // "-" stands for no bytes, as an empty field would be hard to see in a line split at
             // spaces.
             std::vector<std::uint8_t> bytes =
                 args[1] == "-" ? std::vector<std::uint8_t>{} : hexBytes(args[1], "bytes");
             self.device->sendUnsolicited(std::move(bytes), std::chrono::milliseconds(delay));
             return {};
         }},
        {"device-flood", 1, Needs::Device,
         [](Self& self, const Args& args) -> Fields {
             self.device->flood(static_cast<std::size_t>(integer(args[0], 0, MaxFloodBytes, "byte count")));
             return {};
         }},
        {"device-hangup", 0, Needs::Device,
         [](Self& self, const Args&) -> Fields {
             self.device->hangUp();
             return {};
         }},
        {"device-hung-up", 0, Needs::Device,
         [](Self& self, const Args&) -> Fields { return {formatFlag(self.device->hungUp())}; }},
        {"device-frames", 0, Needs::Device,
         [](Self& self, const Args&) -> Fields {
             Fields fields;
             // One hex field per frame; with no frames the reply is a bare "ok".
             for (const SimFrame& frame : self.device->frames())
                 fields.push_back(hex(frame));
             return fields;
         }},
        {"device-clear-frames", 0, Needs::Device,
         [](Self& self, const Args&) -> Fields {
             self.device->clearFrames();
             return {};
         }},
        {"device-drained", 0, Needs::Device,
         [](Self& self, const Args&) -> Fields { return {formatFlag(self.device->drained())}; }},

        {"source-new", 0, Needs::Nothing,
         [](Self& self, const Args&) -> Fields {
             if (self.source)
                 throw BadRequest("the source already exists");
             // Called on the source's thread each time its output current changes.
             self.source = std::make_unique<VirtualSource>([&self](double amps) { self.sendFlowing(amps); });
             return {};
         }},
        {"source-open-link", 1, Needs::Source,
         [](Self& self, const Args& args) -> Fields {
             if (self.sourceRunning)
                 throw BadRequest("the source runs: source-stop first");
             if (self.sourceLinkOpened)
                 throw BadRequest("the source's link is already open");
             if (!self.source->openLink())
                 throw systemError();
             self.sourceLinkOpened = true;
             self.placeLink(args[0], self.source->slavePath());
             return {self.source->slavePath()};
         }},
        {"source-listen-tcp", 1, Needs::Source,
         [](Self& self, const Args& args) -> Fields {
             // 0 passes the range check, and the reply carries the port the source reports, not
             // the argument.
             const auto port = static_cast<std::uint16_t>(integer(args[0], 0, 65535, "port"));
             if (self.sourceRunning)
                 throw BadRequest("the source runs: source-stop first");
             if (self.sourceListening)
                 throw BadRequest("the source already listens");
             if (!self.source->listenTcp(port))
                 throw systemError();
             self.sourceListening = true;
             return {std::to_string(self.source->tcpPort())};
         }},
        {"source-start", 0, Needs::Source,
         [](Self& self, const Args&) -> Fields {
             self.source->start();
             // Set after start() returns; from here on, opening a line or changing the event wait
             // is refused until source-stop or source-hangup.
             self.sourceRunning = true;
             return {};
         }},
        {"source-stop", 0, Needs::Source,
         [](Self& self, const Args&) -> Fields {
             // Going through stopSource() matters here: the source's thread may be waiting for an
             // acknowledgement that cannot be handled until this request has returned.
             self.stopSource([&self] { self.source->stop(); });
             self.sourceRunning = false;
             return {};
         }},
        {"source-hangup", 0, Needs::Source,
         [](Self& self, const Args&) -> Fields {
             self.stopSource([&self] { self.source->hangUp(); });
             self.sourceRunning = false;
             return {};
         }},
        {"source-event-wait", 1, Needs::Source,
         [](Self& self, const Args& args) -> Fields {
             // Set while no event can be on its way, so every event after the reply is awaited.
             if (self.sourceRunning)
                 throw BadRequest("the source runs: source-stop first");
             const auto wait = std::chrono::milliseconds(count(args[0], "wait"));
             std::lock_guard lock(self.eventMutex);
             self.eventWait = wait;
             return {};
         }},
        {"source-event-done", 0, Needs::Source,
         [](Self& self, const Args&) -> Fields {
             {
                 std::lock_guard lock(self.eventMutex);
                 // Keeps the acknowledged count from passing the awaited one. With both at 3, a
                 // stray acknowledgement would make it 4, and event 4 would then go through
                 // without waiting.
                 if (self.eventsAcknowledged >= self.eventsAwaited)
                     throw BadRequest("no event waits for its acknowledgement");
                 ++self.eventsAcknowledged;
             }
             // Notified after the lock is released, so the woken thread can take the mutex at
             // once.
             self.eventAcknowledged.notify_all();
             return {};
         }},
        {"source-settle", 1, Needs::Source,
         [](Self& self, const Args& args) -> Fields {
             self.source->setSettle(std::chrono::milliseconds(count(args[0], "settling time")));
             return {};
         }},
        {"source-error-above", 1, Needs::Source,
         [](Self& self, const Args& args) -> Fields {
             // "none" removes the limit; any other text has to be a finite number.
             self.source->setErrorAbove(args[0] == "none" ? std::nullopt
                                                          : std::optional<double>(real(args[0], "amps")));
             return {};
         }},
        {"source-silent", 1, Needs::Source,
         [](Self& self, const Args& args) -> Fields {
             self.source->setSilent(flag(args[0], "silent"));
             return {};
         }},
        {"source-frozen", 1, Needs::Source,
         [](Self& self, const Args& args) -> Fields {
             self.source->setFrozen(flag(args[0], "frozen"));
             return {};
         }},
        {"source-half-close", 0, Needs::Source,
         [](Self& self, const Args&) -> Fields {
             self.source->halfCloseTcp();
             return {};
         }},
        {"source-reject-off", 1, Needs::Source,
         [](Self& self, const Args& args) -> Fields {
             self.source->setRejectOff(flag(args[0], "reject-off"));
             return {};
         }},
        {"source-flood-reply", 1, Needs::Source,
         [](Self& self, const Args& args) -> Fields {
             self.source->setFloodReply(
                 static_cast<std::size_t>(integer(args[0], 0, MaxFloodBytes, "byte count")));
             return {};
         }},
        {"source-force", 2, Needs::Source,
         [](Self& self, const Args& args) -> Fields {
             // Parsed in its own statement because C++ leaves the order of call arguments open;
             // when both are bad, the reply names the output.
             const bool on = flag(args[0], "output");
             self.source->forceOutput(on, real(args[1], "amps"));
             return {};
         }},
        {"source-state", 0, Needs::Source,
         [](Self& self, const Args&) -> Fields {
             // One call fetches all three values, so they come from a single answer of the source
             // and not from separate queries.
             const VirtualSource::State s = self.source->state();
             return {formatReal(s.setting), formatFlag(s.outputOn), formatReal(s.flowing)};
         }},
        {"source-received", 0, Needs::Source,
         [](Self& self, const Args&) -> Fields {
             Fields fields;
             // Lines go out as hex because they may contain spaces, which would split a field; an
             // empty line becomes "-" so that it still counts as one.
             for (const std::string& line : self.source->received())
                 fields.push_back(line.empty() ? "-" : hex(line));
             return fields;
         }},
        {"source-clear-received", 0, Needs::Source,
         [](Self& self, const Args&) -> Fields {
             self.source->clearReceived();
             return {};
         }},
        {"quit", 0, Needs::Nothing,
         [](Self& self, const Args&) -> Fields {
             // Only sets the flag, so this request still gets its "ok"; the device and source stay
             // as they are until finish().
             self.quit = true;
             return {};
         }},
    };
    return table;
}
