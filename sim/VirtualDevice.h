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

// A meter on a pseudo-terminal: the link opens SlavePath() as its port. The device reads 5-byte frames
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
    bool IsValid() const { return Master >= 0; }
    const std::string& SlavePath() const { return Slave; }
    int MasterFd() const { return Master; }

    void Start();
    void Stop(); // returns within one poll interval

    // The line settings the tool applied, as the device side sees them.
    bool LineSettings(termios& settings) const;

    DeviceState State() const;
    void ChangeState(const std::function<void(DeviceState&)>& change);
    void SetDrift(int counts);
    void setReference(const ReferenceCurrent& reference);
    // Changes what is held in the reference (e.g. its amps), starting from none set: a current of
    // 0 A through error-free channels without noise.
    void changeReference(const std::function<void(ReferenceCurrent&)>& change);
    void SetFault(ReplyFault fault, int param = 0);

    // Queue bytes the tool did not ask for, to go out after delay (counted from now).
    void SendUnsolicited(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay = {});
    // Queue count bytes of a running pattern 00 01 02 ... in one stream.
    void Flood(std::size_t count);
    // Close the line as an unplugged adapter would.
    void HangUp();
    bool HungUp() const { return IsHungUp.load(); }

    std::vector<SimFrame> Frames() const;
    void ClearFrames();
    // Waits until at least count frames have been received.
    bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    // True once every queued byte has been handed to the line.
    bool Drained() const;

private:
    struct Pending
    {
        std::chrono::steady_clock::time_point Due;
        std::vector<std::uint8_t> Bytes;
    };

    bool OpenSlave();
    void Run();
    void HandleFrame(const SimFrame& frame);
    void Queue(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay = {});
    void WriteDue();
    void CloseLine();
    void Wake();

    int Master = -1;
    int SlaveFd = -1; // held open so the line stays up while the tool closes and reopens it
    int WakeFd = -1;
    std::string Slave;

    mutable std::mutex Lock;
    mutable std::condition_variable FrameArrived;
    DeviceModel Model;
    ReplyFault Fault = ReplyFault::None;
    int FaultParam = 0;
    std::vector<SimFrame> Received;
    std::deque<Pending> Output;
    std::vector<std::uint8_t> Partial;
    bool HangUpRequested = false;

    std::thread Worker;
    std::atomic<bool> StopRequested{false};
    std::atomic<bool> IsHungUp{false};
};
