#include "CheckedFile.h"

#include "AppError.h"
#include "RegularFile.h"
#include "SystemText.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Same rights as the files AppendToFile creates.
constexpr mode_t NewFileMode = 0644;
// Name clashes of a random temporary name are rare; a few tries are plenty.
constexpr int TemporaryNameTries = 16;
constexpr qsizetype ReadChunk = 65536;

// The box names the file: a run writes six of them, and the system's text alone does not say
// which one failed.
[[noreturn]] void fail(const QString& fileName, int err)
{
    throw AppError(fileName + QStringLiteral(": ") + systemErrorText(err));
}

// Writes and closes; the descriptor is closed on failure too, and the first error wins.
void writeAndClose(const QString& fileName, int fd, const QByteArray& text, bool sync)
{
    try {
        if (!writeAllBytes(fd, text))
            fail(fileName, errno);
        if (sync && ::fsync(fd) != 0)
            fail(fileName, errno);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        fail(fileName, errno);
}

} // namespace

void replaceFileChecked(const QString& fileName, const QByteArray& text)
{
    const QByteArray path = QFile::encodeName(fileName);
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        fail(fileName, errno);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, NewFileMode);
    if (fd < 0)
        fail(fileName, errno);
    writeAndClose(fileName, fd, text, false);
}

void replaceFileSafely(const QString& fileName, const QByteArray& text)
{
    const QByteArray path = QFile::encodeName(fileName);
    QByteArray temporary;
    int fd = -1;
    int err = EEXIST;
    for (int attempt = 0; fd < 0 && err == EEXIST && attempt < TemporaryNameTries; ++attempt) {
        temporary = path + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode);
        err = errno;
    }
    // The temporary file is the tool's own business: failures name the file being saved.
    if (fd < 0)
        fail(fileName, err);
    try {
        writeAndClose(fileName, fd, text, true);
        if (::rename(temporary.constData(), path.constData()) != 0)
            fail(fileName, errno);
    } catch (...) {
        ::unlink(temporary.constData());
        throw;
    }
}

void readFileChecked(const QString& fileName, const std::function<bool(QByteArrayView bytes)>& take)
{
    int error = 0;
    const int fd = openRegularFileForReading(fileName, error);
    if (fd < 0)
        throw AppError(fileErrorText(fileName, error));
    char buffer[ReadChunk];
    try {
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(fileName, errno);
            if (n == 0 || !take(QByteArrayView(buffer, n)))
                break;
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        fail(fileName, errno);
}
