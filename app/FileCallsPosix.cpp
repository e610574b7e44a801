/*
 * Carries out the file calls with their POSIX counterparts, each name first put into the file
 * system's own encoding. Failures leave errno as the system call set it, so a caller has to read
 * it before making another call; giveNameIfFree returns the error instead.
 */
#include "FileCalls.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Same rights as the files appendToFile creates.
constexpr mode_t NewFileMode = 0644;
// The process's umask still takes rights off this and the file mode: under 027 a folder gets 0750.
constexpr mode_t NewFolderMode = 0755;

} // namespace

int openFileForWriting(const QString& fileName, CreateMode mode)
{
    const int flags = mode == CreateMode::Append ? O_WRONLY | O_APPEND | O_CREAT : O_WRONLY | O_CREAT | O_EXCL;
    return ::open(QFile::encodeName(fileName).constData(), flags | O_CLOEXEC, NewFileMode);
}

bool syncFile(int fd)
{
    return ::fsync(fd) == 0;
}

bool removeFile(const QString& fileName)
{
    return ::unlink(QFile::encodeName(fileName).constData()) == 0;
}

bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool createFolder(const QString& folder)
{
    return ::mkdir(QFile::encodeName(folder).constData(), NewFolderMode) == 0;
}

bool removeEmptyFolder(const QString& folder)
{
    return ::rmdir(QFile::encodeName(folder).constData()) == 0;
}

int giveNameIfFree(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray name = QFile::encodeName(to);
    // Linking fails on an existing name where a rename would replace it.
    if (::link(source.constData(), name.constData()) == 0)
        return 0;
    // Kept at once, since later calls may overwrite errno.
    const int err = errno;
    // Only these errors are taken to mean that links are not to be had here; others, EEXIST among
    // them, go straight back.
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS)
        return err;
    struct stat info
    {
    };
    // lstat looks at a symbolic link itself, so one that points nowhere also counts as taken.
    if (::lstat(name.constData(), &info) == 0)
        return EEXIST;
    if (::rename(source.constData(), name.constData()) != 0)
        return errno;
    return 0;
}
