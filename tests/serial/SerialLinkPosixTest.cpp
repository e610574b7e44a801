// The link's line set-up as the device side of a pseudo-terminal sees it (termios is Linux's), and the
// step each failed opening reports with the system's reason: a second opening refused as busy, a
// file that takes no terminal call, a baud rate termios has no speed for.
#include "SerialLinkTest.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <utility>

#include <termios.h>

namespace {

TEST_F(SerialLinkTest, OpeningConfiguresTheLineFromTheSettings)
{
    struct Case
    {
        QByteArray extra;
        speed_t speed;
    } cases[] = {{"", B19200}, {"baud=9600\r\n", B9600}};
    for (const auto& c : cases) {
        writeSettings(device.slavePath(), c.extra);
        link.openComPort();
        termios seen{};
        ASSERT_TRUE(device.lineSettings(seen));
        EXPECT_EQ(cfgetospeed(&seen), c.speed);
        EXPECT_EQ(seen.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_FALSE(seen.c_cflag & (PARENB | CSTOPB));
        EXPECT_FALSE(seen.c_lflag & (ECHO | ICANON | ISIG));
        EXPECT_FALSE(seen.c_oflag & OPOST);
        EXPECT_FALSE(seen.c_iflag & ICRNL);
    }
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_EQ(log().count(QStringLiteral("COM port opened")), 2);
    EXPECT_TRUE(link.portOpen());
    EXPECT_NE(link.receiveThread(), nullptr);
}

TEST_F(SerialLinkTest, FailedOpeningsReportTheirStep)
{
    QTemporaryDir files;
    const QString plainFile = files.filePath(QStringLiteral("not-a-port"));
    QFile(plainFile).open(QIODevice::WriteOnly);
    PortHandle holder = InvalidPortHandle;

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        QString box;
        bool handleOpen; // half-open: the handle stays open without a thread
    } cases[] = {
        {"missing device", [&] { writeSettings("/dev/velmira-no-such-port"); },
         QStringLiteral("CreateFile INVALID_HANDLE_VALUE\rNo such file or directory"), false},
        {"port held by another opening",
         [&] {
             holder = comCreateFile(device.slavePath());
             ASSERT_GT(holder, 0);
         },
         QStringLiteral("CreateFile INVALID_HANDLE_VALUE\rDevice or resource busy"), false},
        {"not a terminal", [&] { writeSettings(plainFile.toStdString()); },
         QStringLiteral(
             "ComHandle GetCommState Inappropriate ioctl for device\rInappropriate ioctl for device"),
         true},
        {"baud rate the line cannot take", [&] { writeSettings(device.slavePath(), "baud=14400\r\n"); },
         QStringLiteral("ComHandle SetCommState Invalid argument\rInvalid argument"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeSettings(device.slavePath());
        ui.boxes.clear();
        theEventLog().clear();
        c.arrange();
        link.openComPort();
        EXPECT_EQ(ui.texts(BoxKind::Error), QStringList{c.box});
        EXPECT_FALSE(log().contains(QStringLiteral("COM port opened")));
        EXPECT_FALSE(link.portOpen());
        EXPECT_EQ(link.receiveThread(), nullptr);
        EXPECT_EQ(link.comHandle() > 0, c.handleOpen);
        if (holder > 0)
            comClose(std::exchange(holder, InvalidPortHandle));
    }
}

} // namespace
