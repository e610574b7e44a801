#include "FileHelpers.h"

#include "MessageBoxes.h"
#include "SystemText.h"

#include <QDir>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

std::wstring nativePath(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName).toStdWString();
}

} // namespace

void appendToFile(const QByteArray& text, const QString& fileName)
{
    const std::wstring path = nativePath(fileName);
    // Binary: the text's own line ends go to the file as they are.
    int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_APPEND | _O_BINARY | _O_NOINHERIT);
    if (fd < 0 && errno == ENOENT)
        fd = ::_wopen(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return; // missing directory, no rights, a directory of that name: left alone
    if (!writeAllBytes(fd, text))
        messageBeep();
    if (::_close(fd) != 0)
        messageBeep();
}

void writeNewFile(const QByteArray& text, const QString& fileName)
{
    const std::wstring path = nativePath(fileName);
    if (::_waccess(path.c_str(), 0) == 0 && ::_wunlink(path.c_str()) != 0)
        return; // the old file stays as it was
    appendToFile(text, fileName);
}
