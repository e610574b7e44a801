#include "FileHelpers.h"

#include "MessageBoxes.h"
#include "SystemText.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void appendToFile(const QByteArray& text, const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return; // missing directory, no rights, a directory of that name: left alone
    if (!writeAllBytes(fd, text))
        messageBeep();
    if (::close(fd) != 0)
        messageBeep();
}

void writeNewFile(const QByteArray& text, const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    if (::access(path.constData(), F_OK) == 0 && ::unlink(path.constData()) != 0)
        return; // the old file stays as it was
    appendToFile(text, fileName);
}
