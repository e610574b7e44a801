// Calibrating straight from the meter through the real windows: the technician types each
// reference current, presses Ctrl+R and goes on, against a virtual meter whose channels carry
// known gain and offset errors.
#include "CalGridView.h"
#include "CalibrationWindow.h"
#include "EventLog.h"
#include "MainWindow.h"
#include "Named.h"
#include "RealBoxes.h"
#include "ToolWindows.h"
#include "VirtualDevice.h"

#include <QAction>
#include <QApplication>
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

namespace {

const QString NoPortBox = QStringLiteral("CreateFile INVALID_HANDLE_VALUE\nNo such file or directory");
const QString NoHandleBox = QStringLiteral("Bad file descriptor");
const QString GetCurrentError = QStringLiteral("GetCurrent error!");

// Channel errors chosen so that no reading falls on a half count, and so that ADC2 and ADC3
// run into the ends of the 10-bit range.
constexpr ChannelError Errors[3] = {{0.991, 4.0}, {1.004, -2.0}, {1.0, 5.3}};

// What a channel reads at a current, computed here from the errors, not by the meter's model.
int ExpectedReading(double amps, int channel)
{
    const double counts = amps * 30.0 * Errors[channel].gain + Errors[channel].offset;
    return std::clamp(static_cast<int>(std::nearbyint(counts)), 0, 1023);
}

class CalibrationReading : public ToolWindows
{
public:
    VirtualDevice device;
    QStringList statusMessages;

    void Start(const QByteArray& settingsLines, bool withDevice = true)
    {
        ASSERT_TRUE(device.IsValid());
        ReferenceCurrent reference;
        for (int k = 0; k < 3; ++k)
            reference.errors[k] = Errors[k];
        device.setReference(reference);
        device.Start();
        StartWindows(withDevice ? QByteArray::fromStdString(device.SlavePath()) : QByteArray(), false,
                     settingsLines);
        ShowGraph();
        graph->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(graph.get()));
        Grid()->setFocus();
        QApplication::processEvents();
        QObject::connect(graph->statusBar(), &QStatusBar::messageChanged,
                         [this](const QString& text) { statusMessages << text; });
    }
    CalGridView* Grid() const { return Named<CalGridView>(*graph, "gridView"); }
    QAction* ReadAction() const { return Named<QAction>(*graph, "readAdcAction"); }
    static QWidget* Focus() { return QApplication::focusWidget(); }
    // Keys go where the focus is, as the technician's do: the first starts the cell's editor.
    static void Type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(Focus(), c.toLatin1());
    }
    static void PressCtrlR() { QTest::keyClick(Focus(), Qt::Key_R, Qt::ControlModifier); }
    void SetAmps(double amps)
    {
        device.changeReference([amps](ReferenceCurrent& reference) { reference.amps = amps; });
    }
    QString Cell(int col, int row) const { return graph->grid().Cell(col, row); }
    QPoint CurrentCell() const
    {
        return {Grid()->currentIndex().column() + 1, Grid()->currentIndex().row() + 1};
    }
    int CurrentFrames() const
    {
        const auto frames = device.Frames();
        return static_cast<int>(
            std::count_if(frames.begin(), frames.end(), [](const SimFrame& f) { return f[0] == 0x04; }));
    }
    static QStringList LogLinesMatching(const QString& pattern)
    {
        QStringList found = TheEventLog().Lines().filter(QRegularExpression(pattern));
        std::reverse(found.begin(), found.end()); // oldest first
        return found;
    }
    // The codes of an include file's 256 entries.
    QList<int> IncludeCodes(int channel) const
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
    Start("GridLines=35\r\nSamples=2\r\n");
    ASSERT_EQ(CurrentCell(), QPoint(2, 1));
    for (int amps = 0; amps <= 34; ++amps) {
        SetAmps(amps);
        Type(QString::number(amps));
        PressCtrlR();
        const int row = amps + 1;
        ASSERT_EQ(CurrentCell(), QPoint(2, std::min(row + 1, 35))) << amps;
        EXPECT_EQ(CurrentFrames(), 2 * row);
    }
    for (int amps = 0; amps <= 34; ++amps) {
        const int row = amps + 1;
        EXPECT_EQ(Cell(2, row), QString::number(amps).leftJustified(2) + QStringLiteral(".  "));
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(Cell(3 + channel, row).trimmed(), QString::number(ExpectedReading(amps, channel)))
                << amps << " A, ADC" << channel + 1;
    }
    // The texts typing the digits gives, at both ends of the range.
    EXPECT_EQ(Cell(3, 1), QStringLiteral("4   "));
    EXPECT_EQ(Cell(4, 1), QStringLiteral("0   "));
    EXPECT_EQ(Cell(5, 35), QStringLiteral("1023"));
    EXPECT_EQ(Cell(4, 11), QStringLiteral("299 "));
    EXPECT_TRUE(graph->isModified());
    const QStringList reads = LogLinesMatching(QStringLiteral("^Row \\d+ read"));
    ASSERT_EQ(reads.size(), 35);
    EXPECT_EQ(reads.first(), QStringLiteral("Row 1 read: ADC1 4, ADC2 0, ADC3 5 (spread 0, 0, 0)"));
    EXPECT_EQ(reads.last(), QStringLiteral("Row 35 read: ADC1 1015, ADC2 1022, ADC3 1023 (spread 0, 0, 0)"));

    RealBoxes boxes;
    Named<QAction>(*graph, "correctionTablesAction")->trigger();
    ASSERT_TRUE(boxes.WaitForBoxes(3)) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    for (int channel = 0; channel < 3; ++channel) {
        const QList<int> codes = IncludeCodes(channel + 1);
        ASSERT_EQ(codes.size(), 256);
        for (int amps = 0; amps <= 34; ++amps) {
            // A point at every whole ampere: the entry is 30 x A minus its reading, in sign and
            // magnitude.
            const int entry = std::clamp(30 * amps - ExpectedReading(amps, channel), -127, 127);
            EXPECT_EQ(codes[amps], entry < 0 ? 128 - entry : entry) << "ADC" << channel + 1 << " at " << amps;
        }
    }
}

