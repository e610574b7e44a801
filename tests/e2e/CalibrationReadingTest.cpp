// Calibrating straight from the meter through the real windows: the technician types each
// reference current, presses Ctrl+R and goes on, against a virtual meter whose channels carry
// known gain and offset errors.
#include "../serial/PortErrorTexts.h"
#include "CalGridView.h"
#include "CalibrationWindow.h"
#include "ChannelErrors.h"
#include "ComApi.h"
#include "Convert.h"
#include "EventLog.h"
#include "MainWindow.h"
#include "Named.h"
#include "RealBoxes.h"
#include "ToolWindows.h"
#include "VirtualDevice.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

namespace {

const QString GetCurrentError = QStringLiteral("GetCurrent error!");

class CalibrationReading : public ToolWindows
{
public:
    VirtualDevice device;
    QStringList statusMessages;

    void start(const QByteArray& settingsLines, bool withDevice = true)
    {
        ASSERT_TRUE(device.isValid());
        device.setReference(testReference());
        device.start();
        StartWindows(withDevice ? QByteArray::fromStdString(device.slavePath()) : QByteArray(), false,
                     settingsLines);
        showGraph();
        graph->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(graph.get()));
        grid()->setFocus();
        QApplication::processEvents();
        QObject::connect(graph->statusBar(), &QStatusBar::messageChanged,
                         [this](const QString& text) { statusMessages << text; });
    }
    CalGridView* grid() const { return named<CalGridView>(*graph, "gridView"); }
    QAction* readAction() const { return named<QAction>(*graph, "readAdcAction"); }
    static QWidget* focus() { return QApplication::focusWidget(); }
    // Keys go where the focus is, as the technician's do: the first starts the cell's editor.
    static void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(focus(), c.toLatin1());
    }
    static void pressCtrlR() { QTest::keyClick(focus(), Qt::Key_R, Qt::ControlModifier); }
    void setAmps(double amps)
    {
        device.changeReference([amps](ReferenceCurrent& reference) { reference.amps = amps; });
    }
    QString cell(int col, int row) const { return graph->grid().cell(col, row); }
    QPoint currentCell() const
    {
        return {grid()->currentIndex().column() + 1, grid()->currentIndex().row() + 1};
    }
    int currentFrames() const
    {
        const auto frames = device.frames();
        return static_cast<int>(
            std::count_if(frames.begin(), frames.end(), [](const SimFrame& f) { return f[0] == 0x04; }));
    }
    static QStringList logLinesMatching(const QString& pattern)
    {
        QStringList found = theEventLog().lines().filter(QRegularExpression(pattern));
        std::reverse(found.begin(), found.end()); // oldest first
        return found;
    }
    // The codes of an include file's 256 entries.
    QList<int> includeCodes(int channel) const
    {
        QFile file(paths.dir + QStringLiteral("corrtable%1.inc").arg(channel));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << channel;
        QList<int> codes;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("     retlw ."))
                codes << line.mid(12).trimmed().toInt();
        }
        return codes;
    }
};

} // namespace

TEST_F(CalibrationReading, ThirtyFivePointsWithTheKeyboardAloneGiveTheTablesOfTheChannelErrors)
{
    start("GridLines=35\r\nSamples=2\r\n");
    ASSERT_EQ(currentCell(), QPoint(2, 1));
    for (int amps = 0; amps <= 34; ++amps) {
        setAmps(amps);
        type(QString::number(amps));
        pressCtrlR();
        const int row = amps + 1;
        ASSERT_EQ(currentCell(), QPoint(2, std::min(row + 1, 35))) << amps;
        EXPECT_EQ(currentFrames(), 2 * row);
    }
    for (int amps = 0; amps <= 34; ++amps) {
        const int row = amps + 1;
        EXPECT_EQ(cell(2, row), QString::number(amps).leftJustified(2) + QStringLiteral(".  "));
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(cell(3 + channel, row).trimmed(), QString::number(expectedReading(amps, channel)))
                << amps << " A, ADC" << channel + 1;
    }
    // The texts typing the digits gives, at both ends of the range.
    EXPECT_EQ(cell(3, 1), QStringLiteral("4   "));
    EXPECT_EQ(cell(4, 1), QStringLiteral("0   "));
    EXPECT_EQ(cell(5, 35), QStringLiteral("1023"));
    EXPECT_EQ(cell(4, 11), QStringLiteral("299 "));
    EXPECT_TRUE(graph->isModified());
    const QStringList reads = logLinesMatching(QStringLiteral("^Row \\d+ read"));
    ASSERT_EQ(reads.size(), 35);
    EXPECT_EQ(reads.first(), QStringLiteral("Row 1 read: ADC1 4, ADC2 0, ADC3 5 (spread 0, 0, 0)"));
    EXPECT_EQ(reads.last(), QStringLiteral("Row 35 read: ADC1 1015, ADC2 1022, ADC3 1023 (spread 0, 0, 0)"));

    RealBoxes boxes;
    named<QAction>(*graph, "correctionTablesAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(3)) << boxes.texts().join(QLatin1Char('|')).toStdString();
    for (int channel = 0; channel < 3; ++channel) {
        const QList<int> codes = includeCodes(channel + 1);
        ASSERT_EQ(codes.size(), 256);
        for (int amps = 0; amps <= 34; ++amps) {
            // A point at every whole ampere: the entry is 30 x A minus its reading, in sign and
            // magnitude.
            const int entry = std::clamp(30 * amps - expectedReading(amps, channel), -127, 127);
            EXPECT_EQ(codes[amps], entry < 0 ? 128 - entry : entry) << "ADC" << channel + 1 << " at " << amps;
        }
    }
}

TEST_F(CalibrationReading, AveragesEightRecordsAndWarnsWhenTheReferenceIsNotSteady)
{
    start({});
    setAmps(10);
    device.changeReference([](ReferenceCurrent& reference) { reference.noise = 1; });
    type(QStringLiteral("10"));
    pressCtrlR();
    EXPECT_EQ(currentFrames(), 8);
    EXPECT_EQ(currentCell(), QPoint(2, 2));
    const QStringList progress = statusMessages.filter(QRegularExpression(QStringLiteral("^Reading ")));
    EXPECT_EQ(progress, QStringList({"Reading 1/8", "Reading 2/8", "Reading 3/8", "Reading 4/8",
                                     "Reading 5/8", "Reading 6/8", "Reading 7/8", "Reading 8/8"}));
    EXPECT_EQ(graph->statusBar()->currentMessage(), QStringLiteral("Row 1 read"));

    // The cells hold the logged averages, within the noise of the channel's reading, and no
    // spread can exceed twice the noise.
    const QRegularExpression line(QStringLiteral(
        "^Row 1 read: ADC1 (\\d+), ADC2 (\\d+), ADC3 (\\d+) \\(spread (\\d+), (\\d+), (\\d+)\\)$"));
    const QStringList first = logLinesMatching(QStringLiteral("^Row 1 read"));
    ASSERT_EQ(first.size(), 1);
    const QRegularExpressionMatch read = line.match(first.first());
    ASSERT_TRUE(read.hasMatch()) << first.first().toStdString();
    for (int channel = 0; channel < 3; ++channel) {
        const int average = read.captured(1 + channel).toInt();
        EXPECT_EQ(cell(3 + channel, 1).trimmed().toInt(), average);
        EXPECT_LE(std::abs(average - expectedReading(10, channel)), 1);
        EXPECT_LE(read.captured(4 + channel).toInt(), 2);
    }

    // A reference that wanders by up to 6 counts: eight records spread further than 3 counts.
    setAmps(20);
    device.changeReference([](ReferenceCurrent& reference) { reference.noise = 6; });
    type(QStringLiteral("20"));
    pressCtrlR();
    const QStringList second = logLinesMatching(QStringLiteral("^Row 2 read"));
    ASSERT_EQ(second.size(), 1);
    EXPECT_TRUE(second.first().endsWith(QStringLiteral(" - spread above 3: current not steady, read again")))
        << second.first().toStdString();
    EXPECT_EQ(graph->statusBar()->currentMessage(),
              QStringLiteral("Row 2: spread above 3, current not steady, read again"));
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_LE(std::abs(cell(3 + channel, 2).trimmed().toInt() - expectedReading(20, channel)), 6);
    // The message says "read again": the grid stays on the row, so the next Ctrl+R does.
    EXPECT_EQ(currentCell(), QPoint(2, 2));

    device.changeReference([](ReferenceCurrent& reference) { reference.noise = 0; });
    pressCtrlR();
    const QStringList again = logLinesMatching(QStringLiteral("^Row 2 read"));
    ASSERT_EQ(again.size(), 2);
    EXPECT_TRUE(again.last().endsWith(QStringLiteral("(spread 0, 0, 0)"))) << again.last().toStdString();
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(cell(3 + channel, 2).trimmed().toInt(), expectedReading(20, channel));
    EXPECT_EQ(graph->statusBar()->currentMessage(), QStringLiteral("Row 2 read"));
    EXPECT_EQ(currentCell(), QPoint(2, 3));
}

TEST_F(CalibrationReading, ARowWithoutACurrentIsNotReadAndTheTechnicianIsToldWithoutABox)
{
    start("GridLines=5\r\n");
    RealBoxes boxes;
    // Row 2 is empty; a blank typed over row 3's current leaves only the mask's point.
    for (const int row : {2, 3}) {
        grid()->setCurrentIndex(grid()->model()->index(row - 1, 1));
        if (row == 3) {
            type(QStringLiteral(" "));
            QTest::keyClick(focus(), Qt::Key_Return);
            QApplication::processEvents();
        }
        pressCtrlR();
        boxes.settle();
        EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(graph->statusBar()->currentMessage(), QStringLiteral("Type the reference current first"))
            << row;
        EXPECT_EQ(currentFrames(), 0) << row;
        for (int col = 3; col <= 5; ++col)
            EXPECT_EQ(cell(col, row), QString()) << row << ", " << col;
        EXPECT_EQ(currentCell(), QPoint(2, row));
        EXPECT_TRUE(readAction()->isEnabled());
    }
    EXPECT_TRUE(logLinesMatching(QStringLiteral("^Row ")).isEmpty());
    EXPECT_TRUE(graph->deviceReadings().isEmpty());
}

TEST_F(CalibrationReading, EscapeCancelsBetweenRecordsAndWritesNothing)
{
    start({});
    setAmps(5);
    type(QStringLiteral("5"));
    QTimer::singleShot(250, [] { QTest::keyClick(focus(), Qt::Key_Escape); });
    RealBoxes boxes;
    pressCtrlR();
    boxes.settle();
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_LT(currentFrames(), 8);
    EXPECT_EQ(cell(2, 1), QStringLiteral("5 .  "));
    for (int col = 3; col <= 5; ++col)
        EXPECT_EQ(cell(col, 1), QString()) << col;
    EXPECT_EQ(currentCell(), QPoint(2, 1));
    EXPECT_EQ(graph->statusBar()->currentMessage(), QStringLiteral("Reading of row 1 cancelled"));
    EXPECT_TRUE(logLinesMatching(QStringLiteral("^Row ")).isEmpty());
    // Escape is the grid's own key again: it cancels an edit.
    EXPECT_FALSE(named<QAction>(*graph, "cancelReadAction")->isEnabled());
    EXPECT_TRUE(readAction()->isEnabled());
}

namespace {

// Closing the tool while a read runs: with nothing to ask about, or with a current typed first,
// which asks before the tool ends.
struct CloseDuringRead
{
    const char* name;
    bool typeCurrent;
    QStringList boxTexts;
};

class ClosingDuringARead : public CalibrationReading, public ::testing::WithParamInterface<CloseDuringRead>
{
};

void PrintTo(const CloseDuringRead& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

TEST_P(ClosingDuringARead, EndsTheReadWritesNothingAndFreesThePort)
{
    const CloseDuringRead& c = GetParam();
    start("Samples=100\r\n");
    RealBoxes boxes;
    // Row 1 holds the default 0 A; typing over it marks the data modified.
    if (c.typeCurrent) {
        setAmps(5);
        type(QStringLiteral("5"));
        QTest::keyClick(focus(), Qt::Key_Return);
        QApplication::processEvents();
        boxes.answer(QMessageBox::No);
    }
    const bool modifiedBefore = graph->isModified();
    int framesAtClose = -1;
    bool windowsGone = false;
    QElapsedTimer sinceClose;
    // As in the program: the key and the close arrive through the application's own event loop,
    // and that loop ends when the last window has gone.
    QTimer::singleShot(0, [] { pressCtrlR(); });
    QTimer::singleShot(700, [&] {
        framesAtClose = currentFrames();
        sinceClose.start();
        main->close();
        windowsGone = !main->isVisible() && !graph->isVisible();
    });
    QTimer safetyNet;
    safetyNet.setSingleShot(true);
    QObject::connect(&safetyNet, &QTimer::timeout, qApp, &QCoreApplication::quit);
    safetyNet.start(60000);
    QApplication::exec();
    const qint64 closeToEnd = sinceClose.elapsed();
    safetyNet.stop();
    RecordProperty("msFromCloseToEndOfEventLoop", static_cast<int>(closeToEnd));
    std::cout << "from the close to the end of the event loop: " << closeToEnd << " ms\n";

    EXPECT_TRUE(windowsGone);
    EXPECT_EQ(boxes.texts(), c.boxTexts);
    ASSERT_GT(framesAtClose, 0);
    // The record under way when the window closed is the last one asked for.
    EXPECT_LE(currentFrames(), framesAtClose + 1);
    for (int col = 3; col <= 5; ++col)
        EXPECT_EQ(cell(col, 1), QString()) << col;
    EXPECT_EQ(graph->isModified(), modifiedBefore);
    EXPECT_TRUE(graph->deviceReadings().isEmpty());
    EXPECT_TRUE(logLinesMatching(QStringLiteral("^Row ")).isEmpty());

    // What the program does after its event loop: the windows and the session go, and with them
    // the port, which another program can then open and lock.
    const int framesAtEnd = currentFrames();
    graph.reset();
    main.reset();
    session.reset();
    EXPECT_EQ(currentFrames(), framesAtEnd);
    const PortHandle port = comCreateFile(device.slavePath());
    EXPECT_NE(port, InvalidPortHandle) << comLastError();
    if (port != InvalidPortHandle)
        comClose(port);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ClosingDuringARead,
                         ::testing::Values(CloseDuringRead{"NothingToAsk", false, {}},
                                           CloseDuringRead{"DataModifiedAnsweredNo",
                                                           true,
                                                           {QStringLiteral("Data modified! Save?")}}),
                         [](const ::testing::TestParamInfo<CloseDuringRead>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CalibrationReading, EscapeDropsAReadThatWaitsForACommand)
{
    start({});
    device.setFault(ReplyFault::Silent);
    RealBoxes boxes;
    QTimer::singleShot(300, [] { pressCtrlR(); });
    QTimer::singleShot(600, [this] {
        EXPECT_EQ(graph->statusBar()->currentMessage(),
                  QStringLiteral("Row 1 waits for the running command"));
        EXPECT_FALSE(readAction()->isEnabled());
        // The calibration window is still the active one: no box of a failed read took its place.
        ASSERT_NE(focus(), nullptr);
        QTest::keyClick(focus(), Qt::Key_Escape);
    });
    QTest::mouseClick(named<QPushButton>(*main, "getCurrentButton"), Qt::LeftButton);
    boxes.settle(300);
    // The main window's own command and its box; the read never sent anything.
    EXPECT_EQ(boxes.texts(), QStringList{GetCurrentError});
    EXPECT_EQ(currentFrames(), 1);
    EXPECT_EQ(graph->statusBar()->currentMessage(), QStringLiteral("Reading of row 1 cancelled"));
    EXPECT_TRUE(readAction()->isEnabled());
    EXPECT_FALSE(named<QAction>(*graph, "cancelReadAction")->isEnabled());
}

TEST_F(CalibrationReading, ReadsWaitForAPollToFinishAndHoldPollsBackWhileTheyRun)
{
    // A read of 6 records outlasts the 1 s polling interval, so every read has polls due during it.
    constexpr int Samples = 6;
    constexpr int Reads = 4;
    start("GridLines=8\r\nSamples=6\r\nTimer=1\r\n");
    RealBoxes boxes;
    named<QAction>(*main, "pollingAction")->trigger();
    int pressed = 0;
    int pressedDuringPoll = 0;
    // The technician types the current and presses Ctrl+R whenever the tool is ready for a read;
    // every other press comes while a poll waits for its reply.
    QTimer technician;
    technician.setInterval(20);
    QObject::connect(&technician, &QTimer::timeout, [&] {
        if (pressed >= Reads || !readAction()->isEnabled())
            return;
        const bool duringPoll = session->pollInProgress();
        if (duringPoll != (pressed % 2 == 1))
            return;
        ++pressed;
        pressedDuringPoll += duringPoll ? 1 : 0;
        // A box that came before left no window active: the technician clicks back into the grid.
        if (!focus()) {
            graph->activateWindow();
            grid()->setFocus();
            QApplication::processEvents();
        }
        setAmps(5 * pressed);
        type(QString::number(5 * pressed));
        pressCtrlR();
    });
    technician.start();
    QDeadlineTimer deadline(60000);
    while (!(pressed == Reads && readAction()->isEnabled()) && !deadline.hasExpired())
        QTest::qWait(50);
    technician.stop();
    named<QAction>(*main, "pollingAction")->trigger();
    boxes.settle(300);

    ASSERT_EQ(pressed, Reads);
    ASSERT_EQ(pressedDuringPoll, Reads / 2);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(logLinesMatching(QStringLiteral("GetCurrent error!|Cmd in progress")).isEmpty())
        << logLinesMatching(QStringLiteral("GetCurrent error!|Cmd in progress"))
               .join(QLatin1Char('|'))
               .toStdString();
    for (int read = 1; read <= Reads; ++read) {
        EXPECT_EQ(logLinesMatching(format("^Row %d read", read)).size(), 1) << read;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(cell(3 + channel, read).trimmed().toInt(), expectedReading(5 * read, channel))
                << read << ", ADC" << channel + 1;
    }
    // Polls went on, but never between two records of one read: the current requests come in
    // unbroken runs of whole reads.
    const std::vector<SimFrame> frames = device.frames();
    EXPECT_GT(std::count_if(frames.begin(), frames.end(), [](const SimFrame& f) { return f[0] == 0x05; }), 0);
    int run = 0;
    int total = 0;
    for (std::size_t i = 0; i <= frames.size(); ++i) {
        if (i < frames.size() && frames[i][0] == 0x04) {
            ++run;
            ++total;
            continue;
        }
        EXPECT_EQ(run % Samples, 0) << "a run of " << run << " ending at frame " << i;
        run = 0;
    }
    EXPECT_EQ(total, Samples * Reads);
}

namespace {

// The default last row (34.1 A, 1023 in each channel) after rows read from the meter, and what
// Generate says about it.
struct DefaultRowCase
{
    const char* name;
    // Run after rows 1 to 3 were read; the grid has 5 rows.
    std::function<void(CalibrationReading&, RealBoxes&)> afterReading;
    bool warns;
};

class DefaultLastRow : public CalibrationReading, public ::testing::WithParamInterface<DefaultRowCase>
{
};

void PrintTo(const DefaultRowCase& c, std::ostream* os)
{
    *os << c.name;
}

// Types a reading over a cell and enters it.
void typeOver(CalibrationReading& t, int col, int row, const QString& text)
{
    t.grid()->setCurrentIndex(t.grid()->model()->index(row - 1, col - 1));
    CalibrationReading::type(text);
    QTest::keyClick(CalibrationReading::focus(), Qt::Key_Return);
    QApplication::processEvents();
}

} // namespace

TEST_P(DefaultLastRow, GenerateWarnsOnceNamingTheRowWhenItStillHoldsTheDefault)
{
    const DefaultRowCase& c = GetParam();
    start("GridLines=5\r\nSamples=2\r\n");
    RealBoxes boxes;
    for (int row = 1; row <= 3; ++row) {
        const int amps = 10 * (row - 1);
        setAmps(amps);
        if (row > 1)
            type(QString::number(amps));
        pressCtrlR();
    }
    ASSERT_EQ(graph->deviceReadings().keys(), QList<int>({1, 2, 3}));
    ASSERT_EQ(cell(2, 5), QStringLiteral("34.1"));
    c.afterReading(*this, boxes);

    const QString warning = QStringLiteral(
        "Row 5 still holds the default 34.1 A and 1023 in each channel: it becomes a calibration point");
    const qsizetype boxesBefore = boxes.seen.size();
    named<QAction>(*graph, "correctionTablesAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(static_cast<int>(boxesBefore) + 3));
    // The tables are written all the same.
    EXPECT_EQ(boxes.texts().mid(boxesBefore).filter(QStringLiteral(" created!")).size(), 3)
        << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(logLinesMatching(QStringLiteral("^Row 5 still ")).size(), c.warns ? 1 : 0);
    if (c.warns) {
        EXPECT_EQ(logLinesMatching(QStringLiteral("^Row 5 still ")).value(0), warning);
        EXPECT_EQ(graph->statusBar()->currentMessage(), warning);
        // The warning leaves the row as it is.
        EXPECT_EQ(cell(2, 5), QStringLiteral("34.1"));
        for (int col = 3; col <= 5; ++col)
            EXPECT_EQ(cell(col, 5), QStringLiteral("1023")) << col;
    } else {
        EXPECT_NE(graph->statusBar()->currentMessage(), warning);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, DefaultLastRow,
    ::testing::Values(
        DefaultRowCase{"Untouched", [](CalibrationReading&, RealBoxes&) {}, true},
        // Where the readings came from does not change with a Save.
        DefaultRowCase{"UntouchedAfterSave",
                       [](CalibrationReading& t, RealBoxes& boxes) {
                           boxes.onDialog(
                               RealBoxes::typeAndAccept(t.dir.filePath(QStringLiteral("cal.sav"))));
                           named<QAction>(*t.graph, "saveAction")->trigger();
                           boxes.settle(200);
                           ASSERT_EQ(boxes.dialogsSeen, 1);
                           ASSERT_FALSE(t.graph->isModified());
                           EXPECT_EQ(t.graph->deviceReadings().keys(), QList<int>({1, 2, 3}));
                       },
                       true},
        DefaultRowCase{"LastRowReadingTypedOver",
                       [](CalibrationReading& t, RealBoxes&) { typeOver(t, 4, 5, QStringLiteral("1020")); },
                       false},
        DefaultRowCase{"LastRowReadFromTheMeter",
                       [](CalibrationReading& t, RealBoxes&) {
                           t.setAmps(34.1);
                           t.grid()->setCurrentIndex(t.grid()->model()->index(4, 1));
                           CalibrationReading::pressCtrlR();
                           ASSERT_TRUE(t.graph->deviceReadings().contains(5));
                       },
                       false},
        // Readings the technician typed over are no longer the meter's; none are left.
        DefaultRowCase{"EveryReadRowTypedOver",
                       [](CalibrationReading& t, RealBoxes&) {
                           // One count off, in a different channel in each row.
                           for (int row = 1; row <= 3; ++row) {
                               const int col = 3 + (row - 1) % 3;
                               typeOver(t, col, row, QString::number(t.cell(col, row).trimmed().toInt() + 1));
                           }
                           EXPECT_TRUE(t.graph->deviceReadings().isEmpty());
                       },
                       false},
        // Entering a cell and leaving it unchanged keeps the reading the meter's.
        DefaultRowCase{"ReadRowsEditedWithoutChange",
                       [](CalibrationReading& t, RealBoxes&) {
                           for (int row = 1; row <= 3; ++row) {
                               t.grid()->setCurrentIndex(t.grid()->model()->index(row - 1, 2));
                               QTest::keyClick(CalibrationReading::focus(), Qt::Key_F2);
                               QTest::keyClick(CalibrationReading::focus(), Qt::Key_Return);
                               QApplication::processEvents();
                           }
                           EXPECT_EQ(t.graph->deviceReadings().keys(), QList<int>({1, 2, 3}));
                       },
                       true}),
    [](const ::testing::TestParamInfo<DefaultRowCase>& info) { return std::string(info.param.name); });

namespace {

// A read that goes wrong, the boxes it brings, answered in order.
struct Failure
{
    const char* name;
    bool withDevice;
    std::function<void(CalibrationReading&)> act;
    QStringList texts;
};

class ReadFailure : public CalibrationReading, public ::testing::WithParamInterface<Failure>
{
};

void PrintTo(const Failure& failure, std::ostream* os)
{
    *os << failure.name;
}

} // namespace

TEST_P(ReadFailure, ReportsAsGetCurrentDoesAndLeavesTheRow)
{
    const Failure& failure = GetParam();
    start({}, failure.withDevice);
    setAmps(5);
    type(QStringLiteral("5"));
    // Enter closes the editor once the events after the key are handled, as between two keys.
    QTest::keyClick(focus(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(cell(2, 1), QStringLiteral("5 .  "));
    RealBoxes boxes;
    failure.act(*this);
    ASSERT_TRUE(boxes.waitForBoxes(failure.texts.size()))
        << boxes.texts().join(QLatin1Char('|')).toStdString();
    boxes.settle(200);
    EXPECT_EQ(boxes.texts(), failure.texts) << boxes.texts().join(QLatin1Char('|')).toStdString();
    for (int col = 3; col <= 5; ++col)
        EXPECT_EQ(cell(col, 1), QString()) << col;
    EXPECT_EQ(currentCell(), QPoint(2, 1));
    EXPECT_TRUE(logLinesMatching(QStringLiteral("^Row ")).isEmpty());
    EXPECT_TRUE(readAction()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, ReadFailure,
    ::testing::Values(Failure{"SilentMeter",
                              true,
                              [](CalibrationReading& t) {
                                  t.device.setFault(ReplyFault::Silent);
                                  CalibrationReading::pressCtrlR();
                              },
                              {GetCurrentError}},
                      Failure{"ShortReply",
                              true,
                              [](CalibrationReading& t) {
                                  t.device.setFault(ReplyFault::Short, 1);
                                  CalibrationReading::pressCtrlR();
                              },
                              {GetCurrentError}},
                      Failure{"PortThatCannotBeOpened",
                              false,
                              [](CalibrationReading&) { CalibrationReading::pressCtrlR(); },
                              {noPortBox(), unopenedWriteErrorText(), GetCurrentError}},
                      // "Get Current" in the main window still waits for a silent meter when Ctrl+R comes:
                      // its box comes first, then the read that waited for it meets the same silence.
                      Failure{"CommandAlreadyRunning",
                              true,
                              [](CalibrationReading& t) {
                                  t.device.setFault(ReplyFault::Silent);
                                  QTimer::singleShot(300, [&t] { t.readAction()->trigger(); });
                                  QTest::mouseClick(named<QPushButton>(*t.main, "getCurrentButton"),
                                                    Qt::LeftButton);
                              },
                              {GetCurrentError, GetCurrentError}}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });
