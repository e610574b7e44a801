#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// The two kinds of name that make a careless reader wait for another program: a named pipe nobody
// writes to (open() waits) and a terminal nobody types into (read() waits), here the slave of a
// fresh pseudo-terminal. Never a serial port. On Windows a pipe nobody writes to (read() waits) and
// the null device, a character device like a console or a COM port.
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
    // Those of the names a technician reaches through the Open dialog the tests drive (Qt's own):
    // it takes only names its folder lists, which Windows' device names and pipes are not.
    static std::vector<QString NonRegularFiles::*> openDialogNames();

    QString pipe;
    QString terminal;
    // "terminal.sav" in folder, a link to the terminal: the Open dialog adds ".sav" to a name without
    // a dot, so this is how a technician reaches a device node through it.
    QString terminalLink;

private:
    std::intptr_t master = -1; // the pseudo-terminal's master, or the pipe's server end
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
