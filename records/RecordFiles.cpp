#include "RecordFiles.h"

#include "AppError.h"
#include "SystemText.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t NewFileMode = 0644;
constexpr mode_t NewFolderMode = 0755;
// A file name must stay well within the system's 255 bytes with the time and suffix added.
constexpr int MaxDeviceNameLength = 64;
// More records of one device in one second than this means something is wrong.
constexpr int MaxStemTries = 1000;
constexpr int TemporaryNameTries = 16;

[[noreturn]] void fail(const QString& name, int err)
{
    throw AppError(name + QStringLiteral(": ") + systemErrorText(err));
}

void makeFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), NewFolderMode) == 0)
        return;
    const int err = errno;
    if (err != EEXIST)
        fail(folder, err);
    // A file in the folder's place: the name with its trailing separator is no folder.
    struct stat info
    {
    };
    if (::stat(path.constData(), &info) != 0)
        fail(folder, errno);
    if (!S_ISDIR(info.st_mode))
        fail(folder, ENOTDIR);
}

// The bytes on disk under a temporary name of their own.
QByteArray writeTemporary(const QString& folder, const QString& finalName, const QByteArray& bytes)
{
    QByteArray temporary;
    int fd = -1;
    int err = EEXIST;
    for (int attempt = 0; fd < 0 && err == EEXIST && attempt < TemporaryNameTries; ++attempt) {
        temporary = QFile::encodeName(folder) + ".record-" +
                    QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode);
        err = errno;
    }
    if (fd < 0)
        fail(finalName, err);
    const bool written = writeAllBytes(fd, bytes) && ::fsync(fd) == 0;
    err = errno;
    if (::close(fd) != 0 && written)
        err = errno;
    else if (written)
        return temporary;
    ::unlink(temporary.constData());
    fail(finalName, err);
}

// Gives the temporary file its name unless that name is taken. Linking fails on an existing
// name where a rename would replace it; a file system without links (a FAT stick) gets the
// check and the rename instead.
int claimName(const QByteArray& temporary, const QByteArray& name)
{
    if (::link(temporary.constData(), name.constData()) == 0)
        return 0;
    const int err = errno;
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS)
        return err;
    struct stat info
    {
    };
    if (::lstat(name.constData(), &info) == 0)
        return EEXIST;
    if (::rename(temporary.constData(), name.constData()) != 0)
        return errno;
    return 0;
}

} // namespace

QString recordsFolder(const QString& dataDir)
{
    return dataDir + QStringLiteral("records/");
}

QString deviceFileName(const QString& device)
{
    QString name;
    for (const QChar c : device.left(MaxDeviceNameLength)) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                          u == '.' || u == '_' || u == '-';
        name += kept ? c : QLatin1Char('_');
    }
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('_');
    return name.isEmpty() ? QStringLiteral("device") : name;
}

QString recordStem(const QString& device, const QDateTime& taken)
{
    return deviceFileName(device) + QLatin1Char('-') + taken.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString writeRecordFiles(const QString& folder, const QString& stem, const std::vector<RecordFile>& files)
{
    makeFolder(folder);
    std::vector<QByteArray> temporaries;
    const auto removeTemporaries = qScopeGuard([&temporaries] {
        for (const QByteArray& temporary : temporaries)
            ::unlink(temporary.constData());
    });
    for (const RecordFile& file : files)
        temporaries.push_back(writeTemporary(folder, folder + stem + file.suffix, file.bytes));

    for (int n = 1; n <= MaxStemTries; ++n) {
        const QString candidate = folder + (n == 1 ? stem : stem + QStringLiteral("-%1").arg(n));
        std::vector<QByteArray> named;
        const auto unname = [&named] {
            for (const QByteArray& name : named)
                ::unlink(name.constData());
        };
        int err = 0;
        std::size_t i = 0;
        for (; i < files.size(); ++i) {
            const QByteArray name = QFile::encodeName(candidate + files[i].suffix);
            err = claimName(temporaries[i], name);
            if (err != 0)
                break;
            named.push_back(name);
        }
        if (err == 0)
            return candidate;
        unname();
        if (err != EEXIST)
            fail(candidate + files[i].suffix, err);
    }
    fail(folder + stem, EEXIST);
}
