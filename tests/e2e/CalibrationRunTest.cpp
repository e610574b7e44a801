// An unattended calibration through the real windows and dialogs: the tool drives the virtual
// reference source, whose output is the virtual meter's reference current, and reads each point.
// Every way the run ends is checked at the source: output off and 0 A. The cases only Linux has are
// in CalibrationRunPosixTest.cpp.
#include "CalibrationRunWindows.h"

#include "CalGridView.h"
#include "CalibrationRun.h"
#include "CalibrationWindow.h"
#include "EventLog.h"
#include "GuardianLink.h"
#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QProgressBar>
#include <QWindow>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>
#include <thread>

TEST_F(CalibrationRunWindows, AWholeRunFillsEveryRowWithTheChannelsFormulaAndGeneratesTheTables)
{
    start("port=%PORT%\r\nSettle=0\r\n");
    ASSERT_TRUE(runAction()->isEnabled());
    // A current typed into the grid: filling the plan asks before replacing it.
    graph->grid().setCell(2, 3, QStringLiteral("7.5"));
    boxes.answer(QMessageBox::Yes);
    openRun([](QDialog* dialog) {
        clickFill(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Run calibration"));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("identityLabel"))->text().section(' ', 1, 1),
                  QStringLiteral("VELMIRA,SIM-SOURCE,0,1.0"));
        EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("planLabel"))->text().startsWith("Rows 1-35"))
            << dialog->findChild<QLabel*>(QStringLiteral("planLabel"))->text().toStdString();
        pressStart(dialog);
    });
    ASSERT_TRUE(boxes.waitForBoxes(1, 60000)) << boxes.texts().join('|').toStdString();
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral("Replace the grid's rows with the plan 0, 1, 2 ... 34 A?")});

    for (int amps = 0; amps <= 34; ++amps) {
        const int row = amps + 1;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(cell(3 + channel, row).trimmed(), QString::number(expectedReading(amps, channel)))
                << amps << " A, ADC" << channel + 1;
        EXPECT_TRUE(graph->deviceReadings().contains(row)) << row;
    }
    expectSwitchedOff();
    const auto lines = source.received();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "OPER"), 1);
    EXPECT_EQ(linesStartingWith("OUT "), 36); // 35 points and the 0 A of the switch-off
    EXPECT_TRUE(graph->isModified());
    EXPECT_EQ(graph->statusBar()->currentMessage(),
              QStringLiteral("Calibration run finished: 35 points read"));
    // Nothing generated on its own: the tables come when the technician asks.
    EXPECT_FALSE(QFile::exists(paths.dir + QStringLiteral("corrtable1.inc")));
    named<QAction>(*graph, "correctionTablesAction")->trigger();
    boxes.settle();
    for (int channel = 1; channel <= 3; ++channel)
        EXPECT_TRUE(QFile::exists(paths.dir + QStringLiteral("corrtable%1.inc").arg(channel))) << channel;
}

