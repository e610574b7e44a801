// Error boxes that open while the technician works in the calibration grid, through the real
// boxes: the program lives on, the grid keeps what was typed, and unsaved data is still asked
// about when the tool closes.
#include "../calibration/QtPrinters.h"
#include "CalGrid.h"
#include "CalGridView.h"
#include "CalibrationWindow.h"
#include "MainWindow.h"
#include "Named.h"
#include "RealBoxes.h"
#include "Settings.h"
#include "ToolWindows.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSessionManager>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

const QString BadReading = QStringLiteral("'1 2' is not a valid integer value");
// A grid cell as (column, row).
using At = std::pair<int, int>;

// The two windows with the calibration window active and its grid focused.
class CalibrationBoxes : public ToolWindows
{
public:
    void SetUp() override
    {
        StartWindows();
        showGraphWithGridFocused();
    }

    QRect cellRect(int col, int row) const
    {
        return named<CalGridView>(*graph, "gridView")
            ->visualRect(named<CalGridView>(*graph, "gridView")->model()->index(row - 1, col - 1));
    }
    void clickCell(int col, int row)
    {
        QTest::mouseClick(named<CalGridView>(*graph, "gridView")->viewport(), Qt::LeftButton, {},
                          cellRect(col, row).center());
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    // Starts an edit of a cell with a typed character, as the technician does.
    void activateGraph()
    {
        if (!graph->isActiveWindow()) {
            graph->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(graph.get()));
        }
    }
    void startEdit(int col, int row, char first)
    {
        activateGraph();
        clickCell(col, row);
        QTest::keyClick(named<CalGridView>(*graph, "gridView"), first);
        ASSERT_NE(qobject_cast<QLineEdit*>(focus()), nullptr);
    }
    QString cell(int col, int row) const { return graph->grid().cell(col, row); }
    // The current cell as (column, row) of the grid.
    At currentCell() const
    {
        const QModelIndex current = named<CalGridView>(*graph, "gridView")->currentIndex();
        return {current.column() + 1, current.row() + 1};
    }

    // Loads a .sav file of the given lines through the real dialog; its redraw's box is answered.
    void loadFile(const QByteArray& lines, RealBoxes& boxes, int expectedBoxes)
    {
        const QString sav = dir.filePath(QStringLiteral("bad.sav"));
        QFile file(sav);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
        file.close();
        boxes.onDialog(RealBoxes::typeAndAccept(sav));
        activateGraph();
        QTest::keyClick(named<CalGridView>(*graph, "gridView"), Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(boxes.waitForBoxes(expectedBoxes));
        boxes.settle();
        ASSERT_EQ(boxes.seen.size(), expectedBoxes);
    }
    // Types a reading into the current cell and takes it with Enter, as the technician corrects
    // a cell; no box may come.
    void correctCurrentCell(RealBoxes& boxes, const QString& reading)
    {
        const int before = boxes.seen.size();
        activateGraph();
        // The grid has the keys, with no click that could move the current cell.
        ASSERT_EQ(focus(), named<CalGridView>(*graph, "gridView"));
        QTest::keyClicks(focus(), reading.left(1));
        ASSERT_NE(qobject_cast<QLineEdit*>(focus()), nullptr);
        QTest::keyClicks(focus(), reading.mid(1));
        QTest::keyClick(focus(), Qt::Key_Return);
        boxes.settle();
        EXPECT_EQ(boxes.seen.size(), before) << boxes.texts().join(QLatin1Char('|')).toStdString();
    }

    // Closing the main window with unsaved calibration data asks first; Cancel keeps the tool.
    void expectCloseStillAsks(RealBoxes& boxes)
    {
        const int before = boxes.seen.size();
        boxes.answer(QMessageBox::Cancel);
        main->close();
        ASSERT_TRUE(boxes.waitForBoxes(before + 1));
        EXPECT_EQ(boxes.seen.last().text, QStringLiteral("Data modified! Save?"));
        EXPECT_TRUE(main->isVisible());
    }
};

// How an edit of the reading "1 2" ends.
struct EditEnd
{
    const char* name;
    std::function<void(CalibrationBoxes&, CalibrationWindow&)> end;
};

class EndingAnEdit : public CalibrationBoxes, public ::testing::WithParamInterface<EditEnd>
{
};

void PrintTo(const EditEnd& end, std::ostream* os)
{
    *os << end.name;
}

} // namespace