TEST_F(CalibrationReading, AveragesEightRecordsAndWarnsWhenTheReferenceIsNotSteady)
{
    Start({});
    SetAmps(10);
    device.changeReference([](ReferenceCurrent& reference) { reference.noise = 1; });
    Type(QStringLiteral("10"));
    PressCtrlR();
    EXPECT_EQ(CurrentFrames(), 8);
    EXPECT_EQ(CurrentCell(), QPoint(2, 2));
    const QStringList progress = statusMessages.filter(QRegularExpression(QStringLiteral("^Reading ")));
    EXPECT_EQ(progress, QStringList({"Reading 1/8", "Reading 2/8", "Reading 3/8", "Reading 4/8",
                                     "Reading 5/8", "Reading 6/8", "Reading 7/8", "Reading 8/8"}));
    EXPECT_EQ(graph->statusBar()->currentMessage(), QStringLiteral("Row 1 read"));

    // The cells hold the logged averages, within the noise of the channel's reading, and no
    // spread can exceed twice the noise.
    const QRegularExpression line(QStringLiteral(
        "^Row 1 read: ADC1 (\\d+), ADC2 (\\d+), ADC3 (\\d+) \\(spread (\\d+), (\\d+), (\\d+)\\)$"));
    const QStringList first = LogLinesMatching(QStringLiteral("^Row 1 read"));
    ASSERT_EQ(first.size(), 1);
    const QRegularExpressionMatch read = line.match(first.first());
    ASSERT_TRUE(read.hasMatch()) << first.first().toStdString();
    for (int channel = 0; channel < 3; ++channel) {
        const int average = read.captured(1 + channel).toInt();
        EXPECT_EQ(Cell(3 + channel, 1).trimmed().toInt(), average);
        EXPECT_LE(std::abs(average - ExpectedReading(10, channel)), 1);
        EXPECT_LE(read.captured(4 + channel).toInt(), 2);
    }

    // A reference that wanders by up to 6 counts: eight records spread further than 3 counts.
    SetAmps(20);
    device.changeReference([](ReferenceCurrent& reference) { reference.noise = 6; });
    Type(QStringLiteral("20"));
    PressCtrlR();
    const QStringList second = LogLinesMatching(QStringLiteral("^Row 2 read"));
    ASSERT_EQ(second.size(), 1);
    EXPECT_TRUE(second.first().endsWith(QStringLiteral(" - spread above 3: current not steady, read again")))
        << second.first().toStdString();
    EXPECT_EQ(graph->statusBar()->currentMessage(),
              QStringLiteral("Row 2: spread above 3, current not steady, read again"));
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_LE(std::abs(Cell(3 + channel, 2).trimmed().toInt() - ExpectedReading(20, channel)), 6);
}

