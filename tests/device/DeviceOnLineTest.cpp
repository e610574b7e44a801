// The main window's device commands against the virtual meter on a pseudo-terminal, with the window
// built as the program builds it, on a session it shares.
#include "DeviceOnLine.h"
#include "MessageBoxes.h"
#include "Named.h"
#include "QStringPrinter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>

namespace {

using namespace std::chrono_literals;

// The largest interval the settings file or the input box can give.
constexpr int LargestInterval = std::numeric_limits<int>::max();

// A read count becomes a value by dividing by 30: ADC word 3 shows as 0.100 and 1023 as 34.100.
// The log lists its newest line first, so the dump, written from Port A to ADC3, has ADC3 at index
// 0 and Port A at index 10.
TEST_F(DeviceOnLine, GetDataShowsTheStatusAndItsDump)
{
    // Adc is filled in the order ADC0m, ADC0, ADC1, ADC2, ADC3, so 1023 must turn up as ADC0 and 3
    // as ADC3. Bit 0x40 of PortB is the relay's state and bit 0 of Flags its manual control; the
    // other two bits in 0x19 account for the checked manual current and limit index 1.
    changeDevice([](DeviceState& s) {
        s.PortB = 0x40;
        s.Flags = 0x19;
        s.Adc = {5, 1023, 1, 2, 3};
    });
    named<QPushButton>(*form, "getDataButton")->click();
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(frames(), QStringList{StatusRequest});
    EXPECT_EQ(named<QLineEdit>(*form, "currentEdit")->text(), QStringLiteral("12.5"));
    // The phase fields stay at 11 and 13 although the ADC words were just set to 1, 2 and 3, so
    // they are not worked out from those words.
    EXPECT_EQ(named<QLineEdit>(*form, "phase1Edit")->text(), QStringLiteral("11"));
    EXPECT_EQ(named<QLineEdit>(*form, "phase3Edit")->text(), QStringLiteral("13"));
    EXPECT_EQ(named<QLabel>(*form, "relayLabel")->text(), QStringLiteral("Relay On"));
    EXPECT_EQ(form->limitIndex(), 1);
    EXPECT_TRUE(named<QCheckBox>(*form, "manualCurrentCheck")->isChecked());
    EXPECT_TRUE(named<QLineEdit>(*form, "currentEdit")->isEnabled());
    EXPECT_TRUE(named<QCheckBox>(*form, "manualRelayCheck")->isChecked());
    EXPECT_FALSE(named<QCheckBox>(*form, "manualLimitCheck")->isChecked());
    // Panel 1 shows the request as it was sent, byte by byte, including the trailing space.
    EXPECT_EQ(form->statusPanel(1), QStringLiteral("0x05 0x00 0x00 0x00 0x00 "));
    ASSERT_GE(log().size(), 11);
    EXPECT_EQ(log()[0], QStringLiteral("ADC3 : 0003, Hi: 00, Lo: 03 =  0.100"));
    EXPECT_EQ(log()[3], QStringLiteral("ADC0 : 1023, Hi: 03, Lo: FF = 34.100"));
    EXPECT_EQ(log()[10], QStringLiteral("Port A : 00000001"));
    EXPECT_TRUE(logged(QStringLiteral("S: 5B")));
}

TEST_F(DeviceOnLine, GetDataRejectsAReplyOfTheWrongLength)
{
    struct Case
    {
        const char* name;
        ReplyFault fault;
        int param;
    } cases[] = {{"24 bytes", ReplyFault::Extra, 0}, {"22 bytes", ReplyFault::Short, 1}};
    for (const Case& c : cases) {
        ui.boxes.clear();
        device.setFault(c.fault, c.param);
        named<QPushButton>(*form, "getDataButton")->click();
        EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("GetStatus error!")}) << c.name;
        EXPECT_EQ(named<QLineEdit>(*form, "currentEdit")->text(), QStringLiteral("?")) << c.name;
        EXPECT_EQ(named<QLabel>(*form, "relayLabel")->text(), QStringLiteral("Relay ???")) << c.name;
    }
}

// The button reads the five ADC words with command 04 and writes them to the log, leaving the
// input fields alone. Here the count is printed in hexadecimal, unlike the status dump: 375
// appears as 0177, and 375 / 30 gives 12.500.
TEST_F(DeviceOnLine, GetCurrentLogsTheFiveWordsWithoutTrace)
{
    changeDevice([](DeviceState& s) { s.Adc = {0, 1023, 375, 30, 5}; });
    named<QPushButton>(*form, "getCurrentButton")->click();
    EXPECT_EQ(frames(), QStringList{QStringLiteral("04 00 00 00 00")});
    // Newest line first again: the ">" at the end is written before the words, and ADC3 is written
    // last.
    const QStringList expected{
        "ADC3 : 0005, Hi: 00, Lo: 05 =  0.167", "ADC2 : 001E, Hi: 00, Lo: 1E =  1.000",
        "ADC1 : 0177, Hi: 01, Lo: 77 = 12.500", "ADC0 : 03FF, Hi: 03, Lo: FF = 34.100",
        "ADC0m: 0000, Hi: 00, Lo: 00 =  0.000", ">",
    };
    // The opening's and the transaction's own lines are switched off with the log.
    EXPECT_EQ(log(), expected);
    // The log is switched off during the exchange, so it has to be on again afterwards or later
    // commands would leave no lines.
    EXPECT_TRUE(theEventLog().isEnabled());
    EXPECT_EQ(named<QLineEdit>(*form, "currentEdit")->text(), QStringLiteral("?")) << "no control changes";

    device.setFault(ReplyFault::Short, 1);
    named<QPushButton>(*form, "getCurrentButton")->click();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("GetCurrent error!")});
    // The size is unchanged, so the failed read reported itself in the message box and added
    // nothing to the log, not even a ">" line.
    EXPECT_EQ(log().size(), expected.size());
}

// Current goes first, then the control settings, then a status request whose reply refills the
// window. The checks on the controls after the click therefore test the whole round trip through
// the meter, not just what was typed.
TEST_F(DeviceOnLine, SendDataSendsCurrentThenControlThenReadsTheStatus)
{
    // The blanks around the number are deliberate: they must be ignored when the text is
    // converted.
    named<QLineEdit>(*form, "currentEdit")->setText(QStringLiteral(" 12.5 "));
    named<QCheckBox>(*form, "manualCurrentCheck")->setChecked(true);
    named<QCheckBox>(*form, "manualRelayCheck")->setChecked(false);
    form->setLimitIndex(1);
    named<QCheckBox>(*form, "manualLimitCheck")->setChecked(true);
    named<QPushButton>(*form, "sendDataButton")->click();
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    // In the 06 frame the first byte after the command is the manual current check, and the next
    // two are the count, high byte first: 12.5 * 30 = 375 = 0x0177. In the 07 frame the first byte
    // is the manual relay check, and the next two carry the limit index and its manual check.
    EXPECT_EQ(frames(), (QStringList{"06 01 01 77 00", "07 00 01 01 00", StatusRequest}));
    // The window now shows what the meter took over, without the dump.
    EXPECT_EQ(named<QLineEdit>(*form, "currentEdit")->text(), QStringLiteral("12.5"));
    EXPECT_TRUE(named<QCheckBox>(*form, "manualCurrentCheck")->isChecked());
    EXPECT_TRUE(named<QCheckBox>(*form, "manualLimitCheck")->isChecked());
    EXPECT_FALSE(named<QCheckBox>(*form, "manualRelayCheck")->isChecked());
    EXPECT_EQ(form->limitIndex(), 1);
    EXPECT_FALSE(logged(QStringLiteral("Port A : 00000001")));
}

