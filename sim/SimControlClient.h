#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// One velmira-sim of this machine, started beside wine with --control and driven over its
// connection on 127.0.0.1: what a Windows test build has for the virtual meter or source, whose
// pseudo-terminals and threads only exist on Linux. The program named by VELMIRA_SIM (a Unix path)
// connects back to a port this client listens on; it ends when the connection closes. Its COM
// ports are the wine prefix's COM10..COM29, mapped to the links in the folder VELMIRA_WINE_PORTS.
class SimControlClient
{
public:
    // Takes each event line without its "event " on a thread of its own.
    using EventHandler = std::function<void(const std::string& event)>;

    struct Reply
    {
        bool ok = false;
        std::vector<std::string> fields; // after "ok"
        std::string error;               // after "error", or why no reply came
    };

    SimControlClient();
    // Ends the program, as finish() does.
    ~SimControlClient();
    SimControlClient(const SimControlClient&) = delete;
    SimControlClient& operator=(const SimControlClient&) = delete;

    // Starts the program and takes its connection. False, with errno set and a message on standard
    // error, when it is not there or did not connect in time.
    bool start(EventHandler events = {});

    // Sends one request line and waits for its reply; a failed one is also told on standard error.
    Reply request(const std::string& line);
    // Sends a request whose reply nobody waits for (the acknowledgement of an event).
    void post(const std::string& line);
    // Returns once every event received so far has been handled; at once on the event thread itself.
    void waitForEvents();

    // Claims one of COM10..COM29 for this client, exclusively among every test program of the wine
    // prefix: its device name ("\\.\COM12") and the Unix path its mapping names, where the program
    // places its link. False with errno EBUSY when every one is taken. Held until finish().
    bool claimPort(std::string& deviceName, std::string& linkPath);

    // Asks the program to quit and waits until it closed the connection (its links are gone
    // then); then frees the claimed ports.
    void finish();

    // The system's errno for a reply's error text, as the program's C library gave it.
    static int errnoOf(const std::string& error);

private:
    bool send(const std::string& line, bool wanted, std::uint64_t& number);
    bool waitForMapping(int number);
    void readReplies();
    void handleEvents();
    void endConnection();

    std::uintptr_t connection;
    bool winsockStarted = false;
    EventHandler eventHandler;

    // Taken around numbering and sending a request, so replies come back in the numbers' order.
    std::mutex sendMutex;
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t requestsSent = 0;
    std::uint64_t repliesReceived = 0;
    std::map<std::uint64_t, std::string> replies;
    std::set<std::uint64_t> unwanted;
    std::deque<std::string> events;
    bool handlingEvent = false;
    bool connectionEnded = false;
    bool stopping = false;

    std::thread reader;
    std::thread eventThread;
    std::vector<void*> claims;
};
