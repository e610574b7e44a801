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
        ShowGraph();
        graph->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(graph.get()));
        Named<CalGridView>(*graph, "gridView")->setFocus();
        QApplication::processEvents();
    }

    QRect CellRect(int col, int row) const
    {
        return Named<CalGridView>(*graph, "gridView")
            ->visualRect(Named<CalGridView>(*graph, "gridView")->model()->index(row - 1, col - 1));
    }
    void ClickCell(int col, int row)
    {
        QTest::mouseClick(Named<CalGridView>(*graph, "gridView")->viewport(), Qt::LeftButton, {},
                          CellRect(col, row).center());
    }
    static QWidget* Focus() { return QApplication::focusWidget(); }
    // Starts an edit of a cell with a typed character, as the technician does.
    void ActivateGraph()
    {
        if (!graph->isActiveWindow()) {
            graph->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(graph.get()));
        }
    }
    void StartEdit(int col, int row, char first)
    {
        ActivateGraph();
        ClickCell(col, row);
        QTest::keyClick(Named<CalGridView>(*graph, "gridView"), first);
        ASSERT_NE(qobject_cast<QLineEdit*>(Focus()), nullptr);
    }
    QString Cell(int col, int row) const { return graph->grid().Cell(col, row); }
    // The current cell as (column, row) of the grid.
    At CurrentCell() const
    {
        const QModelIndex current = Named<CalGridView>(*graph, "gridView")->currentIndex();
        return {current.column() + 1, current.row() + 1};
    }

    // Loads a .sav file of the given lines through the real dialog; its redraw's box is answered.
    void LoadFile(const QByteArray& lines, RealBoxes& boxes, int expectedBoxes)
    {
        const QString sav = dir.filePath(QStringLiteral("bad.sav"));
        QFile file(sav);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
        file.close();
        boxes.OnDialog(RealBoxes::TypeAndAccept(sav));
        ActivateGraph();
        QTest::keyClick(Named<CalGridView>(*graph, "gridView"), Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(boxes.WaitForBoxes(expectedBoxes));
        boxes.Settle();
        ASSERT_EQ(boxes.seen.size(), expectedBoxes);
    }
    // Types a reading into the current cell and takes it with Enter, as the technician corrects
    // a cell; no box may come.
    void CorrectCurrentCell(RealBoxes& boxes, const QString& reading)
    {
        const int before = boxes.seen.size();
        ActivateGraph();
        // The grid has the keys, with no click that could move the current cell.
        ASSERT_EQ(Focus(), Named<CalGridView>(*graph, "gridView"));
        QTest::keyClicks(Focus(), reading.left(1));
        ASSERT_NE(qobject_cast<QLineEdit*>(Focus()), nullptr);
        QTest::keyClicks(Focus(), reading.mid(1));
        QTest::keyClick(Focus(), Qt::Key_Return);
        boxes.Settle();
        EXPECT_EQ(boxes.seen.size(), before) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    }

    // Closing the main window with unsaved calibration data asks first; Cancel keeps the tool.
    void ExpectCloseStillAsks(RealBoxes& boxes)
    {
        const int before = boxes.seen.size();
        boxes.Answer(QMessageBox::Cancel);
        main->close();
        ASSERT_TRUE(boxes.WaitForBoxes(before + 1));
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
    StartEdit(2, 2, '5');
    QTest::keyClick(Focus(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(Cell(2, 2), QStringLiteral("5 .  "));

    StartEdit(4, 2, '1');
    QTest::keyClick(Focus(), Qt::Key_Right);
    QTest::keyClicks(Focus(), QStringLiteral("2"));
    GetParam().end(*this, *graph);
    ASSERT_TRUE(boxes.WaitForBoxes(1));
    boxes.Settle();

    EXPECT_EQ(boxes.seen.size(), 1) << boxes.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes.seen.first().title, QStringLiteral("Error"));
    EXPECT_EQ(boxes.seen.first().text, BadReading);
    EXPECT_EQ(Cell(2, 2), QStringLiteral("5 .  "));
    EXPECT_EQ(Cell(4, 2), QStringLiteral("1 2 "));
    EXPECT_TRUE(graph->isModified());
    // However the edit ended, the current cell stays on the bad reading, and typing corrects it.
    EXPECT_EQ(CurrentCell(), At(4, 2));
    CorrectCurrentCell(boxes, QStringLiteral("3"));
    EXPECT_EQ(Cell(4, 2), QStringLiteral("3   "));
    EXPECT_EQ(CurrentCell(), At(4, 2));
    ExpectCloseStillAsks(boxes);
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndingAnEdit,
    ::testing::Values(EditEnd{"Enter",
                              [](CalibrationBoxes&, CalibrationWindow&) {
                                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                              }},
                      EditEnd{"Tab",
                              [](CalibrationBoxes&, CalibrationWindow&) {
                                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                              }},
                      EditEnd{"ShiftTab",
                              [](CalibrationBoxes&, CalibrationWindow&) {
                                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                                                  Qt::ShiftModifier);
                              }},
                      EditEnd{"ClickOnAnotherCell",
                              [](CalibrationBoxes& test, CalibrationWindow&) { test.ClickCell(3, 5); }},
                      EditEnd{"DoubleClickOnAnotherCell",
                              [](CalibrationBoxes& test, CalibrationWindow& window) {
                                  QTest::mouseDClick(Named<CalGridView>(window, "gridView")->viewport(),
                                                     Qt::LeftButton, {}, test.CellRect(5, 5).center());
                              }},
                      EditEnd{"Down",
                              [](CalibrationBoxes&, CalibrationWindow&) {
                                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                              }},
                      EditEnd{"Up",
                              [](CalibrationBoxes&, CalibrationWindow&) {
                                  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
                              }},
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
    boxes.OnDialog(RealBoxes::TypeAndAccept(sav));
    QTest::keyClick(Named<CalGridView>(*graph, "gridView"), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(boxes.WaitForBoxes(1));
    ASSERT_EQ(boxes.dialogsSeen, 1);
    ASSERT_EQ(boxes.Texts(), QStringList{BadReading});
    ASSERT_EQ(Cell(4, 2), QStringLiteral("1 2 "));
    ASSERT_FALSE(graph->isModified());

    GetParam().act(*this);
    ASSERT_TRUE(boxes.WaitForBoxes(1 + GetParam().boxes));
    boxes.Settle();
    QStringList expected{BadReading};
    for (int i = 0; i < GetParam().boxes; ++i)
        expected << BadReading;
    EXPECT_EQ(boxes.Texts(), expected);
    EXPECT_EQ(Cell(2, 2), QStringLiteral("5 .  "));
    EXPECT_EQ(Cell(4, 2), QStringLiteral("1 2 "));
    if (graph->isModified())
        ExpectCloseStillAsks(boxes);
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, WithAnUnreadableCell,
    ::testing::Values(
        Action{"EditEndedByEnter",
               [](CalibrationBoxes& t) {
                   t.StartEdit(3, 4, '7');
                   QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
               },
               1},
        Action{"EditEndedByEscape",
               [](CalibrationBoxes& t) {
                   t.StartEdit(3, 4, '7');
                   QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
               },
               1},
        Action{"ResizeOfTheWindow",
               [](CalibrationBoxes& t) { t.graph->resize(t.graph->size() + QSize(40, 30)); }, 1},
        Action{"UpdateGraphShortcut",
               [](CalibrationBoxes& t) {
                   t.ActivateGraph();
                   QTest::keyClick(Named<CalGridView>(*t.graph, "gridView"), Qt::Key_U, Qt::ControlModifier);
               },
               1},
        Action{"ShowAxis", [](CalibrationBoxes& t) { Named<QAction>(*t.graph, "showAxisAction")->trigger(); },
               1},
        // The read-out of a reading that cannot be read: the box, and the cell is entered all the
        // same, so the technician can correct it.
        Action{"ClickOnTheUnreadableReading",
               [](CalibrationBoxes& t) {
                   t.ClickCell(2, 3);
                   t.ClickCell(4, 2);
                   QTest::qWait(50);
                   EXPECT_EQ(t.CurrentCell(), At(4, 2));
               },
               1},
        // Unsaved data from the load is asked about; the window comes to the front.
        Action{"ClosingTheMainWindowAfterAnEdit",
               [](CalibrationBoxes& t) {
                   t.StartEdit(3, 4, '7');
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
    LoadFile("0.0\r\n\r\n\r\n\r\n5 .  \r\n\r\n1 2 \r\n\r\n", boxes, 1);
    ClickCell(GetParam().fromCol, GetParam().fromRow);
    ASSERT_EQ(CurrentCell(), At(GetParam().fromCol, GetParam().fromRow));
    boxes.Settle();
    ASSERT_EQ(boxes.seen.size(), 1);

    GetParam().enter(*this);
    ASSERT_TRUE(boxes.WaitForBoxes(2));
    boxes.Settle();
    // The read-out reports the reading once; the cell is entered all the same.
    EXPECT_EQ(boxes.Texts(), QStringList({BadReading, BadReading}));
    EXPECT_EQ(CurrentCell(), At(4, 2));
    CorrectCurrentCell(boxes, QStringLiteral("12"));
    EXPECT_EQ(Cell(4, 2), QStringLiteral("12  "));
    EXPECT_TRUE(graph->isModified());
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EnteringAnUnreadableReading,
    ::testing::Values(WayIn{"Click", 2, 3, [](CalibrationBoxes& t) { t.ClickCell(4, 2); }},
                      WayIn{"DoubleClick", 2, 3,
                            [](CalibrationBoxes& t) {
                                QTest::mouseDClick(Named<CalGridView>(*t.graph, "gridView")->viewport(),
                                                   Qt::LeftButton, {}, t.CellRect(4, 2).center());
                            }},
                      WayIn{"Down", 4, 1,
                            [](CalibrationBoxes& t) {
                                QTest::keyClick(Named<CalGridView>(*t.graph, "gridView"), Qt::Key_Down);
                            }},
                      WayIn{"Tab", 3, 2,
                            [](CalibrationBoxes& t) {
                                QTest::keyClick(Named<CalGridView>(*t.graph, "gridView"), Qt::Key_Tab);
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
    LoadFile("0.0\r\n\r\n\r\n\r\n"
             "5 .  \r\n1 2 \r\n\r\n\r\n"
             "\r\n\r\n\r\n\r\n"
             "\r\n\r\n\r\n\r\n"
             "9 .  \r\n\r\n7 7 \r\n\r\n",
             boxes, 1);
    const TwoFailures& c = GetParam();
    StartEdit(c.editCol, c.editRow, c.typed);
    c.end(*this);
    ASSERT_TRUE(boxes.WaitForBoxes(2));
    boxes.Settle(300);
    EXPECT_EQ(boxes.Texts(), QStringList({BadReading, BadReading}));
    // The failed edit keeps its cell, so the read-out of the other cell never ran.
    EXPECT_EQ(CurrentCell(), At(c.editCol, c.editRow));
    EXPECT_EQ(Cell(4, 5), QStringLiteral("7 7 "));
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, OneActionTwoFailures,
    ::testing::Values(TwoFailures{"ClickOnTheOtherReading", 5, 8, '9',
                                  [](CalibrationBoxes& t) { t.ClickCell(4, 5); }},
                      TwoFailures{"DownOntoTheOtherReading", 4, 4, '8',
                                  [](CalibrationBoxes&) {
                                      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Dragging the window's corner redraws at every step, each failing on the same reading: the
// box of the first step stands for the whole drag.
TEST_F(CalibrationBoxes, DraggingTheWindowsCornerShowsOneBox)
{
    RealBoxes boxes;
    LoadFile("0.0\r\n\r\n\r\n\r\n5 .  \r\n\r\n1 2 \r\n\r\n", boxes, 1);
    int steps = 1;
    boxes.whileOpen = [this, &steps](const RealBoxes::Seen&) {
        // The technician still holds the corner while the box is up.
        for (; steps < 20; ++steps) {
            graph->resize(graph->size() + QSize(3, 2));
            QTest::qWait(15);
        }
    };
    graph->resize(graph->size() + QSize(3, 2));
    ASSERT_TRUE(boxes.WaitForBoxes(2));
    boxes.Settle(300);
    EXPECT_EQ(steps, 20);
    EXPECT_EQ(boxes.Texts(), QStringList({BadReading, BadReading}));

    // Once it is answered, the next drag has its own box.
    graph->resize(graph->size() + QSize(3, 2));
    ASSERT_TRUE(boxes.WaitForBoxes(3));
    boxes.Settle();
    EXPECT_EQ(boxes.seen.size(), 3);
}

// The Data menu's own boxes and dialogs.
TEST_F(CalibrationBoxes, ClearAsksAndPutsTheDefaultContentBack)
{
    RealBoxes boxes;
    StartEdit(2, 3, '7');
    QTest::keyClick(Focus(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(Cell(2, 3), QStringLiteral("7 .  "));
    boxes.Answer(QMessageBox::Yes);
    Named<QAction>(*graph, "clearAction")->trigger();
    ASSERT_TRUE(boxes.WaitForBoxes(1));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Are you sure?")});
    EXPECT_TRUE(Cell(2, 3).isEmpty());
    EXPECT_EQ(Cell(2, 1), QStringLiteral("0.0"));
    // Clear leaves the data marked unsaved.
    ExpectCloseStillAsks(boxes);
}

TEST_F(CalibrationBoxes, GenerateOnTheDefaultGridHasNothingToDo)
{
    RealBoxes boxes;
    Named<QAction>(*graph, "correctionTablesAction")->trigger();
    ASSERT_TRUE(boxes.WaitForBoxes(3));
    EXPECT_EQ(boxes.Texts(),
              QStringList({"Nothing to do for ADC1", "Nothing to do for ADC2", "Nothing to do for ADC3"}));
    EXPECT_EQ(boxes.seen.first().title, QStringLiteral("Information"));
}

TEST_F(CalibrationBoxes, SaveIntoAMissingFolderReportsAndKeepsTheDataUnsaved)
{
    RealBoxes boxes;
    StartEdit(2, 3, '7');
    QTest::keyClick(Focus(), Qt::Key_Return);
    QApplication::processEvents();
    const QString path = dir.filePath(QStringLiteral("missing/cal.sav"));
    boxes.OnDialog(RealBoxes::TypeAndAccept(path));
    Named<QAction>(*graph, "saveAction")->trigger();
    ASSERT_TRUE(boxes.WaitForBoxes(1));
    EXPECT_EQ(boxes.dialogsSeen, 1);
    EXPECT_EQ(boxes.seen.first().title, QStringLiteral("Error"));
    EXPECT_TRUE(boxes.seen.first().text.endsWith(QStringLiteral("No such file or directory")))
        << boxes.seen.first().text.toStdString();
    EXPECT_EQ(graph->dataFileName(), path);
    EXPECT_FALSE(QFile::exists(path));
    ExpectCloseStillAsks(boxes);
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
void CloseFromOutside(QWidget& window)
{
    window.windowHandle()->close();
}

} // namespace

TEST_P(ClosingWithTheEditorOpen, TakesTheReadingOverAndAsksAboutIt)
{
    RealBoxes boxes;
    StartEdit(3, 2, '1');
    QTest::keyClicks(Focus(), QStringLiteral("23"));
    ASSERT_TRUE(Named<CalGridView>(*graph, "gridView")->InEditorMode());
    ASSERT_FALSE(graph->isModified());

    boxes.Answer(QMessageBox::Cancel);
    GetParam().close(*this, boxes);
    ASSERT_TRUE(boxes.WaitForBoxes(1));
    boxes.Settle();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Data modified! Save?")});
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(graph->isVisible());
    EXPECT_EQ(Cell(3, 2), QStringLiteral("123 "));
    EXPECT_TRUE(graph->isModified());
    EXPECT_FALSE(Named<CalGridView>(*graph, "gridView")->InEditorMode());
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, ClosingWithTheEditorOpen,
    ::testing::Values(
        Closing{"MainWindowFromOutside", [](CalibrationBoxes& t, RealBoxes&) { CloseFromOutside(*t.main); }},
        Closing{"ExitInTheMenu", [](CalibrationBoxes& t, RealBoxes&) { Named<QAction>(*t.main, "exitAction")->trigger(); }},
        // Alt+F4 on the calibration window only hides it; the tool's close later asks.
        Closing{"CalibrationWindowThenMainWindow",
                [](CalibrationBoxes& t, RealBoxes& boxes) {
                    CloseFromOutside(*t.graph);
                    EXPECT_FALSE(t.graph->isVisible());
                    EXPECT_TRUE(t.graph->isModified());
                    boxes.Settle();
                    EXPECT_TRUE(boxes.seen.isEmpty());
                    CloseFromOutside(*t.main);
                }},
        // A session logout: the session manager's save request, then the close of every window.
        Closing{"SessionLogout",
                [](CalibrationBoxes& t, RealBoxes& boxes) {
                    auto* manager = qApp->findChild<QSessionManager*>();
                    ASSERT_NE(manager, nullptr);
                    emit qApp->commitDataRequest(*manager);
                    EXPECT_TRUE(t.graph->isModified());
                    boxes.Settle();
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
    StartEdit(2, 2, '5');
    QTest::keyClick(Focus(), Qt::Key_Return);
    QApplication::processEvents();
    StartEdit(4, 2, '1');
    QTest::keyClick(Focus(), Qt::Key_Right);
    QTest::keyClicks(Focus(), QStringLiteral("2"));
    ASSERT_TRUE(boxes.seen.isEmpty());

    CloseFromOutside(*main);
    ASSERT_TRUE(boxes.WaitForBoxes(1));
    boxes.Settle();
    EXPECT_EQ(boxes.Texts(), QStringList{BadReading});
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(graph->isVisible());
    EXPECT_EQ(Cell(4, 2), QStringLiteral("1 2 "));
    EXPECT_EQ(CurrentCell(), At(4, 2));
    EXPECT_TRUE(graph->isModified());
    ExpectCloseStillAsks(boxes);
}
