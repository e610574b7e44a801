/*
 * Holds no meter in this process: calls become text requests to a velmira-sim, sent through
 * SimControlClient, and the answers come back as text fields that are parsed here. The constructor
 * starts the client, claims a COM port and has the meter opened on the link it got with that port;
 * only when all three worked is the device valid. State and reference travel whole, as fields in a
 * fixed order, so the methods that read and write them must change together. Nothing announces a
 * new frame, so waiting for frames means asking again and again.
 */
#include "VirtualDevice.h"

#include "ControlFields.h"
#include "SimControlClient.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <thread>

namespace {

using control::formatReal;
using control::parse;

using Clock = std::chrono::steady_clock;

// How often a wait for frames asks the meter for what it received.
constexpr auto FramePollInterval = std::chrono::milliseconds(10);
// Indexed by the value of a half byte, so the order of the digits matters.
constexpr char HexDigits[] = "0123456789ABCDEF";

// Writes two digits per byte, high half first: 0x3A gives "3A". The cast keeps the index between 0
// and 15 even if the elements were of a signed type.
template <typename Bytes> std::string hex(const Bytes& bytes)
{
    std::string text;
    for (const auto value : bytes) {
        const auto b = static_cast<std::uint8_t>(value);
        text += HexDigits[b >> 4];
        text += HexDigits[b & 0x0F];
    }
    return text;
}

// Bytes from upper-case hex digits; false for anything else.
bool fromHex(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // Both characters must have been used: for "4G" the parse succeeds with 4 but stops after
        // one character, and the text is refused. What bytes holds after a refusal is not a usable
        // result.
        if (error != std::errc() || end != text.data() + i + 2)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

// The words of the device-fault request.
const char* faultName(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::None:
        return "none";
    case ReplyFault::Silent:
        return "silent";
    case ReplyFault::Short:
        return "short";
    case ReplyFault::Extra:
        return "extra";
    case ReplyFault::Split:
        return "split";
    case ReplyFault::HangUp:
        return "hangup";
    }
    // Reached only by a value that is none of the enumerators.
    return "none";
}

} // namespace

// One velmira-sim that holds the meter, and the COM port that reaches its pseudo-terminal.
struct VirtualDevice::Line
{
    SimControlClient sim;
    std::string port;
    // Set as the last step of the constructor, once the meter has been opened.
    bool valid = false;
    // A change is read, changed here and set again: one at a time, as the source's sink and the
    // test may both change the meter.
    std::mutex changing;

    SimControlClient::Reply request(const std::string& text) { return sim.request(text); }
    // For requests whose answer is not looked at; the caller does not learn whether the change was
    // accepted.
    void command(const std::string& text) { sim.request(text); }
};

VirtualDevice::VirtualDevice() : line(std::make_unique<Line>())
{
    std::string link;
    if (!line->sim.start() || !line->sim.claimPort(line->port, link))
        return;
    // The link comes from claimPort(), so the port must be claimed before the meter can be opened
    // on it.
    const SimControlClient::Reply opened = line->request("device-open " + link);
    if (!opened.ok) {
        errno = SimControlClient::errnoOf(opened.error);
        return;
    }
    line->valid = true;
}

VirtualDevice::~VirtualDevice() = default;

bool VirtualDevice::isValid() const
{
    return line->valid;
}

const std::string& VirtualDevice::slavePath() const
{
    return line->port;
}

void VirtualDevice::start()
{
    if (isValid())
        line->command("device-start");
}

void VirtualDevice::stop()
{
    if (isValid())
        line->command("device-stop");
}

// Reads the fields by position, in the order in which changeState() writes them. A refused
// request, a wrong number of fields or an Info of the wrong length gives a default DeviceState,
// never a partly filled one.
DeviceState VirtualDevice::state() const
{
    DeviceState s;
    const SimControlClient::Reply reply = line->request("device-get-state");
    if (!reply.ok)
        return s;
    std::uint8_t* bytes[] = {&s.PortC,  &s.PortB,   &s.PortA, &s.Flags, &s.Tflags, &s.zofscur,
                             &s.CurInt, &s.CurFrac, &s.L1,    &s.L2,    &s.L3};
    // One field per entry of bytes, one per ADC word, and two more for ManualCount and the hex
    // text of Info.
    constexpr std::size_t Fields = std::size(bytes) + meter::AdcWords + 2;
    std::vector<std::uint8_t> info;
    if (reply.fields.size() != Fields || !fromHex(reply.fields.back(), info) || info.size() != s.Info.size())
        return DeviceState{};
    std::size_t next = 0;
    // Each number is parsed as an unsigned and then cut to its low eight bits, so a parsed 300
    // would be stored as 44.
    for (std::uint8_t* b : bytes) {
        unsigned value = 0;
        parse(reply.fields[next++], value);
        *b = static_cast<std::uint8_t>(value);
    }
    for (std::uint16_t& word : s.Adc)
        parse(reply.fields[next++], word);
    parse(reply.fields[next++], s.ManualCount);
    std::copy(info.begin(), info.end(), s.Info.begin());
    return s;
}

