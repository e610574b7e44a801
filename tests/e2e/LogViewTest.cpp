// The event log as the technician reads it in the real main window: scrolled with the wheel, the
// keys and the scroll bars while lines keep arriving on top, from the code and from the meter.
#include "LogView.h"
#include "EventLog.h"
#include "MainWindow.h"
#include "Named.h"
#include "ToolWindows.h"
#include "VirtualDevice.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A full log of the default 100 lines plus one, newest ("R: 100") on top.
constexpr int FilledLines = 101;

class LogViewWindow : public ToolWindows
{
public:
    VirtualDevice device;

    void start()
    {
        ASSERT_TRUE(device.isValid());
        device.start();
        StartWindows(QByteArray::fromStdString(device.slavePath()));
        theEventLog().clear();
    }
    LogView* logView() const { return named<LogView>(*main, "logView"); }
    void fill(int lines)
    {
        for (int i = 0; i < lines; ++i)
            addLog(QStringLiteral("R: %1").arg(i));
        QApplication::processEvents();
    }
    // The text of the line in the view's top row.
    QString topRow() const { return theEventLog().lines().value(logView()->firstVisibleLine()); }
    // Mouse wheel notches towards the older lines, delivered where the pointer is: over the text.
    void wheelDown(int notches)
    {
        QWidget* area = logView()->viewport();
        const QPoint at = area->rect().center();
        for (int i = 0; i < notches; ++i) {
            QWheelEvent wheel(at, area->mapToGlobal(at), QPoint(),
                              QPoint(0, -QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(area, &wheel);
        }
        QApplication::processEvents();
    }
    QImage shown() const
    {
        return logView()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Whether anything but the empty background is painted: a view scrolled past every line's end
    // is blank.
    bool showsText() const
    {
        const QImage image = shown();
        const QRgb background = logView()->palette().color(QPalette::Base).rgb();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    return true;
        return false;
    }
};

struct ArrivalCase
{
    const char* name;
    // How the technician moved the view before the lines came; nothing leaves it at the top.
    std::function<void(LogViewWindow&)> scroll;
    // What brings new lines on top.
    std::function<void(LogViewWindow&)> arrive;
    bool atTop;
};

class LinesArriving : public LogViewWindow, public ::testing::WithParamInterface<ArrivalCase>
{
};

void PrintTo(const ArrivalCase& c, std::ostream* os)
{
    *os << c.name;
}

void threeLines(LogViewWindow&)
{
    for (int i = 0; i < 3; ++i)
        addLog(QStringLiteral("S: 5 %1").arg(i));
}

} // namespace

// Scrolled away from the top, the technician keeps reading the same lines while the new ones go
// on top out of sight; at the top, the new lines show as they come.
TEST_P(LinesArriving, KeepTheReadersLinesInView)
{
    const ArrivalCase& c = GetParam();
    start();
    fill(FilledLines);
    c.scroll(*this);
    const QString top = topRow();
    const QImage before = shown();
    ASSERT_EQ(top == QStringLiteral("R: 100"), c.atTop) << top.toStdString();

    c.arrive(*this);
    QApplication::processEvents();
    if (c.atTop) {
        EXPECT_EQ(logView()->firstVisibleLine(), 0);
        EXPECT_EQ(topRow().toStdString(), theEventLog().lines().first().toStdString());
        EXPECT_NE(topRow().toStdString(), top.toStdString());
    } else {
        EXPECT_EQ(topRow().toStdString(), top.toStdString());
        EXPECT_TRUE(shown() == before) << "the rows on screen changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, LinesArriving,
    ::testing::Values(
        ArrivalCase{"AtTheTop", [](LogViewWindow&) {}, threeLines, true},
        ArrivalCase{"FiveWheelNotchesDown", [](LogViewWindow& t) { t.wheelDown(5); }, threeLines, false},
        ArrivalCase{"OnePageDownWithTheKeys",
                    [](LogViewWindow& t) {
                        QTest::keyClick(t.logView(), Qt::Key_PageDown);
                        QApplication::processEvents();
                    },
                    threeLines, false},
        // The block a status read writes: the frame sent, the bytes received and the status lines.
        ArrivalCase{"GetDataFromTheMeterWhileScrolled", [](LogViewWindow& t) { t.wheelDown(5); },
                    [](LogViewWindow& t) {
                        QTest::mouseClick(named<QPushButton>(*t.main, "getDataButton"), Qt::LeftButton);
                        ASSERT_GT(theEventLog().lines().indexOf(QStringLiteral("R: 100")), 3);
                    },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// A long receive trace scrolled into view to its end: once it is trimmed away the horizontal range
// is that of the lines left, and the view shows them instead of the blank right of them.
TEST_F(LogViewWindow, ALongLineTrimmedAwayGivesItsWidthBack)
{
    start();
    const QString longTrace = QStringLiteral("R:") + QStringLiteral(" 5A").repeated(200);
    addLog(longTrace);
    fill(10);
    QScrollBar* sideways = logView()->horizontalScrollBar();
    QTest::keyClick(sideways, Qt::Key_End);
    QApplication::processEvents();
    ASSERT_GT(sideways->value(), logView()->fontMetrics().horizontalAdvance(QStringLiteral("R: 5A 5A")));

    fill(FilledLines); // short lines, each narrower than the view
    ASSERT_FALSE(theEventLog().lines().contains(longTrace));
    EXPECT_EQ(sideways->maximum(), 0);
    EXPECT_EQ(sideways->value(), 0);
    EXPECT_TRUE(showsText());

    // A new long line is reached again.
    addLog(longTrace);
    QApplication::processEvents();
    EXPECT_GT(sideways->maximum(), logView()->fontMetrics().horizontalAdvance(longTrace) / 2);
}

// Lines that left the view, pushed down by new ones while the window was shown and while it was
// hidden, look the same as before when the technician scrolls back to them.
TEST_F(LogViewWindow, LinesOutOfSightArePaintedAlikeWhenTheyComeBack)
{
    start();
    theEventLog().setLineLimit(1000);
    for (int i = 0; i < 60; ++i)
        addLog(i % 5 ? QStringLiteral("R: %1").arg(i)
                     : QStringLiteral("R:") + QStringLiteral(" %1").arg(i).repeated(400));
    QScrollBar* vertical = logView()->verticalScrollBar();
    vertical->setValue(10);
    QApplication::processEvents();
    const QString top = topRow();
    const QImage before = shown();

    vertical->setValue(0);
    fill(40);
    main->hide();
    fill(40);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    vertical->setValue(90);
    QApplication::processEvents();
    ASSERT_EQ(topRow(), top);
    EXPECT_EQ(shown(), before);
    theEventLog().setLineLimit(DefaultLogLines);
}

// What a technician expects of a memo: a double-click selects a word, Home and End go to the newest
// and the oldest line, Space pages down, and a selection dragged below the text scrolls on.
TEST_F(LogViewWindow, ReadsLikeAMemo)
{
    start();
    fill(FilledLines);
    addLog(QStringLiteral("COM port opened"));
    QApplication::processEvents();
    LogView* view = logView();
    QScrollBar* vertical = view->verticalScrollBar();
    ASSERT_GT(vertical->maximum(), 0);
    const auto copied = [view] {
        QApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text();
    };

    QTextCursor inPort(view->document()->firstBlock());
    inPort.setPosition(int(qstrlen("COM po")));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(inPort).center());
    EXPECT_EQ(copied(), QStringLiteral("port"));

    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(vertical->value(), vertical->maximum());
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(vertical->value(), 0);
    // A page on: the top row is the first one that was out of sight below, give or take the row
    // shown in part.
    const int page = vertical->pageStep();
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_GE(view->firstVisibleLine(), page);
    EXPECT_LE(view->firstVisibleLine(), page + 1);
    QTest::keyClick(view, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(view->firstVisibleLine(), 0);

    // The pointer held below the text while selecting: the view scrolls on and the selection with it.
    QWidget* area = view->viewport();
    const QPoint below(area->width() / 2, area->height() + 20);
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(2, view->cursorRect(inPort).center().y()));
    QTest::mouseMove(area, below);
    QCursor::setPos(area->mapToGlobal(below));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->firstVisibleLine() >= vertical->pageStep(); }, 3000));
    QTest::mouseRelease(area, Qt::LeftButton, {}, below);
    EXPECT_GE(view->firstVisibleLine(), vertical->pageStep());
    EXPECT_TRUE(copied().startsWith(QStringLiteral("COM port opened\nR: 100\nR: 99\n")));
    EXPECT_GT(copied().count(QLatin1Char('\n')), vertical->pageStep());
}

// A meter sending garbage: the receive traces are kept whole in the log, while the view shows the
// start of each long one and how much more it holds, so the text area never lays out tens of
// thousands of characters a line. Copying from the view still gives the log's lines whole.
TEST_F(LogViewWindow, AFloodOfGarbageShowsLongTracesShortenedAndCopiesThemWhole)
{
    start();
    named<QAction>(*main, "openPortAction")->trigger();
    ASSERT_TRUE(theEventLog().lines().contains(QStringLiteral("COM port opened")));
    theEventLog().clear();
    constexpr int FloodBytes = 10000;
    device.flood(FloodBytes);
    // Each byte traced as "XX ".
    const auto tracedBytes = [] {
        int bytes = 0;
        for (const QString& line : theEventLog().lines()) {
            if (line.startsWith(QLatin1String("R: ")) && line != QLatin1String("R: Buffer full"))
                bytes += int(line.size() - 2) / 3; // the last space is trimmed
        }
        return bytes;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return tracedBytes() >= FloodBytes; }, 10000)) << tracedBytes();
    QApplication::processEvents();

