#include "FileHelpers.h"

#include "FileCalls.h"
#include "MessageBoxes.h"
#include "SystemText.h"

#include <cerrno>
#include <unistd.h>

void appendToFile(const QByteArray& text, const QString& fileName)
{
    const int fd = openFileForWriting(fileName, CreateMode::Append);
    if (fd < 0)
        return; // missing directory, no rights, a directory of that name: left alone
    if (!writeAllBytes(fd, text))
        messageBeep();
    if (::close(fd) != 0)
        messageBeep();
}

void writeNewFile(const QByteArray& text, const QString& fileName)
{
    if (!removeFile(fileName) && errno != ENOENT)
        return; // the old file stays as it was
    appendToFile(text, fileName);
}
