// Every box the main window can open, through the real boxes, against the virtual meter or a
// port that cannot be opened: the technician sees the texts in order and the tool goes on.
#include "../serial/PortErrorTexts.h"
#include "CalibrationWindow.h"
#include "EventLog.h"
#include "MainWindow.h"
#include "Named.h"
#include "PortAdviceSystem.h"
#include "RealBoxes.h"
#include "Settings.h"
#include "ToolWindows.h"
#include "VirtualDevice.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Drives the main window by clicking its buttons and triggering its actions, then compares the
// message boxes that appear, text by text, with an expected list. The parameterized cases share
// one test body: windows start, answers are queued, the action runs, and a case may finish with a
// check of its own. RealBoxes polls on a timer and presses the buttons, so it has to exist before
// anything opens a modal box. Two further tests follow the port: one through window activation,
// one through the selection dialog, the status panel and the settings file.
const QString NotACurrent = QStringLiteral("'?' is not a valid floating point value");

class MainWindowBoxes : public ToolWindows
{
public:
    VirtualDevice device;

    // Without the device the windows get an empty port name and fall back to the path no-port in
    // the test's folder, where nothing exists. The virtual meter runs in both cases, so a test can
    // still select its path later.
    void start(bool withDevice)
    {
        ASSERT_TRUE(device.isValid());
        device.start();
        StartWindows(withDevice ? QByteArray::fromStdString(device.slavePath()) : QByteArray());
    }
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

// One thing the technician does and the boxes it brings, answered in order.
struct Case
{
    const char* name;
    bool withDevice;
    // Runs with the boxes already being polled, so it may block inside a modal box; it can also
    // queue a dialog action or set whileOpen before it triggers anything.
    std::function<void(MainWindowBoxes&, RealBoxes&)> act;
    // The full list in order of appearance; its size is also the number of boxes waited for.
    QStringList texts;
    // Used up in the order boxes are pressed, which differs from the order they appear when
    // whileOpen holds the first one open. An answer whose button the box lacks is still used up,
    // and the box gets its escape button, or else Ok. With no answers left the same fallback
    // applies.
    QList<QMessageBox::StandardButton> answers = {};
    std::function<void(MainWindowBoxes&)> check = {};
};

class MainWindowBox : public MainWindowBoxes, public ::testing::WithParamInterface<Case>
{
};

// Lets googletest print the case name in its messages instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

TEST_P(MainWindowBox, ShowsItsTextsInOrderAndTheToolGoesOn)
{
    const Case& c = GetParam();
    start(c.withDevice);
    RealBoxes boxes;
    // Queued before the action, because a modal box may keep act from returning until it has been
    // answered.
    for (QMessageBox::StandardButton answer : c.answers)
        boxes.answer(answer);
    c.act(*this, boxes);
    ASSERT_TRUE(boxes.waitForBoxes(c.texts.size())) << boxes.texts().join(QLatin1Char('|')).toStdString();
    // waitForBoxes returns once enough boxes were seen and none is open; this pause gives a
    // surplus box time to appear and fail the comparison.
    boxes.settle(200);
    EXPECT_EQ(boxes.texts(), c.texts) << boxes.texts().join(QLatin1Char('|')).toStdString();
    if (c.check)
        c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, MainWindowBox,
    ::testing::Values(
        Case{"About",
             true,
             [](MainWindowBoxes& t, RealBoxes&) { named<QAction>(*t.main, "aboutAction")->trigger(); },
             {QStringLiteral("Velmira measure service")}},
        Case{"GetDataFromASilentMeter",
             true,
             [](MainWindowBoxes& t, RealBoxes&) {
                 // Set before the click, so the request it sends already goes unanswered.
                 t.device.setFault(ReplyFault::Silent);
                 t.click(named<QPushButton>(*t.main, "getDataButton"));
             },
             {QStringLiteral("GetStatus error!")}},
        Case{"GetCurrentFromASilentMeter",
             true,
             [](MainWindowBoxes& t, RealBoxes&) {
                 t.device.setFault(ReplyFault::Silent);
                 t.click(named<QPushButton>(*t.main, "getCurrentButton"));
             },
             {QStringLiteral("GetCurrent error!")}},
        Case{"RelayWithoutManualControl",
             true,
             [](MainWindowBoxes& t, RealBoxes&) { t.click(named<QPushButton>(*t.main, "relayButton")); },
             {QStringLiteral("Manual control disabled!")}},
        Case{"RelayQuestionAnsweredNo",
             true,
             [](MainWindowBoxes& t, RealBoxes&) {
                 // With this state the click leads to the question, not to the refusal of the case
                 // above. The check then expects a single frame at the meter: a relay command sent
                 // despite No would make it two.
                 t.device.changeState([](DeviceState& s) { s.Flags = 0x01; });
                 t.click(named<QPushButton>(*t.main, "relayButton"));
             },
             {QStringLiteral("Switch relay On?")},
             {QMessageBox::No},
             [](MainWindowBoxes& t) { EXPECT_EQ(t.device.frames().size(), 1u); }},
        Case{"RestartOfASilentMeter",
             true,
             [](MainWindowBoxes& t, RealBoxes&) {
                 // Yes answers the question; the error box finds the queue empty and is closed by
                 // the fallback button.
                 t.device.setFault(ReplyFault::Silent);
                 named<QAction>(*t.main, "restartAction")->trigger();
             },
             {QStringLiteral("Are you sure?"), QStringLiteral("Restart error!")},
             {QMessageBox::Yes}},
        Case{"SendDataWithoutACurrent",
             true,
             [](MainWindowBoxes& t, RealBoxes&) { t.click(named<QPushButton>(*t.main, "sendDataButton")); },
             {NotACurrent},
             {},
             [](MainWindowBoxes& t) { EXPECT_TRUE(t.device.frames().empty()); }},
        Case{
            "SetManualCurrentWithoutACurrent",
            true,
            [](MainWindowBoxes& t, RealBoxes&) { named<QAction>(*t.main, "manualCurrentAction")->trigger(); },
            {NotACurrent},
            {},
            [](MainWindowBoxes& t) { EXPECT_TRUE(t.device.frames().empty()); }},
        Case{"IntervalThatIsNoNumber",
             true,
             [](MainWindowBoxes& t, RealBoxes& boxes) {
                 // The input dialog is no message box, so it is handled by this queued action and
                 // does not appear in the expected texts.
                 boxes.onDialog(RealBoxes::typeAndAccept(QStringLiteral("x")));
                 named<QAction>(*t.main, "setIntervalAction")->trigger();
             },
             {QStringLiteral("'x' is not a valid integer value")},
             {},
             [](MainWindowBoxes& t) { EXPECT_EQ(t.main->settings().timerInterval, DefaultTimerInterval); }},
        Case{"GetDataWithoutAPort",
             false,
             [](MainWindowBoxes& t, RealBoxes&) { t.click(named<QPushButton>(*t.main, "getDataButton")); },
             {noPortBox(), unopenedWriteErrorText(), QStringLiteral("GetStatus error!")}},
        // Polling switched on while another box is open: the poll's boxes come on top of it.
        Case{"PollWhileAnotherBoxIsOpen",
             false,
             [](MainWindowBoxes& t, RealBoxes& boxes) {
                 // Used once: RealBoxes clears it before running it, so the boxes polling brings
                 // do not start it again. It runs outside the poll handler, which leaves the
                 // poller free to answer them.
                 boxes.whileOpen = [&t](const RealBoxes::Seen&) {
                     named<QAction>(*t.main, "pollingAction")->trigger();
                     // Keeps the event loop running with the first box still open; that box is
                     // pressed only after this function returns.
                     QTest::qWait(1500);
                 };
                 named<QAction>(*t.main, "aboutAction")->trigger();
             },
             {QStringLiteral("Velmira measure service"), noPortBox(), unopenedWriteErrorText()},
             {},
             [](MainWindowBoxes& t) {
                 // This failure goes to the log and brings no box, so it is missing from the texts
                 // above.
                 EXPECT_TRUE(theEventLog().lines().contains(QStringLiteral("GetCurrent error!")));
                 EXPECT_TRUE(t.main->isVisible());
             }},
        // The desktop closes the main window while a box is open: it closes, nothing breaks.
        Case{"ClosingTheMainWindowWhileABoxIsOpen",
             true,
             [](MainWindowBoxes& t, RealBoxes& boxes) {
                 boxes.whileOpen = [&t](const RealBoxes::Seen&) { t.main->close(); };
                 named<QAction>(*t.main, "aboutAction")->trigger();
             },
             {QStringLiteral("Velmira measure service")},
             {},
             [](MainWindowBoxes& t) { EXPECT_FALSE(t.main->isVisible()); }},
        Case{"ClosingWithUnsavedDataWhileABoxIsOpen",
             true,
             [](MainWindowBoxes& t, RealBoxes& boxes) {
                 // The modified flag is what makes close() ask about saving.
                 t.graph->setModified(true);
                 boxes.whileOpen = [&t](const RealBoxes::Seen&) { t.main->close(); };
                 named<QAction>(*t.main, "aboutAction")->trigger();
             },
             {QStringLiteral("Velmira measure service"), QStringLiteral("Data modified! Save?")},
             {QMessageBox::Ok, QMessageBox::Cancel},
             [](MainWindowBoxes& t) {
                 EXPECT_TRUE(t.main->isVisible());
                 EXPECT_TRUE(t.graph->isVisible());
                 // Otherwise a later close would ask again, when RealBoxes is gone and nobody
                 // answers.
                 t.graph->setModified(false);
             }}),
    [](const auto& info) { return std::string(info.param.name); });

// The automatic opening at the first activation: its box comes once the activation is over,
// and later activations open nothing.
TEST_F(MainWindowBoxes, FirstActivationOpensThePortOnce)
{
    // Created before the windows, since activation alone can open the box.
    RealBoxes boxes;
    StartWindows({}, true);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_EQ(boxes.texts(), QStringList{noPortBox()});
    // Under the message: the port's path and where the ports present are listed, also in the log.
    const QString advice = boxes.seen.constFirst().advice;
    EXPECT_TRUE(advice.startsWith(
        QStringLiteral("Port %1 is not there.").arg(dir.filePath(QStringLiteral("no-port")))))
        << advice.toStdString();
    EXPECT_TRUE(advice.contains(portListHint())) << advice.toStdString();
    EXPECT_TRUE(theEventLog().lines().contains(advice));

    // Moving the focus to the other window and back gives the main window a second activation.
    showGraph();
    graph->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(graph.get()));
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    boxes.settle(300);
    EXPECT_EQ(boxes.texts(), QStringList{noPortBox()});
    EXPECT_TRUE(main->isVisible());
}