// The count is the value times 30, cut to its low ten bits with no range check. So 40 gives 1200 =
// 0x4B0 and goes out as 0x0B0, and -1 gives -30, whose low ten bits are 0x3E2. The half in 0.75 *
// 30 = 22.5 is dropped, giving 0x16. With the check off the count is still sent, but the flag byte
// is 0.
TEST_F(DeviceOnLine, ManualCurrentGoesOutAsItsTenBitCount)
{
    struct Case
    {
        const char* text;
        bool useManual;
        const char* frame;
    } cases[] = {
        {"34.1", true, "06 01 03 FF 00"}, {"40", true, "06 01 00 B0 00"},    {"-1", true, "06 01 03 E2 00"},
        {"0.75", true, "06 01 00 16 00"}, {"12.5", false, "06 00 01 77 00"},
    };
    for (const Case& c : cases) {
        // The meter keeps collecting frames across the cases, so they are cleared to let the
        // comparison see one command's two frames.
        device.clearFrames();
        named<QLineEdit>(*form, "currentEdit")->setText(QString::fromLatin1(c.text));
        named<QCheckBox>(*form, "manualCurrentCheck")->setChecked(c.useManual);
        named<QAction>(*form, "manualCurrentAction")->trigger();
        EXPECT_EQ(frames(), (QStringList{QString::fromLatin1(c.frame), StatusRequest})) << c.text;
    }
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// Text that is not a finite number is refused while it is being read, infinities and NaN included.
// 1e300 is a valid number, so it passes that step and fails when it is turned into a count, which
// is why its message differs.
TEST_F(DeviceOnLine, ManualCurrentThatIsNoCountSendsNothing)
{
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"12,5", "'12,5' is not a valid floating point value"},
        {"?", "'?' is not a valid floating point value"},
        {"", "'' is not a valid floating point value"},
        {"1e300", "Invalid floating point operation"},
        {"inf", "'inf' is not a valid floating point value"},
        {"-Infinity", "'-Infinity' is not a valid floating point value"},
        {"NaN", "'NaN' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        named<QLineEdit>(*form, "currentEdit")->setText(QString::fromLatin1(c.text));
        // Both ways of sending the current are tried, so two equal messages are expected per text.
        // Send Data must stop before its control frame as well, since a bad current may not leave
        // the meter with half of the settings.
        named<QPushButton>(*form, "sendDataButton")->click();
        named<QAction>(*form, "manualCurrentAction")->trigger();
        const QString message = QString::fromLatin1(c.message);
        EXPECT_EQ(ui.texts(BoxKind::Error), (QStringList{message, message})) << c.text;
    }
    // Checked once after the loop, because the check waits 300 ms for a frame; one wait covers all
    // the cases.
    EXPECT_TRUE(nothingSent()) << frames().join(QLatin1Char('|')).toStdString();
}

// Unlike Send Data, this menu command leaves the current out and writes the status dump to the
// log. The dump shows the count in decimal beside its hexadecimal bytes: 390 is 0x0186, and 390 /
// 30 = 13.000.
TEST_F(DeviceOnLine, ManualControlSendsTheThreeSettingsAndDumpsTheStatus)
{
    named<QCheckBox>(*form, "manualRelayCheck")->setChecked(true);
    form->setLimitIndex(0);
    named<QCheckBox>(*form, "manualLimitCheck")->setChecked(false);
    named<QAction>(*form, "manualControlAction")->trigger();
    EXPECT_EQ(frames(), (QStringList{"07 01 00 00 00", StatusRequest}));
    EXPECT_TRUE(named<QCheckBox>(*form, "manualRelayCheck")->isChecked());
    EXPECT_EQ(log()[0], QStringLiteral("ADC3 : 0390, Hi: 01, Lo: 86 = 13.000"));
    EXPECT_TRUE(logged(QStringLiteral("Flags  : 00000001")));
}