TEST_P(EndingAnEdit, OfAnUnreadableReadingShowsTheBoxAndKeepsEverything)
{
    RealBoxes boxes;
    startEdit(2, 2, '5');
    QTest::keyClick(focus(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(cell(2, 2), QStringLiteral("5 .  "));

    startEdit(4, 2, '1');
    QTest::keyClick(focus(), Qt::Key_Right);
    QTest::keyClicks(focus(), QStringLiteral("2"));
    GetParam().end(*this, *graph);
    ASSERT_TRUE(boxes.waitForBoxes(1));
    boxes.settle();

    EXPECT_EQ(boxes.seen.size(), 1) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes.seen.first().title, QStringLiteral("Error"));
    EXPECT_EQ(boxes.seen.first().text, BadReading);
    EXPECT_EQ(cell(2, 2), QStringLiteral("5 .  "));
    EXPECT_EQ(cell(4, 2), QStringLiteral("1 2 "));
    EXPECT_TRUE(graph->isModified());
    // However the edit ended, the current cell stays on the bad reading, and typing corrects it.
    EXPECT_EQ(currentCell(), At(4, 2));
    correctCurrentCell(boxes, QStringLiteral("3"));
    EXPECT_EQ(cell(4, 2), QStringLiteral("3   "));
    EXPECT_EQ(currentCell(), At(4, 2));
    expectCloseStillAsks(boxes);
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndingAnEdit,
    ::testing::Values(
        EditEnd{"Enter",
                [](CalibrationBoxes&, CalibrationWindow&) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                }},
        EditEnd{"Tab", [](CalibrationBoxes&,
                          CalibrationWindow&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }},
        EditEnd{"ShiftTab",
                [](CalibrationBoxes&, CalibrationWindow&) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                }},
        EditEnd{"ClickOnAnotherCell",
                [](CalibrationBoxes& test, CalibrationWindow&) { test.clickCell(3, 5); }},
        EditEnd{"DoubleClickOnAnotherCell",
                [](CalibrationBoxes& test, CalibrationWindow& window) {
                    QTest::mouseDClick(named<CalGridView>(window, "gridView")->viewport(), Qt::LeftButton, {},
                                       test.cellRect(5, 5).center());
                }},
        EditEnd{"Down",
                [](CalibrationBoxes&, CalibrationWindow&) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                }},
        EditEnd{"Up", [](CalibrationBoxes&,
                         CalibrationWindow&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); }},
        EditEnd{"SwitchToTheMainWindow",
                [](CalibrationBoxes& test, CalibrationWindow&) {
                    test.main->activateWindow();
                    EXPECT_TRUE(QTest::qWaitForWindowActive(test.main.get()));
                }}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// What the technician does while the grid holds the unreadable reading "1 2" in row 2.
struct Action
{
    const char* name;
    std::function<void(CalibrationBoxes&)> act;
    int boxes; // error boxes it brings, each with the conversion message
};

class WithAnUnreadableCell : public CalibrationBoxes, public ::testing::WithParamInterface<Action>
{
};

void PrintTo(const Action& action, std::ostream* os)
{
    *os << action.name;
}

} // namespace