// "Select port..." through the real dialog: OK writes port= and opens the chosen port, which the
// third status-bar panel shows; Cancel changes nothing.
TEST_F(MainWindowBoxes, SelectPortWritesThePortAndOpensIt)
{
    start(false);
    QLabel* panel = named<QLabel>(*main, "portPanel");
    const QString before = panel->text();
    EXPECT_EQ(before, dir.filePath(QStringLiteral("no-port")) + QStringLiteral(" closed"));
    QFile ini(paths.dir + paths.name + QStringLiteral(".ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The whole content is kept, so after Cancel even a rewrite of an unrelated key would show.
    const QByteArray written = ini.readAll();
    ini.close();

    {
        // Scoped so that the next RealBoxes starts with its dialog count at zero and no leftovers.
        RealBoxes boxes;
        named<QAction>(*main, "selectPortAction")->trigger(); // no action given: Escape cancels
        boxes.settle(300);
        EXPECT_EQ(boxes.dialogsSeen, 1);
        EXPECT_EQ(panel->text(), before);
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_EQ(ini.readAll(), written);
        ini.close();
    }

    RealBoxes boxes;
    const QString slave = QString::fromStdString(device.slavePath());
    boxes.onDialog(RealBoxes::typeAndAccept(slave));
    named<QAction>(*main, "selectPortAction")->trigger();
    boxes.settle(500);
    EXPECT_EQ(boxes.dialogsSeen, 1);
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_TRUE(session->portOpen());
    EXPECT_EQ(panel->text(), slave + QStringLiteral(" open"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The line end is part of the match: without it, port=/dev/pts/3 would also be found in
    // port=/dev/pts/31.
    EXPECT_TRUE(ini.readAll().contains("port=" + slave.toLocal8Bit() + "\r\n"));
    ini.close();

    // Closing keeps the chosen path in the panel and does not return to no-port.
    named<QAction>(*main, "closePortAction")->trigger();
    EXPECT_EQ(panel->text(), slave + QStringLiteral(" closed"));
}
