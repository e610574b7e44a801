#include "FileCalls.h"

#include <QDir>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

std::wstring nativePath(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName).toStdWString();
}

int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    default:
        return EIO;
    }
}

// The system says "access denied" for a folder where a file is written or removed; the technician
// is told what is in the way, as elsewhere.
void setFolderError(const std::wstring& path)
{
    if (errno != EACCES)
        return;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        errno = EISDIR;
}

} // namespace

int openFileForWriting(const QString& fileName, CreateMode mode)
{
    // Binary: the bytes go to the file as they are, line ends included.
    const int flags = mode == CreateMode::Append ? _O_WRONLY | _O_APPEND | _O_CREAT : _O_WRONLY | _O_CREAT | _O_EXCL;
    const std::wstring path = nativePath(fileName);
    const int fd = ::_wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        setFolderError(path);
    return fd;
}

bool syncFile(int fd)
{
    return ::_commit(fd) == 0;
}

bool removeFile(const QString& fileName)
{
    const std::wstring path = nativePath(fileName);
    if (::_wunlink(path.c_str()) == 0)
        return true;
    setFolderError(path);
    return false;
}

bool renameOver(const QString& from, const QString& to)
{
    // The C library's rename refuses a name that exists; this replaces it, and returns only once
    // the move is on the disk.
    const std::wstring target = nativePath(to);
    if (::MoveFileExW(nativePath(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = errnoOf(::GetLastError());
    setFolderError(target);
    return false;
}

bool createFolder(const QString& folder)
{
    if (::CreateDirectoryW(nativePath(folder).c_str(), nullptr))
        return true;
    errno = errnoOf(::GetLastError());
    return false;
}

bool removeEmptyFolder(const QString& folder)
{
    if (::RemoveDirectoryW(nativePath(folder).c_str()))
        return true;
    errno = errnoOf(::GetLastError());
    return false;
}

int giveNameIfFree(const QString& from, const QString& to)
{
    // A hard link (NTFS) and a move without replacing both fail on an existing name.
    if (::CreateHardLinkW(nativePath(to).c_str(), nativePath(from).c_str(), nullptr))
        return 0;
    const DWORD linkError = ::GetLastError();
    if (linkError != ERROR_INVALID_FUNCTION && linkError != ERROR_NOT_SUPPORTED)
        return errnoOf(linkError);
    if (::MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return 0;
    return errnoOf(::GetLastError());
}
