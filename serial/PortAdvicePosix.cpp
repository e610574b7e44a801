/*
 * Finds out who may open a port's node or already holds it, and words that as advice.
 * noAccessAdvice reads the node's owner, group and mode and hands them to noPermissionAdvice,
 * which works from those values alone and touches no file. busyAdvice asks programsHolding, which
 * compares the descriptor links under procRoot with the node's real path. The port itself is never
 * opened here.
 */
#include "PortAdvice.h"
#include "PortAdviceSystem.h"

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

const QString SelectPort = QStringLiteral("choose the port with \"Device\" \u2192 \"Select port...\"");

QString groupName(gid_t gid)
{
    // The entry lies in storage the library reuses, so the name is copied at once. A gid without
    // an entry is shown as its number.
    if (const group* entry = ::getgrgid(gid))
        return QString::fromLocal8Bit(entry->gr_name);
    return QString::number(gid);
}

QString userName(uid_t uid)
{
    if (const passwd* entry = ::getpwuid(uid))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(uid);
}

// Whether the group database already lists this account in the group: then only a new login is
// missing, since a running program keeps the groups it started with.
bool accountListedIn(gid_t gid)
{
    const passwd* account = ::getpwuid(::geteuid());
    if (!account)
        return false;
    // Goes in as the room available and comes back as the number of groups. For an account in 70
    // groups the first call fails and sets 70, and the second call then has enough room.
    int count = 64;
    std::vector<gid_t> groups(count);
    if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    // Cuts off the unused slots. They hold 0, so without this an account in few groups would seem
    // to be in gid 0.
    groups.resize(count);
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// "crw-rw----" as ls shows it.
QString modeText(unsigned mode)
{
    QString text = S_ISCHR(mode)   ? QStringLiteral("c")
                   : S_ISDIR(mode) ? QStringLiteral("d")
                                   : QStringLiteral("-");
    const char letters[] = "rwxrwxrwx";
    // The mask moves from 0400 down to 0001, one letter each: 0660 gives "rw-rw----". The set-id
    // and sticky bits are not shown.
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400u >> bit)) ? QLatin1Char(letters[bit]) : QLatin1Char('-');
    return text;
}

bool readAndWrite(unsigned mode, unsigned read, unsigned write)
{
    // Both rights are needed; a group that may only read does not help.
    return (mode & read) && (mode & write);
}

QString noPermission(const QString& path)
{
    // stat follows links, so for a linked name the rights are those of the real node.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("Port %1: no permission to open it.").arg(path);
    // Filled by position, in the field order of NodeAccess.
    return noPermissionAdvice({path, status.st_mode, userName(status.st_uid), groupName(status.st_gid),
                               status.st_gid == 0, accountListedIn(status.st_gid)});
}

// The number of a pseudo-terminal's slave, /dev/pts/N, or -1 for any other node.
int ptyIndex(const QString& canonicalPath)
{
    // "/dev/pts/3" gives 3, while "/dev/pts/ptmx" has no number and gives -1. A link to the
    // terminal would not match, hence the canonical path.
    const QString prefix = QStringLiteral("/dev/pts/");
    if (!canonicalPath.startsWith(prefix))
        return -1;
    bool number = false;
    const int index = canonicalPath.mid(prefix.size()).toInt(&number);
    return number ? index : -1;
}

// Whether the process holds the master of pseudo-terminal `index` on descriptor fd.
bool holdsPtyMaster(const QString& processDir, const QString& fd, int index)
{
    QFile info(processDir + QStringLiteral("/fdinfo/") + fd);
    if (!info.open(QIODevice::ReadOnly))
        return false;
    // The closing newline makes the number match whole: without it, index 1 would also be found in
    // the entry for 12.
    const QByteArray wanted = "tty-index:\t" + QByteArray::number(index) + '\n';
    return info.readAll().contains(wanted);
}

} // namespace