TEST_F(CalibrationRunWindows, OverLoopbackTcpTheRunReadsThePlannedRowsAndSwitchesOff)
{
    start("host=127.0.0.1\r\ntcp=%TCP%\r\nSettle=0\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"2.5", "", "12", "30"});
    openRun(pressStart);
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    const double planned[] = {2.5, 0, 12, 30};
    for (int row : {1, 3, 4})
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(cell(3 + channel, row).trimmed(),
                      QString::number(expectedReading(planned[row - 1], channel)));
    EXPECT_TRUE(cell(3, 2).isEmpty());
    EXPECT_EQ(linesStartingWith("OUT 2.500 A"), 1);
    expectSwitchedOff();
}

// A source slower to settle than the run waits: the first read of the point catches the current
// on its way and is read again; the grid gets the settled readings, not the mixture.
TEST_F(CalibrationRunWindows, AReadingTakenWhileTheCurrentMovesIsReadAgainOnceItSettled)
{
    source.setSettle(std::chrono::milliseconds(1000));
    start("port=%PORT%\r\nSettle=0\r\n", "GridLines=10\r\nSamples=8\r\n");
    typeCurrents({"10"});
    openRun(pressStart);
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_FALSE(theEventLog()
                     .lines()
                     .filter(QStringLiteral("Row 1 not steady, reading again after settling"))
                     .isEmpty());
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(cell(3 + channel, 1).trimmed(), QString::number(expectedReading(10, channel))) << channel;
    expectSwitchedOff();
}

// A record of what a run read names the source as the reference instrument, not the one
// remembered from an earlier record (whose due date is not the source's), and keeps its settle time.
TEST_F(CalibrationRunWindows, ARecordOfTheRunNamesTheSourceAndKeepsItsSettleTime)
{
    start("port=%PORT%\r\nSettle=50\r\n[record]\r\nTechnician=Ann Tester\r\n"
          "ReferenceInstrument=Fluke 8846A #12\r\nReferenceDue=2027-03-01\r\n",
          "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"1", "2"});
    openRun(pressStart);
    ASSERT_TRUE(waitForRunToEnd());
    ASSERT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();

    QString reference;
    QString due;
    boxes.onDialog([&](QWidget* dialog) {
        reference = named<QLineEdit>(*dialog, "referenceEdit")->text();
        due = named<QLineEdit>(*dialog, "referenceDueEdit")->text();
        QTest::keyClicks(named<QLineEdit>(*dialog, "serialEdit"), QStringLiteral("SN-42"));
        QTest::keyClick(named<QLineEdit>(*dialog, "serialEdit"), Qt::Key_Return);
    });
    named<QAction>(*graph, "saveRecordAction")->trigger();
    boxes.settle();
    EXPECT_EQ(reference, QStringLiteral("VELMIRA,SIM-SOURCE,0,1.0"));
    EXPECT_EQ(due, QString());

    const QDir records(paths.dir + QStringLiteral("records/"));
    const QStringList json = records.entryList({QStringLiteral("*.json")}, QDir::Files);
    ASSERT_EQ(json.size(), 1) << json.join(' ').toStdString();
    QFile file(records.filePath(json.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(record.value("settings").toObject().value("Settle").toInt(-1), 50);
    EXPECT_EQ(record.value("plan").toString(), QStringLiteral("Rows 1-2: 1.000 A to 2.000 A, 2 points"));
    EXPECT_EQ(record.value("referenceInstrument").toString(), QStringLiteral("VELMIRA,SIM-SOURCE,0,1.0"))
        << QJsonDocument(record).toJson().toStdString();
}

// The ways a run is stopped from outside while it goes: each leaves the output off.
// The technician stops it in the dialog: Escape, or a click on Cancel.
enum class StopGesture { EscapeKey, CancelClick };

class StoppedInTheDialog : public CalibrationRunWindows, public ::testing::WithParamInterface<StopGesture>
{
};

TEST_P(StoppedInTheDialog, MidRunStopsWithTheOutputOffAndLeavesTheLaterRowsAlone)
{
    start("port=%PORT%\r\nSettle=200\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"1", "2", "3", "4", "5", "6", "7", "8"});
    openRun(pressStart);
    bool wasOn = false;
    actWhen([this] { return linesStartingWith("OUT 3.000") == 1; },
            [&] {
                wasOn = source.state().outputOn;
                if (GetParam() == StopGesture::EscapeKey)
                    QTest::keyClick(dialog(), Qt::Key_Escape);
                else
                    QTest::mouseClick(dialog()->findChild<QPushButton*>(QStringLiteral("cancelButton")),
                                      Qt::LeftButton);
            });
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_TRUE(acted);
    EXPECT_TRUE(wasOn);
    expectSwitchedOff();
    EXPECT_TRUE(cell(3, 6).trimmed().isEmpty());
    EXPECT_FALSE(cell(3, 1).trimmed().isEmpty());
    EXPECT_TRUE(graph->statusBar()->currentMessage().startsWith("Calibration run cancelled after"));
}

INSTANTIATE_TEST_SUITE_P(Gesture, StoppedInTheDialog,
                         ::testing::Values(StopGesture::EscapeKey, StopGesture::CancelClick),
                         [](const ::testing::TestParamInfo<StopGesture>& info) {
                             return info.param == StopGesture::EscapeKey ? "Escape" : "Cancel";
                         });

// On both links: closing the TCP connection right after the Off must not lose it.
class ClosedMidRun : public CalibrationRunWindows, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(ClosedMidRun, ClosingTheCalibrationWindowSwitchesOffAtOnce)
{
    start(QByteArray(GetParam()) + "Settle=60000\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"5", "6"});
    openRun(pressStart);
    actWhen([this] { return source.state().outputOn; }, [this] { graph->close(); });
    // Far below the minute the current would settle for.
    ASSERT_TRUE(waitForRunToEnd(5000));
    EXPECT_TRUE(acted);
    expectSwitchedOff();
    if (QByteArray(GetParam()).startsWith("port="))
        expectSourcePortFree();
}

INSTANTIATE_TEST_SUITE_P(Link, ClosedMidRun,
                         ::testing::Values("port=%PORT%\r\n", "host=127.0.0.1\r\ntcp=%TCP%\r\n"));

TEST_F(CalibrationRunWindows, QuittingTheToolMidRunSwitchesOffAndTheEventLoopEnds)
{
    start("port=%PORT%\r\nSettle=60000\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"5", "6"});
    openRun(pressStart);
    actWhen([this] { return source.state().outputOn; }, [this] { main->close(); });
    // The tool's own loop, ended as closing the main window ends it; it returns only once the
    // run has unwound.
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::exec();
    EXPECT_TRUE(acted);
    EXPECT_FALSE(dialog());
    expectSwitchedOff();
}

TEST_F(CalibrationRunWindows, QuittingWithUnsavedReadingsSwitchesOffBeforeTheQuestion)
{
    start("port=%PORT%\r\nSettle=60000\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"5", "6"});
    graph->setModified(true);
    bool outputOnDuringQuestion = true;
    openRun(pressStart);
    actWhen([this] { return source.state().outputOn; },
            [&] {
                // Set only now: the run dialog itself was the box before.
                boxes.whileOpen = [&](const RealBoxes::Seen&) {
                    // The source takes its lines on a thread of its own, a moment after they were sent.
                    outputOnDuringQuestion =
                        !QTest::qWaitFor([this] { return !source.state().outputOn; }, 2000);
                };
                boxes.answer(QMessageBox::No);
                main->close();
            });
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::exec();
    EXPECT_TRUE(acted);
    EXPECT_TRUE(boxes.texts().join('|').contains(QStringLiteral("Data modified! Save?")))
        << boxes.texts().join('|').toStdString();
    EXPECT_FALSE(outputOnDuringQuestion);
    EXPECT_FALSE(dialog());
    expectSwitchedOff();
}

TEST_F(CalibrationRunWindows, ASourceErrorStopsTheRunWithTheOutputOff)
{
    source.setErrorAbove(10.0);
    start("port=%PORT%\r\nSettle=0\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"5", "10", "12", "14"});
    openRun(pressStart);
    ASSERT_TRUE(boxes.waitForBoxes(1, 30000));
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_TRUE(boxes.texts().front().contains("-222,Data out of range at 12.000 A"))
        << boxes.texts().front().toStdString();
    EXPECT_TRUE(boxes.texts().front().contains("switched off"));
    EXPECT_FALSE(cell(3, 2).trimmed().isEmpty());
    EXPECT_TRUE(cell(3, 3).trimmed().isEmpty());
    expectSwitchedOff();
}

// A source that stops answering still obeys here, but the tool cannot know: its Off is never
// reported as done.
TEST_F(CalibrationRunWindows, ASourceThatStopsAnsweringIsNeverReportedOff)
{
    start("port=%PORT%\r\nSettle=0\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"1", "2", "3", "4"});
    openRun(pressStart);
    actWhen([this] { return linesStartingWith("OUT 2.000") == 1; }, [this] { source.setSilent(true); });
    ASSERT_TRUE(boxes.waitForBoxes(1, 30000));
    ASSERT_TRUE(waitForRunToEnd());
    expectNotReportedOff();
    EXPECT_TRUE(boxes.texts().back().contains("no answer to ERR? within 5 s")) << boxes.texts().back().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return linesStartingWith("STBY") == 1; }, 5000));
}

// The peers that misbehave on the way out: a link that swallows everything while its line stays
// up, an instrument that refuses standby, and one that closes its sending side of the TCP link.
struct Misbehaviour
{
    const char* name;
    QByteArray link;
    std::function<void(VirtualSource&)> act;
    bool obeysOff; // whether the Off still reaches and switches the instrument
    const char* reason;
};

void PrintTo(const Misbehaviour& misbehaviour, std::ostream* out)
{
    *out << misbehaviour.name;
}

class MisbehavingSource : public CalibrationRunWindows, public ::testing::WithParamInterface<Misbehaviour>
{
};

TEST_P(MisbehavingSource, TheOffIsTriedAndNeverReportedAsDone)
{
    start(GetParam().link + "Settle=0\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"1", "2", "3", "4"});
    watchBoxesForLiveOutput();
    openRun(pressStart);
    actWhen([this] { return linesStartingWith("OUT 2.000") == 1; }, [this] { GetParam().act(source); });
    ASSERT_TRUE(boxes.waitForBoxes(1, 30000));
    ASSERT_TRUE(waitForRunToEnd());
    expectNotReportedOff();
    EXPECT_TRUE(boxes.texts().back().contains(GetParam().reason)) << boxes.texts().back().toStdString();
    if (GetParam().obeysOff) {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !source.state().outputOn; }, 5000));
        EXPECT_EQ(linesStartingWith("STBY"), 1);
    } else {
        EXPECT_TRUE(source.state().outputOn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Peer, MisbehavingSource,
    ::testing::Values(
        Misbehaviour{"Frozen", "port=%PORT%\r\n", [](VirtualSource& s) { s.setFrozen(true); }, false,
                     "no answer to"},
        Misbehaviour{"RejectsOff", "port=%PORT%\r\n", [](VirtualSource& s) { s.setRejectOff(true); }, false,
                     "-221,Settings conflict after STBY"},
        Misbehaviour{"HalfClosedTcp", "host=127.0.0.1\r\ntcp=%TCP%\r\n",
                     [](VirtualSource& s) { s.halfCloseTcp(); }, true, "closed the connection"}),
    [](const ::testing::TestParamInfo<Misbehaviour>& info) { return std::string(info.param.name); });

// Ten megabytes for an answer end the command at 4 kB: the run stops at once with a short box,
// and the output goes off.
TEST_F(CalibrationRunWindows, AFloodForAReplyEndsTheCommandAsTooLong)
{
    start("port=%PORT%\r\nSettle=0\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"1", "2", "3", "4"});
    openRun(pressStart);
    actWhen([this] { return linesStartingWith("OUT 1.000") == 1; },
            [this] { source.setFloodReply(10 * 1024 * 1024); });
    ASSERT_TRUE(boxes.waitForBoxes(1, 30000));
    ASSERT_TRUE(waitForRunToEnd());
    const QString text = boxes.texts().front();
    EXPECT_TRUE(text.contains("reply too long")) << text.left(300).toStdString();
    EXPECT_LT(text.size(), 400);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !source.state().outputOn; }, 5000));
    EXPECT_EQ(linesStartingWith("STBY"), 1);
    for (const QString& line : theEventLog().lines())
        EXPECT_LT(line.size(), 400);
}

// The meter's port lost mid-run: its error box opens only after the output is off, never while
// it waits live; and a meter that cannot be opened refuses the run with nothing sent.
TEST_F(CalibrationRunWindows, AMeterPortLostMidRunOpensItsBoxOnlyOnceTheOutputIsOff)
{
    // Unplugged while the current settles: the tool sees the line go, and the next record's
    // opening of the port fails with its box.
    start("port=%PORT%\r\nSettle=1000\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"1", "2", "3", "4"});
    openRun(pressStart);
    bool dialogShownUnderTheBox = true;
    actWhen([this] { return linesStartingWith("OUT 2.000") == 1; },
            [&] {
                device.hangUp();
                boxes.whileOpen = [&](const RealBoxes::Seen&) {
                    boxOpenedWhileLive = source.state().outputOn;
                    dialogShownUnderTheBox = dialog() && dialog()->isVisible();
                };
            });
    ASSERT_TRUE(boxes.waitForBoxes(2, 30000)) << boxes.texts().join('|').toStdString() << " / "
                                              << graph->statusBar()->currentMessage().toStdString() << " / "
                                              << theEventLog().lines().join('\n').toStdString();
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_FALSE(boxOpenedWhileLive) << boxes.texts().join('|').toStdString();
    // The run's dialog has gone, the port's box comes first, then the run's own; the run failed, it
    // was not cancelled.
    EXPECT_FALSE(dialogShownUnderTheBox);
    EXPECT_EQ(boxes.texts().back(), QStringLiteral("GetCurrent error!")) << boxes.texts().join('|').toStdString();
    EXPECT_TRUE(graph->statusBar()->currentMessage().startsWith("Calibration run stopped after 1 point;"))
        << graph->statusBar()->currentMessage().toStdString();
    EXPECT_FALSE(theEventLog().lines().filter(QStringLiteral("Calibration run stopped: ")).isEmpty());
    expectSwitchedOff();
}

TEST_F(CalibrationRunWindows, AMeterThatCannotBeOpenedRefusesTheRunWithNothingSent)
{
    start("port=%PORT%\r\nSettle=0\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"1", "2"});
    device.hangUp();
    graph->cancelRead();
    openRun(pressStart);
    ASSERT_TRUE(boxes.waitForBoxes(1, 30000));
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_TRUE(boxes.texts().join('|').contains("the meter gave no current record; nothing was sent"))
        << boxes.texts().join('|').toStdString();
    EXPECT_EQ(source.received(), (std::vector<std::string>{"*IDN?", "OPER?"}));
    EXPECT_FALSE(source.state().outputOn);
    EXPECT_TRUE(cell(3, 1).trimmed().isEmpty());
}

// Asked for while the main window's command waits for its reply, the run would live inside that
// wait and find the meter's line taken: it starts once the command has ended, and reads every point.
TEST_F(CalibrationRunWindows, ARunAskedForDuringACommandTakesItsTurnAfterIt)
{
    start("port=%PORT%\r\nSettle=0\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"1", "2"});
    // The command's reply comes in two halves, the second 400 ms later.
    device.setFault(ReplyFault::Split, 400);
    QString waiting;
    QTimer::singleShot(100, graph.get(), [&] {
        device.setFault(ReplyFault::None);
        openRun(pressStart);
        QTimer::singleShot(50, graph.get(), [&] { waiting = graph->statusBar()->currentMessage(); });
    });
    QTest::mouseClick(named<QPushButton>(*main, "getCurrentButton"), Qt::LeftButton);
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_EQ(waiting, QStringLiteral("The run waits for the running command"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_FALSE(cell(3, 1).trimmed().isEmpty());
    EXPECT_FALSE(cell(3, 2).trimmed().isEmpty());
    expectSwitchedOff();
}

// A source left live by an earlier run that could not finish is switched off at connecting, and
// the dialog says so.
TEST_F(CalibrationRunWindows, ASourceFoundOnAtConnectIsSwitchedOffFirst)
{
    start("port=%PORT%\r\nSettle=0\r\n", "GridLines=10\r\nSamples=1\r\n");
    source.forceOutput(true, 21.0);
    typeCurrents({"1"});
    QString label;
    bool onWhileShown = true;
    openRun([&](QDialog* dialog) {
        label = dialog->findChild<QLabel*>(QStringLiteral("progressLabel"))->text();
        onWhileShown = source.state().outputOn;
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_TRUE(label.startsWith("The output was on: it was switched off (STBY, 0 A).")) << label.toStdString();
    EXPECT_FALSE(onWhileShown);
    EXPECT_EQ(source.state().setting, 0.0);
    EXPECT_FALSE(theEventLog().lines().filter(QStringLiteral("the output was on: output off (STBY)")).isEmpty());
}

// The grid's default last row (34.1 A, 1023 in each channel) was never chosen as a point: a stray
// Return must not take the source from 0 to full scale.
TEST_F(CalibrationRunWindows, TheGridsDefaultLastRowIsNoPlanPoint)
{
    start("port=%PORT%\r\nSettle=0\r\n", "GridLines=10\r\nSamples=1\r\n");
    QString plan;
    openRun([&](QDialog* dialog) {
        plan = dialog->findChild<QLabel*>(QStringLiteral("planLabel"))->text();
        pressStart(dialog);
    });
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_TRUE(plan.contains("Row 10 still holds the default 34.1 A and 1023 in each channel: left out of the plan"))
        << plan.toStdString();
    EXPECT_EQ(linesStartingWith("OUT 34.100"), 0);
    EXPECT_EQ(graph->statusBar()->currentMessage().toStdString(), "Calibration run finished: 1 point read")
        << boxes.texts().join('|').toStdString() << "\n" << theEventLog().lines().join('\n').toStdString();
    EXPECT_EQ(cell(3, 10).trimmed(), QStringLiteral("1023"));
    expectSwitchedOff();
}

// While the run goes no window is blocked: a close from the desktop reaches either window.
TEST_F(CalibrationRunWindows, NoWindowIsBlockedWhileTheRunGoes)
{
    start("port=%PORT%\r\nSettle=60000\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"5"});
    openRun(pressStart);
    QWindow* modal = reinterpret_cast<QWindow*>(1);
    bool gridEnabled = true;
    actWhen([this] { return source.state().outputOn; },
            [&] {
                modal = QGuiApplication::modalWindow();
                gridEnabled = graph->centralWidget()->isEnabled();
                graph->close();
            });
    ASSERT_TRUE(waitForRunToEnd(10000));
    EXPECT_EQ(modal, nullptr);
    EXPECT_FALSE(gridEnabled);
    EXPECT_TRUE(graph->centralWidget()->isEnabled());
    expectSwitchedOff();
}

// An error thrown in the middle of a run ends it as any stopped run: output off, the log line,
// the dialog gone, no progress bar left behind.
TEST_F(CalibrationRunWindows, AnErrorThrownMidRunEndsItAsAStoppedRun)
{
    start("port=%PORT%\r\nSettle=0\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"1", "2", "3"});
    openRun([](QDialog* dialog) {
        auto* run = dialog->findChild<CalibrationRun*>(QStringLiteral("calibrationRun"));
        QObject::connect(run, &CalibrationRun::pointStarted, run, [](int number, int, const PlanPoint&) {
            if (number == 2)
                throw std::runtime_error("Invalid floating point operation");
        });
        pressStart(dialog);
    });
    ASSERT_TRUE(boxes.waitForBoxes(1, 30000));
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_TRUE(boxes.texts().front().contains("Invalid floating point operation"))
        << boxes.texts().front().toStdString();
    EXPECT_FALSE(graph->findChild<QProgressBar*>(QStringLiteral("runProgressBar")));
    EXPECT_TRUE(graph->statusBar()->currentMessage().startsWith("Calibration run stopped after 1 point;"));
    EXPECT_FALSE(theEventLog().lines().filter(QStringLiteral("Calibration run stopped: Invalid floating")).isEmpty());
    EXPECT_TRUE(graph->centralWidget()->isEnabled());
    expectSwitchedOff();
}

// The source unplugged (or switched off at the mains) mid-run, on its serial line and on TCP: the
// run stops at the failed step, the rows read stay, and since no Off can reach the source the box
// tells the technician to switch it off at the instrument.
class SourceGoneMidRun : public CalibrationRunWindows, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(SourceGoneMidRun, TheRunStopsAndTheBoxSaysToSwitchOffAtTheInstrument)
{
    start(QByteArray(GetParam()) + "Settle=0\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"1", "2", "3", "4"});
    openRun(pressStart);
    actWhen([this] { return linesStartingWith("OUT 2.000") == 1; }, [this] { source.hangUp(); });
    ASSERT_TRUE(boxes.waitForBoxes(1, 20000));
    ASSERT_TRUE(waitForRunToEnd());
    const QString text = boxes.texts().front();
    EXPECT_TRUE(text.contains("the output could not be confirmed off: switch it off at the instrument"))
        << text.toStdString();
    // The source is named once, in front; the reason says what happened to the line.
    EXPECT_TRUE(text.startsWith("source ")) << text.toStdString();
    EXPECT_EQ(text.count(text.section(QLatin1Char(':'), 0, 0)), 1) << text.toStdString();
    EXPECT_EQ(graph->statusBar()->currentMessage(), "Calibration run ended: switch the source's output off");
    EXPECT_FALSE(cell(3, 1).trimmed().isEmpty());
    EXPECT_TRUE(cell(3, 3).trimmed().isEmpty());
    EXPECT_TRUE(source.state().outputOn); // what the technician is told to switch off
}

INSTANTIATE_TEST_SUITE_P(Link, SourceGoneMidRun,
                         ::testing::Values("port=%PORT%\r\n", "host=127.0.0.1\r\ntcp=%TCP%\r\n"));

TEST_F(CalibrationRunWindows, AMeterThatStopsAnsweringEndsTheRunWithTheOutputOff)
{
    start("port=%PORT%\r\nSettle=0\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"1", "2", "3", "4"});
    openRun(pressStart);
    actWhen([this] { return linesStartingWith("OUT 2.000") == 1; },
            [this] { device.setFault(ReplyFault::Silent); });
    ASSERT_TRUE(boxes.waitForBoxes(1, 20000));
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("GetCurrent error!")});
    expectSwitchedOff();
}

TEST_F(CalibrationRunWindows, ACurrentAboveMaxCurrentIsRefusedBeforeAnythingIsSent)
{
    start("port=%PORT%\r\nSettle=0\r\nMaxCurrent=20\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"5", "25"});
    openRun([](QDialog* dialog) {
        pressStart(dialog);
        QTimer::singleShot(500, dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); });
    });
    ASSERT_TRUE(boxes.waitForBoxes(1, 20000));
    ASSERT_TRUE(waitForRunToEnd());
    EXPECT_TRUE(boxes.texts().front().contains("row 2: 25.000 A is above MaxCurrent=20.000 A"))
        << boxes.texts().front().toStdString();
    EXPECT_EQ(source.received(), (std::vector<std::string>{"*IDN?", "OPER?"}));
    EXPECT_TRUE(cell(3, 1).isEmpty());
}

TEST_F(CalibrationRunWindows, WithoutASourceTheItemIsDisabledAndSaysHowToConfigureOne)
{
    start("", "GridLines=10\r\n");
    EXPECT_FALSE(runAction()->isEnabled());
    EXPECT_TRUE(runAction()->toolTip().contains("[source]"));
    EXPECT_TRUE(runAction()->toolTip().contains("host= and tcp="));
}

// A tool that hangs mid-run (a blocked main thread: no events, no steps) for longer than the
// settling time and its margin: the guardian switches the output off on its own, and once the tool
// comes back its run ends as stopped, saying why, with its own switch-off sent after.
TEST_F(CalibrationRunWindows, ARunThatStallsIsSwitchedOffByTheGuardianAndEndsStopped)
{
    start("port=%PORT%\r\nSettle=100\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"5", "6", "7"});
    openRun(pressStart);
    std::chrono::milliseconds stalled{0};
    actWhen([this] { return source.state().outputOn; },
            [&] {
                // The source answers on its own thread: the main thread only sleeps, as a hung tool
                // would, until the guardian's Off arrives (or long after it should have).
                const auto from = std::chrono::steady_clock::now();
                while (source.state().outputOn &&
                       std::chrono::steady_clock::now() - from < std::chrono::seconds(30))
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                stalled = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - from);
            });
    ASSERT_TRUE(boxes.waitForBoxes(1, 60000));
    ASSERT_TRUE(waitForRunToEnd());
    std::cout << "the guardian switched off after " << stalled.count() << " ms of stall\n";
    EXPECT_GE(stalled.count(), 100 + CalibrationRun::StallMarginMs - 500);
    EXPECT_TRUE(boxes.texts().front().contains(
        "the run stalled for more than 10 s and the guardian switched the output off"))
        << boxes.texts().front().toStdString();
    EXPECT_FALSE(theEventLog()
                     .lines()
                     .filter(QStringLiteral("Calibration run stopped"))
                     .filter(QStringLiteral("guardian"))
                     .isEmpty());
    // The guardian's pair, then the tool's own switch-off with the questions that confirm it.
    const auto lines = source.received();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()),
              (std::vector<std::string>{"STBY", "OUT 0.000 A", "STBY", "OUT 0.000 A", "ERR?", "OPER?"}));
    EXPECT_EQ(linesStartingWith("OUT 6.000"), 0);
    expectSwitchedOff();
    QFile log(paths.dir + QStringLiteral("velmira-guardian.log"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.size() > 0; }, 5000));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    EXPECT_TRUE(logged.contains("the run stalled for more than 10 s")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("STBY (written), OUT 0.000 A (written)")) << logged.toStdString();
    expectSourcePortFree();
}

// Without its guardian no run starts: a box names the missing program and only the identity
// query ever reached the source.
TEST_F(CalibrationRunWindows, WithoutItsGuardianTheRunIsRefusedWithNothingSent)
{
    const QString program = GuardianLink::program();
    const auto restore = qScopeGuard([program] { GuardianLink::setProgram(program); });
    GuardianLink::setProgram(dir.filePath(QStringLiteral("no-such-guardian")));
    start("port=%PORT%\r\nSettle=0\r\n", "GridLines=10\r\nSamples=1\r\n");
    typeCurrents({"5", "6"});
    openRun(pressStart);
    ASSERT_TRUE(boxes.waitForBoxes(1, 20000));
    ASSERT_TRUE(waitForRunToEnd());
    const QString text = boxes.texts().front();
    EXPECT_TRUE(text.contains(QStringLiteral("the guardian %1 cannot be started")
                                  .arg(QDir::toNativeSeparators(dir.filePath("no-such-guardian")))))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Nothing was sent")) << text.toStdString();
    // The identity, and whether a killed run left the output on.
    EXPECT_EQ(source.received(), (std::vector<std::string>{"*IDN?", "OPER?"}));
    EXPECT_FALSE(source.state().outputOn);
    EXPECT_TRUE(cell(3, 1).trimmed().isEmpty());
}
