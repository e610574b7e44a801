/*
 * Runs a device session against a virtual meter and checks both ends: the frames the meter
 * received, and the records, log lines, boxes and beeps that came out of the session. The fixture
 * writes a settings file naming the meter's port and only then creates the session; with
 * AutoOpen=0 the port stays closed until a command or an explicit call opens it. Faults set on the
 * meter produce late, missing or misshapen replies, and single-shot timers call into the session
 * while it waits for one. The event log is shared by the whole process, so it is reset before each
 * test.
 */
#include "DeviceSession.h"

#include "../serial/PortErrorTexts.h"
#include "DeviceCommands.h"
#include "EventLog.h"
#include "RecordingUserInterface.h"
#include "Settings.h"
#include "VirtualDevice.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>

namespace {

using namespace std::chrono_literals;

const QString StatusRequest = QStringLiteral("05 00 00 00 00");
constexpr int LargestInterval = std::numeric_limits<int>::max();

// A session as the windows share it, on a virtual meter named in a fresh settings file.
class DeviceSessionTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    RecordingUserInterface ui;
    VirtualDevice device;
    Settings settings;
    // Held by pointer so that it can be created after the settings file exists, and replaced
    // within a test by a session that has not been activated yet.
    std::unique_ptr<DeviceSession> session;
    QStringList transactionTexts;

    void SetUp() override
    {
        ASSERT_TRUE(device.isValid());
        device.start();
        // The log may still carry lines, a limit or a disabled state from an earlier test, so all
        // three are set again before the session can write to it.
        theEventLog().setEnabled(true);
        theEventLog().setLineLimit(DefaultLogLines);
        theEventLog().clear();
        settings.fileName = dir.filePath(QStringLiteral("velmira.ini"));
        writeSettings("AutoOpen=0\r\n");
        session = std::make_unique<DeviceSession>(settings);
        QObject::connect(session.get(), &DeviceSession::transactionText,
                         [this](const QString& text) { transactionTexts.append(text); });
    }
    // Ends the session while the meter, the settings and transactionTexts still exist. Left to the
    // destructor, transactionTexts would go first, although the connected lambda appends to it.
    void TearDown() override { session.reset(); }

    void writeSettings(const QByteArray& more)
    {
        QFile ini(settings.fileName);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[init]\r\nport=" + QByteArray::fromStdString(device.slavePath()) + "\r\n" + more);
        // Closing flushes QFile's buffer; without it readStart could find an empty or partial
        // file.
        ini.close();
        settings.readStart(theEventLog());
    }

    // The frames the meter received, as "05 00 00 00 00".
    QStringList frames() const
    {
        QStringList frames;
        for (const SimFrame& f : device.frames())
            frames.append(QByteArray(reinterpret_cast<const char*>(f.data()), qsizetype(f.size()))
                              .toHex(' ')
                              .toUpper());
        return frames;
    }
    // Newest line first, so log().first() is the latest entry. SerialLinkTest's function of the
    // same name turns the order round.
    static QStringList log() { return theEventLog().lines(); }
};

