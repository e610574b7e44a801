#include "GuardianLink.h"

#include "GuardianOrders.h"
#include "GuardianProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where the guardian finds the source's connection and its link to the tool.
constexpr int GuardianSourceFd = 3;
constexpr int GuardianControlFd = 4;
// Descriptors are moved above this first, so that placing one cannot close the other.
constexpr int ScratchFd = 10;

QString exitText(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 127 ? QStringLiteral("it could not be run")
                                          : QStringLiteral("it ended with code %1").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return QStringLiteral("it was ended by signal %1").arg(WTERMSIG(status));
    return QStringLiteral("it did not answer");
}

} // namespace

QString GuardianLink::programFileName()
{
    return QStringLiteral("velmira-guardian");
}

bool GuardianLink::start(const Orders& orders, QString& error)
{
    close(EndLimitMs);
    switchedOff = false;
    const QString path = program();
    const QByteArray file = QFile::encodeName(path);
    const auto cannotStart = [&](const QString& why) {
        error = cannotStartText(path, why);
        return false;
    };
    if (::access(file.constData(), X_OK) != 0)
        return cannotStart(qt_error_string(errno));
    if (orders.source < 0)
        return cannotStart(QStringLiteral("the connection to the source cannot be handed over"));

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return cannotStart(qt_error_string(errno));
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    GuardianOrders plain;
    plain.source = GuardianSourceFd;
    plain.control = GuardianControlFd;
    plain.offLine = orders.offLine.toStdString();
    plain.zeroLine = orders.zeroLine.toStdString();
    plain.sourceName = orders.sourceName.toStdString();
    plain.logFile = QFile::encodeName(orders.logFile).toStdString();
    plain.watchdogMs = orders.watchdogMs;
    std::vector<std::string> arguments = guardianArguments(plain);
    arguments.insert(arguments.begin(), file.toStdString());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int source = int(orders.source);

    // Not QProcess: Qt would kill and reap its children behind the run's back. Only calls that are
    // safe in a forked copy of a program with threads run between fork and exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int sourceCopy = ::fcntl(source, F_DUPFD, ScratchFd);
        const int controlCopy = ::fcntl(pair[1], F_DUPFD, ScratchFd);
        const int nothingCopy = ::fcntl(nothing, F_DUPFD, ScratchFd);
        if (sourceCopy < 0 || controlCopy < 0 || nothingCopy < 0)
            ::_exit(127);
        // The tool's terminal or pipes stay the tool's: a test reading its output must see it end.
        ::dup2(nothingCopy, STDIN_FILENO);
        ::dup2(nothingCopy, STDOUT_FILENO);
        ::dup2(nothingCopy, STDERR_FILENO);
        ::dup2(sourceCopy, GuardianSourceFd);
        ::dup2(controlCopy, GuardianControlFd);
        // Only its own descriptors: a meter port or log file held by the guardian would stay open
        // after the tool ends.
        ::close_range(GuardianControlFd + 1, ~0U, 0);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setsid();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(pair[1]);
    if (nothing >= 0)
        ::close(nothing);
    if (pid < 0) {
        ::close(pair[0]);
        return cannotStart(qt_error_string(forkError));
    }
    process = pid;
    control = pair[0];

    // The run may begin only once the guardian watches.
    char answer = 0;
    const QDeadlineTimer deadline(StartLimitMs);
    for (;;) {
        pollfd word{int(control), POLLIN, 0};
        const int ready = ::poll(&word, 1, int(std::max<qint64>(deadline.remainingTime(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready > 0 && ::recv(int(control), &answer, 1, 0) != 1)
            answer = 0;
        break;
    }
    if (answer != guardian::Ready) {
        // A guardian that does not answer is stopped before its link closes: it must not write.
        if (answer == 0)
            ::kill(pid, SIGKILL);
        ::close(int(control));
        control = -1;
        int status = 0;
        pid_t ended = 0;
        const QDeadlineTimer ending(EndLimitMs);
        while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && !ending.hasExpired())
            QThread::msleep(2);
        process = NoProcess;
        return cannotStart(ended == pid ? exitText(status) : QStringLiteral("it did not answer"));
    }
    lastSignMs = nowMs();
    return true;
}

bool GuardianLink::stillWatching()
{
    if (switchedOff || process == NoProcess || control < 0)
        return false;
    char report[16];
    const ssize_t n = ::recv(int(control), report, sizeof report, MSG_DONTWAIT);
    if (n > 0 && std::memchr(report, guardian::SwitchedOff, std::size_t(n))) {
        switchedOff = true;
        return false;
    }
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        return false; // the guardian is gone: the output would be live unguarded
    const qint64 now = nowMs();
    if (now - lastSignMs >= SignIntervalMs) {
        const char sign = guardian::StillHere;
        ::send(int(control), &sign, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        lastSignMs = now;
    }
    return true;
}

void GuardianLink::outputIsOff()
{
    if (control >= 0) {
        const char word = guardian::OutputOff;
        ::send(int(control), &word, 1, MSG_NOSIGNAL);
    }
    close(EndLimitMs);
}

void GuardianLink::close(int waitMs)
{
    if (control >= 0) {
        ::close(int(control));
        control = -1;
    }
    if (process == NoProcess)
        return;
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_t(process), &status, WNOHANG);
        if (ended == pid_t(process) || (ended < 0 && errno != EINTR))
            break;
        // Still writing Off and 0 A to a slow source: it ends on its own, reaped by the system.
        if (deadline.hasExpired())
            break;
        QThread::msleep(2);
    }
    process = NoProcess;
}
