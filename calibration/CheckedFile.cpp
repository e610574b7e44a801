#include "CheckedFile.h"

#include "AppError.h"
#include "FileCalls.h"
#include "RegularFile.h"
#include "SystemText.h"

#include <QRandomGenerator>

#include <cerrno>
#include <unistd.h>

namespace {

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
        if (sync && !syncFile(fd))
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
    if (!removeFile(fileName) && errno != ENOENT)
        fail(fileName, errno);
    const int fd = openFileForWriting(fileName, CreateMode::Append);
    if (fd < 0)
        fail(fileName, errno);
    writeAndClose(fileName, fd, text, false);
}

void replaceFileSafely(const QString& fileName, const QByteArray& text)
{
    QString temporary;
    int fd = -1;
    int err = EEXIST;
    for (int attempt = 0; fd < 0 && err == EEXIST && attempt < TemporaryNameTries; ++attempt) {
        temporary = fileName + u'.' + QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".tmp");
        fd = openFileForWriting(temporary, CreateMode::Exclusive);
        err = errno;
    }
    // The temporary file is the tool's own business: failures name the file being saved.
    if (fd < 0)
        fail(fileName, err);
    try {
        writeAndClose(fileName, fd, text, true);
        if (!renameOver(temporary, fileName))
            fail(fileName, errno);
    } catch (...) {
        removeFile(temporary);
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