TEST_P(WithAnUnreadableCell, EveryRedrawShowsTheBoxAndTheToolGoesOn)
{
    RealBoxes boxes;
    // Loaded from a file, as a technician would meet it; the load's own redraw fails first.
    const QString sav = dir.filePath(QStringLiteral("bad.sav"));
    QFile file(sav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0.0\r\n\r\n\r\n\r\n5 .  \r\n\r\n1 2 \r\n\r\n");
    file.close();
    boxes.onDialog(RealBoxes::typeAndAccept(sav));
    QTest::keyClick(named<CalGridView>(*graph, "gridView"), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(boxes.waitForBoxes(1));
    ASSERT_EQ(boxes.dialogsSeen, 1);
    ASSERT_EQ(boxes.texts(), QStringList{BadReading});
    ASSERT_EQ(cell(4, 2), QStringLiteral("1 2 "));
    ASSERT_FALSE(graph->isModified());

    GetParam().act(*this);
    ASSERT_TRUE(boxes.waitForBoxes(1 + GetParam().boxes));
    boxes.settle();
    QStringList expected{BadReading};
    for (int i = 0; i < GetParam().boxes; ++i)
        expected << BadReading;
    EXPECT_EQ(boxes.texts(), expected);
    EXPECT_EQ(cell(2, 2), QStringLiteral("5 .  "));
    EXPECT_EQ(cell(4, 2), QStringLiteral("1 2 "));
    if (graph->isModified())
        expectCloseStillAsks(boxes);
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, WithAnUnreadableCell,
    ::testing::Values(
        Action{"EditEndedByEnter",
               [](CalibrationBoxes& t) {
                   t.startEdit(3, 4, '7');
                   QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
               },
               1},
        Action{"EditEndedByEscape",
               [](CalibrationBoxes& t) {
                   t.startEdit(3, 4, '7');
                   QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
               },
               1},
        Action{"ResizeOfTheWindow",
               [](CalibrationBoxes& t) { t.graph->resize(t.graph->size() + QSize(40, 30)); }, 1},
        Action{"UpdateGraphShortcut",
               [](CalibrationBoxes& t) {
                   t.activateGraph();
                   QTest::keyClick(named<CalGridView>(*t.graph, "gridView"), Qt::Key_U, Qt::ControlModifier);
               },
               1},
        Action{"ShowAxis", [](CalibrationBoxes& t) { named<QAction>(*t.graph, "showAxisAction")->trigger(); },
               1},
        // The read-out of a reading that cannot be read: the box, and the cell is entered all the
        // same, so the technician can correct it.
        Action{"ClickOnTheUnreadableReading",
               [](CalibrationBoxes& t) {
                   t.clickCell(2, 3);
                   t.clickCell(4, 2);
                   QTest::qWait(50);
                   EXPECT_EQ(t.currentCell(), At(4, 2));
               },
               1},
        // Unsaved data from the load is asked about; the window comes to the front.
        Action{"ClosingTheMainWindowAfterAnEdit",
               [](CalibrationBoxes& t) {
                   t.startEdit(3, 4, '7');
                   t.main->activateWindow();
               },
               1}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A way into the cell (ADC2, 2) that holds the unreadable reading "1 2", from a cell of its own.
struct WayIn
{
    const char* name;
    int fromCol;
    int fromRow;
    std::function<void(CalibrationBoxes&)> enter;
};

class EnteringAnUnreadableReading : public CalibrationBoxes, public ::testing::WithParamInterface<WayIn>
{
};

void PrintTo(const WayIn& way, std::ostream* os)
{
    *os << way.name;
}

} // namespace

TEST_P(EnteringAnUnreadableReading, ReportsItOnceAndLetsTheTechnicianCorrectIt)
{
    RealBoxes boxes;
    loadFile("0.0\r\n\r\n\r\n\r\n5 .  \r\n\r\n1 2 \r\n\r\n", boxes, 1);
    clickCell(GetParam().fromCol, GetParam().fromRow);
    ASSERT_EQ(currentCell(), At(GetParam().fromCol, GetParam().fromRow));
    boxes.settle();
    ASSERT_EQ(boxes.seen.size(), 1);

    GetParam().enter(*this);
    ASSERT_TRUE(boxes.waitForBoxes(2));
    boxes.settle();
    // The read-out reports the reading once; the cell is entered all the same.
    EXPECT_EQ(boxes.texts(), QStringList({BadReading, BadReading}));
    EXPECT_EQ(currentCell(), At(4, 2));
    correctCurrentCell(boxes, QStringLiteral("12"));
    EXPECT_EQ(cell(4, 2), QStringLiteral("12  "));
    EXPECT_TRUE(graph->isModified());
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EnteringAnUnreadableReading,
    ::testing::Values(WayIn{"Click", 2, 3, [](CalibrationBoxes& t) { t.clickCell(4, 2); }},
                      WayIn{"DoubleClick", 2, 3,
                            [](CalibrationBoxes& t) {
                                QTest::mouseDClick(named<CalGridView>(*t.graph, "gridView")->viewport(),
                                                   Qt::LeftButton, {}, t.cellRect(4, 2).center());
                            }},
                      WayIn{"Down", 4, 1,
                            [](CalibrationBoxes& t) {
                                QTest::keyClick(named<CalGridView>(*t.graph, "gridView"), Qt::Key_Down);
                            }},
                      WayIn{"Tab", 3, 2,
                            [](CalibrationBoxes& t) {
                                QTest::keyClick(named<CalGridView>(*t.graph, "gridView"), Qt::Key_Tab);
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// An action that ends an edit onto another unreadable reading: "1 2" at (ADC1, 2) fails the
// edit's redraw, "7 7" at (ADC2, 5) the read-out of the cell the action moves to.
struct TwoFailures
{
    const char* name;
    int editCol;
    int editRow;
    char typed;
    std::function<void(CalibrationBoxes&)> end;
};

class OneActionTwoFailures : public CalibrationBoxes, public ::testing::WithParamInterface<TwoFailures>
{
};

void PrintTo(const TwoFailures& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

TEST_P(OneActionTwoFailures, ShowsOneBoxWithTheFirstError)
{
    RealBoxes boxes;
    loadFile("0.0\r\n\r\n\r\n\r\n"
             "5 .  \r\n1 2 \r\n\r\n\r\n"
             "\r\n\r\n\r\n\r\n"
             "\r\n\r\n\r\n\r\n"
             "9 .  \r\n\r\n7 7 \r\n\r\n",
             boxes, 1);
    const TwoFailures& c = GetParam();
    startEdit(c.editCol, c.editRow, c.typed);
    c.end(*this);
    ASSERT_TRUE(boxes.waitForBoxes(2));
    boxes.settle(300);
    EXPECT_EQ(boxes.texts(), QStringList({BadReading, BadReading}));
    // The failed edit keeps its cell, so the read-out of the other cell never ran.
    EXPECT_EQ(currentCell(), At(c.editCol, c.editRow));
    EXPECT_EQ(cell(4, 5), QStringLiteral("7 7 "));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, OneActionTwoFailures,
                         ::testing::Values(TwoFailures{"ClickOnTheOtherReading", 5, 8, '9',
                                                       [](CalibrationBoxes& t) { t.clickCell(4, 5); }},
                                           TwoFailures{"DownOntoTheOtherReading", 4, 4, '8',
                                                       [](CalibrationBoxes&) {
                                                           QTest::keyClick(QApplication::focusWidget(),
                                                                           Qt::Key_Down);
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Dragging the window's corner redraws at every step, each failing on the same reading: the
// box of the first step stands for the whole drag.
TEST_F(CalibrationBoxes, DraggingTheWindowsCornerShowsOneBox)
{
    RealBoxes boxes;
    loadFile("0.0\r\n\r\n\r\n\r\n5 .  \r\n\r\n1 2 \r\n\r\n", boxes, 1);
    int steps = 1;
    boxes.whileOpen = [this, &steps](const RealBoxes::Seen&) {
        // The technician still holds the corner while the box is up.
        for (; steps < 20; ++steps) {
            graph->resize(graph->size() + QSize(3, 2));
            QTest::qWait(15);
        }
    };
    graph->resize(graph->size() + QSize(3, 2));
    ASSERT_TRUE(boxes.waitForBoxes(2));
    boxes.settle(300);
    EXPECT_EQ(steps, 20);
    EXPECT_EQ(boxes.texts(), QStringList({BadReading, BadReading}));

    // Once it is answered, the next drag has its own box.
    graph->resize(graph->size() + QSize(3, 2));
    ASSERT_TRUE(boxes.waitForBoxes(3));
    boxes.settle();
    EXPECT_EQ(boxes.seen.size(), 3);
}

// The Data menu's own boxes and dialogs.
TEST_F(CalibrationBoxes, ClearAsksAndPutsTheDefaultContentBack)
{
    RealBoxes boxes;
    startEdit(2, 3, '7');
    QTest::keyClick(focus(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(cell(2, 3), QStringLiteral("7 .  "));
    boxes.answer(QMessageBox::Yes);
    named<QAction>(*graph, "clearAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Are you sure?")});
    EXPECT_TRUE(cell(2, 3).isEmpty());
    EXPECT_EQ(cell(2, 1), QStringLiteral("0.0"));
    // Clear leaves the data marked unsaved.
    expectCloseStillAsks(boxes);
}

TEST_F(CalibrationBoxes, GenerateOnTheDefaultGridHasNothingToDo)
{
    RealBoxes boxes;
    named<QAction>(*graph, "correctionTablesAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(3));
    EXPECT_EQ(boxes.texts(),
              QStringList({"Nothing to do for ADC1", "Nothing to do for ADC2", "Nothing to do for ADC3"}));
    EXPECT_EQ(boxes.seen.first().title, QStringLiteral("Information"));
}

TEST_F(CalibrationBoxes, SaveIntoAMissingFolderReportsAndKeepsTheDataUnsaved)
{
    RealBoxes boxes;
    startEdit(2, 3, '7');
    QTest::keyClick(focus(), Qt::Key_Return);
    QApplication::processEvents();
    const QString path = dir.filePath(QStringLiteral("missing/cal.sav"));
    boxes.onDialog(RealBoxes::typeAndAccept(path));
    named<QAction>(*graph, "saveAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_EQ(boxes.dialogsSeen, 1);
    EXPECT_EQ(boxes.seen.first().title, QStringLiteral("Error"));
    EXPECT_TRUE(boxes.seen.first().text.endsWith(QStringLiteral("No such file or directory")))
        << boxes.seen.first().text.toStdString();
    EXPECT_EQ(graph->dataFileName(), path);
    EXPECT_FALSE(QFile::exists(path));
    expectCloseStillAsks(boxes);
}

// Ctrl+S, pressed where the technician types the readings, saves through the real dialog.
TEST_F(CalibrationBoxes, CtrlSSavesFromTheGrid)
{
    RealBoxes boxes;
    startEdit(2, 3, '7');
    QTest::keyClick(focus(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(graph->isModified());
    const QString path = dir.filePath(QStringLiteral("ctrl-s.sav"));
    boxes.onDialog(RealBoxes::typeAndAccept(path));
    QTest::keyClick(focus(), Qt::Key_S, Qt::ControlModifier);
    boxes.settle(500);
    EXPECT_EQ(boxes.dialogsSeen, 1);
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(graph->isModified());
}

namespace {

// A way of closing the tool, or the calibration window on the way, while a reading typed into
// the grid is still in the open in-place editor.
struct Closing
{
    const char* name;
    std::function<void(CalibrationBoxes&, RealBoxes&)> close;
};

class ClosingWithTheEditorOpen : public CalibrationBoxes, public ::testing::WithParamInterface<Closing>
{
};

void PrintTo(const Closing& c, std::ostream* os)
{
    *os << c.name;
}

// The close a window manager sends (its task bar's or window list's "Close", Alt+F4), which
// does not activate the window first.
void closeFromOutside(QWidget& window)
{
    window.windowHandle()->close();
}

} // namespace

TEST_P(ClosingWithTheEditorOpen, TakesTheReadingOverAndAsksAboutIt)
{
    RealBoxes boxes;
    startEdit(3, 2, '1');
    QTest::keyClicks(focus(), QStringLiteral("23"));
    ASSERT_TRUE(named<CalGridView>(*graph, "gridView")->inEditorMode());
    ASSERT_FALSE(graph->isModified());

    boxes.answer(QMessageBox::Cancel);
    GetParam().close(*this, boxes);
    ASSERT_TRUE(boxes.waitForBoxes(1));
    boxes.settle();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Data modified! Save?")});
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(graph->isVisible());
    EXPECT_EQ(cell(3, 2), QStringLiteral("123 "));
    EXPECT_TRUE(graph->isModified());
    EXPECT_FALSE(named<CalGridView>(*graph, "gridView")->inEditorMode());
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, ClosingWithTheEditorOpen,
    ::testing::Values(
        Closing{"MainWindowFromOutside", [](CalibrationBoxes& t, RealBoxes&) { closeFromOutside(*t.main); }},
        Closing{"ExitInTheMenu",
                [](CalibrationBoxes& t, RealBoxes&) { named<QAction>(*t.main, "exitAction")->trigger(); }},
        // Alt+F4 on the calibration window only hides it; the tool's close later asks.
        Closing{"CalibrationWindowThenMainWindow",
                [](CalibrationBoxes& t, RealBoxes& boxes) {
                    closeFromOutside(*t.graph);
                    EXPECT_FALSE(t.graph->isVisible());
                    EXPECT_TRUE(t.graph->isModified());
                    boxes.settle();
                    EXPECT_TRUE(boxes.seen.isEmpty());
                    closeFromOutside(*t.main);
                }},
        // A session logout: the session manager's save request, then the close of every window.
        Closing{"SessionLogout",
                [](CalibrationBoxes& t, RealBoxes& boxes) {
                    auto* manager = qApp->findChild<QSessionManager*>();
                    ASSERT_NE(manager, nullptr);
                    emit qApp->commitDataRequest(*manager);
                    EXPECT_TRUE(t.graph->isModified());
                    boxes.settle();
                    EXPECT_TRUE(boxes.seen.isEmpty());
                    QEvent quit(QEvent::Quit);
                    QCoreApplication::sendEvent(qApp, &quit);
                    // The tool stays: the quit was refused.
                    EXPECT_FALSE(quit.isAccepted());
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// An editor holding a reading that cannot be read: its hand-over fails like any end of the
// edit, and that failure ends the close too. One box, the tool stays, and the next close asks.
TEST_F(CalibrationBoxes, ClosingWithAnUnreadableReadingInTheEditorReportsItAndStays)
{
    RealBoxes boxes;
    startEdit(2, 2, '5');
    QTest::keyClick(focus(), Qt::Key_Return);
    QApplication::processEvents();
    startEdit(4, 2, '1');
    QTest::keyClick(focus(), Qt::Key_Right);
    QTest::keyClicks(focus(), QStringLiteral("2"));
    ASSERT_TRUE(boxes.seen.isEmpty());

    closeFromOutside(*main);
    ASSERT_TRUE(boxes.waitForBoxes(1));
    boxes.settle();
    EXPECT_EQ(boxes.texts(), QStringList{BadReading});
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(graph->isVisible());
    EXPECT_EQ(cell(4, 2), QStringLiteral("1 2 "));
    EXPECT_EQ(currentCell(), At(4, 2));
    EXPECT_TRUE(graph->isModified());
    expectCloseStillAsks(boxes);
}
