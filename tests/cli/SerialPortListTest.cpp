// The port list from a made-up /dev and /sys: what counts as a port and what is said about it.
#include "SerialPortListPosix.h"
#include "../calibration/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SerialPortList : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString dev = root.path() + QStringLiteral("/dev");
    QString sys = root.path() + QStringLiteral("/sys");

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(dev));
        ASSERT_TRUE(QDir().mkpath(sys + QStringLiteral("/class/tty")));
    }

    static void write(const QString& path, const QByteArray& content)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(content);
    }
    static void link(const QString& target, const QString& link)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
            << link.toStdString();
    }

    void node(const QString& name) { write(dev + QLatin1Char('/') + name, {}); }
    // The sysfs entry of a tty: its driver link (none when empty) and its serial attributes.
    void tty(const QString& name, const QString& driver, const QByteArray& type = {},
             const QByteArray& port = "0x0", const QByteArray& irq = "0")
    {
        const QString dir = sys + QStringLiteral("/class/tty/") + name;
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/device")));
        if (!driver.isEmpty()) {
            const QString driverDir = sys + QStringLiteral("/bus/drivers/") + driver;
            ASSERT_TRUE(QDir().mkpath(driverDir));
            link(driverDir, dir + QStringLiteral("/device/driver"));
        }
        if (!type.isNull()) {
            write(dir + QStringLiteral("/type"), type + '\n');
            write(dir + QStringLiteral("/port"), port + '\n');
            write(dir + QStringLiteral("/irq"), irq + '\n');
        }
    }

    QStringList lines() const
    {
        QStringList lines;
        for (const SerialPortEntry& port : findSerialPorts(dev, sys))
            lines << port.path.mid(root.path().size()) + QStringLiteral(" | ") + port.description;
        return lines;
    }
};

TEST_F(SerialPortList, UsbAdaptersComeWithTheirByIdNamesAndDrivers)
{
    node(QStringLiteral("ttyUSB0"));
    node(QStringLiteral("ttyACM0"));
    tty(QStringLiteral("ttyUSB0"), QStringLiteral("ftdi_sio"));
    tty(QStringLiteral("ttyACM0"), QStringLiteral("cdc_acm"));
    link(QStringLiteral("../../ttyUSB0"),
         dev + QStringLiteral("/serial/by-id/usb-FTDI_FT232R_A1-if00-port0"));
    link(QStringLiteral("../../ttyACM0"), dev + QStringLiteral("/serial/by-id/usb-Microchip_CDC_9-if00"));
    // An adapter pulled out while udev still had its link.
    link(QStringLiteral("../../ttyUSB7"), dev + QStringLiteral("/serial/by-id/usb-gone-if00-port0"));

    EXPECT_EQ(lines(), QStringList({
                           "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0 | -> " + dev + "/ttyUSB0",
                           "/dev/serial/by-id/usb-Microchip_CDC_9-if00 | -> " + dev + "/ttyACM0",
                           "/dev/ttyACM0 | USB modem (CDC ACM), driver cdc_acm",
                           "/dev/ttyUSB0 | USB serial adapter, driver ftdi_sio",
                       }));
}

TEST_F(SerialPortList, TtySCountsOnlyWithADriverAndADetectedUart)
{
    struct Case
    {
        const char* name;
        const char* driver;
        QByteArray type;    // null: a kernel without the type attribute
        const char* listed; // null: left out
    } cases[] = {
        {"ttyS0", "port", "4", "UART 16550A, I/O 0x3F8, IRQ 4"},
        {"ttyS1", "port", "0", nullptr},       // the legacy placeholder of a current kernel
        {"ttyS2", "serial8250", "0", nullptr}, // and of an older one
        {"ttyS3", "", "4", nullptr},           // no driver bound
        {"ttyS4", "serial", "4", "UART 16550A, I/O 0x3F8, IRQ 4"},
        {"ttyS5", "exar_serial", QByteArray(), "UART"},
        {"ttyS6", "serial8250", QByteArray(), nullptr},
        {"ttyS7", "dw-apb-uart", "99", "UART type 99, I/O 0x3F8, IRQ 4"},
    };
    for (const Case& c : cases) {
        node(QLatin1String(c.name));
        tty(QLatin1String(c.name), QLatin1String(c.driver), c.type, "0x3F8", "4");
    }
    // No node in /dev: not present, whatever sysfs says.
    tty(QStringLiteral("ttyS8"), QStringLiteral("port"), "4");

    QStringList expected;
    for (const Case& c : cases) {
        if (c.listed)
            expected << QStringLiteral("/dev/%1 | %2").arg(QLatin1String(c.name), QLatin1String(c.listed));
    }
    EXPECT_EQ(lines(), expected);
}

TEST_F(SerialPortList, NodesAreInNumberOrderAndOtherNamesAreIgnored)
{
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyUSB", "ttyUSB1x", "ttyS", "tty0", "ttyACM1"})
        node(QLatin1String(name));
    EXPECT_EQ(lines(), QStringList({"/dev/ttyACM1 | USB modem (CDC ACM)", "/dev/ttyUSB2 | USB serial adapter",
                                    "/dev/ttyUSB10 | USB serial adapter"}));
}

