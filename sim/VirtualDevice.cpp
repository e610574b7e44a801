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
// without a limit: a frame, queued output, a hang-up and stop() all wake it.
constexpr int kIdlePollMs = 50;
constexpr int kNoLimit = -1;
constexpr std::size_t kReadChunk = 4096;

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

VirtualDevice::VirtualDevice() : VirtualDevice(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {}

VirtualDevice::VirtualDevice(int masterFd) : master(masterFd)
{
    if (master < 0)
        return;
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0 || !openSlave()) {
        int err = errno;
        closeFd(master);
        closeFd(wakeFd);
        errno = err;
        return;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
}

bool VirtualDevice::openSlave()
{
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0)
        return false;
    slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0)
        return false;
    // Raw from the start, so a frame is never echoed back into the device before the tool has set
    // the line up.
    termios tio{};
    if (::tcgetattr(slaveFd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    if (::tcsetattr(slaveFd, TCSANOW, &tio) != 0)
        return false;
    slave = name;
    return true;
}

VirtualDevice::~VirtualDevice()
{
    stop();
    closeFd(master);
    closeFd(slaveFd);
    closeFd(wakeFd);
}

void VirtualDevice::start()
{
    if (!isValid() || worker.joinable())
        return;
    stopRequested = false;
    worker = std::thread(&VirtualDevice::run, this);
}

void VirtualDevice::stop()
{
    if (!worker.joinable())
        return;
    stopRequested = true;
    wake();
    worker.join();
}

void VirtualDevice::wake()
{
    if (wakeFd >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }
}

bool VirtualDevice::lineSettings(termios& settings) const
{
    std::lock_guard lock(mutex);
    if (slaveFd < 0) {
        errno = EBADF;
        return false;
    }
    return ::tcgetattr(slaveFd, &settings) == 0;
}

DeviceState VirtualDevice::state() const
{
    std::lock_guard lock(mutex);
    return model.state();
}

void VirtualDevice::changeState(const std::function<void(DeviceState&)>& change)
{
    std::lock_guard lock(mutex);
    change(model.state());
}

void VirtualDevice::setDrift(int counts)
{
    std::lock_guard lock(mutex);
    model.setDrift(counts);
}

void VirtualDevice::setReference(const ReferenceCurrent& reference)
{
    std::lock_guard lock(mutex);
    model.setReference(reference);
}

void VirtualDevice::changeReference(const std::function<void(ReferenceCurrent&)>& change)
{
    std::lock_guard lock(mutex);
    ReferenceCurrent reference = model.reference().value_or(ReferenceCurrent{});
    change(reference);
    model.setReference(reference);
}

void VirtualDevice::setFault(ReplyFault fault, int param)
{
    std::lock_guard lock(mutex);
    fault_ = fault;
    faultParam = param;
}

void VirtualDevice::sendUnsolicited(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex);
    queue(std::move(bytes), delay);
}

void VirtualDevice::flood(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    sendUnsolicited(std::move(bytes));
}

void VirtualDevice::hangUp()
{
    {
        std::lock_guard lock(mutex);
        hangUpRequested = true;
    }
    if (worker.joinable()) {
        wake();
        // Unplugged means unplugged: the caller's next step must find the line gone, however
        // late the worker runs on a busy machine.
        std::unique_lock lock(mutex);
        frameArrived.wait_for(lock, std::chrono::seconds(10), [&] { return lineHungUp.load() || stopRequested.load(); });
        return;
    }
    std::lock_guard lock(mutex);
    closeLine();
}

std::vector<SimFrame> VirtualDevice::frames() const
{
    std::lock_guard lock(mutex);
    return received;
}

void VirtualDevice::clearFrames()
{
    std::lock_guard lock(mutex);
    received.clear();
}

bool VirtualDevice::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex);
    return frameArrived.wait_for(lock, timeout, [&] { return received.size() >= count; });
}

bool VirtualDevice::drained() const
{
    std::lock_guard lock(mutex);
    return output.empty();
}

// Called with Lock held.
void VirtualDevice::queue(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay)
{
    if (bytes.empty())
        return;
    output.push_back({Clock::now() + delay, std::move(bytes)});
    wake();
}

// Called with Lock held.
void VirtualDevice::closeLine()
{
    // The node goes with the master, as an unplugged adapter's does. The slave stays held until
    // the end: while it is open the line's number is not given to a new line, so a tool that opens
    // the same path again finds nothing, never another test's meter.
    closeFd(master);
    output.clear();
    lineHungUp = true;
    frameArrived.notify_all();
}

// Called with Lock held.
void VirtualDevice::handleFrame(const SimFrame& frame)
{
    received.push_back(frame);
    frameArrived.notify_all();
    std::vector<std::uint8_t> reply = model.answer(frame);
    switch (fault_) {
    case ReplyFault::None:
        queue(std::move(reply));
        break;
    case ReplyFault::Silent:
        break;
    case ReplyFault::Short:
        reply.resize(reply.size() - std::min<std::size_t>(reply.size(), std::max(faultParam, 0)));
        queue(std::move(reply));
        break;
    case ReplyFault::Extra:
        reply.push_back(0);
        queue(std::move(reply));
        break;
    case ReplyFault::Split: {
        const auto half = static_cast<std::ptrdiff_t>(reply.size() / 2);
        queue(std::vector<std::uint8_t>(reply.begin(), reply.begin() + half));
        queue(std::vector<std::uint8_t>(reply.begin() + half, reply.end()),
              std::chrono::milliseconds(faultParam));
        break;
    }
    case ReplyFault::HangUp:
        hangUpRequested = true;
        break;
    }
}

// Called with Lock held. Writes what is due without blocking; the rest waits for POLLOUT.
void VirtualDevice::writeDue()
{
    const auto now = Clock::now();
    while (!output.empty() && output.front().due <= now) {
        auto& bytes = output.front().bytes;
        ssize_t n = ::write(master, bytes.data(), bytes.size());
        if (n < 0)
            return; // EAGAIN: the tool has not read yet
        bytes.erase(bytes.begin(), bytes.begin() + n);
        if (!bytes.empty())
            return;
        output.pop_front();
    }
}

void VirtualDevice::run()
{
    // Named, so a CPU reading per thread can tell the meter from the tool.
    ::pthread_setname_np(::pthread_self(), "virtual-meter");
    std::uint8_t chunk[kReadChunk];
    while (!stopRequested) {
        int timeout = kNoLimit;
        bool dueNow = false;
        {
            std::lock_guard lock(mutex);
            if (hangUpRequested) {
                closeLine();
                return;
            }
            if (!output.empty()) {
                auto wait =
                    std::chrono::ceil<std::chrono::milliseconds>(output.front().due - Clock::now()).count();
                dueNow = wait <= 0;
                timeout = dueNow ? kIdlePollMs : static_cast<int>(wait);
            }
        }
        pollfd fds[2] = {{master, static_cast<short>(POLLIN | (dueNow ? POLLOUT : 0)), 0},
                         {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto n = ::read(wakeFd, &count, sizeof count);
        }
        std::lock_guard lock(mutex);
        if (fds[0].revents & POLLIN) {
            ssize_t n = ::read(master, chunk, sizeof chunk);
            for (ssize_t i = 0; i < n; ++i) {
                partial.push_back(chunk[i]);
                if (partial.size() == std::tuple_size_v<SimFrame>) {
                    SimFrame frame;
                    std::copy(partial.begin(), partial.end(), frame.begin());
                    partial.clear();
                    handleFrame(frame);
                }
            }
        }
        if (dueNow && (fds[0].revents & POLLOUT))
            writeDue();
    }
}
