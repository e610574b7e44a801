#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The two kinds of name that make a careless reader wait for another program: a named pipe nobody
// writes to (open() waits) and a terminal nobody types into (read() waits), here the slave of a
// fresh pseudo-terminal. Never a serial port.
class NonRegularFiles
{
public:
    // The pipe is made in folder.
    explicit NonRegularFiles(const QString& folder);
    ~NonRegularFiles();
    NonRegularFiles(const NonRegularFiles&) = delete;
    NonRegularFiles& operator=(const NonRegularFiles&) = delete;

    bool isValid() const { return !pipe.isEmpty() && !terminal.isEmpty() && !terminalLink.isEmpty(); }
    // Ends any wait on either: a writer comes and goes on the pipe, the terminal hangs up.
    void release();

    QString pipe;
    QString terminal;
    // "terminal.sav" in folder, a link to the terminal: the Open dialog adds ".sav" to a name without
    // a dot, so this is how a technician reaches a device node through it.
    QString terminalLink;

private:
    int master = -1;
};

// Watches a step that must not wait: unless dismissed in time, it releases the files from its own
// thread, so the test fails instead of hanging the run.
class WaitRescue
{
public:
    explicit WaitRescue(NonRegularFiles& files, std::chrono::milliseconds limit = std::chrono::seconds(10));
    ~WaitRescue();
    // The step ended; true when it ended without help.
    bool dismiss();

private:
    std::mutex lock;
    std::condition_variable dismissed;
    bool done = false;
    std::atomic<bool> rescued{false};
    std::thread watcher;
};