// The handler first asks the meter for its status, since the direction of the switch depends on
// the relay's real state and is allowed only with bit 0 of Flags set. After a Yes it sends command
// 03 with the wanted state, 1 for on and 0 for off, and reads the status again to update the
// label. After a No or a refusal the label stays unknown, because the first reply is not shown.
TEST_F(DeviceOnLine, RelayAsksWhichWayAndSwitchesOnlyOnYes)
{
    struct Case
    {
        const char* name;
        std::uint8_t portB, flags;
        int answer;
        QStringList questions;
        QStringList errors;
        QStringList frames;
        const char* relayAfter;
    } cases[] = {
        {"manual control off",
         0x40,
         0x00,
         IDYES,
         {},
         {"Manual control disabled!"},
         {StatusRequest},
         "Relay ???"},
        {"relay on, Yes",
         0x40,
         0x01,
         IDYES,
         {"Switch relay Off?"},
         {},
         {StatusRequest, "03 00 00 00 00", StatusRequest},
         "Relay Off"},
        {"relay on, No", 0x40, 0x01, IDNO, {"Switch relay Off?"}, {}, {StatusRequest}, "Relay ???"},
        {"relay off, Yes",
         0x00,
         0x01,
         IDYES,
         {"Switch relay On?"},
         {},
         {StatusRequest, "03 01 00 00 00", StatusRequest},
         "Relay On"},
    };
    for (const Case& c : cases) {
        openWindow();
        device.clearFrames();
        ui.boxes.clear();
        changeDevice([&](DeviceState& s) {
            s.PortB = c.portB;
            s.Flags = c.flags;
        });
        ui.answers = {c.answer};
        named<QPushButton>(*form, "relayButton")->click();
        EXPECT_EQ(ui.texts(BoxKind::YesNo), c.questions) << c.name;
        EXPECT_EQ(ui.texts(BoxKind::Error), c.errors) << c.name;
        EXPECT_EQ(frames(), c.frames) << c.name;
        EXPECT_EQ(named<QLabel>(*form, "relayLabel")->text(), QString::fromLatin1(c.relayAfter)) << c.name;
        EXPECT_TRUE(theEventLog().isEnabled()) << c.name;
        // The log is kept quiet during the exchange, so no "S: " or "R: " line may appear even
        // though it is enabled before and after.
        EXPECT_FALSE(anyTraceLogged()) << c.name;
    }
}

TEST_F(DeviceOnLine, RestartAsksFirstAndReportsAMissingAcknowledgement)
{
    named<QAction>(*form, "restartAction")->trigger(); // answered No
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Are you sure?")});
    // The question has to come before any traffic: a No must leave the meter untouched.
    EXPECT_TRUE(nothingSent());

    ui.boxes.clear();
    ui.answers = {IDYES};
    named<QAction>(*form, "restartAction")->trigger();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Are you sure?")});
    // No status request follows a restart, unlike the commands that change settings.
    EXPECT_EQ(frames(), QStringList{QStringLiteral("02 00 00 00 00")});

    ui.boxes.clear();
    ui.answers = {IDYES};
    // The question is still answered Yes, but the meter sends no acknowledgement. The failure has
    // to show in three places: an error box, a log line and a beep.
    device.setFault(ReplyFault::Silent);
    named<QAction>(*form, "restartAction")->trigger();
    EXPECT_EQ(ui.texts(BoxKind::Error), QStringList{QStringLiteral("Restart error!")});
    EXPECT_TRUE(logged(QStringLiteral("Receive error!")));
    EXPECT_GE(ui.beeps, 1);
}

