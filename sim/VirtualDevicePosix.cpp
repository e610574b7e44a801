/*
 * Plays a meter on the master side of a pseudo-terminal while the tool uses the slave side. One
 * worker thread polls the master and an eventfd, cuts the incoming bytes into frames, lets the
 * model answer each one and queues the reply, altered by the current fault, until it is due and
 * the line takes it. Other threads reach the model, the frame log and the queue under one mutex,
 * and the eventfd wakes the worker for new output, a hang-up or a stop. Frames are answered only
 * between start() and stop(), and a line that was hung up is not opened again.
 */
#include "VirtualDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How long the device thread waits for the line to take more bytes. With nothing to send it waits
// without a limit: a frame, queued output, a hang-up and stop() all wake it.
constexpr int kIdlePollMs = 50;
constexpr int kNoLimit = -1;
constexpr std::size_t kReadChunk = 4096;

// Setting fd to -1 makes a second call do nothing, so the destructor can run after closeLine() has
// already closed the master.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

// Today's meter on a pseudo-terminal with a thread of its own; VirtualDevice hands every call to it.
struct VirtualDevice::Line
{
    // Takes ownership of masterFd even when the setup fails: it is closed then. A negative
    // masterFd skips the setup and leaves the line invalid.
    explicit Line(int masterFd);
    ~Line();

    // Turns false again after a hang-up, because closeLine() sets master to -1.
    bool isValid() const { return master >= 0; }

    void start();
    void stop();
    bool lineSettings(termios& settings) const;

    DeviceState state() const;
    void changeState(const std::function<void(DeviceState&)>& change);
    void setDrift(int counts);
    void setReference(const ReferenceCurrent& reference);
    void changeReference(const std::function<void(ReferenceCurrent&)>& change);
    std::optional<ReferenceCurrent> reference() const;
    void setFault(ReplyFault fault, int param);

    void sendUnsolicited(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay = {});
    void flood(std::size_t count);
    void hangUp();

    std::vector<SimFrame> frames() const;
    void clearFrames();
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    bool drained() const;

    // One burst of output and the earliest time it may go out. After a partial write, bytes holds
    // only what is still to be sent.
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
    // An eventfd: its count stays raised until the worker reads it, so a wake sent just before the
    // worker enters poll() is not lost.
    int wakeFd = -1;
    std::string slave;

    // Guards the model, the fault, the frame log, the queue and hangUpRequested. It is not
    // recursive: a method that holds it must not call one that locks it again.
    mutable std::mutex mutex;
    // Signals a hang-up as well as a new frame, so each waiter tests its own condition after
    // waking.
    mutable std::condition_variable frameArrived;
    DeviceModel model;
    ReplyFault fault_ = ReplyFault::None;
    int faultParam = 0;
    std::vector<SimFrame> received;
    // First in, first out, and only the front entry's due time is looked at. A burst queued
    // without delay behind one that is due in 200 ms therefore waits those 200 ms too.
    std::deque<Pending> output;
    // The start of a frame whose rest has not arrived. With 5-byte frames, 7 bytes received make
    // one frame and leave 2 here for the next read.
    std::vector<std::uint8_t> partial;
    bool hangUpRequested = false;

    std::thread worker;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> lineHungUp{false};
};

VirtualDevice::Line::Line(int masterFd) : master(masterFd)
{
    if (master < 0)
        return;
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0 || !openSlave()) {
        // Closing may overwrite errno, and the caller reads it to learn why the setup failed.
        int err = errno;
        closeFd(master);
        closeFd(wakeFd);
        errno = err;
        return;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
}

bool VirtualDevice::Line::openSlave()
{
    char name[128];
    // The slave cannot be opened before grantpt() and unlockpt() have prepared it, so the order
    // matters.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0)
        return false;
    // O_NOCTTY keeps the line from becoming this process's controlling terminal.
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
    // Set last, so the path stays empty unless every step before it worked.
    slave = name;
    return true;
}

VirtualDevice::Line::~Line()
{
    // The worker polls the master and wakeFd, so it must have ended before they are closed.
    stop();
    closeFd(master);
    closeFd(slaveFd);
    closeFd(wakeFd);
}

void VirtualDevice::Line::start()
{
    // The worker stays joinable until stop() has joined it, even when it returned by itself after
    // a hang-up. A second start() without a stop() in between does nothing.
    if (!isValid() || worker.joinable())
        return;
    stopRequested = false;
    worker = std::thread(&Line::run, this);
}

void VirtualDevice::Line::stop()
{
    if (!worker.joinable())
        return;
    // The flag comes before the wake: the other way round, the worker could wake, find no request
    // and go back into a poll without a time limit.
    stopRequested = true;
    wake();
    worker.join();
}

void VirtualDevice::Line::wake()
{
    // The result does not matter: if the counter were too full to take one more, the descriptor
    // would already be readable and the worker would wake anyway.
    if (wakeFd >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
    }
}

