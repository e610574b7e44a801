// Error boxes that open while the technician works in the calibration grid, through the real
// boxes: the program lives on, the grid keeps what was typed, and unsaved data is still asked
// about when the tool closes.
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
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString BadReading = QStringLiteral("'1 2' is not a valid integer value");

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
        // The read-out of a reading that cannot be read: the box, and the current cell stays.
        Action{"ClickOnTheUnreadableReading",
               [](CalibrationBoxes& t) {
                   t.ClickCell(2, 3);
                   t.ClickCell(4, 2);
                   QTest::qWait(50);
                   EXPECT_EQ(Named<CalGridView>(*t.graph, "gridView")->currentIndex(),
                             Named<CalGridView>(*t.graph, "gridView")->model()->index(2, 1));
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
