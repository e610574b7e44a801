/*
 * Drives a serial link against a simulated device and checks what can be seen from outside: the
 * frames the device got, the reply buffer, the event log, the panel texts, the boxes and the
 * beeps. A typical test opens the port, sets a fault or injects bytes on the device's side, then
 * sends a command. Sending, opening and closing handle events while they wait, so a timer started
 * beforehand fires inside the call under test. The receive thread's traces reach the log through a
 * handler the thread waits for, so tests with unsolicited bytes pump events until the expected
 * state appears. The log is one shared object, so loops over cases clear it or count across the
 * cases.
 */
#include "SerialLinkTest.h"

#include "AppError.h"
#include "PortErrorTexts.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

using namespace meter;

namespace {

using namespace std::chrono_literals;

TEST_F(SerialLinkTest, OpeningTwiceReplacesTheThread)
{
    link.openComPort();
    bool firstFinished = false;
    // Connected without a receiver object, the lambda runs directly in the ending thread, so the
    // flag needs no event loop to be set.
    QObject::connect(link.receiveThread(), &QThread::finished, [&] { firstFinished = true; });
    link.openComPort();
    // Checked without pumping: the second opening must have ended the old thread before it
    // returned.
    EXPECT_TRUE(firstFinished);
    EXPECT_EQ(log().count(QStringLiteral("COM port opened")), 2);
    ASSERT_TRUE(pumpUntil([] { return ReceiveThread::running() == 1; }));
    EXPECT_TRUE(link.receiveThread()->isRunning());

    // A full exchange shows that the new thread really serves the port and does not merely run.
    link.sendCommand(statusFrame, StatusLength);
    EXPECT_EQ(link.receivedCount(), StatusLength);
}

TEST_F(SerialLinkTest, ClosingReleasesThePortAndAlwaysLogs)
{
    // Nothing is open yet: the close must still write its line and leave the handle at the no-port
    // value.
    link.closePort();
    EXPECT_EQ(log(), QStringList{QStringLiteral("COM port closed")});
    EXPECT_EQ(link.comHandle(), NoPortHandle);

    // Open() hands over an empty log, so the single closing line expected below belongs to the
    // second close alone.
    Open();
    link.closePort();
    EXPECT_EQ(log(), QStringList{QStringLiteral("COM port closed")});
    EXPECT_FALSE(link.portOpen());
    EXPECT_EQ(link.comHandle(), NoPortHandle);
    EXPECT_EQ(link.receiveThread(), nullptr);
    // The link holds its port exclusively, so a second opening from outside succeeds only after
    // the link has let go of the handle.
    PortHandle other = comCreateFile(device.slavePath());
    EXPECT_GT(other, 0);
    comClose(other);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// An open port, then "Open COM port" on a name that does not open: the old line has gone and the
// window is told so, instead of showing a port open that is not; the next command opens afresh.
TEST_F(SerialLinkTest, AFailedReopeningLeavesThePortClosed)
{
    Open();
    std::vector<bool> states;
    // Connected after Open(), so the list holds only what the failed reopening reports: a single
    // false, with no true before it.
    QObject::connect(&link, &SerialLink::portStateChanged, [&states](bool open) { states.push_back(open); });
    writeSettings(settingsDir.filePath(QStringLiteral("velmira-no-such-port")).toStdString());
    link.openComPort();
    EXPECT_EQ(ui.texts(BoxKind::Error).size(), 1);
    EXPECT_FALSE(link.portOpen());
    EXPECT_EQ(link.receiveThread(), nullptr);
    EXPECT_EQ(states, std::vector<bool>{false});

    ui.boxes.clear();
    writeSettings(device.slavePath());
    // No explicit opening here: the command finds the port closed and opens it from the settings
    // just rewritten.
    link.sendCommand(statusFrame, StatusLength);
    EXPECT_EQ(link.receivedCount(), StatusLength);
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(SerialLinkTest, BytesWaitingAtOpeningNeverReachTheBuffer)
{
    // These bytes are on the line before the link opens it. If the opening did not discard them,
    // they would stand in front of the reply, count towards its expected length and show up in the
    // trace.
    device.sendUnsolicited({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    ASSERT_TRUE(pumpUntil([&] { return device.drained(); }));
    link.openComPort();
    link.sendCommand(statusFrame, StatusLength);
    EXPECT_EQ(link.reply(), statusOfDevice());
    EXPECT_EQ(traceLines(), QStringList{hexTrace(statusOfDevice())});
}

TEST_F(SerialLinkTest, CommandOpensThePortAndTracesTheExchange)
{
    // The port is still closed, so the command has to open it first; that is why the opening line
    // leads the log below.
    link.sendCommand(statusFrame, StatusLength);
    EXPECT_EQ(link.receivedCount(), StatusLength);
    EXPECT_EQ(link.reply(), statusOfDevice());
    EXPECT_EQ(log(), (QStringList{QStringLiteral("COM port opened"), QStringLiteral("S: 5B"),
                                  hexTrace(statusOfDevice())}));
    // The panel is written three times per command here: emptied, then the sending notice, then
    // the dump of the frame as it was padded.
    EXPECT_EQ(panel, (QStringList{QString(), QStringLiteral("Sending data..."),
                                  QStringLiteral("0x05 0x00 0x00 0x00 0x00 ")}));
    EXPECT_EQ(device.frames(), (std::vector<SimFrame>{{CmdStatus, 0, 0, 0, 0}}));
    EXPECT_EQ(ui.beeps, 0);
    EXPECT_FALSE(link.cmdBusy());
}

// Short frames are filled up with zeros to five bytes: 07 01 01 01 leaves as 07 01 01 01 00, while
// the frame that already has five bytes goes out unchanged. The device and the panel dump must
// agree on the padded form.
TEST_F(SerialLinkTest, FramesArePaddedToFiveBytes)
{
    Open();
    struct Case
    {
        // The cases give the length explicitly, because QByteArray would otherwise end at the
        // first zero byte and drop the last byte of 06 01 01 77 00.
        QByteArray frame;
        SimFrame sent;
        QString dump;
        std::uint8_t expected;
    } cases[] = {
        {QByteArray("\x03", 1), {0x03, 0, 0, 0, 0}, QStringLiteral("0x03 0x00 0x00 0x00 0x00 "), 2},
        {QByteArray("\x03\x01", 2), {0x03, 1, 0, 0, 0}, QStringLiteral("0x03 0x01 0x00 0x00 0x00 "), 2},
        {QByteArray("\x07\x01\x01\x01", 4),
         {0x07, 1, 1, 1, 0},
         QStringLiteral("0x07 0x01 0x01 0x01 0x00 "),
         2},
        {QByteArray("\x06\x01\x01\x77\x00", 5),
         {0x06, 1, 1, 0x77, 0},
         QStringLiteral("0x06 0x01 0x01 0x77 0x00 "),
         2},
        {QByteArray("\x04", 1), {0x04, 0, 0, 0, 0}, QStringLiteral("0x04 0x00 0x00 0x00 0x00 "), 12},
    };
    for (const auto& c : cases) {
        device.clearFrames();
        panel.clear();
        link.sendCommand(c.frame, c.expected);
        EXPECT_EQ(device.frames(), std::vector<SimFrame>{c.sent});
        EXPECT_EQ(panel.last(), c.dump);
        EXPECT_EQ(link.receivedCount(), c.expected);
    }
    // The log is not cleared inside the loop, so five commands leave five lines, with the padded
    // length in each whatever the length passed in.
    EXPECT_EQ(log().count(QStringLiteral("S: 5B")), 5);
    EXPECT_FALSE(log().contains(QStringLiteral("Receive error!")));
}

// Only a reply shorter than expected is an error. The device's status has 23 bytes: 21 received
// give the error line and one beep, while 24 are accepted and kept whole.
TEST_F(SerialLinkTest, ReplyLengthDecidesTheOutcome)
{
    Open();
    const QByteArray status = statusOfDevice();
    struct Case
    {
        const char* what;
        ReplyFault fault;
        // The meaning depends on the fault: the number of bytes left out for a short reply, the
        // pause in milliseconds for a split one.
        int param;
        QByteArray received;
        // One line per burst, not per reply: a 30 ms pause stays within the 100 ms read interval
        // and gives one line, a 300 ms pause gives two. A silent device gives none.
        int traceLines;
        bool receiveError;
    } cases[] = {
        {"complete", ReplyFault::None, 0, status, 1, false},
        {"silent", ReplyFault::Silent, 0, {}, 0, true},
        {"two bytes short", ReplyFault::Short, 2, status.left(21), 1, true},
        {"one byte too many", ReplyFault::Extra, 0, status + QByteArray(1, '\0'), 1, false},
        {"two bursts 30 ms apart", ReplyFault::Split, 30, status, 1, false},
        {"two bursts 300 ms apart", ReplyFault::Split, 300, status, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.setFault(c.fault, c.param);
        theEventLog().clear();
        ui.beeps = 0;
        link.sendCommand(statusFrame, StatusLength);
        // A short reply has nothing more to wait for; a long or split one is complete once counted.
        EXPECT_EQ(link.reply(), c.received);
        EXPECT_EQ(traceLines().size(), c.traceLines) << traceLines().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(log().contains(QStringLiteral("Receive error!")), c.receiveError);
        EXPECT_EQ(ui.beeps, c.receiveError ? 1 : 0);
        EXPECT_EQ(panel.last(), QStringLiteral("0x05 0x00 0x00 0x00 0x00 "));
    }
    // Missing or short replies are reported by log and beep only; no box may interrupt the
    // technician.
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(SerialLinkTest, TraceFollowsTheTraceMode)
{
    device.changeState([](DeviceState& s) {
        // Sixteen bytes that mix printable characters, CR and LF, two other unprintable codes and
        // five trailing spaces, so that one reply exercises the text form's different cases.
        const char info[16] = {'O', 'K', '\r', '\n', 0x7F, 0x00, ' ', 'v',
                               '1', '.', '0',  ' ',  ' ',  ' ',  ' ', ' '};
        std::copy(std::begin(info), std::end(info), s.Info.begin());
    });
    Open();
    link.traceMode = ReceiveTraceText;
    link.sendCommand(QByteArray("\x01", 1), 16);
    // The mode is changed with the port open and must take effect on the very next reply.
    link.traceMode = ReceiveTraceHex;
    link.sendCommand(QByteArray("\x01", 1), 16);
    // The five trailing spaces are gone from the text line, and the hex line lacks the space that
    // appendTrace puts after its last byte: line ends are compared trimmed.
    EXPECT_EQ(traceLines(),
              (QStringList{QStringLiteral("R: OK<CR><LF>0x7F0x00 v1.0"),
                           QStringLiteral("R: 4F 4B 0D 0A 7F 00 20 76 31 2E 30 20 20 20 20 20")}));
}

TEST_F(SerialLinkTest, LogSwitchedOffStillStoresAndCounts)
{
    Open();
    // Switching the log off must silence the sent line and the trace without touching reception:
    // the count still reaches the full reply.
    theEventLog().setEnabled(false);
    link.sendCommand(statusFrame, StatusLength);
    theEventLog().setEnabled(true);
    EXPECT_EQ(link.receivedCount(), StatusLength);
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(SerialLinkTest, OverflowRestartsTheBufferWithTheNewBurst)
{
    Open();
    device.flood(ReceiveCapacity);
    // The flood fills the buffer exactly to its capacity, which is still no overflow; the next
    // byte to arrive is what causes one.
    ASSERT_TRUE(pumpUntil([&] { return link.receivedCount() == ReceiveCapacity; }));
    // The flood's own trace has to be in the log before the log is cleared, or it would arrive
    // later and be counted among the lines expected below.
    ASSERT_TRUE(pumpUntil([&] { return traceLines().size() >= 1; }));
    theEventLog().clear();

    device.sendUnsolicited({0xA1, 0xA2, 0xA3});
    ASSERT_TRUE(pumpUntil([&] { return traceLines().size() == 2; }));
    EXPECT_EQ(traceLines(), (QStringList{QStringLiteral("R: Buffer full"), QStringLiteral("R: A1 A2 A3")}));
    // The count starts again with the new burst: 3, not the capacity plus 3.
    EXPECT_EQ(link.receivedCount(), 3u);
    // The snapshot covers the whole buffer, beyond the counted bytes. The flood's byte at index i
    // is i & 0xFF, so index 3 still holds 03 after the new burst has overwritten indexes 0 to 2.
    const QByteArray all = link.receiveBuffer().snapshot();
    ASSERT_EQ(all.size(), qsizetype(ReceiveBufferSize));
    EXPECT_EQ(all.left(4), QByteArray("\xA1\xA2\xA3\x03", 4)); // the flood's old bytes stay behind
    EXPECT_EQ(static_cast<std::uint8_t>(all[ReceiveCapacity - 1]), (ReceiveCapacity - 1) & 0xFF);
    // The byte just past the capacity must still be zero: neither the flood nor the overflow may
    // write there.
    EXPECT_EQ(all[ReceiveCapacity], '\0');
}

TEST_F(SerialLinkTest, SecondCommandDuringTheWaitIsRefused)
{
    Open();
    theEventLog().setEnabled(false); // as the polling timer leaves it
    // Fires 50 ms into the first command's wait for its reply, so the second command is a nested
    // call on the same thread.
    QTimer::singleShot(50, [&] { link.sendCommand(QByteArray("\x04", 1), 12); });
    link.sendCommand(statusFrame, StatusLength);
    // The refused command must not reach the line, and the first one must still get its complete
    // reply. The single beep belongs to the refusal.
    EXPECT_EQ(device.frames(), (std::vector<SimFrame>{{CmdStatus, 0, 0, 0, 0}}));
    EXPECT_EQ(link.reply(), statusOfDevice());
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_TRUE(theEventLog().isEnabled());
    // The refusal switched the log back on, so the running transaction's trace shows up after it.
    EXPECT_EQ(log(), (QStringList{QStringLiteral("Cmd in progress..."), hexTrace(statusOfDevice())}));
}

// With an expected length of 0, the zero bytes from a silent device are already enough. The same
// silence is an error when a status length is expected.
TEST_F(SerialLinkTest, ExpectingNothingSucceedsAfterOnePass)
{
    Open();
    device.setFault(ReplyFault::Silent);
    link.sendCommand(statusFrame, 0);
    EXPECT_FALSE(log().contains(QStringLiteral("Receive error!")));
    EXPECT_EQ(ui.beeps, 0);
    EXPECT_EQ(device.frames().size(), 1u);
}

TEST_F(SerialLinkTest, CommandOnAPortThatCannotOpenShowsBothFailures)
{
    const std::string missing = settingsDir.filePath(QStringLiteral("velmira-no-such-port")).toStdString();
    writeSettings(missing);
    link.sendCommand(statusFrame, StatusLength);
    // The command goes on after the failed opening and tries to write, so two boxes appear in this
    // order: the opening's step with the system's reason, then the reason for the write to a
    // handle that never opened.
    EXPECT_EQ(ui.texts(BoxKind::Error),
              (QStringList{QStringLiteral("CreateFile INVALID_HANDLE_VALUE\r") + openingErrorText(missing),
                           unopenedWriteErrorText()}));
    // A command whose write failed must not be reported as a missing reply as well.
    EXPECT_FALSE(log().contains(QStringLiteral("Receive error!")));
    EXPECT_EQ(link.receivedCount(), 0u);
    EXPECT_EQ(panel.last(), QStringLiteral("0x05 0x00 0x00 0x00 0x00 "));
}

// The adapter unplugged during a command: the wait ends without running out its time, the
// technician learns which port was lost and what to check, and the port is closed, so the window
// shows it closed and the next command opens it afresh.
TEST_F(SerialLinkTest, HangUpDuringATransactionClosesThePortAndSaysWhatToCheck)
{
    Open();
    const QString port = QString::fromStdString(device.slavePath());
    device.setFault(ReplyFault::HangUp);
    link.sendCommand(statusFrame, StatusLength);
    EXPECT_TRUE(device.hungUp());
    EXPECT_TRUE(log().contains(QStringLiteral("Receive error!")));
    EXPECT_TRUE(link.failureAdvice().contains(port)) << link.failureAdvice().toStdString();
    EXPECT_TRUE(link.failureAdvice().contains(QStringLiteral("plugged in")))
        << link.failureAdvice().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Connection lost on port %1").arg(port)));
    EXPECT_FALSE(link.portOpen());
    // Checked straight after sendCommand, without pumping: the closing has to be complete when the
    // command returns.
    EXPECT_EQ(link.receiveThread(), nullptr);
    EXPECT_EQ(ReceiveThread::running(), 0);

    // The technician can open another port and go on.
    VirtualDevice replacement;
    ASSERT_TRUE(replacement.isValid());
    replacement.start();
    writeSettings(replacement.slavePath());
    link.sendCommand(statusFrame, StatusLength);
    EXPECT_EQ(link.receivedCount(), StatusLength);
    // A successful command clears the advice left by the lost port.
    EXPECT_TRUE(link.failureAdvice().isEmpty());
    // The replacement device is a local and is destroyed before the fixture's link, so the link
    // has to release that line first.
    link.shutDown();
}

// Bytes that follow each other within the 100 ms read interval make one burst and one trace line,
// however many pieces the line delivered them in, and however the receive thread was woken for them.
TEST_F(SerialLinkTest, PiecesOfABurstMakeOneTraceLine)
{
    Open();
    struct Piece
    {
        // Counted from the start of the case, not from the previous piece: 30 followed by 300
        // leaves a pause of 270 ms, longer than the read interval.
        int atMs;
        std::vector<std::uint8_t> bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<Piece> pieces;
        QStringList traces;
    } cases[] = {
        {"one piece", {{0, {0x05, 0x1A, 0xFF}}}, {QStringLiteral("R: 05 1A FF")}},
        {"five pieces 20 ms apart",
         {{0, {0x01, 0x02}}, {20, {0x03}}, {40, {0x04, 0x05, 0x06}}, {60, {0x07}}, {80, {0x08, 0x09}}},
         {QStringLiteral("R: 01 02 03 04 05 06 07 08 09")}},
        {"a pause longer than the read interval",
         {{0, {0x0D, 0x0A}}, {30, {0x41}}, {300, {0x42, 0x43}}},
         {QStringLiteral("R: 0D 0A 41"), QStringLiteral("R: 42 43")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        theEventLog().clear();
        // Unsolicited bytes add to the count instead of restarting it, so each case waits for
        // growth: 3, then 9, then 5 bytes.
        const auto countBefore = link.receivedCount();
        std::uint32_t bytes = 0;
        for (const auto& piece : c.pieces) {
            device.sendUnsolicited(piece.bytes, std::chrono::milliseconds(piece.atMs));
            bytes += static_cast<std::uint32_t>(piece.bytes.size());
        }
        ASSERT_TRUE(
            pumpUntil([&] { return link.receivedCount() == countBefore + bytes && device.drained(); }));
        // The trace of the last burst is shown after its read; give a stray extra line time to show.
        pumpFor(300);
        EXPECT_EQ(traceLines(), c.traces) << traceLines().join(QLatin1Char('|')).toStdString();
    }
}

// Closing the port or ending the program while the receive thread waits for a silent port.
TEST_F(SerialLinkTest, StopWhileWaitingEndsTheThreadAtOnce)
{
    // The thread must end within 100 ms; the bound leaves room for a loaded machine and still lies far
    // below the 500 ms the close waits anyway. The benchmark reports the real figure.
    constexpr auto StopBound = 250ms;
    struct Case
    {
        const char* what;
        // Program end stands last in the table: the nested requests tested further down expect an
        // opening after shutDown to have no effect, so no further case could follow it.
        std::function<void(SerialLink&)> stop;
    } cases[] = {
        {"Close COM port", &SerialLink::closePort},
        {"program end", &SerialLink::shutDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        // Gives the thread time to reach its wait; a stop that arrives earlier would not test
        // waking it.
        pumpFor(50);
        // Atomic because the receive thread writes it and the test's thread reads it. Zero means
        // that the thread has not ended.
        std::atomic<std::int64_t> endedNs{0};
        // The direct connection takes the time in the ending thread itself. A queued one would run
        // only when this thread handles events and would measure that delay too.
        QObject::connect(
            link.receiveThread(), &QThread::finished, link.receiveThread(),
            [&endedNs] { endedNs = std::chrono::steady_clock::now().time_since_epoch().count(); },
            Qt::DirectConnection);
        // Should the stop not reach a waiting thread, a hang-up still ends it and the bound fails.
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] { device.hangUp(); });
        rescue.start(2000);
        const auto asked = std::chrono::steady_clock::now();
        c.stop(link);
        ASSERT_EQ(link.receiveThread(), nullptr);
        ASSERT_NE(endedNs.load(), 0);
        // The stored number is in the clock's own ticks, so it converts back to a time point
        // without assuming a unit.
        const auto ended =
            std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(endedNs));
        EXPECT_LT(ended - asked, StopBound);
        // Makes sure the stop ended the thread and not the rescue timer's hang-up.
        EXPECT_FALSE(device.hungUp());
    }
}

// A silent open port must not cost the laptop anything: the thread sleeps until bytes come.
TEST_F(SerialLinkTest, SilentOpenPortMakesNoPasses)
{
    Open();
    const auto before = link.receiveThread()->passes();
    pumpFor(300);
    // One pass is allowed for a wake-up left over from the opening; a thread polling every 100 ms
    // would make about three in this time.
    EXPECT_LE(link.receiveThread()->passes() - before, 1u);

    // And it still wakes for a burst.
    device.sendUnsolicited({0x05, 0x1A, 0xFF});
    ASSERT_TRUE(pumpUntil([] { return traceLines().size() == 1; }));
    EXPECT_EQ(traceLines(), QStringList{QStringLiteral("R: 05 1A FF")});
}

// The adapter unplugged while the receive thread waits for a silent port: the port is closed at
// once, so the window shows it closed before the technician sends anything.
TEST_F(SerialLinkTest, HangUpWhileWaitingClosesThePort)
{
    Open();
    pumpFor(50);
    std::vector<bool> states;
    QObject::connect(&link, &SerialLink::portStateChanged, [&states](bool open) { states.push_back(open); });
    device.hangUp();
    ASSERT_TRUE(pumpUntil([&] { return !link.portOpen(); }));
    EXPECT_EQ(states, std::vector<bool>{false});
    // The loss is logged with the port's name before the closing line. With no command running, no
    // box is shown.
    EXPECT_EQ(
        log(),
        (QStringList{
            QStringLiteral("Connection lost on port %1").arg(QString::fromStdString(device.slavePath())),
            QStringLiteral("COM port closed")}));
    EXPECT_EQ(ReceiveThread::running(), 0);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(SerialLinkTest, ThreadErrorIsShownAndReceptionGoesOn)
{
    Open();
    bool failOnce = true;
    // Throws from within the receive thread's trace call, once only. The "R: " test lets the sent
    // line pass, so the exception does not strike sendCommand's own logging instead.
    auto connection = QObject::connect(&theEventLog(), &EventLog::lineAdded, [&](const QString& line, int) {
        if (failOnce && line.startsWith(QLatin1String("R: "))) {
            failOnce = false;
            throw AppError(QStringLiteral("Log window gone"));
        }
    });
    link.sendCommand(statusFrame, StatusLength);
    ASSERT_TRUE(pumpUntil([&] { return !ui.boxes.isEmpty(); }));
    EXPECT_EQ(ui.texts(BoxKind::Error), QStringList{QStringLiteral("Thread Log window gone")});
    // The failed trace must not cost the reply: its bytes are stored and counted all the same.
    EXPECT_EQ(link.receivedCount(), StatusLength);

    // The second exchange must be traced normally, which shows that the thread survived the
    // exception.
    theEventLog().clear();
    link.sendCommand(statusFrame, StatusLength);
    EXPECT_EQ(traceLines(), QStringList{hexTrace(statusOfDevice())});
    // The log outlives this test, while the handler refers to its locals.
    QObject::disconnect(connection);
}

TEST_F(SerialLinkTest, FirstActivationOpensOnlyWithAutoOpen)
{
    for (bool autoOpen : {false, true}) {
        SerialLink fresh(settings);
        // Set after the link was built, so the link has to read the setting at activation and not
        // keep the value it had at construction.
        settings.autoOpen = autoOpen;
        theEventLog().clear();
        fresh.openOnFirstActivation();
        // The second activation must do nothing: even with automatic opening on, just one opening
        // is logged.
        fresh.openOnFirstActivation();
        EXPECT_EQ(log().count(QStringLiteral("COM port opened")), autoOpen ? 1 : 0);
        EXPECT_EQ(fresh.portOpen(), autoOpen);
        fresh.shutDown();
    }
}

TEST_F(SerialLinkTest, ProgramEndReleasesThePort)
{
    Open();
    link.shutDown();
    EXPECT_EQ(link.receiveThread(), nullptr);
    EXPECT_EQ(link.comHandle(), NoPortHandle);
    // As after a normal close, an opening from outside shows that the handle was really released.
    PortHandle other = comCreateFile(device.slavePath());
    EXPECT_GT(other, 0);
    comClose(other);
}

// Opening and closing wait with events handled; requests that arrive meanwhile run afterwards, in
// order, and never overlap.
TEST_F(SerialLinkTest, NestedOpenAndCloseRunAfterTheRunningOne)
{
    struct Case
    {
        const char* what;
        std::function<void(SerialLink&)> outer;
        std::function<void(SerialLink&)> nested;
        QStringList log;
        bool open;
    } cases[] = {
        {"close during an opening",
         &SerialLink::openComPort,
         &SerialLink::closePort,
         {QStringLiteral("COM port opened"), QStringLiteral("COM port closed")},
         false},
        {"open during an opening",
         &SerialLink::openComPort,
         &SerialLink::openComPort,
         {QStringLiteral("COM port opened"), QStringLiteral("COM port opened")},
         true},
        {"close then open during a closing",
         &SerialLink::closePort,
         [](SerialLink& l) {
             // A close asked for during a closing adds no second line to the log; only the opening
             // after it does.
             l.closePort();
             l.openComPort();
         },
         {QStringLiteral("COM port closed"), QStringLiteral("COM port opened")},
         true},
        {"program end during a closing",
         &SerialLink::closePort,
         [](SerialLink& l) {
             // After shutDown the opening asked for next is dropped, so the port stays closed and
             // only the running closing is logged.
             l.shutDown();
             l.openComPort();
         },
         {QStringLiteral("COM port closed")},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second and third cases leave the port open, so this also reopens an open port;
        // either way the case starts with one open port and an empty log.
        Open();
        int mostThreads = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout,
                         [&] { mostThreads = std::max(mostThreads, ReceiveThread::running()); });
        // Samples the number of receive threads every 5 ms while the outer call handles events, to
        // catch two of them overlapping even for a moment.
        watch.start(5);
        // Falls inside the outer call's wait, so the request arrives while that operation is still
        // running.
        QTimer::singleShot(100, [&] { c.nested(link); });
        c.outer(link);
        pumpFor(100);
        EXPECT_EQ(log(), c.log);
        EXPECT_EQ(link.portOpen(), c.open);
        EXPECT_LE(mostThreads, 1);
        EXPECT_EQ(ReceiveThread::running(), c.open ? 1 : 0);
        EXPECT_TRUE(ui.boxes.isEmpty());
    }
}

TEST_F(SerialLinkTest, ClosingInsideAReplyWaitEndsThatWait)
{
    Open();
    device.setFault(ReplyFault::Silent);
    QTimer::singleShot(200, [&] { link.closePort(); });
    link.sendCommand(statusFrame, StatusLength);
    // The order shows that the close runs inside the wait and that the wait then ends as a failed
    // reply.
    EXPECT_EQ(log(), (QStringList{QStringLiteral("S: 5B"), QStringLiteral("COM port closed"),
                                  QStringLiteral("Receive error!")}));
    EXPECT_FALSE(link.portOpen());
    EXPECT_EQ(ReceiveThread::running(), 0);

    device.setFault(ReplyFault::None);
    // The command opens the port again by itself, so a close during a wait leaves nothing behind
    // that blocks the next exchange.
    link.sendCommand(statusFrame, StatusLength);
    EXPECT_EQ(link.receivedCount(), StatusLength);
}

TEST_F(SerialLinkTest, ClosingFromInsideTheThreadsTraceCallRunsAfterIt)
{
    Open();
    // The receive thread waits for this very handler; stopping it here and now could never finish.
    auto connection = QObject::connect(&theEventLog(), &EventLog::lineAdded, [&](const QString& line, int) {
        // The closing writes a log line too, which comes through this handler; without the test
        // for "R: " it would ask for another close.
        if (line.startsWith(QLatin1String("R: ")))
            link.closePort();
    });
    link.sendCommand(statusFrame, StatusLength);
    QObject::disconnect(connection);
    ASSERT_TRUE(pumpUntil([&] { return !link.portOpen(); }));
    // The trace line is finished before the close runs, and the reply counts in full although the
    // close was requested while it was being shown.
    EXPECT_EQ(log(), (QStringList{QStringLiteral("S: 5B"), hexTrace(statusOfDevice()),
                                  QStringLiteral("COM port closed")}));
    EXPECT_EQ(link.receivedCount(), StatusLength);
    EXPECT_EQ(ReceiveThread::running(), 0);
}

// The hex form puts a space after each byte, the last one included. The text form has no
// separators: CR and LF get names, space and ~ stay as they are, and 7F, 00 and 1F appear as 0x
// codes.
TEST(TraceTest, TextFormShowsPrintablesAndNamesTheRest)
{
    struct Case
    {
        QByteArray bytes;
        std::uint8_t mode;
        QString trace;
    } cases[] = {
        {QByteArray("\x05\x1A\xFF", 3), ReceiveTraceHex, QStringLiteral("05 1A FF ")},
        {QByteArray("\r\n", 2), ReceiveTraceHex, QStringLiteral("0D 0A ")},
        {QByteArray("OK\r\n", 4), ReceiveTraceText, QStringLiteral("OK<CR><LF>")},
        {QByteArray("\x7F\x00\x1F ~", 5), ReceiveTraceText, QStringLiteral("0x7F0x000x1F ~")},
    };
    for (const auto& c : cases) {
        // The trace grows byte by byte in one string, so nothing may depend on seeing the whole
        // burst. The cast in the loop keeps FF at 255 where char is signed.
        QString trace;
        for (char byte : c.bytes)
            appendTrace(trace, static_cast<std::uint8_t>(byte), c.mode);
        EXPECT_EQ(trace, c.trace);
    }
}

} // namespace
