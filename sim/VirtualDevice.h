#pragma once

#include "DeviceModel.h"

#include <termios.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
// from the master side, records them and answers from its DeviceModel on a thread of its own.
class VirtualDevice
{
public:
    // Opens a fresh pseudo-terminal pair.
    VirtualDevice();
    // Takes ownership of an existing pseudo-terminal master.
    explicit VirtualDevice(int masterFd);
    ~VirtualDevice();
    VirtualDevice(const VirtualDevice&) = delete;
    VirtualDevice& operator=(const VirtualDevice&) = delete;

    // False (with errno set) when the pseudo-terminal could not be opened.
    bool isValid() const { return master >= 0; }
    const std::string& slavePath() const { return slave; }
    int masterFd() const { return master; }

    void start();
    void stop(); // returns within one poll interval

    // The line settings the tool applied, as the device side sees them.
    bool lineSettings(termios& settings) const;

    DeviceState state() const;
    void changeState(const std::function<void(DeviceState&)>& change);
    void setDrift(int counts);
    void setReference(const ReferenceCurrent& reference);
    // Changes what is held in the reference (e.g. its amps), starting from none set: a current of
    // 0 A through error-free channels without noise.
    void changeReference(const std::function<void(ReferenceCurrent&)>& change);
    void setFault(ReplyFault fault, int param = 0);

    // Queue bytes the tool did not ask for, to go out after delay (counted from now).
    void sendUnsolicited(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay = {});
    // Queue count bytes of a running pattern 00 01 02 ... in one stream.
    void flood(std::size_t count);
    // Close the line as an unplugged adapter would; returns once it is closed.
    void hangUp();
    bool hungUp() const { return lineHungUp.load(); }

    std::vector<SimFrame> frames() const;
    void clearFrames();
    // Waits until at least count frames have been received.
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    // True once every queued byte has been handed to the line.
    bool drained() const;

private:
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };

    bool openSlave();
    void run();
    void handleFrame(const SimFrame& frame);
    void queue(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay = {});
    void writeDue();
    void closeLine();
    void wake();

    int master = -1;
    int slaveFd = -1; // held open so the line stays up while the tool closes and reopens it
    int wakeFd = -1;
    std::string slave;

    mutable std::mutex mutex;
    mutable std::condition_variable frameArrived;
    DeviceModel model;
    ReplyFault fault_ = ReplyFault::None;
    int faultParam = 0;
    std::vector<SimFrame> received;
    std::deque<Pending> output;
    std::vector<std::uint8_t> partial;
    bool hangUpRequested = false;

    std::thread worker;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> lineHungUp{false};
};
