// What the technician is told to do about a port that would not open.
#include "PortAdvice.h"
#include "../calibration/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The advice quotes this path as plain text, so no test here creates the file. The first case
// expects it right after "in the section [init] of".
const QString SettingsFile = QStringLiteral("/home/tech/.config/velmira/velmira.ini");

TEST(PortAdvice, NamesThePortAndWhatToDoByCause)
{
    struct Case
    {
        int error;
        // False outranks the error: EACCES without a port set yields "No port is set", not advice
        // about permissions.
        bool portSet;
        bool forThisRun;
        std::vector<const char*> says;
        std::vector<const char*> never = {};
    } cases[] = {
        {ENOENT,
         true,
         false,
         {"Port /dev/ttyUSB7 is not there.", "velmira --list-ports", "\"Device\" \u2192 \"Select port...\"",
          "port= in the section [init] of /home/tech/.config/velmira/velmira.ini"}},
        {ENXIO, true, false, {"Port /dev/ttyUSB7 is not there."}},
        // Given with --port or chosen in the window: the settings file's port= is not where it came from.
        {ENOENT, true, true, {"Port /dev/ttyUSB7 is not there.", "\"Select port...\""}, {"port=", ".ini"}},
        // No port in the settings file: whatever the error, the missing setting is the cause.
        {ENOENT,
         false,
         false,
         {"No port is set", "\"Select port...\"", "port=", "[init]", "velmira --list-ports"}},
        {EACCES, false, false, {"No port is set"}},
        {EBUSY, true, false, {"Port /dev/ttyUSB7 is busy: another program holds it."}},
        // Nodes that open, or fail to, but are no serial port.
        {EISDIR,
         true,
         false,
         {"/dev/ttyUSB7 is not a serial port.", "velmira --list-ports", "\"Select port...\""}},
        {ENOTTY, true, true, {"/dev/ttyUSB7 is not a serial port.", "velmira --list-ports"}, {"port="}},
        {ENAMETOOLONG, true, false, {"/dev/ttyUSB7 is not a serial port: the name is too long"}},
        {EIO, true, false, {"Port /dev/ttyUSB7."}},
    };
    for (const Case& c : cases) {
        // With /nonexistent in place of /proc no holder can be looked up, so the EBUSY row gets
        // the general "another program holds it" instead of a program's name.
        const QString advice =
            portOpenAdvice({QStringLiteral("/dev/ttyUSB7"), c.error, c.portSet, SettingsFile, c.forThisRun},
                           QStringLiteral("/nonexistent"));
        // The fragments are decoded as UTF-8 because the arrow in the menu path takes several
        // bytes; a Latin-1 conversion would not match it.
        for (const char* part : c.says)
            EXPECT_TRUE(advice.contains(QString::fromUtf8(part)))
                << c.error << ": " << advice.toStdString() << "\nlacks " << part;
        for (const char* part : c.never)
            EXPECT_FALSE(advice.contains(QString::fromUtf8(part)))
                << c.error << ": " << advice.toStdString() << "\nhas " << part;
    }
}

// Builds a small imitation of /proc: process 4242 has a descriptor linked to the node, process 77
// one linked to /dev/null. The advice has to follow the links and name 4242 alone.
TEST(PortAdvice, ABusyPortNamesTheProgramThatHoldsIt)
{
    QTemporaryDir root;
    const QString node = root.filePath(QStringLiteral("ttyUSB0"));
    // The temporary QFile closes at the end of the statement and leaves an empty file behind, so
    // the link below has an existing target.
    QFile(node).open(QIODevice::WriteOnly);
    const QString proc = root.filePath(QStringLiteral("proc"));
    ASSERT_TRUE(QDir().mkpath(proc + QStringLiteral("/4242/fd")));
    ASSERT_TRUE(QDir().mkpath(proc + QStringLiteral("/77/fd")));
    ASSERT_TRUE(QFile::link(node, proc + QStringLiteral("/4242/fd/3")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), proc + QStringLiteral("/77/fd/0")));
    QFile comm(proc + QStringLiteral("/4242/comm"));
    ASSERT_TRUE(comm.open(QIODevice::WriteOnly));
    // The kernel ends comm with a line break too. The expected sentence has none after minicom, so
    // the lookup must strip it.
    comm.write("minicom\n");
    // QFile buffers what is written; without this close portOpenAdvice could read an empty comm.
    comm.close();

    EXPECT_EQ(portOpenAdvice({node, EBUSY, true, SettingsFile}, proc),
              QStringLiteral("Port %1 is busy: minicom, pid 4242 holds it. Close that program and try again.").arg(node));
}

