#pragma once

#include "SourceModel.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A programmable reference current source on a second pseudo-terminal and/or a raw TCP socket on
// 127.0.0.1, speaking SourceModel's dialect. What flows out of it is handed to a sink (the virtual
// meter's reference current) once the settling time has passed after each change. On Windows the
// source is a velmira-sim of this machine beside wine, driven over its control connection, and
// slavePath() is the COM port that reaches its pseudo-terminal.
class VirtualSource
{
public:
    using CurrentSink = std::function<void(double amps)>;

    explicit VirtualSource(CurrentSink sink);
    ~VirtualSource();
    VirtualSource(const VirtualSource&) = delete;
    VirtualSource& operator=(const VirtualSource&) = delete;

    // A pseudo-terminal for the tool's serial port; false (with errno set) when none could be made.
    bool openLink();
    const std::string& slavePath() const;
    // Listens on 127.0.0.1 only, never on another interface; port 0 takes a free one. False (with
    // errno set) when the port is taken.
    bool listenTcp(std::uint16_t port);
    std::uint16_t tcpPort() const;

    void start();
    void stop();
    // Stops answering and closes the line and every connection, as an instrument unplugged or
    // switched off at the mains: nothing the tool sends arrives any more.
    void hangUp();

    // The current reaches its new value this long after each change.
    void setSettle(std::chrono::milliseconds settle);
    void setErrorAbove(std::optional<double> amps);
    // A silent source still obeys what it is told but answers no query, as one whose reply line broke.
    void setSilent(bool silent);
    // A frozen source swallows what it receives without obeying or answering, and keeps every line
    // open: a link that went silent while its socket stays up.
    void setFrozen(bool frozen);
    // Ends the source's sending side of every TCP connection (a half-close); it still reads and obeys.
    void halfCloseTcp();
    // STBY is refused with an error in the queue; the output stays as it is.
    void setRejectOff(bool reject);
    // The next query is answered with this many bytes of text before its line end.
    void setFloodReply(std::size_t bytes);
    // The output as a killed tool may have left it: on at a current.
    void forceOutput(bool on, double amps);

    struct State
    {
        double setting = 0.0;
        bool outputOn = false;
        double flowing = 0.0;
    };
    State state() const;
    // Every line received, in order (without its line end).
    std::vector<std::string> received() const;
    void clearReceived();

private:
    // The system's part: the pseudo-terminal, the sockets and their thread, or the connection to
    // velmira-sim.
    struct Line;
    std::unique_ptr<Line> line;
};
