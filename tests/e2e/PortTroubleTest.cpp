// What the technician is told about the port through the real main window: a node that is no
// serial port, a path nobody typed in capitals, the device unplugged in the middle of a command, and
// "Select port..." under a running command.
#include "PortTrouble.h"
#include "FileContent.h"
#include "RealBoxes.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

// A folder and a plain file are no serial port: the box names the path and says how to find the
// ports present.
TEST_F(PortTrouble, ANodeThatIsNoSerialPortIsCalledSo)
{
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    QFile(plain).open(QIODevice::WriteOnly);
    StartWindows();
    for (const QString& path : {dir.path(), plain}) {
        SCOPED_TRACE(path.toStdString());
        expectNoSerialPort(path, QStringLiteral("%1 is not a serial port."));
    }
}

// The path is shown as typed, not in the capitals it is resolved under, and the technician is told
// where to choose another port.
TEST_F(PortTrouble, AMissingPortIsNamedAsTyped)
{
    const QByteArray typed = QFile::encodeName(dir.filePath(QStringLiteral("ttyUSB9")));
    StartWindows(typed);
    EXPECT_EQ(portPanel(), QString::fromLocal8Bit(typed) + QStringLiteral(" closed"));
    RealBoxes boxes;
    getData();
    ASSERT_TRUE(boxes.waitForBoxes(1));
    boxes.settle(300);
    const QString advice = boxes.seen.constFirst().advice;
    EXPECT_TRUE(advice.startsWith(QStringLiteral("Port %1 is not there.").arg(QString::fromLocal8Bit(typed))))
        << advice.toStdString();
    EXPECT_TRUE(advice.contains(QStringLiteral("\"Device\" \u2192 \"Select port...\"")))
        << advice.toStdString();
    EXPECT_TRUE(advice.contains(QStringLiteral("port= in the section [init] of %1").arg(iniFile())))
        << advice.toStdString();
}

// The adapter unplugged during "Get Data": the box names the port and what to check, and the status
// bar shows the port closed.
TEST_F(PortTrouble, TheDeviceUnpluggedDuringACommand)
{
    StartWindows(QFile::encodeName(slave()));
    named<QAction>(*main, "openPortAction")->trigger();
    ASSERT_EQ(portPanel(), slave() + QStringLiteral(" open"));
    device.setFault(ReplyFault::HangUp);
    RealBoxes boxes;
    getData();
    ASSERT_TRUE(boxes.waitForBoxes(1));
    boxes.settle(300);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("GetStatus error!")});
    const QString advice = boxes.seen.constFirst().advice;
    EXPECT_TRUE(advice.contains(QStringLiteral("port %1").arg(slave()))) << advice.toStdString();
    EXPECT_TRUE(advice.contains(QStringLiteral("plugged in"))) << advice.toStdString();
    EXPECT_EQ(portPanel(), slave() + QStringLiteral(" closed"));
    EXPECT_FALSE(session->portOpen());
}

// Unplugged while nothing runs: the status bar shows it closed without a command.
TEST_F(PortTrouble, TheDeviceUnpluggedWhileIdle)
{
    StartWindows(QFile::encodeName(slave()));
    named<QAction>(*main, "openPortAction")->trigger();
    ASSERT_EQ(portPanel(), slave() + QStringLiteral(" open"));
    RealBoxes boxes;
    device.hangUp();
    for (int i = 0; i < 50 && session->portOpen(); ++i)
        boxes.settle(100);
    EXPECT_EQ(portPanel(), slave() + QStringLiteral(" closed"));
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_TRUE(theEventLog().lines().contains(QStringLiteral("Connection lost on port %1").arg(slave())));
}

// "Select port..." cannot change the port under a running command; once it has ended it can.
TEST_F(PortTrouble, SelectPortWaitsForTheRunningCommand)
{
    StartWindows(QFile::encodeName(slave()));
    QAction* selectPort = named<QAction>(*main, "selectPortAction");
    device.setFault(ReplyFault::Silent);
    bool enabledDuringCommand = true;
    QTimer::singleShot(500, main.get(), [&] { enabledDuringCommand = selectPort->isEnabled(); });
    RealBoxes boxes;
    getData();
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_FALSE(enabledDuringCommand);
    EXPECT_TRUE(selectPort->isEnabled());
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("GetStatus error!")});
}

// A typed port that does not open is not written to port=; one that opens is.
TEST_F(PortTrouble, SelectPortWritesOnlyAPortThatOpened)
{
    StartWindows(QFile::encodeName(slave()));
    const QByteArray before = fileContent(iniFile());
    const QString missing = dir.filePath(QStringLiteral("ttyUSB9"));
    {
        RealBoxes boxes;
        boxes.onDialog(RealBoxes::typeAndAccept(missing));
        named<QAction>(*main, "selectPortAction")->trigger();
        ASSERT_TRUE(boxes.waitForBoxes(1));
        boxes.settle(300);
        EXPECT_EQ(boxes.dialogsSeen, 1);
        EXPECT_TRUE(
            boxes.seen.constFirst().advice.startsWith(QStringLiteral("Port %1 is not there.").arg(missing)));
        EXPECT_EQ(fileContent(iniFile()), before);
        // The tool goes back to the port it had.
        EXPECT_EQ(portPanel(), slave() + QStringLiteral(" closed"));
    }
    RealBoxes boxes;
    boxes.onDialog(RealBoxes::typeAndAccept(slave()));
    named<QAction>(*main, "selectPortAction")->trigger();
    boxes.settle(500);
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_TRUE(fileContent(iniFile()).contains("port=" + QFile::encodeName(slave()) + "\r\n"));
}

// A path the Latin-1 settings file cannot hold is refused in the dialog, with the reason, instead of
// being written as "?".
TEST_F(PortTrouble, SelectPortRefusesAPathTheSettingsFileCannotHold)
{
    StartWindows(QFile::encodeName(slave()));
    const QByteArray before = fileContent(iniFile());
    bool stayedOpen = false;
    QString note;
    RealBoxes boxes;
    boxes.onDialog([&](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("portEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("/dev/serial/by-id/"));
        // Typed as an input method delivers them: text without a key of its own.
        for (const QChar c : QStringLiteral("\u7aef\u53e3"))
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(edit, Qt::Key_Return);
        stayedOpen = dialog->isVisible();
        note = dialog->findChild<QLabel*>(QStringLiteral("portNote"))->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    named<QAction>(*main, "selectPortAction")->trigger();
    boxes.settle(500);
    EXPECT_EQ(boxes.dialogsSeen, 1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(note.contains(QStringLiteral("cannot hold this path"))) << note.toStdString();
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_EQ(fileContent(iniFile()), before);
}
