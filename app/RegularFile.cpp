#include "RegularFile.h"

#include "SystemText.h"

#include <QFile>

#include <unistd.h>

bool openRegularFile(QFile& file, const QString& fileName)
{
    int error = 0;
    const int fd = openRegularFileForReading(fileName, error);
    if (fd < 0)
        return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

QString fileErrorText(const QString& fileName, int error)
{
    const QString reason =
        error == NotRegularFile ? QStringLiteral("not a regular file") : systemErrorText(error);
    return fileName + QStringLiteral(": ") + reason;
}