    const QStringList lines = theEventLog().lines();
    QTextDocument* document = logView()->document();
    ASSERT_EQ(document->blockCount(), lines.size());
    int shortened = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString shown = document->findBlockByNumber(i).text();
        if (lines[i].size() <= LogView::LongestShownLine) {
            EXPECT_EQ(shown, lines[i]);
            continue;
        }
        ++shortened;
        EXPECT_TRUE(shown.startsWith(lines[i].left(LogView::LongestShownLine)));
        EXPECT_TRUE(shown.endsWith(
            QStringLiteral(" ... [%1 more characters]").arg(lines[i].size() - LogView::LongestShownLine)))
            << shown.right(40).toStdString();
    }
    ASSERT_GT(shortened, 0) << "no trace longer than the view shows";

    const auto copied = [this] {
        QApplication::clipboard()->clear();
        QTest::keyClick(logView(), Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text();
    };
    logView()->setFocus();
    QTest::keyClick(logView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(copied(), lines.join(QLatin1Char('\n')));
    // A part of a long line before its note is copied as shown.
    int longLine = 0;
    while (lines[longLine].size() <= LogView::LongestShownLine)
        ++longLine;
    QTextCursor part(document->findBlockByNumber(longLine));
    part.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 8);
    logView()->setTextCursor(part);
    EXPECT_EQ(copied(), lines[longLine].left(8));
}
