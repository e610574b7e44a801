#include "RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 0 for a regular file, else the error to report.
int refusal(mode_t mode)
{
    if (S_ISREG(mode))
        return 0;
    return S_ISDIR(mode) ? EISDIR : NotRegularFile;
}

} // namespace

int openRegularFileForReading(const QString& fileName, int& error)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat info = {};
    // Looked at before the open because opening a device does things of its own: a serial port raises
    // DTR, which restarts many boards, and /dev/ptmx makes a new terminal.
    if (::stat(path.constData(), &info) == 0 && (error = refusal(info.st_mode)) != 0)
        return -1;
    // The name may have been replaced since, so the opened file decides; O_NONBLOCK keeps even that
    // open from waiting for a pipe's writer, O_NOCTTY keeps a terminal from becoming ours.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    if ((error = refusal(info.st_mode)) != 0) {
        ::close(fd);
        return -1;
    }
    // Reads of a plain file behave as always.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    error = 0;
    return fd;
}