// Joining the node's group helps only when that group may read and write the node, and never when
// it is root's group; otherwise the technician is told who may open it.
TEST(PortAdvice, NoPermissionAdviceFollowsTheModeBits)
{
    struct Case
    {
        const char* what;
        // The access data is passed in ready-made, so the rows need no real device or account.
        // S_IFCHR supplies the leading c of the rendered mode: S_IFCHR | 0640 reads crw-r-----. Of
        // the two flags, the first is true in the rows whose group is root, the second in the row
        // where the account is already a member.
        NodeAccess node;
        std::vector<const char*> says;
        std::vector<const char*> never = {};
    } cases[] = {
        {"group dialout may read and write",
         {QStringLiteral("/dev/ttyUSB0"), S_IFCHR | 0660, QStringLiteral("root"), QStringLiteral("dialout"),
          false, false},
         {"belongs to the group dialout, which your account is not in", "sudo usermod -aG dialout $USER",
          "log out and in again", "this running program cannot use it yet"}},
        {"already in the group: only the login is missing",
         {QStringLiteral("/dev/ttyUSB0"), S_IFCHR | 0660, QStringLiteral("root"), QStringLiteral("dialout"),
          false, true},
         {"Your account is in it, but this program was started before you joined"},
         {"usermod"}},
        {"crw------- root root",
         {QStringLiteral("/dev/ttyUSB0"), S_IFCHR | 0600, QStringLiteral("root"), QStringLiteral("root"),
          true, false},
         {"Port /dev/ttyUSB0 (crw------- root root) may be opened only by its owner root",
          "joining a group does not help", "\"Select port...\""},
         {"usermod"}},
        {"crw-rw---- root root: root's group is never to be joined",
         {QStringLiteral("/dev/ttyUSB0"), S_IFCHR | 0660, QStringLiteral("root"), QStringLiteral("root"),
          true, false},
         {"(crw-rw---- root root) may be opened only by its owner root and the group root"},
         {"usermod"}},
        {"the group may only read",
         {QStringLiteral("/dev/ttyUSB0"), S_IFCHR | 0640, QStringLiteral("uucp"), QStringLiteral("dialout"),
          false, false},
         {"(crw-r----- uucp dialout) may be opened only by its owner uucp"},
         {"usermod"}},
        {"nobody but root",
         {QStringLiteral("/dev/ttyUSB0"), S_IFCHR | 0000, QStringLiteral("root"), QStringLiteral("dialout"),
          false, false},
         {"(c--------- root dialout) may be opened only by the administrator (root)"},
         {"usermod"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString advice = noPermissionAdvice(c.node);
        for (const char* part : c.says)
            EXPECT_TRUE(advice.contains(QString::fromUtf8(part)))
                << advice.toStdString() << "\nlacks " << part;
        for (const char* part : c.never)
            EXPECT_FALSE(advice.contains(QString::fromUtf8(part)))
                << advice.toStdString() << "\nhas " << part;
    }
}

// The other end of a pseudo-terminal is the device (or the virtual one), not a rival reader.
TEST(PortAdvice, APseudoTerminalsDeviceEndIsNoHolder)
{
    QTemporaryDir root;
    const QString proc = root.filePath(QStringLiteral("proc"));
    // A real pseudo-terminal is needed for a slave path with a valid number. O_NOCTTY keeps it
    // from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    // Closes the master also when a failed ASSERT returns early. Until then it must stay open,
    // because the slave's node exists for as long as the master does.
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString slave = QString::fromLocal8Bit(::ptsname(master));
    // The last path part is the terminal's number: /dev/pts/5 gives 5. The fdinfo entry below
    // needs it.
    const QByteArray index = slave.section(QLatin1Char('/'), -1).toLatin1();
    for (const char* pid : {"10", "20"}) {
        ASSERT_TRUE(QDir().mkpath(proc + QStringLiteral("/%1/fd").arg(QLatin1String(pid))));
        ASSERT_TRUE(QDir().mkpath(proc + QStringLiteral("/%1/fdinfo").arg(QLatin1String(pid))));
        ASSERT_TRUE(QFile::link(slave, proc + QStringLiteral("/%1/fd/3").arg(QLatin1String(pid))));
        QFile comm(proc + QStringLiteral("/%1/comm").arg(QLatin1String(pid)));
        ASSERT_TRUE(comm.open(QIODevice::WriteOnly));
        // Process 10 gets velmira-sim and process 20 minicom. The file closes at the end of each
        // pass, which writes the name out.
        comm.write(pid[0] == '1' ? "velmira-sim\n" : "minicom\n");
    }
    // Process 10 holds the master of this pseudo-terminal as well: it is the device's end.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/ptmx"), proc + QStringLiteral("/10/fd/4")));
    QFile info(proc + QStringLiteral("/10/fdinfo/4"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    // Masters of different terminals link to the same /dev/ptmx, so the link does not tell which
    // terminal this one belongs to; the tty-index line does.
    info.write("pos:\t0\nflags:\t02100002\ntty-index:\t" + index + "\n");
    info.close();
    // Both processes have the slave as descriptor 3; process 10 drops out because its descriptor 4
    // is the matching master.
    EXPECT_EQ(programsHolding(slave, proc), QStringLiteral("minicom, pid 20"));
}

} // namespace