TEST_F(DeviceSessionTest, StatusAndCurrentsAreTheMetersRecords)
{
    device.changeState([](DeviceState& s) {
        s.PortB = 0x40;
        s.Flags = 0x19;
        s.CurInt = 3;
        s.CurFrac = 25;
        s.L2 = 200;
        // In the order ADC0m, ADC0, ADC1, ADC2, ADC3. The values all differ, and 1023 and 375 need
        // two bytes, so swapped channels or swapped bytes would show in the checks below.
        s.Adc = {5, 1023, 375, 30, 0};
    });
    const std::optional<DeviceStatus> status = session->status();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->relayOn());
    EXPECT_EQ(status->Flags, 0x19);
    EXPECT_EQ(status->CurInt, 3);
    EXPECT_EQ(status->CurFrac, 25);
    EXPECT_EQ(status->L2, 200);
    EXPECT_EQ(status->ADC0m, 5);
    EXPECT_EQ(status->ADC0, 1023);
    EXPECT_EQ(status->ADC3, 0);
    EXPECT_EQ(transactionTexts, (QStringList{QString(), QStringLiteral("Sending data..."),
                                             QStringLiteral("0x05 0x00 0x00 0x00 0x00 ")}));
    // The status request is traced; the port was opened for it.
    EXPECT_TRUE(session->portOpen());
    EXPECT_TRUE(log().contains(QStringLiteral("COM port opened")));
    EXPECT_TRUE(log().contains(QStringLiteral("S: 5B")));
    // The whole log is kept for comparison, so any line added by the current request fails the
    // test, whatever its text.
    const QStringList logBefore = log();

    const std::optional<DeviceCurrents> currents = session->currents();
    ASSERT_TRUE(currents);
    EXPECT_EQ(currents->ADC0m, 5);
    EXPECT_EQ(currents->ADC0, 1023);
    EXPECT_EQ(currents->ADC1, 375);
    EXPECT_EQ(currents->ADC2, 30);
    EXPECT_EQ(currents->ADC3, 0);
    EXPECT_EQ(log(), logBefore) << "the current request leaves no trace lines";
    // An unchanged log alone would also result from a log left switched off; this shows that it is
    // on again after the quiet request.
    EXPECT_TRUE(theEventLog().isEnabled());
    EXPECT_EQ(frames(), (QStringList{StatusRequest, QStringLiteral("04 00 00 00 00")}));
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(DeviceSessionTest, ReplyOfTheWrongLengthIsNoRecord)
{
    struct Case
    {
        const char* name;
        // The order of the cases matters: a surplus byte kept from the first case could fill up
        // the short reply of the second to its full length and let it pass as a record.
        ReplyFault fault;
        int param;
    } cases[] = {{"one byte too many", ReplyFault::Extra, 0}, {"one byte short", ReplyFault::Short, 1}};
    for (const Case& c : cases) {
        device.setFault(c.fault, c.param);
        EXPECT_FALSE(session->status()) << c.name;
        EXPECT_FALSE(session->currents()) << c.name;
    }
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(DeviceSessionTest, SettingsGoOutAsTheirFramesAndAreAcknowledged)
{
    struct Case
    {
        const char* name;
        std::function<bool(DeviceSession&)> command;
        // The five bytes expected at the meter. After 06 come the use flag and the count, high
        // byte first; after 07 come the three arguments of setManualControl in their order.
        const char* frame;
    } cases[] = {
        // First: a restart drops the meter's manual modes.
        {"restart", [](DeviceSession& s) { return s.restart(); }, "02 00 00 00 00"},
        {"manual current 34.1 A",
         [](DeviceSession& s) {
             // The count is the current times 30: 34.1 A gives 1023, which is 03 FF and the most
             // that ten bits hold. In the next two cases 40 A gives 1200 (0x4B0), of which the low
             // ten bits are 0x0B0, and -1 A gives -30, whose low ten bits are 0x3E2.
             return s.setManualCurrent(true, manualCurrentCount(QStringLiteral("34.1")));
         },
         "06 01 03 FF 00"},
        {"manual current 40 A, cut to 10 bits",
         [](DeviceSession& s) { return s.setManualCurrent(true, manualCurrentCount(QStringLiteral("40"))); },
         "06 01 00 B0 00"},
        {"manual current -1 A",
         [](DeviceSession& s) { return s.setManualCurrent(true, manualCurrentCount(QStringLiteral("-1"))); },
         "06 01 03 E2 00"},
        {"manual current 0.75 A, half to even",
         [](DeviceSession& s) {
             // 0.75 A times 30 is 22.5. Half to even makes that 22, or 0x16; rounding half up
             // would send 0x17.
             return s.setManualCurrent(true, manualCurrentCount(QStringLiteral("0.75")));
         },
         "06 01 00 16 00"},
        {"manual current not used",
         [](DeviceSession& s) {
             // The count is sent even when it is not to be used: 12.5 A is 375, or 01 77, behind a
             // use flag of 00.
             return s.setManualCurrent(false, manualCurrentCount(QStringLiteral("12.5")));
         },
         "06 00 01 77 00"},
        {"manual relay, Max", [](DeviceSession& s) { return s.setManualControl(true, 0, false); },
         "07 01 00 00 00"},
        {"manual limit, Min", [](DeviceSession& s) { return s.setManualControl(false, 1, true); },
         "07 00 01 01 00"},
        {"relay on", [](DeviceSession& s) { return s.switchRelay(true); }, "03 01 00 00 00"},
        {"relay off", [](DeviceSession& s) { return s.switchRelay(false); }, "03 00 00 00 00"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the comparison also fails if a command sends a second
        // frame.
        device.clearFrames();
        EXPECT_TRUE(c.command(*session)) << c.name;
        EXPECT_EQ(frames(), QStringList{QString::fromLatin1(c.frame)}) << c.name;
    }
    // The meter took the last settings over.
    const std::optional<DeviceStatus> status = session->status();
    // Follows from the last frame of each kind. 06 ended with a use flag of 00, so UseManADC is
    // clear; 07 ended with 00 01 01, so UseManual is clear while UseManLimit and UseMinCurr are
    // set.
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->has(UseManADC));
    EXPECT_FALSE(status->has(UseManual));
    EXPECT_TRUE(status->has(UseManLimit));
    EXPECT_TRUE(status->has(UseMinCurr));
    EXPECT_FALSE(log().contains(QStringLiteral("Receive error!")));
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(DeviceSessionTest, MissingAcknowledgementFailsAfterTheWait)
{
    device.setFault(ReplyFault::Silent);
    EXPECT_FALSE(session->restart());
    EXPECT_FALSE(session->setManualControl(true, 0, false));
    // One error line and one beep for each of the two commands, and no box: a meter that stays
    // silent does not stop the user with a dialog.
    EXPECT_EQ(log().count(QStringLiteral("Receive error!")), 2);
    EXPECT_EQ(ui.beeps, 2);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(DeviceSessionTest, PortThatCannotBeOpenedShowsItsBoxesInOrderAndTheCommandFails)
{
    const QString missing = dir.filePath(QStringLiteral("no-port"));
    // Written directly because writeSettings would name the virtual meter's port again. The
    // settings are not read again here either, so the expected text with the missing path shows
    // that the session takes the port from the file when it opens it.
    QFile ini(settings.fileName);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[init]\r\nport=" + QFile::encodeName(missing) + "\r\n");
    ini.close();
    EXPECT_FALSE(session->status());
    // Two boxes from one command: the failed opening does not end it, and the write that follows
    // reports the unopened port.
    EXPECT_EQ(ui.texts(BoxKind::Error), (QStringList{QStringLiteral("CreateFile INVALID_HANDLE_VALUE\r") +
                                                         openingErrorText(missing.toStdString()),
                                                     unopenedWriteErrorText()}));
    EXPECT_FALSE(session->portOpen());
    EXPECT_FALSE(log().contains(QStringLiteral("COM port opened")));
}

TEST_F(DeviceSessionTest, InfoIsTracedAsTextAndLaterRepliesInHexAgain)
{
    EXPECT_EQ(session->info(), QByteArray("VELMIRA PIC v1.0"));
    EXPECT_EQ(frames(), QStringList{QStringLiteral("01 00 00 00 00")});
    EXPECT_TRUE(log().contains(QStringLiteral("R: VELMIRA PIC v1.0")))
        << log().join(QLatin1Char('|')).toStdString();

    ASSERT_TRUE(session->status());
    // 22 pairs with a space after them and one without make the 23 bytes of a status reply. The
    // newest log line has to match, so text mode must have ended with the info command.
    const QRegularExpression hexTrace(QStringLiteral("^R: ([0-9A-F]{2} ){22}[0-9A-F]{2}$"));
    EXPECT_TRUE(hexTrace.match(log().first()).hasMatch()) << log().first().toStdString();
}

// Ticks are counted by hand, as the window's one-second timer would.
TEST_F(DeviceSessionTest, PollingPollsAtTheFirstTickThenEveryIntervalAndKeepsItsCountWhenTheIntervalChanges)
{
    struct Case
    {
        // With the largest int as interval, the first tick must still poll at once. Waiting for a
        // count to reach the interval, or adding to it carelessly, would fail here.
        int interval;
        int ticksBefore; // the first of them polls
        int newInterval;
        // The count carries over a change. From the largest interval with 3 ticks, one polled and
        // two were counted. With 5 as the new interval the next ticks are the third, fourth and
        // fifth, giving 2, 1, then a poll and 5 again; with 2 the next tick is already due and
        // polls.
        QList<int> countdowns; // after each tick with the new interval
        // Running totals that include the polls made before the interval changed.
        QList<int> pollsAfterTick;
    } cases[] = {
        {3, 1, 3, {2, 1, 3, 2, 1, 3}, {1, 1, 2, 2, 2, 3}},
        {1, 1, 1, {1, 1}, {2, 3}},
        {LargestInterval, 1, LargestInterval, {LargestInterval - 1, LargestInterval - 2}, {1, 1}},
        {LargestInterval, 3, 2, {2, 1, 2}, {2, 2, 3}},
        {LargestInterval, 3, 5, {2, 1, 5}, {1, 1, 2}},
        {5, 2, LargestInterval, {LargestInterval - 2, LargestInterval - 3}, {1, 1}},
        {10, 4, 3, {3, 2, 1, 3}, {2, 2, 2, 3}},
    };
    for (const Case& c : cases) {
        settings.timerInterval = c.interval;
        device.clearFrames();
        // Makes the next tick poll, so each case starts alike whatever count the previous one
        // left.
        session->restartPollCount();
        for (int tick = 0; tick < c.ticksBefore; ++tick)
            session->pollTick();
        // Set in the settings only; the session is not told and has to pick the new value up at
        // its next tick.
        settings.timerInterval = c.newInterval;
        QList<int> countdowns;
        QList<int> polls;
        for (int tick = 0; tick < c.countdowns.size(); ++tick) {
            const PollTick result = session->pollTick();
            // With a meter that answers, a tick has a status exactly when it polled.
            EXPECT_EQ(result.step == PollTick::Step::Polled, result.status.has_value());
            countdowns.append(session->pollCountdown());
            polls.append(int(device.frames().size()));
        }
        EXPECT_EQ(countdowns, c.countdowns) << c.interval << " to " << c.newInterval;
        EXPECT_EQ(polls, c.pollsAfterTick) << c.interval << " to " << c.newInterval;
        EXPECT_EQ(frames(), QStringList(c.pollsAfterTick.last(), StatusRequest));
    }
    EXPECT_TRUE(log().filter(QStringLiteral("S: ")).isEmpty()) << "polls leave no trace lines";
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(DeviceSessionTest, TickInsideAPollsWaitIsSkippedAndRestartsTheCount)
{
    settings.timerInterval = 1;
    session->restartPollCount();
    device.setFault(ReplyFault::Silent);
    std::optional<PollTick> nested;
    // Fires inside the outer pollTick, which handles events while it waits for the silent meter.
    // Should that wait end within 500 ms, nested would stay empty and the assertion on it would
    // fail.
    QTimer::singleShot(500, session.get(), [&] {
        EXPECT_TRUE(session->pollInProgress());
        nested = session->pollTick();
    });
    const PollTick outer = session->pollTick();
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->step, PollTick::Step::Skipped);
    EXPECT_EQ(outer.step, PollTick::Step::Polled);
    EXPECT_FALSE(outer.status);
    EXPECT_FALSE(session->pollInProgress());
    // The skipped tick is not saved up for later: the count stands at 0 after the poll, and the
    // meter saw one request.
    EXPECT_EQ(session->ticksSincePoll(), 0);
    EXPECT_EQ(frames(), QStringList{StatusRequest});
    // The time-out's "Receive error!" went with the rest of the poll's trace; the beep did not.
    EXPECT_FALSE(log().contains(QStringLiteral("Receive error!")));
    EXPECT_GE(ui.beeps, 1);
    EXPECT_TRUE(theEventLog().isEnabled());
}

TEST_F(DeviceSessionTest, PollDuringACommandIsRefusedAndTheCommandCompletes)
{
    settings.timerInterval = 1;
    session->restartPollCount();
    device.setFault(ReplyFault::Split, 600); // keeps the status request waiting for its second half
    std::optional<PollTick> nested;
    // 250 ms falls inside the 600 ms gap between the halves of the reply, so the poll meets a
    // command that is still running.
    QTimer::singleShot(250, session.get(), [&] { nested = session->pollTick(); });
    EXPECT_TRUE(session->status());
    ASSERT_TRUE(nested);
    // Polled without a status means that the attempt was made and refused, unlike the Skipped of a
    // tick inside another poll. The single frame shows that the refused poll sent nothing.
    EXPECT_EQ(nested->step, PollTick::Step::Polled);
    EXPECT_FALSE(nested->status) << "the poll saw the running command's first half";
    EXPECT_EQ(frames(), QStringList{StatusRequest});
    EXPECT_TRUE(log().contains(QStringLiteral("Cmd in progress...")));
    EXPECT_TRUE(theEventLog().isEnabled());
    EXPECT_EQ(ui.beeps, 1);
}

TEST_F(DeviceSessionTest, PortOpensOnceAtTheFirstActivationWhenAutoOpenIsSetAndOnRequest)
{
    session->openOnFirstActivation();
    EXPECT_FALSE(session->portOpen()) << "AutoOpen=0";

    // The first session has used up its first activation, so a new one is needed to see AutoOpen=1
    // take effect.
    session = std::make_unique<DeviceSession>(settings);
    writeSettings("AutoOpen=1\r\n");
    session->openOnFirstActivation();
    session->openOnFirstActivation();
    EXPECT_TRUE(session->portOpen());
    EXPECT_EQ(log().count(QStringLiteral("COM port opened")), 1);

    session->closePort();
    EXPECT_FALSE(session->portOpen());
    EXPECT_EQ(log().first(), QStringLiteral("COM port closed"));
    session->openPort();
    EXPECT_TRUE(session->portOpen());
    EXPECT_EQ(log().first(), QStringLiteral("COM port opened"));
    // Opening and closing the port send nothing to the meter by themselves.
    EXPECT_TRUE(device.frames().empty());
    EXPECT_TRUE(ui.boxes.isEmpty());
}

} // namespace
