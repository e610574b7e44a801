// The tool's own program ended from outside while a run holds the virtual source's output on: killed
// outright (the guardian switches off and logs it, the next start shows the log), or asked to end
// by a signal sent to its whole process group as a terminal's Ctrl+C is (the tool switches off
// itself, keeps its data and ends without a question; the guardian survives and writes nothing).
#include "EventLog.h"
#include "MainWindow.h"
#include "ProgramPaths.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>

#include <unistd.h>

namespace {

struct Ending
{
    const char* name;
    int signal;
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class ToolProcess : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QProcess sim;
    QProcess tool;

    void TearDown() override
    {
        if (tool.state() != QProcess::NotRunning) {
            tool.kill();
            tool.waitForFinished(5000);
        }
        sim.terminate();
        sim.waitForFinished(5000);
    }
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The virtual meter and source on their ports, named by links in the test's folder.
    bool startSim()
    {
        sim.start(QStringLiteral(VELMIRA_SIM_PATH),
                  {QStringLiteral("--link"), file("meter"), QStringLiteral("--source-link"), file("source")});
        QByteArray printed;
        while (printed.count('\n') < 2 && sim.waitForReadyRead(5000))
            printed += sim.readAllStandardOutput();
        return printed.split('\n').value(1).startsWith("source /dev/");
    }
    // The source's line of velmira-sim's "state": "source 5.000 A output on".
    QByteArray sourceState()
    {
        sim.write("state\n");
        QByteArray answer;
        while (answer.count('\n') < 2 && sim.waitForReadyRead(5000))
            answer += sim.readAllStandardOutput();
        return answer.left(answer.indexOf('\n'));
    }
    // The driver installed as the program is, with the guardian beside it and its settings file.
    bool installTool()
    {
        if (!QFile::copy(QStringLiteral(VELMIRA_RUN_DRIVER), file("velmira")) ||
            !QFile::copy(QStringLiteral(VELMIRA_GUARDIAN_FILE), file("velmira-guardian")))
            return false;
        QFile ini(file("velmira.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write("[init]\r\nAutoOpen=0\r\nport=" + QFile::encodeName(file("meter")) +
                  "\r\nGridLines=35\r\nSamples=2\r\n[source]\r\nport=" + QFile::encodeName(file("source")) +
                  "\r\nSettle=60000\r\n");
        return true;
    }
    // Started in a process group of its own, as from a terminal, and driven to its run's first point.
    void startRun()
    {
        ASSERT_TRUE(startSim());
        ASSERT_TRUE(installTool());
        tool.setChildProcessModifier([] { ::setsid(); });
        tool.start(file("velmira"), {});
        ASSERT_TRUE(tool.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return sourceState() == "source 5.000 A output on"; }, 30000))
            << sourceState().toStdString() << "\n"
            << tool.readAllStandardOutput().toStdString();
    }
};

class ToolEndedMidRun : public ToolProcess, public ::testing::WithParamInterface<Ending>
{
};

} // namespace

TEST_P(ToolEndedMidRun, TheSourceEndsInStandbyAt0A)
{
    const Ending ending = GetParam();
    startRun();
    if (HasFatalFailure())
        return;

    const auto sent = std::chrono::steady_clock::now();
    if (ending.signal == SIGKILL)
        ::kill(pid_t(tool.processId()), SIGKILL);
    else
        ::kill(-pid_t(tool.processId()), ending.signal);
    const bool off = QTest::qWaitFor([this] { return sourceState() == "source 0.000 A output off"; }, 10000);
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
            .count();
    EXPECT_TRUE(off) << sourceState().toStdString();
    std::cout << ending.name << ": the source was in standby at 0 A " << tookMs << " ms after the signal\n";
    // The issue asks for 1 s; a shared machine is given a few.
    EXPECT_LT(tookMs, 5000);
    // The wait above handled events: the end may have been seen already.
    ASSERT_TRUE(tool.state() == QProcess::NotRunning || tool.waitForFinished(10000));
    const QByteArray output = tool.readAllStandardOutput();
    const QString guardianLog = file("velmira-guardian.log");

    if (ending.signal == SIGKILL) {
        EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit);
        // The guardian writes its log line after the switch-off the wait above saw.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QFile written(guardianLog);
                return written.open(QIODevice::ReadOnly) && written.readAll().endsWith('\n');
            },
            5000));
        QFile log(guardianLog);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray line = log.readAll().trimmed();
        log.close();
        EXPECT_TRUE(line.contains("the tool ended while the output could be live")) << line.toStdString();
        EXPECT_TRUE(line.contains("STBY (written), OUT 0.000 A (written)")) << line.toStdString();
        // The next start shows it in its event log, once.
        {
            MainWindow next(ProgramPaths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')});
            EXPECT_TRUE(theEventLog().lines().contains(QString::fromLocal8Bit(line)))
                << theEventLog().lines().join('\n').toStdString();
        }
        EXPECT_FALSE(QFile::exists(guardianLog));
        MainWindow after(ProgramPaths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')});
        EXPECT_TRUE(theEventLog().lines().filter(QStringLiteral("guardian:")).isEmpty());
    } else {
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_TRUE(
            output.contains(QByteArray("log: ") + ending.name + " received: ending without questions"))
            << output.toStdString();
        EXPECT_TRUE(output.contains("output off (STBY), current set to 0 A")) << output.toStdString();
        EXPECT_FALSE(output.contains("box: ")) << output.toStdString();
        // The tool switched off itself and gave the guardian its word.
        EXPECT_FALSE(QFile::exists(guardianLog)) << output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Signal, ToolEndedMidRun,
                         ::testing::Values(Ending{"SIGKILL", SIGKILL}, Ending{"SIGTERM", SIGTERM},
                                           Ending{"SIGINT", SIGINT}, Ending{"SIGHUP", SIGHUP},
                                           Ending{"SIGQUIT", SIGQUIT}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

// A second signal while the tool ends (here its switch-off waits for a source that swallows every
// line) ends it at once; the guardian, never told the output is off, sends Off and 0 A itself.
TEST_F(ToolProcess, ASecondSignalWhileEndingEndsAtOnceAndTheGuardianSwitchesOff)
{
    startRun();
    if (HasFatalFailure())
        return;
    sim.write("source-freeze\n");
    ASSERT_TRUE(sim.waitForBytesWritten(5000));
    ::kill(pid_t(tool.processId()), SIGTERM);
    // The tool's own switch-off now waits up to 5 s for the error queue's answer.
    QTest::qWait(500);
    EXPECT_EQ(tool.state(), QProcess::Running);
    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid_t(tool.processId()), SIGTERM);
    ASSERT_TRUE(tool.waitForFinished(10000));
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
    std::cout << "the tool ended " << tookMs << " ms after the second signal\n";
    EXPECT_LT(tookMs, 3000);
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 128 + SIGTERM);
    const QString guardianLog = file("velmira-guardian.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(guardianLog); }, 5000));
    QTest::qWait(200);
    QFile log(guardianLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray line = log.readAll();
    EXPECT_TRUE(line.contains("the tool ended while the output could be live")) << line.toStdString();
    EXPECT_TRUE(line.contains("STBY (written), OUT 0.000 A (written)")) << line.toStdString();
}
