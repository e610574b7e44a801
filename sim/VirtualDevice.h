#pragma once

#include "DeviceModel.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct termios;

// How the next replies go wrong, for testing the link against a misbehaving meter. A fault stays in
// force until it is set back to None.
enum class ReplyFault {
    None,
    Silent, // no reply at all
    Short,  // the reply lacks `param` bytes at its end
    Extra,  // one byte too many
    Split,  // the reply in two bursts, `param` ms apart (more than the 100 ms read interval)
    HangUp, // close the line instead of replying
};

// A meter on a pseudo-terminal: the link opens slavePath() as its port. The device reads 5-byte frames
// from the master side, records them and answers from its DeviceModel on a thread of its own. On
// Windows the meter is a velmira-sim of this machine beside wine, driven over its control
// connection, and slavePath() is the COM port that reaches its pseudo-terminal.
class VirtualDevice
{
public:
    // Opens a fresh pseudo-terminal pair.
    VirtualDevice();
    // Takes ownership of an existing pseudo-terminal master (Linux only).
    explicit VirtualDevice(int masterFd);
    ~VirtualDevice();
    VirtualDevice(const VirtualDevice&) = delete;
    VirtualDevice& operator=(const VirtualDevice&) = delete;

    // False (with errno set) when the pseudo-terminal could not be opened.
    bool isValid() const;
    const std::string& slavePath() const;
    // The pseudo-terminal's master (Linux only).
    int masterFd() const;

    void start();
    void stop(); // returns within one poll interval

    // The line settings the tool applied, as the device side sees them (Linux only).
    bool lineSettings(termios& settings) const;

    DeviceState state() const;
    void changeState(const std::function<void(DeviceState&)>& change);
    void setDrift(int counts);
    void setReference(const ReferenceCurrent& reference);
    // Changes what is held in the reference (e.g. its amps), starting from none set: a current of
    // 0 A through error-free channels without noise.
    void changeReference(const std::function<void(ReferenceCurrent&)>& change);
    // None until a reference was set: the readings are then the state's own.
    std::optional<ReferenceCurrent> reference() const;
    void setFault(ReplyFault fault, int param = 0);

    // Queue bytes the tool did not ask for, to go out after delay (counted from now).
    void sendUnsolicited(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay = {});
    // Queue count bytes of a running pattern 00 01 02 ... in one stream.
    void flood(std::size_t count);
    // Close the line as an unplugged adapter would; returns once it is closed.
    void hangUp();
    bool hungUp() const;

    std::vector<SimFrame> frames() const;
    void clearFrames();
    // Waits until at least count frames have been received.
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    // True once every queued byte has been handed to the line.
    bool drained() const;

private:
    // The system's part: the pseudo-terminal and its thread, or the connection to velmira-sim.
    struct Line;
    std::unique_ptr<Line> line;
};
