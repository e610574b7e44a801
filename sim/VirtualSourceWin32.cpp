#include "VirtualSource.h"

#include "ControlFields.h"
#include "SimControlClient.h"

#include <cerrno>
#include <charconv>

namespace {

using control::flag;
using control::formatReal;
using control::parse;

// How long the program's source waits for the sink to have acted on a change before it answers
// the tool anyway: far beyond the two requests a sink makes of the meter.
constexpr int SinkWaitMs = 10000;
constexpr char FlowingEvent[] = "flowing ";

// A received line's text from its hex ("-": an empty line).
std::string fromHex(const std::string& field)
{
    std::string text;
    if (field == "-")
        return text;
    for (std::size_t i = 0; i + 1 < field.size(); i += 2) {
        unsigned value = 0;
        std::from_chars(field.data() + i, field.data() + i + 2, value, 16);
        text += static_cast<char>(value);
    }
    return text;
}

} // namespace

// One velmira-sim that holds the source; its events of what flows reach the sink here.
struct VirtualSource::Line
{
    CurrentSink sink;
    SimControlClient sim;
    bool connected = false;
    std::string port;
    std::uint16_t boundPort = 0;

    bool command(const std::string& text) { return sim.request(text).ok; }

    // On the client's event thread. In process the sink ran before the source answered the tool;
    // the program's source waits for this acknowledgement so that it still does.
    void handleEvent(const std::string& event)
    {
        double amps = 0.0;
        if (event.rfind(FlowingEvent, 0) != 0 || !parse(event.substr(sizeof FlowingEvent - 1), amps))
            return;
        if (sink)
            sink(amps);
        sim.post("source-event-done");
    }
};

VirtualSource::VirtualSource(CurrentSink sink) : line(std::make_unique<Line>())
{
    line->sink = std::move(sink);
    Line* const self = line.get();
    line->connected = line->sim.start([self](const std::string& event) { self->handleEvent(event); }) &&
                      line->command("source-new") &&
                      line->command("source-event-wait " + std::to_string(SinkWaitMs));
}

VirtualSource::~VirtualSource()
{
    // Every change the source reported has reached the sink before the source is gone.
    stop();
}

bool VirtualSource::openLink()
{
    if (!line->connected) {
        errno = EIO;
        return false;
    }
    std::string port;
    std::string link;
    if (!line->sim.claimPort(port, link))
        return false;
    const SimControlClient::Reply opened = line->sim.request("source-open-link " + link);
    if (!opened.ok) {
        errno = SimControlClient::errnoOf(opened.error);
        return false;
    }
    line->port = port;
    return true;
}

const std::string& VirtualSource::slavePath() const
{
    return line->port;
}

bool VirtualSource::listenTcp(std::uint16_t port)
{
    if (!line->connected) {
        errno = EIO;
        return false;
    }
    const SimControlClient::Reply listening = line->sim.request("source-listen-tcp " + std::to_string(port));
    unsigned bound = 0;
    if (!listening.ok || listening.fields.size() != 1 ||
        std::from_chars(listening.fields[0].data(), listening.fields[0].data() + listening.fields[0].size(),
                        bound)
                .ec != std::errc()) {
        errno = listening.ok ? EIO : SimControlClient::errnoOf(listening.error);
        return false;
    }
    line->boundPort = static_cast<std::uint16_t>(bound);
    return true;
}

std::uint16_t VirtualSource::tcpPort() const
{
    return line->boundPort;
}

void VirtualSource::start()
{
    if (line->connected)
        line->command("source-start");
}

void VirtualSource::stop()
{
    if (!line->connected)
        return;
    line->command("source-stop");
    // As the source's thread is joined in process: no sink call is left running or to come.
    line->sim.waitForEvents();
}

void VirtualSource::hangUp()
{
    if (!line->connected)
        return;
    line->command("source-hangup");
    line->sim.waitForEvents();
}

void VirtualSource::setSettle(std::chrono::milliseconds settle)
{
    line->command("source-settle " + std::to_string(settle.count()));
}

void VirtualSource::setErrorAbove(std::optional<double> amps)
{
    line->command("source-error-above " + (amps ? formatReal(*amps) : std::string("none")));
}

void VirtualSource::setSilent(bool silent)
{
    line->command("source-silent " + flag(silent));
}

void VirtualSource::setFrozen(bool frozen)
{
    line->command("source-frozen " + flag(frozen));
}

void VirtualSource::halfCloseTcp()
{
    line->command("source-half-close");
}

void VirtualSource::setRejectOff(bool reject)
{
    line->command("source-reject-off " + flag(reject));
}

void VirtualSource::setFloodReply(std::size_t bytes)
{
    line->command("source-flood-reply " + std::to_string(bytes));
}

void VirtualSource::forceOutput(bool on, double amps)
{
    line->command("source-force " + flag(on) + ' ' + formatReal(amps));
}

VirtualSource::State VirtualSource::state() const
{
    State state;
    const SimControlClient::Reply reply = line->sim.request("source-state");
    if (reply.ok && reply.fields.size() == 3) {
        parse(reply.fields[0], state.setting);
        state.outputOn = reply.fields[1] == "1";
        parse(reply.fields[2], state.flowing);
    }
    return state;
}

std::vector<std::string> VirtualSource::received() const
{
    std::vector<std::string> lines;
    for (const std::string& field : line->sim.request("source-received").fields)
        lines.push_back(fromHex(field));
    return lines;
}

void VirtualSource::clearReceived()
{
    line->command("source-clear-received");
}
