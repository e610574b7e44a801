// What the technician is told about the port through the real main window: a node that is no
// serial port, a path nobody typed in capitals, a port shared with another program, the device
// unplugged in the middle of a command, and "Select port..." under a running command.
#include "FileContent.h"
#include "Named.h"
#include "RealBoxes.h"
#include "ToolWindows.h"
#include "VirtualDevice.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class PortTrouble : public ToolWindows
{
public:
    VirtualDevice device;

    void SetUp() override
    {
        ASSERT_TRUE(device.isValid());
        device.start();
    }
    QString slave() const { return QString::fromStdString(device.slavePath()); }
    QString portPanel() const { return named<QLabel>(*main, "portPanel")->text(); }
    QString iniFile() const { return paths.dir + paths.name + QStringLiteral(".ini"); }
    void getData() { QTest::mouseClick(named<QPushButton>(*main, "getDataButton"), Qt::LeftButton); }
};

} // namespace

// Nodes that are no serial port: the box names the path and says how to find the ports present.
TEST_F(PortTrouble, ANodeThatIsNoSerialPortIsCalledSo)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString plain = dir.filePath(QStringLiteral("plain.txt"));
    QFile(plain).open(QIODevice::WriteOnly);
    const QString longName = dir.filePath(QString(300, QLatin1Char('x')));
    struct Case
    {
        const char* what;
        QString path;
        QString says;
    } cases[] = {
        {"a directory", dir.path(), QStringLiteral("%1 is not a serial port.")},
        {"a name too long for the system", longName,
         QStringLiteral("%1 is not a serial port: the name is too long")},
        {"a FIFO", fifo, QStringLiteral("%1 is not a serial port.")},
        {"/dev/null", QStringLiteral("/dev/null"), QStringLiteral("%1 is not a serial port.")},
        {"a regular file", plain, QStringLiteral("%1 is not a serial port.")},
    };
    StartWindows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.portForThisRun = c.path;
        RealBoxes boxes;
        getData();
        ASSERT_TRUE(boxes.waitForBoxes(1));
        // Until the click's handler is over: a box that followed the port's would be seen by then.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !session->busy(); }, 5000));
        boxes.settle(50);
        const QString advice = boxes.seen.constFirst().advice;
        EXPECT_TRUE(advice.startsWith(c.says.arg(c.path))) << advice.toStdString();
        EXPECT_TRUE(advice.contains(QStringLiteral("velmira --list-ports"))) << advice.toStdString();
        // Given for this run, not taken from the settings file.
        EXPECT_FALSE(advice.contains(QStringLiteral("port="))) << advice.toStdString();
        EXPECT_TRUE(theEventLog().lines().contains(advice));
        EXPECT_FALSE(session->portOpen());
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

// Another program (here a child holding the pseudo-terminal as its input) has the port open when
// the tool opens it: the log and the status bar name it with its pid.
TEST_F(PortTrouble, APortSharedWithAnotherProgramIsSaidAtOpening)
{
    QProcess holder;
    holder.setStandardInputFile(slave());
    holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted());
    StartWindows(QFile::encodeName(slave()));
    named<QAction>(*main, "openPortAction")->trigger();
    ASSERT_TRUE(session->portOpen());
    const QString holderName = QStringLiteral("sleep, pid %1").arg(holder.processId());
    EXPECT_EQ(portPanel(), slave() + QStringLiteral(" open, shared with ") + holderName);
    bool logged = false;
    for (const QString& line : theEventLog().lines())
        logged = logged ||
                 (line.startsWith(QStringLiteral("Port %1 is also open in %2").arg(slave(), holderName)));
    EXPECT_TRUE(logged) << theEventLog().lines().join(QLatin1Char('|')).toStdString();
    holder.kill();
    holder.waitForFinished();

    // Opened again with nobody else on the line: nothing more is said.
    named<QAction>(*main, "openPortAction")->trigger();
    EXPECT_EQ(portPanel(), slave() + QStringLiteral(" open"));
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
