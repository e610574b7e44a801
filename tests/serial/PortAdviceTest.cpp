// What the technician is told to do about a port that would not open.
#include "PortAdvice.h"
#include "../calibration/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString SettingsFile = QStringLiteral("/home/tech/.config/velmira/velmira.ini");

TEST(PortAdvice, NamesThePortAndWhatToDoByCause)
{
    struct Case
    {
        int error;
        bool portSet;
        std::vector<const char*> says;
    } cases[] = {
        {ENOENT, true, {"Port /dev/ttyUSB7 is not there.", "velmira --list-ports", "/home/tech/.config/velmira/velmira.ini"}},
        {ENXIO, true, {"Port /dev/ttyUSB7 is not there."}},
        // No port in the settings file: whatever the error, the missing setting is the cause.
        {ENOENT, false, {"No port is set", "port=", "[init]", "velmira --list-ports"}},
        {EACCES, false, {"No port is set"}},
        {EBUSY, true, {"Port /dev/ttyUSB7 is busy: another program holds it."}},
        {EIO, true, {"Port /dev/ttyUSB7."}},
    };
    for (const Case& c : cases) {
        const QString advice = portOpenAdvice({QStringLiteral("/dev/ttyUSB7"), c.error, c.portSet, SettingsFile},
                                              QStringLiteral("/nonexistent"));
        for (const char* part : c.says)
            EXPECT_TRUE(advice.contains(QLatin1String(part))) << c.error << ": " << advice.toStdString() << "\nlacks " << part;
    }
}

TEST(PortAdvice, ABusyPortNamesTheProgramThatHoldsIt)
{
    QTemporaryDir root;
    const QString node = root.filePath(QStringLiteral("ttyUSB0"));
    QFile(node).open(QIODevice::WriteOnly);
    const QString proc = root.filePath(QStringLiteral("proc"));
    ASSERT_TRUE(QDir().mkpath(proc + QStringLiteral("/4242/fd")));
    ASSERT_TRUE(QDir().mkpath(proc + QStringLiteral("/77/fd")));
    ASSERT_TRUE(QFile::link(node, proc + QStringLiteral("/4242/fd/3")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), proc + QStringLiteral("/77/fd/0")));
    QFile comm(proc + QStringLiteral("/4242/comm"));
    ASSERT_TRUE(comm.open(QIODevice::WriteOnly));
    comm.write("minicom\n");
    comm.close();

    EXPECT_EQ(portOpenAdvice({node, EBUSY, true, SettingsFile}, proc),
              QStringLiteral("Port %1 is busy: minicom, pid 4242 holds it. Close that program and try again.").arg(node));
}

TEST(PortAdvice, NoPermissionNamesTheGroupTheLoginAndTheCommand)
{
    // /etc/shadow belongs to a group that neither root nor an ordinary account is in. Only its
    // owner and group are looked at; it is not opened.
    struct stat status {};
    if (::stat("/etc/shadow", &status) != 0 || status.st_gid == 0)
        GTEST_SKIP() << "no group-owned /etc/shadow here";
    const group* owner = ::getgrgid(status.st_gid);
    ASSERT_NE(owner, nullptr);
    const QString name = QString::fromLocal8Bit(owner->gr_name);
    const QString advice = portOpenAdvice({QStringLiteral("/etc/shadow"), EACCES, true, SettingsFile});
    EXPECT_TRUE(advice.contains(QStringLiteral("belongs to the group %1, which your account is not in").arg(name)))
        << advice.toStdString();
    EXPECT_TRUE(advice.contains(QStringLiteral("sudo usermod -aG %1 $USER").arg(name)));
    EXPECT_TRUE(advice.contains(QStringLiteral("log out and in again")));
    EXPECT_TRUE(advice.contains(QStringLiteral("this running program cannot use it yet")));

    // A group the account is already in: only the new login is missing.
    QTemporaryDir dir;
    const QString mine = dir.filePath(QStringLiteral("ttyUSB0"));
    QFile(mine).open(QIODevice::WriteOnly);
    const QString again = portOpenAdvice({mine, EACCES, true, SettingsFile});
    EXPECT_TRUE(again.contains(QStringLiteral("Your account is in it, but this program was started before you joined")))
        << again.toStdString();
}

} // namespace
