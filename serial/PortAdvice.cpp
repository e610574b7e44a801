#include "PortAdvice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QString groupName(gid_t gid)
{
    if (const group* entry = ::getgrgid(gid))
        return QString::fromLocal8Bit(entry->gr_name);
    return QString::number(gid);
}

// Whether the group database already lists this account in the group: then only a new login is
// missing, since a running program keeps the groups it started with.
bool accountListedIn(gid_t gid)
{
    const passwd* account = ::getpwuid(::geteuid());
    if (!account)
        return false;
    int count = 64;
    std::vector<gid_t> groups(count);
    if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(count);
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

QString noPermission(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("Port %1: no permission to open it.").arg(path);
    const QString group = groupName(status.st_gid);
    if (accountListedIn(status.st_gid))
        return QStringLiteral("Port %1 belongs to the group %2. Your account is in it, but this program was "
                              "started before you joined: log out and in again, then start it anew.")
            .arg(path, group);
    return QStringLiteral("Port %1 belongs to the group %2, which your account is not in. Add it with: "
                          "sudo usermod -aG %2 $USER - then log out and in again. The new group takes effect "
                          "only at the next login, so this running program cannot use it yet.")
        .arg(path, group);
}

} // namespace

QString programsHolding(const QString& path, const QString& procRoot)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return {};
    QStringList holders;
    const QString self = QString::number(::getpid());
    const QDir proc(procRoot);
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        pid.toInt(&isPid);
        if (!isPid || pid == self)
            continue;
        // Another account's descriptors cannot be listed without root; those are simply not seen.
        const QDir fds(procRoot + QLatin1Char('/') + pid + QStringLiteral("/fd"));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() == target) {
                QFile comm(procRoot + QLatin1Char('/') + pid + QStringLiteral("/comm"));
                const QString name =
                    comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
                holders << QStringLiteral("%1, pid %2").arg(name.isEmpty() ? QStringLiteral("?") : name, pid);
                break;
            }
        }
    }
    return holders.join(QStringLiteral("; "));
}

QString portOpenAdvice(const PortOpenFailure& failure, const QString& procRoot)
{
    const QString listPorts = QStringLiteral("velmira --list-ports shows the ports present");
    if (!failure.portSet)
        return QStringLiteral("No port is set: put port= and the port's path into the section [init] of %1; %2.")
            .arg(failure.settingsFile, listPorts);
    switch (failure.error) {
    case EACCES:
    case EPERM:
        return noPermission(failure.path);
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
        return QStringLiteral("Port %1 is not there. %2; the port is set by port= in the section [init] of %3.")
            .arg(failure.path, listPorts, failure.settingsFile);
    case EBUSY: {
        const QString holders = programsHolding(failure.path, procRoot);
        if (holders.isEmpty())
            return QStringLiteral("Port %1 is busy: another program holds it. Close that program and try again.")
                .arg(failure.path);
        return QStringLiteral("Port %1 is busy: %2 holds it. Close that program and try again.")
            .arg(failure.path, holders);
    }
    default:
        return QStringLiteral("Port %1.").arg(failure.path);
    }
}
