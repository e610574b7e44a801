// What the technician is told about ports only Linux has: a FIFO, /dev/null or a name too long named
// as the port, and a port shared with another program, which Windows never lets happen.
#include "PortTrouble.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

// Nodes only Linux has that are no serial port either, and a name the system refuses as too long
// (Windows calls one "not found").
TEST_F(PortTrouble, AFifoDevNullOrANameTooLongIsNoSerialPortEither)
{
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case
    {
        const char* what;
        QString path;
        QString says;
    } cases[] = {
        {"a name too long for the system", dir.filePath(QString(300, QLatin1Char('x'))),
         QStringLiteral("%1 is not a serial port: the name is too long")},
        {"a FIFO", fifo, QStringLiteral("%1 is not a serial port.")},
        {"/dev/null", QStringLiteral("/dev/null"), QStringLiteral("%1 is not a serial port.")},
    };
    StartWindows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectNoSerialPort(c.path, c.says);
    }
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
