#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class VirtualDevice;
class VirtualSource;

// The virtual meter and source driven by another program over one line-based connection: a test
// built for Windows cannot hold VirtualDevice and VirtualSource itself, so it asks velmira-sim to
// hold them. Each request line gets one reply line, "ok ..." or "error ..."; what happens on its own
// (the source's flowing current changing) goes out as "event ..." lines between the replies.
class ControlSession
{
public:
    // Takes each event line (without its line end); it is called from the source's thread.
    using EventSink = std::function<void(const std::string& line)>;

    explicit ControlSession(EventSink events);
    ~ControlSession();
    ControlSession(const ControlSession&) = delete;
    ControlSession& operator=(const ControlSession&) = delete;

    // The reply line (without its line end) to one request line (without its line end).
    std::string reply(const std::string& request);
    // "quit" was asked: the program ends once its reply is out.
    bool quitRequested() const { return quit; }
    // Stops the device and the source and removes the links placed for them.
    void finish();

private:
    using Arguments = std::vector<std::string>;
    struct Request;
    static const std::vector<Request>& requests();

    void placeLink(const std::string& path, const std::string& target);
    // Called on the source's thread for each change of its current.
    void sendFlowing(double amps);
    // Stops the source's thread; a sink waiting for its acknowledgement lets go first, as the
    // acknowledgement may be queued behind this very request.
    void stopSource(const std::function<void()>& stop);

    EventSink events;
    std::unique_ptr<VirtualDevice> device;
    std::unique_ptr<VirtualSource> source;
    // The source's threads touch its lines while it runs, so lines are opened only before.
    bool sourceRunning = false;
    bool sourceLinkOpened = false;
    bool sourceListening = false;
    std::vector<std::string> links;
    bool quit = false;

    // A client that sets the meter's reference from the events acknowledges each with
    // source-event-done; the source answers the tool only after that, as it does after an
    // in-process sink returned.
    std::mutex eventMutex;
    std::condition_variable eventAcknowledged;
    std::chrono::milliseconds eventWait{0};
    std::uint64_t eventsAwaited = 0;
    std::uint64_t eventsAcknowledged = 0;
    bool eventWaitsReleased = false;
};