bool VirtualDevice::Line::lineSettings(termios& settings) const
{
    std::lock_guard lock(mutex);
    if (slaveFd < 0) {
        errno = EBADF;
        return false;
    }
    // Every handle on the slave shares one set of terminal settings, so our own handle shows what
    // the tool set through its handle.
    return ::tcgetattr(slaveFd, &settings) == 0;
}

DeviceState VirtualDevice::Line::state() const
{
    std::lock_guard lock(mutex);
    return model.state();
}

// The change runs with the mutex held, so no frame is answered from a half-changed state. It must
// not call back into this device's locking methods, which would deadlock.
void VirtualDevice::Line::changeState(const std::function<void(DeviceState&)>& change)
{
    std::lock_guard lock(mutex);
    change(model.state());
}

void VirtualDevice::Line::setDrift(int counts)
{
    std::lock_guard lock(mutex);
    model.setDrift(counts);
}

void VirtualDevice::Line::setReference(const ReferenceCurrent& reference)
{
    std::lock_guard lock(mutex);
    model.setReference(reference);
}

// Reading, changing and setting happen under one lock, so no other setter can slip in between. As
// in changeState(), the callback must not call a method that locks.
void VirtualDevice::Line::changeReference(const std::function<void(ReferenceCurrent&)>& change)
{
    std::lock_guard lock(mutex);
    ReferenceCurrent reference = model.reference().value_or(ReferenceCurrent{});
    change(reference);
    model.setReference(reference);
}

std::optional<ReferenceCurrent> VirtualDevice::Line::reference() const
{
    std::lock_guard lock(mutex);
    return model.reference();
}

// Applies to frames handled from now on; replies already in the queue go out as they were built.
void VirtualDevice::Line::setFault(ReplyFault fault, int param)
{
    std::lock_guard lock(mutex);
    fault_ = fault;
    faultParam = param;
}

// These bytes go straight into the queue, so a fault that is in force does not alter them.
void VirtualDevice::Line::sendUnsolicited(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex);
    queue(std::move(bytes), delay);
}

// The cast wraps at 256: byte 255 is FF and byte 256 is 00 again. sendUnsolicited() takes the
// lock, so it must not be held here.
void VirtualDevice::Line::flood(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    sendUnsolicited(std::move(bytes));
}

// With a worker, the worker closes the line, since it may be polling the master at this moment;
// the caller waits for that for at most 10 seconds. Without one, the line is closed right here.
void VirtualDevice::Line::hangUp()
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

std::vector<SimFrame> VirtualDevice::Line::frames() const
{
    std::lock_guard lock(mutex);
    return received;
}

// Leaves partial alone, so a frame that is half received still completes and becomes the first of
// the new log.
void VirtualDevice::Line::clearFrames()
{
    std::lock_guard lock(mutex);
    received.clear();
}

// Counts what the log holds since the last clearFrames(), not what arrives during the call, so it
// returns at once if enough frames are there. The wait releases the mutex, which the worker needs
// to add frames.
bool VirtualDevice::Line::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex);
    return frameArrived.wait_for(lock, timeout, [&] { return received.size() >= count; });
}

// An entry leaves the queue only with its last byte, so delayed and partly written bursts count as
// not drained.
bool VirtualDevice::Line::drained() const
{
    std::lock_guard lock(mutex);
    return output.empty();
}

// Called with Lock held.
void VirtualDevice::Line::queue(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay)
{
    // An empty burst has nothing to write. This is also where a reply that ReplyFault::Short cut
    // down to nothing ends up.
    if (bytes.empty())
        return;
    output.push_back({Clock::now() + delay, std::move(bytes)});
    wake();
}

// Called with Lock held.
void VirtualDevice::Line::closeLine()
{
    // The node goes with the master, as an unplugged adapter's does. The slave stays held until
    // the end: while it is open the line's number is not given to a new line, so a tool that opens
    // the same path again finds nothing, never another test's meter.
    closeFd(master);
    // Output that has not gone out is dropped with the line, so drained() is true after a hang-up.
    output.clear();
    lineHungUp = true;
    frameArrived.notify_all();
}