// Advises joining the group only if its bits allow both reading and writing and it is not root's.
// A dialout node with 0660 gets that advice; with 0600 the text names the owner and sends the
// technician to the administrator.
QString noPermissionAdvice(const NodeAccess& node)
{
    if (readAndWrite(node.mode, S_IRGRP, S_IWGRP) && !node.rootGroup) {
        if (node.accountInGroup)
            return QStringLiteral(
                       "Port %1 belongs to the group %2. Your account is in it, but this program was "
                       "started before you joined: log out and in again, then start it anew.")
                .arg(node.path, node.group);
        return QStringLiteral(
                   "Port %1 belongs to the group %2, which your account is not in. Add it with: "
                   "sudo usermod -aG %2 $USER - then log out and in again. The new group takes effect "
                   "only at the next login, so this running program cannot use it yet.")
            .arg(node.path, node.group);
    }
    // Joining the group cannot help (it may not read and write), and joining root's group is harmful.
    QString who;
    // Builds the list of those who can open the port. Mode 0660 with owner and group root gives
    // "its owner root and the group root"; mode 0000 leaves it empty and the administrator is
    // named.
    if (readAndWrite(node.mode, S_IRUSR, S_IWUSR))
        who = QStringLiteral("its owner %1").arg(node.owner);
    if (readAndWrite(node.mode, S_IRGRP, S_IWGRP))
        who += (who.isEmpty() ? QString() : QStringLiteral(" and ")) +
               QStringLiteral("the group %1").arg(node.group);
    if (who.isEmpty())
        who = QStringLiteral("the administrator (root)");
    return QStringLiteral(
               "Port %1 (%2 %3 %4) may be opened only by %5; joining a group does not help. Ask the "
               "administrator to give the port to the group dialout (for example with a udev rule), "
               "or %6.")
        .arg(node.path, modeText(node.mode), node.owner, node.group, who, SelectPort);
}

QString programsHolding(const QString& path, const QString& procRoot)
{
    // Resolves links, because the descriptor links show the real path. The result is empty for a
    // node that does not exist, and then there is nothing to compare.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const int pty = ptyIndex(target);
    QStringList holders;
    const QString self = QString::number(::getpid());
    const QDir proc(procRoot);
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        pid.toInt(&isPid);
        // The tree also has folders that are no processes. This program is skipped so that its own
        // open port is not reported as a foreign holder.
        if (!isPid || pid == self)
            continue;
        // Another account's descriptors cannot be listed without root; those are simply not seen.
        const QString processDir = procRoot + QLatin1Char('/') + pid;
        const QDir fds(processDir + QStringLiteral("/fd"));
        bool holds = false;
        bool deviceEnd = false;
        // System is needed in the filter: without it Qt leaves out entries that lead to devices,
        // and the port would not be found.
        for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString link = fd.symLinkTarget();
            if (link == target)
                holds = true;
            else if (pty >= 0 && link.endsWith(QStringLiteral("ptmx")) &&
                     holdsPtyMaster(processDir, fd.fileName(), pty))
                deviceEnd = true;
        }
        // Decided only after the whole descriptor list, since the master side may come before or
        // after the port.
        if (!holds || deviceEnd)
            continue;
        QFile comm(processDir + QStringLiteral("/comm"));
        const QString name =
            comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        // An unreadable or empty name becomes "?". Two holders read like "cat, pid 930; sh, pid
        // 941".
        holders << QStringLiteral("%1, pid %2").arg(name.isEmpty() ? QStringLiteral("?") : name, pid);
    }
    return holders.join(QStringLiteral("; "));
}

QString portListHint()
{
    return QStringLiteral("velmira --list-ports shows the ports present");
}

QString serialPortListHint()
{
    return QStringLiteral("velmira --list-ports shows the serial ports present");
}

QString noAccessAdvice(const QString& path)
{
    return noPermission(path);
}

QString busyAdvice(const QString& path, const QString& procRoot)
{
    // Empty also when the holder belongs to another account whose descriptors cannot be listed, so
    // the text then speaks of another program without naming it.
    const QString holders = programsHolding(path, procRoot);
    if (holders.isEmpty())
        return QStringLiteral("Port %1 is busy: another program holds it. Close that program and try again.").arg(path);
    return QStringLiteral("Port %1 is busy: %2 holds it. Close that program and try again.").arg(path, holders);
}