// Reads the whole state, changes the copy and sends all of it back. The callback must not call
// changeState() or changeReference() on the same device, as both take the lock held here.
void VirtualDevice::changeState(const std::function<void(DeviceState&)>& change)
{
    std::lock_guard lock(line->changing);
    DeviceState s = state();
    change(s);
    std::string request = "device-set-state";
    // to_string() writes each byte as a decimal number, so a PortC of 12 becomes " 12". The order
    // must match the array in state().
    for (const std::uint8_t b :
         {s.PortC, s.PortB, s.PortA, s.Flags, s.Tflags, s.zofscur, s.CurInt, s.CurFrac, s.L1, s.L2, s.L3})
        request += ' ' + std::to_string(b);
    for (const std::uint16_t word : s.Adc)
        request += ' ' + std::to_string(word);
    request += ' ' + std::to_string(s.ManualCount) + ' ' + hex(s.Info);
    line->command(request);
}

void VirtualDevice::setDrift(int counts)
{
    line->command("device-drift " + std::to_string(counts));
}

// Sends amps, then gain and offset of each channel, then noise; reference() expects the same
// order.
void VirtualDevice::setReference(const ReferenceCurrent& reference)
{
    std::string request = "device-set-reference " + formatReal(reference.amps);
    for (const ChannelError& error : reference.errors)
        request += ' ' + formatReal(error.gain) + ' ' + formatReal(error.offset);
    request += ' ' + std::to_string(reference.noise);
    line->command(request);
}

// setReference() does not take this lock itself, so it can be called while the lock is held.
void VirtualDevice::changeReference(const std::function<void(ReferenceCurrent&)>& change)
{
    std::lock_guard lock(line->changing);
    ReferenceCurrent reference = this->reference().value_or(ReferenceCurrent{});
    change(reference);
    setReference(reference);
}

std::optional<ReferenceCurrent> VirtualDevice::reference() const
{
    const SimControlClient::Reply reply = line->request("device-get-reference");
    // Amps and noise, plus a gain and an offset per channel: three channels would make 8 fields.
    // An answer with another number of fields counts as no reference.
    constexpr std::size_t Fields = 2 + 2 * std::tuple_size_v<decltype(ReferenceCurrent::errors)>;
    if (!reply.ok || reply.fields.size() != Fields)
        return std::nullopt;
    ReferenceCurrent reference;
    std::size_t next = 0;
    parse(reply.fields[next++], reference.amps);
    for (ChannelError& error : reference.errors) {
        parse(reply.fields[next++], error.gain);
        parse(reply.fields[next++], error.offset);
    }
    parse(reply.fields[next], reference.noise);
    return reference;
}

// A negative param is sent as 0.
void VirtualDevice::setFault(ReplyFault fault, int param)
{
    line->command(std::string("device-fault ") + faultName(fault) + ' ' + std::to_string(std::max(param, 0)));
}

// Two bytes 01 FF with a delay of 20 ms become "device-send 20 01FF". A negative delay is sent as
// 0, and "-" stands for no bytes, so the request keeps both its arguments.
void VirtualDevice::sendUnsolicited(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay)
{
    line->command("device-send " + std::to_string(std::max<long long>(delay.count(), 0)) + ' ' +
                  (bytes.empty() ? std::string("-") : hex(bytes)));
}

// Only the count is sent; the pattern is not built on this side.
void VirtualDevice::flood(std::size_t count)
{
    line->command("device-flood " + std::to_string(count));
}

void VirtualDevice::hangUp()
{
    line->command("device-hangup");
}

// True only for an accepted request answered with the single field "1"; a failed request reads as
// not hung up.
bool VirtualDevice::hungUp() const
{
    const SimControlClient::Reply reply = line->request("device-hung-up");
    return reply.ok && reply.fields == std::vector<std::string>{"1"};
}

// Each field is one frame in hex, so a 5-byte frame takes ten digits. A field that does not decode
// to exactly one frame is left out.
std::vector<SimFrame> VirtualDevice::frames() const
{
    std::vector<SimFrame> frames;
    const SimControlClient::Reply reply = line->request("device-frames");
    std::vector<std::uint8_t> bytes;
    for (const std::string& field : reply.fields) {
        SimFrame frame{};
        if (!fromHex(field, bytes) || bytes.size() != frame.size())
            continue;
        std::copy(bytes.begin(), bytes.end(), frame.begin());
        frames.push_back(frame);
    }
    return frames;
}

void VirtualDevice::clearFrames()
{
    line->command("device-clear-frames");
}

// The frames are counted before the time is checked, so even a timeout of 0 gets one look. The
// wait can run past its limit: with 25 ms and instant answers it looks at about 0, 10, 20 and 30
// ms, and gives up at 30.
bool VirtualDevice::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const
{
    const auto giveUp = Clock::now() + timeout;
    for (;;) {
        if (frames().size() >= count)
            return true;
        if (Clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(FramePollInterval);
    }
}

// A failed request reads as not drained, so a caller that polls this keeps waiting.
bool VirtualDevice::drained() const
{
    const SimControlClient::Reply reply = line->request("device-drained");
    return reply.ok && reply.fields == std::vector<std::string>{"1"};
}