// Called with Lock held.
void VirtualDevice::Line::handleFrame(const SimFrame& frame)
{
    // Recorded before the fault is looked at, so a frame that gets no reply still counts for
    // waitForFrames().
    received.push_back(frame);
    frameArrived.notify_all();
    // The model handles the frame whatever the fault is; the fault only decides what becomes of
    // the reply.
    std::vector<std::uint8_t> reply = model.answer(frame);
    switch (fault_) {
    case ReplyFault::None:
        queue(std::move(reply));
        break;
    case ReplyFault::Silent:
        break;
    case ReplyFault::Short:
        // The cut is kept between 0 and the reply's length. From 8 bytes, a param of 3 leaves 5, a
        // param of 20 leaves none and a negative one leaves all 8.
        reply.resize(reply.size() - std::min<std::size_t>(reply.size(), std::max(faultParam, 0)));
        queue(std::move(reply));
        break;
    case ReplyFault::Extra:
        reply.push_back(0);
        queue(std::move(reply));
        break;
    case ReplyFault::Split: {
        // An odd length puts the extra byte into the second burst: 5 bytes go out as 2 and then 3.
        const auto half = static_cast<std::ptrdiff_t>(reply.size() / 2);
        queue(std::vector<std::uint8_t>(reply.begin(), reply.begin() + half));
        queue(std::vector<std::uint8_t>(reply.begin() + half, reply.end()),
              std::chrono::milliseconds(faultParam));
        break;
    }
    case ReplyFault::HangUp:
        // run() acts on this at the start of its next pass, so other frames from the same read are
        // still handled first.
        hangUpRequested = true;
        break;
    }
}

// Called with Lock held. Writes what is due without blocking; the rest waits for POLLOUT.
void VirtualDevice::Line::writeDue()
{
    const auto now = Clock::now();
    while (!output.empty() && output.front().due <= now) {
        // The line may take only part of a burst. If it takes 60 of 100 bytes, the other 40 stay
        // at the front and go out before anything queued later.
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

// Each pass works out how long to sleep, polls without the lock, and then takes the lock to read
// and write. A reply queued while reading goes out on the next pass, which finds it due. The loop
// ends on a stop request or after closing the line.
void VirtualDevice::Line::run()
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
                // Rounded up, so 0.3 ms left becomes a wait of 1 ms. Rounding down would give 0
                // and treat the burst as due before its time.
                auto wait =
                    std::chrono::ceil<std::chrono::milliseconds>(output.front().due - Clock::now()).count();
                dueNow = wait <= 0;
                timeout = dueNow ? kIdlePollMs : static_cast<int>(wait);
            }
        }
        // POLLOUT is asked for only when something is due. The line is writable most of the time,
        // so asking while a burst is still delayed would make poll() return at once, over and
        // over.
        pollfd fds[2] = {{master, static_cast<short>(POLLIN | (dueNow ? POLLOUT : 0)), 0},
                         {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0)
            continue;
        // Reading sets the eventfd back to zero, however many wakes had added up; left unread, it
        // would end every later poll immediately.
        if (fds[1].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto n = ::read(wakeFd, &count, sizeof count);
        }
        std::lock_guard lock(mutex);
        if (fds[0].revents & POLLIN) {
            // A failed read gives -1, and the loop below then has nothing to do.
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

VirtualDevice::VirtualDevice() : VirtualDevice(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {}

VirtualDevice::VirtualDevice(int masterFd) : line(std::make_unique<Line>(masterFd)) {}

// Defined here because destroying the unique_ptr needs the complete Line, which the header only
// declares.
VirtualDevice::~VirtualDevice() = default;

bool VirtualDevice::isValid() const
{
    return line->isValid();
}

const std::string& VirtualDevice::slavePath() const
{
    return line->slave;
}

int VirtualDevice::masterFd() const
{
    return line->master;
}

void VirtualDevice::start()
{
    line->start();
}

void VirtualDevice::stop()
{
    line->stop();
}

bool VirtualDevice::lineSettings(termios& settings) const
{
    return line->lineSettings(settings);
}

DeviceState VirtualDevice::state() const
{
    return line->state();
}

void VirtualDevice::changeState(const std::function<void(DeviceState&)>& change)
{
    line->changeState(change);
}

void VirtualDevice::setDrift(int counts)
{
    line->setDrift(counts);
}

void VirtualDevice::setReference(const ReferenceCurrent& reference)
{
    line->setReference(reference);
}

void VirtualDevice::changeReference(const std::function<void(ReferenceCurrent&)>& change)
{
    line->changeReference(change);
}

std::optional<ReferenceCurrent> VirtualDevice::reference() const
{
    return line->reference();
}

void VirtualDevice::setFault(ReplyFault fault, int param)
{
    line->setFault(fault, param);
}

void VirtualDevice::sendUnsolicited(std::vector<std::uint8_t> bytes, std::chrono::milliseconds delay)
{
    line->sendUnsolicited(std::move(bytes), delay);
}

void VirtualDevice::flood(std::size_t count)
{
    line->flood(count);
}

void VirtualDevice::hangUp()
{
    line->hangUp();
}

bool VirtualDevice::hungUp() const
{
    // The flag is atomic, so this needs no lock.
    return line->lineHungUp.load();
}

std::vector<SimFrame> VirtualDevice::frames() const
{
    return line->frames();
}

void VirtualDevice::clearFrames()
{
    line->clearFrames();
}

bool VirtualDevice::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const
{
    return line->waitForFrames(count, timeout);
}

bool VirtualDevice::drained() const
{
    return line->drained();
}
