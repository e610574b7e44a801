// The tool's own program on Windows ended from outside while a run holds the virtual source's
// output on: ended by the Task Manager (TerminateProcess: the guardian, watching the tool's process
// handle, switches off and logs it), or told that the session ends (WM_QUERYENDSESSION, then
// WM_ENDSESSION to its windows: the tool switches off itself, keeps its data and ends without a
// question, before the message returns).
#include "GuardianLink.h"
#include "VirtualDevice.h"
#include "VirtualSource.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include <windows.h>

namespace {

// The tool's window that is told of the session's end.
HWND sessionWatchOf(qint64 processId)
{
    struct Search
    {
        DWORD process;
        HWND found = nullptr;
    } search{DWORD(processId)};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            ::GetClassNameW(window, name, 64);
            if (owner == s->process && std::wstring(name) == L"VelmiraSessionEndWatch") {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class ToolEndedOnWindows : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    VirtualDevice device;
    VirtualSource source{
        [this](double amps) { device.changeReference([amps](ReferenceCurrent& r) { r.amps = amps; }); }};
    QProcess tool;

    void TearDown() override
    {
        if (tool.state() != QProcess::NotRunning) {
            tool.kill();
            tool.waitForFinished(5000);
        }
    }
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    bool sourceOnAt(double amps) const
    {
        const VirtualSource::State state = source.state();
        return state.outputOn && state.setting == amps;
    }
    // The driver installed as the program is, with the guardian beside it and its settings file,
    // started and driven to its run's first point (5 A).
    void startRun()
    {
        ASSERT_TRUE(device.isValid());
        device.start();
        ASSERT_TRUE(source.openLink());
        source.start();
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMIRA_RUN_DRIVER), file("velmira.exe")));
        ASSERT_TRUE(QFile::copy(GuardianLink::program(), file("velmira-guardian.exe")));
        QFile ini(file("velmira.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[init]\r\nAutoOpen=0\r\nport=" + QByteArray::fromStdString(device.slavePath()) +
                  "\r\nGridLines=35\r\nSamples=2\r\n[source]\r\nport=" +
                  QByteArray::fromStdString(source.slavePath()) + "\r\nSettle=60000\r\n");
        ini.close();
        tool.start(file("velmira.exe"), {});
        ASSERT_TRUE(tool.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return sourceOnAt(5.0); }, 30000))
            << tool.readAllStandardOutput().toStdString();
    }
    bool sourceOff() const
    {
        const VirtualSource::State state = source.state();
        return !state.outputOn && state.setting == 0.0;
    }
    QByteArray guardianLog() const
    {
        QByteArray text;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QFile log(file("velmira-guardian.log"));
                text = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
                return text.endsWith('\n');
            },
            5000))
            << "no whole line in the guardian's log";
        return text;
    }
};

} // namespace

TEST_F(ToolEndedOnWindows, EndedByTheTaskManagerTheGuardianSwitchesOff)
{
    startRun();
    if (HasFatalFailure())
        return;
    const auto sent = std::chrono::steady_clock::now();
    tool.kill();
    EXPECT_TRUE(QTest::qWaitFor([this] { return sourceOff(); }, 10000));
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
            .count();
    std::cout << "TerminateProcess: the source was in standby at 0 A " << tookMs << " ms after it\n";
    EXPECT_LT(tookMs, 5000);
    const QByteArray line = guardianLog();
    EXPECT_TRUE(line.contains("the tool ended while the output could be live")) << line.toStdString();
    EXPECT_TRUE(line.contains("STBY (written), OUT 0.000 A (written)")) << line.toStdString();
}

TEST_F(ToolEndedOnWindows, TheSessionsEndSwitchesOffBeforeTheMessageReturns)
{
    startRun();
    if (HasFatalFailure())
        return;
    const HWND watch = sessionWatchOf(tool.processId());
    ASSERT_NE(watch, nullptr);
    DWORD_PTR answer = 0;
    ASSERT_TRUE(
        ::SendMessageTimeoutW(watch, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 5000, &answer));
    EXPECT_EQ(answer, DWORD_PTR(TRUE));
    EXPECT_TRUE(sourceOnAt(5.0)) << "asking alone changes nothing";
    ASSERT_TRUE(
        ::SendMessageTimeoutW(watch, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 10000, &answer));
    // Windows may end the program as soon as the message returns: the output is off by then.
    EXPECT_TRUE(sourceOff());
    ASSERT_TRUE(tool.waitForFinished(10000));
    const QByteArray output = tool.readAllStandardOutput();
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_TRUE(output.contains("log: WM_ENDSESSION received: ending without questions"))
        << output.toStdString();
    EXPECT_TRUE(output.contains("output off (STBY), current set to 0 A")) << output.toStdString();
    EXPECT_FALSE(output.contains("box: ")) << output.toStdString();
    // The tool switched off itself and gave the guardian its word.
    EXPECT_FALSE(QFile::exists(file("velmira-guardian.log"))) << output.toStdString();
    // The two unsaved currents were kept.
    EXPECT_TRUE(QFile::exists(file("velmira-recovery.sav"))) << output.toStdString();
}
