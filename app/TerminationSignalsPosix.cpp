/*
 * Carries a termination signal from its handler into the Qt event loop through a non-blocking
 * pipe. The handler writes the signal number as one byte; the notifier's slot reads it back and
 * emits endRequested with the name. The handler reaches the pipe and the ending flag through
 * statics, which the destructor resets.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The write end of the self-pipe; the handler may only write a byte to it.
std::atomic<int> pipeToLoop{-1};
std::atomic<bool> ending{false};

// A second SIGINT exits with status 130 (128 + 2), running no destructors or exit handlers.
extern "C" void takeIntoLoop(int number)
{
    // Asked again while ending (a hung switch-off, an impatient technician): no further waiting.
    if (ending.exchange(true))
        ::_exit(128 + number);
    // write() may change errno, which the interrupted code could be about to test.
    const int savedErrno = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t n = ::write(pipeToLoop.load(), &byte, 1);
    errno = savedErrno;
}

} // namespace

struct TerminationSignals::Watch
{
    int pipe[2] = {-1, -1};
    QSocketNotifier* notifier = nullptr;
    struct sigaction previous[std::size(EndingSignals)] = {};
};

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent), watch(std::make_unique<Watch>())
{
    if (::pipe2(watch->pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Set before the handlers are installed, so the first signal already finds the pipe.
    pipeToLoop = watch->pipe[1];
    watch->notifier = new QSocketNotifier(watch->pipe[0], QSocketNotifier::Read, this);
    connect(watch->notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(watch->pipe[0], &byte, 1) != 1)
            return;
        // One request ends the tool; more bytes are not read (the handler ends the process).
        watch->notifier->setEnabled(false);
        // Gives the name without its prefix: 15 becomes "TERM", emitted as "SIGTERM".
        const char* name = sigabbrev_np(int(byte));
        emit endRequested(QStringLiteral("SIG") + QString::fromLatin1(name ? name : "?"));
    });
    struct sigaction action = {};
    action.sa_handler = takeIntoLoop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
        ::sigaction(EndingSignals[i], &action, &watch->previous[i]);
}

QString TerminationSignals::helpText()
{
    return QStringLiteral("SIGTERM, SIGINT, SIGHUP and SIGQUIT end it without a question, a run switched\n"
                          "off and unsaved calibration data kept in the recovery copy.\n");
}

TerminationSignals::~TerminationSignals()
{
    // Without a pipe the constructor installed no handlers, so there is nothing to restore.
    if (watch->pipe[0] < 0)
        return;
    // The previous actions return before the pipe closes; otherwise a late signal could write to a
    // closed or reused descriptor.
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
        ::sigaction(EndingSignals[i], &watch->previous[i], nullptr);
    pipeToLoop = -1;
    ending = false;
    ::close(watch->pipe[0]);
    ::close(watch->pipe[1]);
}