TEST_F(SerialPortList, NoDeviceNodeIsOpened)
{
    // Every node is a FIFO: an open() for reading would wait for a writer. While the list is being
    // made, a non-blocking open for writing succeeds only if the lister holds the node open.
    const QStringList names{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0"), QStringLiteral("ttyACM0")};
    for (const QString& name : names) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(dev + QLatin1Char('/') + name).constData(), 0600), 0);
        tty(name, QStringLiteral("port"), "4");
    }
    auto listing = std::async(std::launch::async, [&] { return findSerialPorts(dev, sys); });
    QStringList opened;
    while (listing.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        for (const QString& name : names) {
            const int fd =
                ::open(QFile::encodeName(dev + QLatin1Char('/') + name).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                opened << name;
                ::close(fd); // lets the lister go on
            }
        }
    }
    EXPECT_EQ(opened, QStringList());
    EXPECT_EQ(listing.get().size(), 3);
}

TEST_F(SerialPortList, TheConsoleAndPortsThisUserCannotOpenAreMarked)
{
    for (const char* name : {"ttyACM0", "ttyUSB0", "ttyUSB1"})
        node(QLatin1String(name));
    // A serial console on a USB adapter (console=ttyUSB1), reached through its by-id name too.
    link(QStringLiteral("../../ttyUSB1"), dev + QStringLiteral("/serial/by-id/usb-console-if00"));
    write(sys + QStringLiteral("/class/tty/console/active"), "tty0 ttyUSB1\n");
    // The nodes belong to whoever runs the test; another user outside their group may not open them.
    const QString usb = dev + QStringLiteral("/ttyUSB0");
    ASSERT_EQ(::chmod(QFile::encodeName(usb).constData(), 0660), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dev + QStringLiteral("/ttyACM0")).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dev + QStringLiteral("/ttyUSB1")).constData(), 0620), 0);
    const PortUser stranger{::geteuid() + 1000, ::getegid() + 1000, {}};

    QStringList marks;
    for (const SerialPortEntry& port : findSerialPorts(dev, sys, stranger))
        marks << port.path.mid(root.path().size()) + (port.systemConsole ? QStringLiteral(" console") : QString())
                     + (port.noAccess ? QStringLiteral(" no-access") : QString());
    EXPECT_EQ(marks, QStringList({"/dev/serial/by-id/usb-console-if00 console no-access", "/dev/ttyACM0",
                                  "/dev/ttyUSB0 no-access", "/dev/ttyUSB1 console no-access"}));

    // In the node's group, or its owner, the same user may open it.
    PortUser member = stranger;
    member.groups = {::getegid()};
    QStringList openable;
    for (const SerialPortEntry& port : findSerialPorts(dev, sys, member)) {
        if (!port.noAccess)
            openable << port.path.mid(root.path().size());
    }
    EXPECT_EQ(openable, QStringList({"/dev/ttyACM0", "/dev/ttyUSB0"}));
}

TEST(SerialPortAccess, PermissionBitsDecideForOwnerGroupAndOthers)
{
    const PortUser tech{1000, 1000, {20, 1000}};
    struct Case
    {
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool may;
    } cases[] = {
        {0, 20, 0660, true},     // dialout member
        {0, 5, 0660, false},     // not in the node's group
        {0, 5, 0666, true},      // everyone may
        {1000, 5, 0600, true},   // the owner
        {1000, 20, 0060, false}, // the owner's bits count for the owner, even when the group's would allow
        {0, 20, 0640, false},    // read alone is not enough for a port
    };
    for (const Case& c : cases)
        EXPECT_EQ(mayReadAndWrite(c.owner, c.group, c.mode, tech), c.may) << std::oct << c.mode << " group " << std::dec << c.group;
    EXPECT_TRUE(mayReadAndWrite(0, 0, 0600, PortUser{0, 0, {}})) << "root opens any node";
}

TEST(SerialPortFormat, PathsInOneColumnAndASentenceWhenThereIsNone)
{
    EXPECT_EQ(formatSerialPorts({}), QStringLiteral("no serial ports found\n"));
    EXPECT_EQ(formatSerialPorts({{"/dev/ttyUSB10", "USB serial adapter"}, {"/dev/ttyACM0", "USB modem"}}),
              QStringLiteral("/dev/ttyUSB10  USB serial adapter\n"
                             "/dev/ttyACM0   USB modem\n"));
    SerialPortEntry console{"/dev/ttyUSB1", "USB serial adapter"};
    console.systemConsole = true;
    console.noAccess = true;
    // The path stays the first column, so scripts can still take it with awk '{print $1}'.
    EXPECT_EQ(formatSerialPorts({console}),
              QStringLiteral("/dev/ttyUSB1  USB serial adapter (system console) (no access)\n"));
}

} // namespace
