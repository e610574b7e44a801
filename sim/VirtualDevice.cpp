#include "VirtualDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// How long the device thread waits for the line to take more bytes. With nothing to send it waits
// without a limit: a frame, queued output, a hang-up and Stop() all wake it.
constexpr int kIdlePollMs = 50;
constexpr int kNoLimit = -1;
constexpr std::size_t kReadChunk = 4096;

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

VirtualDevice::VirtualDevice() : VirtualDevice(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {}

VirtualDevice::VirtualDevice(int masterFd) : Master(masterFd)
{
    if (Master < 0)
        return;
    WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (WakeFd < 0 || !OpenSlave()) {
        int err = errno;
        CloseFd(Master);
        CloseFd(WakeFd);
        errno = err;
        return;
    }
    ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
}

bool VirtualDevice::OpenSlave()
{
    char name[128];
    if (::grantpt(Master) != 0 || ::unlockpt(Master) != 0 || ::ptsname_r(Master, name, sizeof name) != 0)
        return false;
    SlaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (SlaveFd < 0)
        return false;
    // Raw from the start, so a frame is never echoed back into the device before the tool has set
    // the line up.
    termios tio{};
    if (::tcgetattr(SlaveFd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    if (::tcsetattr(SlaveFd, TCSANOW, &tio) != 0)
        return false;
    Slave = name;
    return true;
}

VirtualDevice::~VirtualDevice()
{
    Stop();
    CloseFd(Master);
    CloseFd(SlaveFd);
    CloseFd(WakeFd);
}

void VirtualDevice::Start()
{
    if (!IsValid() || Worker.joinable())
        return;
    StopRequested = false;
    Worker = std::thread(&VirtualDevice::Run, this);
}

void VirtualDevice::Stop()
{
    if (!Worker.joinable())
        return;
    StopRequested = true;
    Wake();
    Worker.join();
}

void VirtualDevice::Wake()
{
    if (WakeFd >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(WakeFd, &one, sizeof one);
    }
}

bool VirtualDevice::LineSettings(termios& settings) const
{
    std::lock_guard lock(Lock);
    if (SlaveFd < 0) {
        errno = EBADF;
        return false;
    }
    return ::tcgetattr(SlaveFd, &settings) == 0;
}

DeviceState VirtualDevice::State() const
{
    std::lock_guard lock(Lock);
    return Model.State();
}

void VirtualDevice::ChangeState(const std::function<void(DeviceState&)>& change)
{
    std::lock_guard lock(Lock);
    change(Model.State());
}

void VirtualDevice::SetDrift(int counts)
{
    std::lock_guard lock(Lock);
    Model.SetDrift(counts);
}

void VirtualDevice::setReference(const ReferenceCurrent& reference)
{
    std::lock_guard lock(Lock);
    Model.setReference(reference);
}

void VirtualDevice::changeReference(const std::function<void(ReferenceCurrent&)>& change)
{
    std::lock_guard lock(Lock);
    ReferenceCurrent reference = Model.reference().value_or(ReferenceCurrent{});
    change(reference);
    Model.setReference(reference);
}

void VirtualDevice::SetFault(ReplyFault fault, int param)
{
    std::lock_guard lock(Lock);
    Fault = fault;
    FaultParam = param;
}

void VirtualDevice::SendUnsolicited(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay)
{
    std::lock_guard lock(Lock);
    Queue(std::move(bytes), delay);
}

void VirtualDevice::Flood(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    SendUnsolicited(std::move(bytes));
}

void VirtualDevice::HangUp()
{
    {
        std::lock_guard lock(Lock);
        HangUpRequested = true;
    }
    if (Worker.joinable()) {
        Wake();
        return;
    }
    std::lock_guard lock(Lock);
    CloseLine();
}

std::vector<SimFrame> VirtualDevice::Frames() const
{
    std::lock_guard lock(Lock);
    return Received;
}

void VirtualDevice::ClearFrames()
{
    std::lock_guard lock(Lock);
    Received.clear();
}

bool VirtualDevice::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(Lock);
    return FrameArrived.wait_for(lock, timeout, [&] { return Received.size() >= count; });
}

bool VirtualDevice::Drained() const
{
    std::lock_guard lock(Lock);
    return Output.empty();
}

// Called with Lock held.
void VirtualDevice::Queue(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay)
{
    if (bytes.empty())
        return;
    Output.push_back({Clock::now() + delay, std::move(bytes)});
    Wake();
}

// Called with Lock held.
void VirtualDevice::CloseLine()
{
    CloseFd(Master);
    CloseFd(SlaveFd);
    Output.clear();
    IsHungUp = true;
}

// Called with Lock held.
void VirtualDevice::HandleFrame(const SimFrame& frame)
{
    Received.push_back(frame);
    FrameArrived.notify_all();
    std::vector<std::uint8_t> reply = Model.Answer(frame);
    switch (Fault) {
    case ReplyFault::None:
        Queue(std::move(reply));
        break;
    case ReplyFault::Silent:
        break;
    case ReplyFault::Short:
        reply.resize(reply.size() - std::min<std::size_t>(reply.size(), std::max(FaultParam, 0)));
        Queue(std::move(reply));
        break;
    case ReplyFault::Extra:
        reply.push_back(0);
        Queue(std::move(reply));
        break;
    case ReplyFault::Split: {
        const auto half = static_cast<std::ptrdiff_t>(reply.size() / 2);
        Queue(std::vector<std::uint8_t>(reply.begin(), reply.begin() + half));
        Queue(std::vector<std::uint8_t>(reply.begin() + half, reply.end()),
              std::chrono::milliseconds(FaultParam));
        break;
    }
    case ReplyFault::HangUp:
        HangUpRequested = true;
        break;
    }
}

// Called with Lock held. Writes what is due without blocking; the rest waits for POLLOUT.
void VirtualDevice::WriteDue()
{
    const auto now = Clock::now();
    while (!Output.empty() && Output.front().Due <= now) {
        auto& bytes = Output.front().Bytes;
        ssize_t n = ::write(Master, bytes.data(), bytes.size());
        if (n < 0)
            return; // EAGAIN: the tool has not read yet
        bytes.erase(bytes.begin(), bytes.begin() + n);
        if (!bytes.empty())
            return;
        Output.pop_front();
    }
}

void VirtualDevice::Run()
{
    // Named, so a CPU reading per thread can tell the meter from the tool.
    ::pthread_setname_np(::pthread_self(), "virtual-meter");
    std::uint8_t chunk[kReadChunk];
    while (!StopRequested) {
        int timeout = kNoLimit;
        bool writeDue = false;
        {
            std::lock_guard lock(Lock);
            if (HangUpRequested) {
                CloseLine();
                return;
            }
            if (!Output.empty()) {
                auto wait =
                    std::chrono::ceil<std::chrono::milliseconds>(Output.front().Due - Clock::now()).count();
                writeDue = wait <= 0;
                timeout = writeDue ? kIdlePollMs : static_cast<int>(wait);
            }
        }
        pollfd fds[2] = {{Master, static_cast<short>(POLLIN | (writeDue ? POLLOUT : 0)), 0},
                         {WakeFd, POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto n = ::read(WakeFd, &count, sizeof count);
        }
        std::lock_guard lock(Lock);
        if (fds[0].revents & POLLIN) {
            ssize_t n = ::read(Master, chunk, sizeof chunk);
            for (ssize_t i = 0; i < n; ++i) {
                Partial.push_back(chunk[i]);
                if (Partial.size() == std::tuple_size_v<SimFrame>) {
                    SimFrame frame;
                    std::copy(Partial.begin(), Partial.end(), frame.begin());
                    Partial.clear();
                    HandleFrame(frame);
                }
            }
        }
        if (writeDue && (fds[0].revents & POLLOUT))
            WriteDue();
    }
}