TEST_F(CalibrationReading, EscapeCancelsBetweenRecordsAndWritesNothing)
{
    Start({});
    SetAmps(5);
    Type(QStringLiteral("5"));
    QTimer::singleShot(250, [] { QTest::keyClick(Focus(), Qt::Key_Escape); });
    RealBoxes boxes;
    PressCtrlR();
    boxes.Settle();
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_LT(CurrentFrames(), 8);
    EXPECT_EQ(Cell(2, 1), QStringLiteral("5 .  "));
    for (int col = 3; col <= 5; ++col)
        EXPECT_EQ(Cell(col, 1), QString()) << col;
    EXPECT_EQ(CurrentCell(), QPoint(2, 1));
    EXPECT_EQ(graph->statusBar()->currentMessage(), QStringLiteral("Reading of row 1 cancelled"));
    EXPECT_TRUE(LogLinesMatching(QStringLiteral("^Row ")).isEmpty());
    // Escape is the grid's own key again: it cancels an edit.
    EXPECT_FALSE(Named<QAction>(*graph, "cancelReadAction")->isEnabled());
    EXPECT_TRUE(ReadAction()->isEnabled());
}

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
    Start({}, failure.withDevice);
    SetAmps(5);
    Type(QStringLiteral("5"));
    // Enter closes the editor once the events after the key are handled, as between two keys.
    QTest::keyClick(Focus(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(Cell(2, 1), QStringLiteral("5 .  "));
    RealBoxes boxes;
    failure.act(*this);
    ASSERT_TRUE(boxes.WaitForBoxes(failure.texts.size()))
        << boxes.Texts().join(QLatin1Char('|')).toStdString();
    boxes.Settle(200);
    EXPECT_EQ(boxes.Texts(), failure.texts) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    for (int col = 3; col <= 5; ++col)
        EXPECT_EQ(Cell(col, 1), QString()) << col;
    EXPECT_EQ(CurrentCell(), QPoint(2, 1));
    EXPECT_TRUE(LogLinesMatching(QStringLiteral("^Row ")).isEmpty());
    EXPECT_TRUE(ReadAction()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, ReadFailure,
    ::testing::Values(Failure{"SilentMeter",
                              true,
                              [](CalibrationReading& t) {
                                  t.device.SetFault(ReplyFault::Silent);
                                  CalibrationReading::PressCtrlR();
                              },
                              {GetCurrentError}},
                      Failure{"ShortReply",
                              true,
                              [](CalibrationReading& t) {
                                  t.device.SetFault(ReplyFault::Short, 1);
                                  CalibrationReading::PressCtrlR();
                              },
                              {GetCurrentError}},
                      Failure{"PortThatCannotBeOpened",
                              false,
                              [](CalibrationReading&) { CalibrationReading::PressCtrlR(); },
                              {NoPortBox, NoHandleBox, GetCurrentError}},
                      // "Get Current" in the main window still waits for a silent meter when Ctrl+R comes:
                      // the read is refused at once, then the main window's command times out.
                      Failure{"CommandAlreadyRunning",
                              true,
                              [](CalibrationReading& t) {
                                  t.device.SetFault(ReplyFault::Silent);
                                  QTimer::singleShot(300, [&t] { t.ReadAction()->trigger(); });
                                  QTest::mouseClick(Named<QPushButton>(*t.main, "getCurrentButton"),
                                                    Qt::LeftButton);
                              },
                              {GetCurrentError, GetCurrentError}}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });
