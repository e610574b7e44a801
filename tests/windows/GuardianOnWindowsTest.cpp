// The guardian as a run starts it on Windows, watching the tool's process handle and their named
// pipe, with a TCP connection to a source on 127.0.0.1: what it writes there, and when, is what a
// calibrator would receive.
#include "GuardianLink.h"
#include "LoopbackListener.h"
#include "TcpSourceTransport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QByteArray SwitchOff = "STBY\nOUT 0.000 A\n";

class GuardianOnWindows : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    LoopbackListener instrument;
    QProcess holder;

    void TearDown() override
    {
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished(5000);
        }
    }
    QString logFile() const { return dir.filePath(QStringLiteral("velmira-guardian.log")); }
    // The guardian's log once it holds a whole line: written just after the switch-off's bytes.
    QByteArray logged() const
    {
        QByteArray text;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QFile file(logFile());
                text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                return text.endsWith('\n');
            },
            5000))
            << "no whole line in the guardian's log";
        return text;
    }
    // A tool of its own whose guardian watches the instrument's connection.
    void startHolder(int watchdogMs, bool stall)
    {
        QStringList arguments{GuardianLink::program(), QString::number(instrument.port()), logFile(),
                              QString::number(watchdogMs)};
        if (stall)
            arguments << QStringLiteral("--stall");
        holder.start(QStringLiteral(VELMIRA_GUARDIAN_HOLDER), arguments);
        ASSERT_TRUE(holder.waitForStarted(10000));
        ASSERT_TRUE(instrument.accept(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return holder.canReadLine(); }, 10000));
        ASSERT_EQ(holder.readLine().trimmed(), QByteArray("watching"));
    }
};

} // namespace

// Killed outright (the Task Manager's "End task", a crash): the guardian sees the process handle
// signalled, sends Off and 0 A, lets go of the connection and says so in its log.
TEST_F(GuardianOnWindows, AToolThatIsKilledLeavesTheSourceSwitchedOff)
{
    startHolder(60000, false);
    EXPECT_TRUE(instrument.receive(300).bytes.isEmpty()) << "nothing goes out while the tool lives";
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(5000));
    const LoopbackListener::Received received = instrument.receive(5000, SwitchOff.size() + 1);
    EXPECT_EQ(received.bytes, SwitchOff);
    EXPECT_TRUE(received.ended);
    const QByteArray log = logged();
    EXPECT_TRUE(log.contains("guardian: the tool ended while the output could be live; sent to source: STBY "
                             "(written), OUT 0.000 A (written)"))
        << log.toStdString();
}

// A tool that hangs (its windows frozen) gives no sign: after the watchdog time the guardian
// switches off while the tool still holds its connection.
TEST_F(GuardianOnWindows, AToolThatGivesNoSignIsSwitchedOffAfterTheWatchdogTime)
{
    startHolder(1000, true);
    EXPECT_TRUE(instrument.receive(500).bytes.isEmpty());
    const LoopbackListener::Received received = instrument.receive(5000, SwitchOff.size());
    EXPECT_EQ(received.bytes, SwitchOff);
    EXPECT_FALSE(received.ended) << "the tool's own end of the connection stays open";
    EXPECT_TRUE(logged().contains("the run stalled for more than 1 s"));
}

// The tool switched off itself: its word ends the guardian without a write, and the tool goes on
// with its connection as before.
TEST_F(GuardianOnWindows, TheToolsWordEndsTheGuardianWithoutAWrite)
{
    TcpSourceTransport source(QStringLiteral("127.0.0.1"), instrument.port());
    QString error;
    ASSERT_TRUE(source.open(error)) << error.toStdString();
    ASSERT_TRUE(instrument.accept(5000));
    GuardianLink guardian;
    GuardianLink::Orders orders;
    orders.source = source.nativeHandle();
    orders.offLine = "STBY";
    orders.zeroLine = "OUT 0.000 A";
    orders.logFile = logFile();
    orders.watchdogMs = 60000;
    ASSERT_TRUE(guardian.start(orders, error)) << error.toStdString();
    EXPECT_TRUE(guardian.stillWatching());
    guardian.outputIsOff();
    EXPECT_FALSE(guardian.watching());
    EXPECT_TRUE(instrument.receive(500).bytes.isEmpty());
    EXPECT_TRUE(source.writeLine("OPER?", error)) << error.toStdString();
    EXPECT_EQ(instrument.receive(2000, 6).bytes, QByteArray("OPER?\n"));
    EXPECT_FALSE(QFile::exists(logFile()));
}

// A guardian that is not there refuses the run before anything is sent.
TEST(GuardianLinkOnWindows, AMissingGuardianRefusesWithItsPath)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("velmira-guardian.exe"));
    const QString present = GuardianLink::program();
    GuardianLink::setProgram(missing);
    GuardianLink guardian;
    GuardianLink::Orders orders;
    orders.source = 1;
    orders.offLine = "STBY";
    orders.zeroLine = "OUT 0.000 A";
    orders.watchdogMs = 1000;
    QString error;
    EXPECT_FALSE(guardian.start(orders, error));
    GuardianLink::setProgram(present);
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("the guardian %1 cannot be started (").arg(QDir::toNativeSeparators(missing))))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("it must lie beside the program. Nothing was sent")))
        << error.toStdString();
}