// The reply is traced as readable text rather than as hexadecimal bytes, and the command touches
// neither the message boxes nor the status request.
TEST_F(DeviceOnLine, InfoTracesTheReplyAsText)
{
    named<QAction>(*form, "infoAction")->trigger();
    EXPECT_EQ(frames(), QStringList{QStringLiteral("01 00 00 00 00")});
    EXPECT_TRUE(logged(QStringLiteral("R: VELMIRA PIC v1.0"))) << log().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// Ticks are driven by hand; the timer itself only has to be running.
TEST_F(DeviceOnLine, PollingCountsDownAndPollsAtTheFirstTickAndThenEveryInterval)
{
    struct Case
    {
        // A tick that polls shows the full interval, and the following ticks count down to 1
        // before the next poll. With 3 the panels run 3, 2, 1, 3 and the second poll comes at tick
        // four; with 1 every tick polls. The largest interval guards the arithmetic: adding one to
        // it in an int would overflow.
        int interval;
        QStringList panels; // after each tick
        QList<int> pollsAfterTick;
    } cases[] = {
        {3, {" 3", " 2", " 1", " 3", " 2", " 1", " 3"}, {1, 1, 1, 2, 2, 2, 3}},
        {1, {" 1", " 1", " 1"}, {1, 2, 3}},
        {5, {" 5", " 4", " 3", " 2", " 1", " 5", " 4"}, {1, 1, 1, 1, 1, 2, 2}},
        {LargestInterval, {" 2147483647", " 2147483646", " 2147483645"}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        form->settings().timerInterval = c.interval;
        device.clearFrames();
        named<QAction>(*form, "pollingAction")->trigger();
        ASSERT_TRUE(named<QTimer>(*form, "pollTimer")->isActive());
        // The real timer is stopped so that it cannot add ticks of its own between the calls to
        // pollTick below.
        named<QTimer>(*form, "pollTimer")->stop();
        // The four command buttons are locked while polling is on and come back when it is
        // switched off.
        for (QPushButton* button :
             {named<QPushButton>(*form, "sendDataButton"), named<QPushButton>(*form, "getDataButton"),
              named<QPushButton>(*form, "relayButton"), named<QPushButton>(*form, "getCurrentButton")})
            EXPECT_FALSE(button->isEnabled());
        QStringList panels;
        QList<int> polls;
        for (int tick = 0; tick < c.panels.size(); ++tick) {
            form->pollTick();
            panels.append(form->statusPanel(0));
            // This is a running total, because the frames are cleared once per case and not per
            // tick.
            polls.append(int(device.frames().size()));
        }
        EXPECT_EQ(panels, c.panels) << c.interval;
        EXPECT_EQ(polls, c.pollsAfterTick) << c.interval;
        EXPECT_EQ(frames(), QStringList(c.pollsAfterTick.last(), StatusRequest));

        named<QAction>(*form, "pollingAction")
            ->trigger(); // off again: the next switch-on polls at its first tick
        // The timer was already stopped by hand, so switching off has to follow the state of
        // polling itself. A switch that looked at the timer would start it again here.
        EXPECT_FALSE(named<QTimer>(*form, "pollTimer")->isActive());
        for (QPushButton* button :
             {named<QPushButton>(*form, "sendDataButton"), named<QPushButton>(*form, "getDataButton"),
              named<QPushButton>(*form, "relayButton"), named<QPushButton>(*form, "getCurrentButton")})
            EXPECT_TRUE(button->isEnabled());
        // Switching off leaves the last countdown in the panel instead of clearing it.
        EXPECT_EQ(form->statusPanel(0), c.panels.last());
    }
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// The same limit reached through the Timer entry of the settings file. The window reads that file
// when it is built, so the file must be written before the window is opened again.
TEST_F(DeviceOnLine, LargestIntervalFromTheSettingsFilePollsAtTheFirstTick)
{
    writeSettings("AutoOpen=0\r\nTimer=2147483647\r\n");
    openWindow();
    ASSERT_EQ(form->settings().timerInterval, LargestInterval);
    named<QAction>(*form, "pollingAction")->trigger();
    named<QTimer>(*form, "pollTimer")->stop();
    form->pollTick();
    EXPECT_EQ(frames(), QStringList{StatusRequest});
    EXPECT_EQ(form->statusPanel(0), QStringLiteral(" 2147483647"));
    form->pollTick();
    // Still one request: the second tick counted down without polling.
    EXPECT_EQ(frames(), QStringList{StatusRequest});
    EXPECT_EQ(form->statusPanel(0), QStringLiteral(" 2147483646"));
}

TEST_F(DeviceOnLine, PollingDumpsTheStatusOnlyWhileShowLogIsChecked)
{
    form->settings().timerInterval = 1;
    named<QAction>(*form, "pollingAction")->trigger();
    named<QTimer>(*form, "pollTimer")->stop();
    named<QAction>(*form, "showLogAction")->trigger(); // unchecked
    form->pollTick();
    EXPECT_EQ(named<QLineEdit>(*form, "currentEdit")->text(), QStringLiteral("12.5"))
        << "the window follows the device";
    // Not even the lines for opening the port or for the exchange may appear while the log is
    // unchecked.
    EXPECT_TRUE(log().isEmpty()) << log().join(QLatin1Char('|')).toStdString();

    named<QAction>(*form, "showLogAction")->trigger();
    form->pollTick();
    // The 11 lines are the status dump alone, with nothing from the exchange around it.
    EXPECT_EQ(log().size(), 11);
    EXPECT_EQ(log().last(), QStringLiteral("Port A : 00000001"));
}

TEST_F(DeviceOnLine, RunningTimerPollsOneTickAfterSwitchingOn)
{
    named<QAction>(*form, "pollingAction")->trigger(); // interval 5: only the first tick can poll this soon
    // The wait runs the event loop, which the timer needs in order to fire, and ends as soon as
    // the meter has received a frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !device.frames().empty(); }, 3000));
    named<QAction>(*form, "pollingAction")->trigger();
    EXPECT_EQ(frames(), QStringList{StatusRequest});
}

// Waiting for a reply keeps the event loop running, so a tick can arrive inside a poll. It has to
// return without sending anything or touching the countdown. A failed poll writes a log line and
// beeps but opens no box, so that polling can go on unattended.
TEST_F(DeviceOnLine, SilentDeviceWhilePollingLogsTheErrorAndTicksStartNoSecondPoll)
{
    form->settings().timerInterval = 1;
    named<QAction>(*form, "pollingAction")->trigger();
    named<QTimer>(*form, "pollTimer")->stop();
    // A text no countdown could produce, so that any write to the panel during the wait would
    // show.
    form->setStatusPanel(0, QStringLiteral("before"));
    device.setFault(ReplyFault::Silent);
    bool nestedTickRan = false;
    QString panelAfterNestedTick;
    // Fires while the outer pollTick below is still waiting for the silent meter. It must be set
    // up first, as that call does not return until the wait is over.
    QTimer::singleShot(500, form.get(), [&] {
        EXPECT_TRUE(session->pollInProgress());
        form->pollTick();
        nestedTickRan = true;
        panelAfterNestedTick = form->statusPanel(0);
    });
    form->pollTick();
    EXPECT_TRUE(nestedTickRan);
    EXPECT_EQ(panelAfterNestedTick, QStringLiteral("before")) << "a skipped tick leaves the countdown";
    EXPECT_EQ(frames(), QStringList{StatusRequest});
    EXPECT_EQ(log(), QStringList{QStringLiteral("GetCurrent error!")});
    EXPECT_GE(ui.beeps, 1);
    EXPECT_TRUE(ui.boxes.isEmpty());
    EXPECT_FALSE(session->pollInProgress());
    EXPECT_TRUE(theEventLog().isEnabled());
    // The countdown is written after the wait has ended, and also when the poll has failed.
    EXPECT_EQ(form->statusPanel(0), QStringLiteral(" 1"));
}

// The running timer, sped up: its ticks go on inside a poll's 2 s wait for a silent meter, count
// down towards the next poll and, once they reach it, are skipped instead of nesting a poll.
TEST_F(DeviceOnLine, RunningTimerTicksInsideAPollsReplyWait)
{
    struct Case
    {
        // At 20 ms a tick, a 2 s wait holds about 100 ticks: far fewer than 1000, so they are
        // counted and at least one must show. With 2 the next poll comes due during the wait and
        // its ticks are skipped, so no minimum is asked for.
        int interval;
        int leastTicksWhenPollEnds;
    } cases[] = {{1000, 1}, {2, 0}};
    for (const Case& c : cases) {
        openWindow();
        theEventLog().clear();
        device.clearFrames();
        device.setFault(ReplyFault::Silent);
        form->settings().timerInterval = c.interval;
        named<QTimer>(*form, "pollTimer")->setInterval(20);
        // -1 means the poll has not ended yet; 0 is a possible count of ticks.
        int ticksWhenPollEnded = -1;
        const auto connection =
            QObject::connect(&theEventLog(), &EventLog::lineAdded, form.get(), [&](const QString& line, int) {
                if (line == QStringLiteral("GetCurrent error!") && ticksWhenPollEnded < 0) {
                    ticksWhenPollEnded = session->ticksSincePoll();
                    // Stopped right inside the handler, before another tick can start a second
                    // poll and spoil the checks on frames and log.
                    named<QTimer>(*form, "pollTimer")->stop();
                }
            });
        named<QAction>(*form, "pollingAction")->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticksWhenPollEnded >= 0; }, 10000)) << c.interval;
        // The handler holds references to variables of this pass, so it has to be disconnected
        // before they go out of scope.
        QObject::disconnect(connection);
        EXPECT_GE(ticksWhenPollEnded, c.leastTicksWhenPollEnds) << c.interval;
        EXPECT_EQ(frames(), QStringList{StatusRequest}) << c.interval;
        EXPECT_EQ(log(), QStringList{QStringLiteral("GetCurrent error!")}) << c.interval;
        EXPECT_FALSE(session->pollInProgress()) << c.interval;
    }
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// A command and a poll share one session, and the one that came first wins. The poll is turned
// away with two log lines and sends no frame, while the command goes on to receive its second half
// and fill the window.
TEST_F(DeviceOnLine, PollDuringACommandIsRefusedAndTheCommandCompletes)
{
    form->settings().timerInterval = 1;
    named<QAction>(*form, "pollingAction")->trigger();
    named<QTimer>(*form, "pollTimer")->stop();
    device.setFault(ReplyFault::Split, 600); // keeps "Get Data" waiting for its second half
    // 250 ms falls between the two halves of the reply, when the command is surely still waiting.
    QTimer::singleShot(250, form.get(), [&] { form->pollTick(); });
    // Called directly because polling has disabled the button, and a click on a disabled button
    // does nothing.
    form->getData();
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(frames(), QStringList{StatusRequest});
    EXPECT_TRUE(logged(QStringLiteral("Cmd in progress...")));
    EXPECT_TRUE(logged(QStringLiteral("GetCurrent error!")));
    EXPECT_EQ(named<QLineEdit>(*form, "currentEdit")->text(), QStringLiteral("12.5"));
    EXPECT_TRUE(theEventLog().isEnabled());
    EXPECT_FALSE(session->pollInProgress());
}

// The port opens at the window's first activation when AutoOpen is set, never at a later one, and
// from the menu.
TEST_F(DeviceOnLine, PortOpensAtFirstActivationOnlyAndFromTheMenu)
{
    writeSettings("AutoOpen=1\r\n");
    openWindow();
    QEvent activate(QEvent::WindowActivate);
    // Both activations arrive before the opening has had a chance to run, and still a single
    // opening may be logged.
    QApplication::sendEvent(form.get(), &activate);
    QApplication::sendEvent(form.get(), &activate);
    // The opening runs right after the activation.
    QApplication::processEvents();
    EXPECT_EQ(log().count(QStringLiteral("COM port opened")), 1);
    EXPECT_TRUE(session->portOpen());

    named<QAction>(*form, "closePortAction")->trigger();
    EXPECT_EQ(log().first(), QStringLiteral("COM port closed"));
    EXPECT_FALSE(session->portOpen());
    // The menu opens the port whatever the first activation did, and a command afterwards works
    // over the reopened port with one request.
    named<QAction>(*form, "openPortAction")->trigger();
    EXPECT_EQ(log().first(), QStringLiteral("COM port opened"));
    named<QPushButton>(*form, "getDataButton")->click();
    EXPECT_EQ(frames(), QStringList{StatusRequest});
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
}

} // namespace
