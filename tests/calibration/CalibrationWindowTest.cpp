/*
 * Drives a real CalibrationWindow through its menus, keys and mouse and compares what comes out:
 * grid texts, the graph's bitmap, message boxes, log lines and files. The fixture supplies a
 * temporary program directory and a recording user interface, whose answers a test queues before
 * it triggers an action and whose boxes and requests it reads afterwards. Expected pictures are
 * not stored; they are drawn again from the grid texts and compared pixel by pixel. Since a
 * needless redraw would give the same picture, several tests paint the bitmap red or count
 * conversion errors to tell whether a redraw took place.
 */
#include "CalibrationWindow.h"
#include "CalGrid.h"
#include "CalGridView.h"
#include "DeviationGraph.h"
#include "EventLog.h"
#include "Graph.h"
#include "GraphImage.h"
#include "GraphScale.h"
#include "LogView.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "Named.h"
#include "ProgramPaths.h"
#include "QtPrinters.h"
#include "RecordingUserInterface.h"
#include "Settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <variant>
#include <vector>

namespace {

const QColor Grey(128, 128, 128);
const QColor White(255, 255, 255);

// Every test gets a fresh window, program directory and scripted boxes.
class CalibrationWindowTest : public ::testing::Test
{
protected:
    // Must stay declared before paths, because members are built in this order and paths takes its
    // folder from it. The folder and the files written into it go away with the fixture.
    QTemporaryDir dir;
    // The directory ends with a slash, so file names are appended to paths.dir without a separator
    // throughout these tests.
    ProgramPaths paths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')};
    RecordingUserInterface ui;

    // Translates grid coordinates into the view's model, which leaves out the title row and the
    // row number column: grid cell (2, 1), the first reference current, is model row 0, column 1.
    static QModelIndex index(CalibrationWindow& form, int col, int row)
    {
        return named<CalGridView>(form, "gridView")->model()->index(row - 1, col - 1);
    }

    // Brings the window up with the keyboard focus in the grid. Key tests depend on it, since the
    // open editor is found through QApplication::focusWidget, which gives null while no window of
    // the program is active. A failed assertion leaves only this helper; the calling test goes on.
    static void show(CalibrationWindow& form)
    {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        named<CalGridView>(form, "gridView")->setFocus();
        // Works off the events that showing the window left behind, so that the first redraw and
        // its queued error boxes are over before a test starts counting.
        QApplication::processEvents();
    }

    // Sets columns 2..5 of a data row and takes them into the graph.
    static void setRow(CalibrationWindow& form, int row, const QStringList& texts)
    {
        // Writes the grid texts and nothing else: the bitmap and column 1 follow at the next
        // redraw, and a test that needs the modified mark sets it itself. A list shorter than four
        // leaves the remaining columns as they were.
        for (int i = 0; i < texts.size(); ++i)
            form.grid().setCell(CalGrid::CurrentColumn + i, row, texts[i]);
    }

    static QStringList column(CalibrationWindow& form, int col)
    {
        QStringList texts;
        for (int row = 1; row <= form.grid().dataRows(); ++row)
            texts << form.grid().cell(col, row);
        return texts;
    }

    // The graph as drawn anew from the window's grid texts, on a bitmap of the image's size.
    static QImage reference(CalibrationWindow& form, const QString& readout = QString())
    {
        // Drawing rewrites column 1 of the grid it is given, so it works on a copy. With the
        // window's own grid, the comparison itself would refresh the texts that a test is about to
        // check.
        CalGrid copy = form.grid();
        // Equality of two QImages covers size and format as well as pixels, so both have to match
        // the window's bitmap.
        QImage image(named<GraphImage>(form, "graph")->picture().size(), QImage::Format_RGB32);
        CanvasState state;
        GraphCanvas canvas(image, state);
        drawGraph(canvas, copy, named<QAction>(form, "showAxisAction")->isChecked());
        // A null string means no read-out at all, which differs from an empty one. The read-out
        // goes on last because the window, too, draws it over the finished graph.
        if (!readout.isNull())
            drawReadout(canvas, readout);
        return image;
    }

    QString savPath(const QString& name) const { return paths.dir + name; }
    void writeFile(const QString& path, const QByteArray& content)
    {
        // The file is closed when this function returns, so the content is on disk before the
        // window is told to load it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened gives an empty array, just like an empty file. Tests that
        // care about the difference ask QFile::exists or list the directory.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(CalibrationWindowTest, OpensWithItsMenuGridAndDesignedGraphSize)
{
    CalibrationWindow form(paths, DefaultGridLines);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Graph"));
    // The first menu is taken by position, and separators are turned into dashes so that their
    // places are compared along with the captions.
    const QList<QAction*> items = form.menuBar()->actions().constFirst()->menu()->actions();
    QStringList captions;
    for (const QAction* item : items)
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    // The records follow the original items after a separator of their own.
    EXPECT_EQ(captions, QStringList({"Save", "Load", "Clear", "Update Graph", "Show axis", "-",
                                     "Generate CORRTABLE.INC files", "-", "Save calibration record...",
                                     "Calibration records..."}));
    EXPECT_EQ(form.menuBar()->actions().constFirst()->text(), QStringLiteral("Data"));
    EXPECT_EQ(named<QAction>(form, "loadAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    EXPECT_EQ(named<QAction>(form, "updateGraphAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+U")));
    EXPECT_TRUE(named<QAction>(form, "showAxisAction")->isCheckable());
    EXPECT_FALSE(named<QAction>(form, "showAxisAction")->isChecked());
    EXPECT_FALSE(form.isModified());
    EXPECT_EQ(form.dataFileName(), paths.dir + paths.name + QStringLiteral(".sav"));

    show(form);
    EXPECT_EQ(named<GraphImage>(form, "graph")->size(), QSize(318, 403));
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture().size(), QSize(318, 403));
    EXPECT_EQ(named<CalGridView>(form, "gridView")->width(), 313);
    EXPECT_EQ(form.minimumSize(), QSize(400, 200));
    // Cells of 28, 63, 55, 45, 45, 45 by 24 pixels, the grid line beside them.
    const int widths[] = {63, 55, 45, 45, 45};
    // visualRect leaves out the grid line, so a cell has its bare size here, while the two headers
    // checked below include one pixel for the line.
    for (int col = 1; col <= 5; ++col) {
        const QRect cell = named<CalGridView>(form, "gridView")->visualRect(index(form, col, 3));
        EXPECT_EQ(cell.size(), QSize(widths[col - 1], 24)) << col;
    }
    EXPECT_EQ(named<CalGridView>(form, "gridView")->verticalHeader()->width(), 28 + 1);
    EXPECT_EQ(named<CalGridView>(form, "gridView")->horizontalHeader()->height(), 24 + 1);
    // The first showing draws the graph.
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture(), reference(form));
    // Column 1 is computed by the redraw as 30 counts per ampere: the default of 34.1 A in the
    // last row gives 34.1 * 30 = 1023.0.
    EXPECT_EQ(form.grid().cell(1, 15), QStringLiteral("1023.0"));
}

TEST_F(CalibrationWindowTest, GridLinesOutsideTheBoundsStillBuildTheWindow)
{
    for (const auto& [setting, rows] : std::vector<std::pair<int, int>>{
             {2147483647, 10000}, {10001, 10000}, {10000, 10000}, {0, 1}, {-3, 1}}) {
        CalibrationWindow form(paths, setting);
        // Stops here on a wrong count, because the check below reads the last row by that number.
        // The 34.1 found there shows that the defaults sit in the last row actually granted, not
        // in the one asked for.
        ASSERT_EQ(named<CalGridView>(form, "gridView")->model()->rowCount(), rows) << setting;
        EXPECT_EQ(form.grid().cell(2, rows), QStringLiteral("34.1"));
    }
}

// Rows beyond the cap would be lost without a word: Load reads only what the grid holds and
// Save writes it back over the longer file. The technician reads why in the main window's log.
TEST_F(CalibrationWindowTest, CappedGridLinesAreLoggedAtStartUpAfterTheLogIsCleared)
{
    struct Case
    {
        const char* setting;
        QStringList log;
    } cases[] = {
        {"10001", {"GridLines limited to 10000"}},
        {"2147483647", {"GridLines limited to 10000"}},
        {"\"20000\"", {"GridLines limited to 10000"}},
        {"10000", {}},
        {"15", {}},
        {"0", {}}, // raised to one row: the grid is still there to type into, nothing is lost
    };
    for (const Case& c : cases) {
        writeFile(paths.dir + paths.name + QStringLiteral(".ini"),
                  "[init]\r\nAutoOpen=0\r\nGridLines=" + QByteArray(c.setting) + "\r\n");
        // A leftover line that is missing from the expected lists: the log has to be emptied
        // during start-up, and the notice about the limit has to be written after that or it would
        // vanish with the leftover.
        addLog(QStringLiteral("left from before"));
        // As the program starts: the main window reads the settings, then the calibration window
        // is built with its grid lines.
        MainWindow mainWindow(paths);
        // Takes the setting as the main window read it from the file, so the quoted "20000" passes
        // through the same reading as the bare numbers before it is capped.
        CalibrationWindow calibrationWindow(paths, mainWindow.settings().gridLines);
        mainWindow.setCalibrationWindow(&calibrationWindow);
        EXPECT_EQ(theEventLog().lines(), c.log) << c.setting;
        // The view must show the same lines as the log itself, since the notice is written while
        // no one has touched the view yet.
        EXPECT_EQ(named<LogView>(mainWindow, "logView")->toPlainText(), c.log.join(QLatin1Char('\n')))
            << c.setting;
    }
}

// The meter is read into the grid only through the "Device" menu after "Data", and only when the
// window was given the tool's session.
TEST_F(CalibrationWindowTest, DeviceMenuFollowsDataAndReadsOnlyWithASession)
{
    Settings settings;
    // This constructor takes the settings and a session, here a null one. The check at the end of
    // the test repeats the question for the constructor that takes only a row count, which has no
    // session to give either.
    CalibrationWindow form(paths, settings, nullptr);
    const QList<QAction*> menus = form.menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("Data"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("Device"));
    QStringList captions;
    for (const QAction* item : menus[1]->menu()->actions())
        captions << item->text();
    EXPECT_EQ(captions, QStringList({"Read ADC values", "Show deviation", "Run calibration..."}));
    EXPECT_EQ(named<QAction>(form, "readAdcAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_TRUE(named<QAction>(form, "showDeviationAction")->isCheckable());
    EXPECT_FALSE(named<QAction>(form, "showDeviationAction")->isChecked());
    // No session: nothing to read from, and Ctrl+R does nothing; no run without a meter either.
    EXPECT_FALSE(named<QAction>(form, "readAdcAction")->isEnabled());
    EXPECT_FALSE(named<QAction>(form, "runCalibrationAction")->isEnabled());
    // The temporary window lives until the end of the whole expression, so the action found inside
    // it is still valid when isEnabled is called.
    EXPECT_FALSE(CalibrationWindow(paths, DefaultGridLines)
                     .findChild<QAction*>(QStringLiteral("readAdcAction"))
                     ->isEnabled());
}

// "Show deviation" swaps the picture for the deviation view on the graph's redraws and logs a
// summary per channel; switched off, the graph comes back as it was.
TEST_F(CalibrationWindowTest, ShowDeviationSwapsThePictureAndLogsEachChannel)
{
    CalibrationWindow form(paths, DefaultGridLines);
    setRow(form, 1, {"0.0", "2", "0", ""});
    // Readings are turned into amperes by dividing by 30. ADC1 gives 301 / 30 - 10 = 0.03 A here
    // and 2 / 30 - 0 = 0.07 A in row 1, so 0.07 is its largest. ADC2 gives 280 / 30 - 10 = -0.67
    // A, which lies outside half an ampere. ADC3 has no reading in these rows.
    setRow(form, 2, {"10.0", "301", "280", ""});
    show(form);
    named<QAction>(form, "updateGraphAction")->trigger();
    // A copy of the pixels, kept to compare with after the view has been switched on and off
    // again.
    const QImage graphPicture = named<GraphImage>(form, "graph")->picture().copy();
    ASSERT_EQ(graphPicture, reference(form));

    theEventLog().clear();
    named<QAction>(form, "showDeviationAction")->trigger();
    EXPECT_TRUE(named<QAction>(form, "showDeviationAction")->isChecked());
    QImage deviation(graphPicture.size(), QImage::Format_RGB32);
    {
        CalGrid copy = form.grid();
        CanvasState state;
        GraphCanvas canvas(deviation, state);
        drawDeviationGraph(canvas, copy);
    }
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture(), deviation);
    // Row 15's defaults (34.1 A, 1023) count in ADC1 and ADC2 as well.
    EXPECT_EQ(theEventLog().lines(), QStringList({"ADC3 deviation: largest +0.00 A, all within +-0.5 A",
                                                  "ADC2 deviation: largest -0.67 A, outside +-0.5 A",
                                                  "ADC1 deviation: largest +0.07 A, all within +-0.5 A"}));

    // An edit redraws the view too.
    theEventLog().clear();
    // Finishes an edit that leaves the text as it was. That is enough to redraw and to log three
    // new lines, and because the data is unchanged the picture saved at the start still holds for
    // the last check.
    form.editFinished(3, 2, form.grid().cell(3, 2));
    EXPECT_EQ(theEventLog().lines().size(), 3);

    named<QAction>(form, "showDeviationAction")->trigger();
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture(), graphPicture);
}

TEST_F(CalibrationWindowTest, AFullFileOfTheLargestGridLoadsAndSavesWhole)
{
    constexpr int Rows = 10000;
    CalibrationWindow form(paths, Rows);
    ASSERT_EQ(form.grid().dataRows(), Rows);
    QByteArray content;
    for (int row = 1; row <= Rows; ++row) {
        // The currents rise evenly from 0.00 to 34.10 over 9999 steps of about 0.0034 A. With two
        // decimals, roughly three neighbouring rows therefore share a current, which the grid has
        // to keep as separate rows.
        const QByteArray amps = QByteArray::number(34.1 * (row - 1) / (Rows - 1), 'f', 2);
        // The reading is the ideal one for the rounded current, so the last row ends at 34.10 * 30
        // = 1023, the full-scale count.
        const QByteArray reading = QByteArray::number(qRound(amps.toDouble() * 30));
        content += amps + "\r\n" + reading + "\r\n" + reading + "\r\n" + reading + "\r\n";
    }
    const QString in = savPath(QStringLiteral("full.sav"));
    writeFile(in, content);
    ui.fileAnswers = {in};
    named<QAction>(form, "loadAction")->trigger();
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    // The file's own text is kept with its trailing zero instead of being written anew from the
    // number. Only so can the saved file match the loaded one byte for byte.
    EXPECT_EQ(form.grid().cell(2, Rows), QStringLiteral("34.10"));
    EXPECT_EQ(form.grid().cell(1, Rows), QStringLiteral("1023.0"));
    const QString out = savPath(QStringLiteral("again.sav"));
    ui.fileAnswers = {out};
    named<QAction>(form, "saveAction")->trigger();
    EXPECT_EQ(readFile(out), content);
}

namespace {

// One in-place edit: the key that opens the editor, the keys typed into it, the key that
// closes it, and the cell's text afterwards.
struct Edit
{
    int col;
    int row;
    // F2 opens the editor on the existing text, while a typed character opens it and replaces that
    // text, so the character counts as the first one typed.
    char open; // a typed character, or 0 for F2
    // A backspace may stand among the characters: after F2 the whole text is selected, and a
    // single one empties the cell to "  .  ".
    const char* typed;
    Qt::Key close;
    const char* cellText;
    // Thirty times the current, for instance 1.5 * 30 = 45.0 for "1 .5 ", whose blank before the
    // point does not stop the conversion. A blank current gives an empty text.
    const char* idealText; // column 1 of the row after the redraw
};

class Editing : public CalibrationWindowTest, public ::testing::WithParamInterface<Edit>
{
};

// GoogleTest finds this function by its parameter's type, so it has to stay in the same namespace
// as Edit. Without it a failure would print the struct as raw bytes.
void PrintTo(const Edit& edit, std::ostream* os)
{
    *os << "cell " << edit.col << "," << edit.row << " typed '" << (edit.open ? edit.open : ' ') << edit.typed
        << "'";
}

} // namespace

TEST_P(Editing, TypingChangesOnlyTheCellClosingMarksModifiedAndRedraws)
{
    const Edit& edit = GetParam();
    CalibrationWindow form(paths, DefaultGridLines);
    show(form);
    named<CalGridView>(form, "gridView")->setCurrentIndex(index(form, edit.col, edit.row));
    // Taken before the editor opens, to prove that typing alone does not touch the graph.
    const QImage before = named<GraphImage>(form, "graph")->picture();

    if (edit.open)
        QTest::keyClick(named<CalGridView>(form, "gridView"), edit.open);
    else
        QTest::keyClick(named<CalGridView>(form, "gridView"), Qt::Key_F2);
    // The editor is created by the view on demand and has no name to look it up by, but it holds
    // the focus as long as the edit lasts. Without the check for null, a key that opened nothing
    // would crash the test.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(named<CalGridView>(form, "gridView")->inEditorMode());
    QTest::keyClicks(editor, QString::fromLatin1(edit.typed));
    // While typing, the cell follows the editor; nothing else happens.
    EXPECT_EQ(form.grid().cell(edit.col, edit.row), editor->displayText());
    EXPECT_FALSE(form.isModified());
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture(), before);

    // Red stands for "not redrawn": the comparison with the reference at the end can succeed only
    // if closing the editor painted the whole bitmap again.
    named<GraphImage>(form, "graph")->picture().fill(Qt::red);
    QTest::keyClick(editor, edit.close);
    // Return commits through a queued call.
    QApplication::processEvents();
    // Tab goes on editing the next cell.
    EXPECT_EQ(named<CalGridView>(form, "gridView")->inEditorMode(), edit.close == Qt::Key_Tab);
    // This holds for Escape as well, although the cell gets its old text back: the end of the edit
    // sets the mark, not a difference in the text.
    EXPECT_TRUE(form.isModified());
    EXPECT_EQ(form.grid().cell(edit.col, edit.row), QString::fromLatin1(edit.cellText));
    EXPECT_EQ(form.grid().cell(1, edit.row), QString::fromLatin1(edit.idealText));
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture(), reference(form));
}

INSTANTIATE_TEST_SUITE_P(Calibration, Editing,
                         ::testing::Values(Edit{2, 1, '5', "", Qt::Key_Return, "5 .  ", "150.0"},
                                           Edit{2, 1, '1', ".5", Qt::Key_Return, "1 .5 ", "45.0"},
                                           Edit{2, 1, 0, "\b", Qt::Key_Return, "  .  ", ""},
                                           Edit{3, 1, '1', "2", Qt::Key_Return, "12  ", "0.0"},
                                           Edit{2, 3, '7', "", Qt::Key_Tab, "7 .  ", "210.0"},
                                           // Unchanged or cancelled, the end of an edit still counts.
                                           Edit{3, 15, 0, "", Qt::Key_Return, "1023", "1023.0"},
                                           Edit{3, 15, '9', "9", Qt::Key_Escape, "1023", "1023.0"}),
                         [](const auto& info) { return std::to_string(info.index); });

// The technician can type and move with the keys at once, without first clicking a cell.
TEST_F(CalibrationWindowTest, KeysStartOnTheFirstReferenceCurrent)
{
    CalibrationWindow form(paths, DefaultGridLines);
    show(form);
    // The current cell is set without any click. Had the window left it unset, the typed key
    // further down would have no cell to open.
    EXPECT_EQ(named<CalGridView>(form, "gridView")->currentIndex(), index(form, 2, 1));
    QTest::keyClick(named<CalGridView>(form, "gridView"), Qt::Key_Down);
    EXPECT_EQ(named<CalGridView>(form, "gridView")->currentIndex(), index(form, 2, 2));
    QTest::keyClick(named<CalGridView>(form, "gridView"), '7');
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(form.grid().cell(2, 2), QStringLiteral("7 .  "));
    EXPECT_TRUE(form.isModified());
}

TEST_F(CalibrationWindowTest, ColumnsZeroAndOneCannotBeEdited)
{
    CalibrationWindow form(paths, DefaultGridLines);
    for (int row = 1; row <= 15; ++row) {
        // Column 0 needs no check of its own, because the row numbers are the view's vertical
        // header and have no index in the model.
        EXPECT_FALSE(index(form, 1, row).flags() & Qt::ItemIsEditable);
        EXPECT_FALSE(index(form, 1, row).flags() & Qt::ItemIsSelectable);
        for (int col = 2; col <= 5; ++col)
            EXPECT_TRUE(index(form, col, row).flags() & Qt::ItemIsEditable);
    }
}

namespace {

struct Selection
{
    // Column of row 1 that is entered. Columns 3 to 5 are the readings; column 2 is the reference
    // current, which has no deviation to show.
    int col;
    QStringList row; // columns 2..5 of row 1
    // The reading divided by 30, minus the current: 16 / 30 - 0.50 = 0.03, 14 / 30 - 0.50 = -0.03
    // and 20 / 30 - 0.50 = 0.17. If either the current or the reading is blank, there is nothing
    // to subtract and nothing is drawn.
    QString readout; // null: nothing drawn
};

class Selecting : public CalibrationWindowTest, public ::testing::WithParamInterface<Selection>
{
};

void PrintTo(const Selection& selection, std::ostream* os)
{
    *os << "column " << selection.col << " of " << selection.row.join(QLatin1Char('|')).toStdString();
}

} // namespace

TEST_P(Selecting, ReadingCellDrawsItsDeviationOnTheGraph)
{
    CalibrationWindow form(paths, DefaultGridLines);
    setRow(form, 1, GetParam().row);
    show(form);
    // Starts from a different cell, so that the selection below is a real move in each case,
    // including column 2. The redraw that follows gives a bitmap free of any earlier read-out.
    named<CalGridView>(form, "gridView")->setCurrentIndex(index(form, 2, 2));
    form.updateGraph();
    named<CalGridView>(form, "gridView")->setCurrentIndex(index(form, GetParam().col, 1));
    EXPECT_EQ(named<CalGridView>(form, "gridView")->currentIndex(), index(form, GetParam().col, 1));
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture(), reference(form, GetParam().readout));
    EXPECT_TRUE(ui.boxes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Calibration, Selecting,
    ::testing::Values(Selection{3, {"0.50", "16", "14", "20"}, QStringLiteral("Diff: 0.03A    ")},
                      Selection{4, {"0.50", "16", "14", "20"}, QStringLiteral("Diff: -0.03A    ")},
                      Selection{5, {"0.50", "16", "14", "20"}, QStringLiteral("Diff: 0.17A    ")},
                      Selection{2, {"0.50", "16", "14", "20"}, QString()},
                      Selection{3, {"  .  ", "16", "14", "20"}, QString()},
                      Selection{3, {"0.50", "", "14", "20"}, QString()}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(CalibrationWindowTest, ReadoutStaysUntilTheNextRedrawAndIsOverdrawnInPlace)
{
    CalibrationWindow form(paths, DefaultGridLines);
    setRow(form, 1, {"0.50", "16", "14", "20"});
    show(form);
    form.updateGraph();
    // Two reading cells in a row: the reference holds only the second read-out, so the comparison
    // fails if anything of "0.03A" shines through beneath "-0.03A".
    named<CalGridView>(form, "gridView")->setCurrentIndex(index(form, 3, 1));
    named<CalGridView>(form, "gridView")->setCurrentIndex(index(form, 4, 1));
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture(),
              reference(form, QStringLiteral("Diff: -0.03A    ")));
    // A read-out lives in the bitmap alone and is not remembered, so the plain graph comes back
    // even though a reading cell is still current.
    form.updateGraph();
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture(), reference(form));
}

TEST_F(CalibrationWindowTest, ClickOnTheCurrentCellIsNoMoveAndDrawsNoReadout)
{
    CalibrationWindow form(paths, DefaultGridLines);
    setRow(form, 1, {"0.50", "16", "14", "20"});
    show(form);
    const QPoint cell = named<CalGridView>(form, "gridView")->visualRect(index(form, 3, 1)).center();
    // The first click moves from the starting cell (2, 1) to (3, 1) and so draws the read-out. The
    // assertions after it make sure that the second click really lands on the current cell.
    QTest::mouseClick(named<CalGridView>(form, "gridView")->viewport(), Qt::LeftButton, {}, cell);
    ASSERT_EQ(named<CalGridView>(form, "gridView")->currentIndex(), index(form, 3, 1));
    ASSERT_EQ(named<GraphImage>(form, "graph")->picture(),
              reference(form, QStringLiteral("Diff: 0.03A    ")));
    // Wipes the read-out without moving the current cell, so a read-out drawn by the second click
    // would be noticed.
    named<QAction>(form, "updateGraphAction")->trigger();
    QTest::mouseClick(named<CalGridView>(form, "gridView")->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture(), reference(form));
    // A real move draws it again.
    QTest::mouseClick(named<CalGridView>(form, "gridView")->viewport(), Qt::LeftButton, {},
                      named<CalGridView>(form, "gridView")->visualRect(index(form, 4, 1)).center());
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture(),
              reference(form, QStringLiteral("Diff: -0.03A    ")));
}

// The technician must be able to get into the cell to correct it: the read-out reports the
// reading and draws nothing, but does not keep the current cell out.
TEST_F(CalibrationWindowTest, UnreadableReadingIsReportedAndItsCellEnteredAllTheSame)
{
    CalibrationWindow form(paths, DefaultGridLines);
    // The stored text ends in a blank but the message quotes '1 2': outer blanks are dropped,
    // while the one between the digits makes the number unreadable.
    setRow(form, 1, {"0.50", "1 2 ", "", ""});
    show(form);
    // The move has to begin outside the readings, so that the only message left to come is the one
    // for entering column 3.
    named<CalGridView>(form, "gridView")->setCurrentIndex(index(form, 2, 1));
    ui.boxes.clear(); // the first showing's redraw fails on the cell as well
    const QImage before = named<GraphImage>(form, "graph")->picture();
    named<CalGridView>(form, "gridView")->setCurrentIndex(index(form, 3, 1));
    // The box opens once the grid has finished the move.
    EXPECT_TRUE(ui.boxes.isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(ui.texts(BoxKind::Error), QStringList({"'1 2' is not a valid integer value"}));
    EXPECT_EQ(named<CalGridView>(form, "gridView")->currentIndex(), index(form, 3, 1));
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture(), before);
}

TEST_F(CalibrationWindowTest, UnreadableCellEndsEveryRedrawWithTheConversionMessage)
{
    CalibrationWindow form(paths, DefaultGridLines);
    setRow(form, 2, {"3", "", "1 2 ", ""});
    show(form);
    named<QAction>(form, "updateGraphAction")->trigger();
    // Ten pixels wider is enough, since a new size of the image makes the window fit the bitmap
    // and draw again.
    form.resize(form.width() + 10, form.height());
    QApplication::processEvents();
    const QStringList errors = ui.texts(BoxKind::Error);
    // A lower bound, because a further resize during showing would only add the same message, and
    // the loop below checks each of them.
    ASSERT_GE(errors.size(), 3); // first showing, Update Graph, resize
    for (const QString& error : errors)
        EXPECT_EQ(error, QStringLiteral("'1 2' is not a valid integer value"));
}

TEST_F(CalibrationWindowTest, ResizeFitsTheBitmapToTheImageAndRedraws)
{
    CalibrationWindow form(paths, DefaultGridLines);
    setRow(form, 5, {"10", "300", "290", "310"});
    show(form);
    form.resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture().size(), named<GraphImage>(form, "graph")->size());
    // The grid keeps its 313 pixels and the image takes the rest of the width, here 900 - 313 =
    // 587.
    EXPECT_EQ(named<GraphImage>(form, "graph")->width(), 900 - 313);
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture(), reference(form));
}

namespace {

// A change of the window's size, done to a shown window, and how often it redraws the graph.
struct ResizeCase
{
    // Becomes part of the test's name, so it may hold only letters and digits.
    const char* name;
    std::function<void(CalibrationWindow&)> resize;
    // Counted exactly, so both a missed redraw and a doubled one fail.
    int redraws;
};

class Resizing : public CalibrationWindowTest, public ::testing::WithParamInterface<ResizeCase>
{
};

void PrintTo(const ResizeCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

// Runs the same size change on two windows, since neither can show everything. An unreadable grid
// reveals how often the graph was redrawn but never finishes a picture; a readable one shows that
// the result is complete and fits the image, but not how many attempts it took.
TEST_P(Resizing, RedrawsOnceForEveryNewImageSizeAndNeverForTheSameSize)
{
    const ResizeCase& c = GetParam();
    {
        // Every redraw of this grid ends with one conversion error: the errors count the redraws.
        CalibrationWindow form(paths, DefaultGridLines);
        setRow(form, 2, {"3", "", "1 2 ", ""});
        show(form);
        QApplication::processEvents();
        // Drops the error from the first showing, so that only redraws caused by the size change
        // are counted.
        ui.boxes.clear();
        c.resize(form);
        QApplication::processEvents();
        EXPECT_EQ(ui.texts(BoxKind::Error).size(), c.redraws);
    }
    ui.boxes.clear();
    {
        CalibrationWindow form(paths, DefaultGridLines);
        setRow(form, 5, {"10", "300", "290", "310"});
        show(form);
        // With no redraw expected, the red has to survive untouched; with one expected, it has to
        // be gone completely.
        named<GraphImage>(form, "graph")->picture().fill(Qt::red);
        const QImage before = named<GraphImage>(form, "graph")->picture();
        c.resize(form);
        QApplication::processEvents();
        // Checked whether or not a redraw is due: a skipped redraw is right only while the bitmap
        // still has the size of the image.
        EXPECT_EQ(named<GraphImage>(form, "graph")->picture().size(),
                  named<GraphImage>(form, "graph")->size());
        if (c.redraws == 0) {
            EXPECT_EQ(named<GraphImage>(form, "graph")->picture(), before);
        } else {
            EXPECT_EQ(named<GraphImage>(form, "graph")->picture(), reference(form));
        }
        EXPECT_TRUE(ui.boxes.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calibration, Resizing,
    ::testing::Values(
        ResizeCase{"Wider", [](CalibrationWindow& form) { form.resize(form.width() + 3, form.height()); }, 1},
        ResizeCase{"LowerAndNarrower",
                   [](CalibrationWindow& form) { form.resize(form.size() - QSize(5, 4)); }, 1},
        ResizeCase{"ToItsOwnSize", [](CalibrationWindow& form) { form.resize(form.size()); }, 0},
        ResizeCase{"BackToItsSizeWhileClosed",
                   [](CalibrationWindow& form) {
                       const QSize size = form.size();
                       form.hide();
                       // Passes through a larger size on the way back. Nothing may be drawn for
                       // it, because what counts is the size the image has when it is shown again,
                       // compared with that of the bitmap.
                       form.resize(size + QSize(40, 30));
                       form.resize(size);
                       form.show();
                   },
                   0},
        // A size change the image hears of while its size stayed, as a pending one that Qt hands
        // over when a widget is shown: the bitmap still fits.
        ResizeCase{"ImageResizeEventOfTheSameSize",
                   [](CalibrationWindow& form) {
                       // New and old size are equal. The event is sent directly to the image, past
                       // the window's layout, which would not produce one for an unchanged size.
                       QResizeEvent event(named<GraphImage>(form, "graph")->size(),
                                          named<GraphImage>(form, "graph")->size());
                       QApplication::sendEvent(named<GraphImage>(form, "graph"), &event);
                   },
                   0},
        ResizeCase{"SizeChangeHandlerAtTheSameSize", [](CalibrationWindow& form) { form.graphResized(); }, 0},
        ResizeCase{"WhileClosed",
                   [](CalibrationWindow& form) {
                       form.hide();
                       // A hidden window does not lay out its image at once, so the redraw comes
                       // with the showing, and there must be only one.
                       form.resize(form.size() + QSize(40, 30));
                       form.show();
                   },
                   1},
        // At its smallest size the window takes no smaller one.
        ResizeCase{"BelowTheSmallestSize",
                   [](CalibrationWindow& form) {
                       // With the minimum raised to the present size, Qt limits the smaller
                       // request to that size and nothing changes.
                       form.setMinimumSize(form.size());
                       form.resize(form.size() - QSize(20, 20));
                   },
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// The image shows its bitmap, also where only part of it is exposed.
TEST_F(CalibrationWindowTest, ImageShowsItsBitmapInEveryExposedPart)
{
    CalibrationWindow form(paths, DefaultGridLines);
    setRow(form, 5, {"10", "300", "290", "310"});
    show(form);
    const QImage& picture = named<GraphImage>(form, "graph")->picture();
    // The whole image, its top left corner, a piece from the middle and the last 25 by 17 pixels
    // at the bottom right. A bitmap painted at the wrong offset or scaled would agree in some of
    // these parts at most.
    for (const QRect& part :
         {named<GraphImage>(form, "graph")->rect(), QRect(0, 0, 40, 30), QRect(100, 170, 90, 120),
          QRect(named<GraphImage>(form, "graph")->width() - 25,
                named<GraphImage>(form, "graph")->height() - 17, 25, 17)}) {
        // The grab arrives as a pixmap in the screen's format and has to be brought to the
        // bitmap's own format before the two can be equal.
        const QImage shown =
            named<GraphImage>(form, "graph")->grab(part).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, picture.copy(part)) << part.x() << "," << part.y();
    }
}

// A redraw collects the points anew and rewrites column 1; the grid is told only about the rows
// whose text changed, so it repaints nothing else.
TEST_F(CalibrationWindowTest, RedrawTellsTheGridOnlyAboutChangedColumnOneTexts)
{
    CalibrationWindow form(paths, DefaultGridLines);
    show(form);
    // The spy watches only the model's change signal. Texts set through the grid itself do not
    // raise it, so what is recorded below comes from the redraw.
    QSignalSpy changes(named<CalGridView>(form, "gridView")->model(), &QAbstractItemModel::dataChanged);
    form.updateGraph();
    // The first showing has already filled column 1, and computing the same texts again must stay
    // silent.
    EXPECT_EQ(changes.size(), 0);

    // Two rows with a gap between them: 2 * 30 = 60.0 in row 4 and 4 * 30 = 120.0 in row 6. The
    // redraw reports them as a single range from row 4 to row 6, so the untouched row 5 lies
    // inside it.
    setRow(form, 4, {"2", "60", "", ""});
    setRow(form, 6, {"4", "", "", ""});
    form.updateGraph();
    ASSERT_EQ(changes.size(), 1);
    // The first two arguments of the signal are the top left and bottom right index. Both are in
    // column 1, so the typed columns are not repainted.
    const auto first = changes[0][0].value<QModelIndex>();
    const auto last = changes[0][1].value<QModelIndex>();
    EXPECT_EQ(first, index(form, 1, 4));
    EXPECT_EQ(last, index(form, 1, 6));
    EXPECT_EQ(index(form, 1, 4).data().toString(), QStringLiteral("60.0"));
    EXPECT_EQ(index(form, 1, 6).data().toString(), QStringLiteral("120.0"));
}

TEST_F(CalibrationWindowTest, ShowAxisFlipsItsMarkAndRedraws)
{
    CalibrationWindow form(paths, DefaultGridLines);
    show(form);
    // The horizontal position depends on the width of the image, so it is asked for after the
    // window is shown. At height 100 the pixel there is grey while the axis lines are on and white
    // while they are off.
    const int gridX = ampGridX(1, named<GraphImage>(form, "graph")->width());
    named<QAction>(form, "showAxisAction")->trigger();
    EXPECT_TRUE(named<QAction>(form, "showAxisAction")->isChecked());
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture().pixelColor(gridX, 100), Grey);
    // Calling the slot directly has to flip the menu mark as well, just as triggering the action
    // did, so that mark and picture cannot drift apart.
    form.toggleAxisLines();
    EXPECT_FALSE(named<QAction>(form, "showAxisAction")->isChecked());
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture().pixelColor(gridX, 100), White);
}

TEST_F(CalibrationWindowTest, ClearAsksAndOnYesPutsTheDefaultsBackKeepingModified)
{
    CalibrationWindow form(paths, DefaultGridLines);
    show(form);
    setRow(form, 1, {"0.0", "3", "4", "5"});
    setRow(form, 7, {"12", "360", "361", "362"});
    form.setModified(true);
    const QStringList before = column(form, 3);

    // The answer must be in place before the trigger, because the question is asked and answered
    // while the action runs.
    ui.answers = {IDNO};
    named<QAction>(form, "clearAction")->trigger();
    EXPECT_EQ(ui.texts(BoxKind::YesNo), QStringList({"Are you sure?"}));
    EXPECT_EQ(column(form, 3), before);

    ui.answers = {IDYES};
    // Proves that clearing redraws by itself, with no call to update the graph.
    named<GraphImage>(form, "graph")->picture().fill(Qt::red);
    named<QAction>(form, "clearAction")->trigger();
    // A new grid of the same size serves as the expected content, so the default texts are not
    // repeated here.
    CalGrid defaults(15);
    for (int col = 2; col <= 5; ++col) {
        for (int row = 1; row <= 15; ++row)
            EXPECT_EQ(form.grid().cell(col, row), defaults.cell(col, row)) << col << "," << row;
    }
    EXPECT_EQ(form.grid().cell(1, 7), QString());
    EXPECT_EQ(form.grid().cell(0, 7), QStringLiteral(" 7"));
    // Clearing does not reset the mark: the data in the window still differs from what was last
    // saved, so closing has to go on asking.
    EXPECT_TRUE(form.isModified());
    EXPECT_EQ(named<GraphImage>(form, "graph")->picture(), reference(form));
}

namespace {

struct CloseQuestion
{
    bool modified;
    // Used only if the question is asked; with unmodified data it remains untouched.
    int answer;
    // Only No lets the tool close with modified data. Yes means that the user wants to save first,
    // so it keeps the tool open in the same way as Cancel.
    bool canClose;
};

class Closing : public CalibrationWindowTest, public ::testing::WithParamInterface<CloseQuestion>
{
};

} // namespace

TEST_P(Closing, UnsavedDataKeepsTheToolOpenOnYesAndCancel)
{
    const CloseQuestion& q = GetParam();
    MainWindow mainWindow(paths);
    CalibrationWindow calibrationWindow(paths, mainWindow.settings().gridLines);
    mainWindow.setCalibrationWindow(&calibrationWindow);
    calibrationWindow.setModified(q.modified);
    ui.answers = {q.answer};
    // Starts out true, as the caller would pass it, so a false afterwards can come only from the
    // question.
    bool CanClose = true;
    // The main window is the one being closed, and it reaches the unsaved data only through the
    // calibration window handed to it above.
    mainWindow.confirmClose(CanClose);
    EXPECT_EQ(CanClose, q.canClose);
    EXPECT_EQ(ui.texts(), q.modified ? QStringList({"Data modified! Save?"}) : QStringList());
    if (q.modified) {
        EXPECT_EQ(ui.boxes.constFirst().kind, BoxKind::YesNoCancel);
    }
    // Kept open, the calibration window comes up so the data can be saved.
    EXPECT_EQ(calibrationWindow.isVisible(), !q.canClose);
    // Nothing is saved by the question itself.
    EXPECT_EQ(QDir(paths.dir).entryList({"*.sav"}, QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Calibration, Closing,
                         ::testing::Values(CloseQuestion{false, IDYES, true},
                                           CloseQuestion{true, IDYES, false}, CloseQuestion{true, IDNO, true},
                                           CloseQuestion{true, IDCANCEL, false}));

TEST_F(CalibrationWindowTest, SaveWritesEveryCellOfColumnsTwoToFiveAndClearsModified)
{
    CalibrationWindow form(paths, DefaultGridLines);
    form.setModified(true);
    const QString path = savPath(QStringLiteral("cal.sav"));
    ui.fileAnswers = {path};
    named<QAction>(form, "saveAction")->trigger();

    // Stops the test if no dialog was asked for, since the request is read right below.
    ASSERT_EQ(ui.fileRequests.size(), 1);
    const FileDialogRequest& request = ui.fileRequests.constFirst();
    EXPECT_EQ(request.title, QStringLiteral("Save"));
    EXPECT_EQ(request.filters, QStringList({"*.sav", "*.epr", "*.*"}));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral(".sav"));
    EXPECT_EQ(request.directory, paths.dir);
    EXPECT_EQ(request.fileName, paths.dir + paths.name + QStringLiteral(".sav"));
    EXPECT_TRUE(request.confirmOverwrite);

    const QByteArray content = readFile(path);
    // Splitting at the line feed leaves the carriage return on each line and one empty piece after
    // the last. That piece is taken off first, so the remaining count is 15 rows * 4 columns = 60.
    QList<QByteArray> lines = content.split('\n');
    ASSERT_EQ(lines.takeLast(), QByteArray()); // the last line ends with CR LF too
    ASSERT_EQ(lines.size(), 60);
    for (const QByteArray& line : lines)
        EXPECT_TRUE(line.endsWith('\r'));
    // Five bytes for the current 0.0 and its line end, then two for each of the first two empty
    // readings. Empty cells are written as empty lines, because Load finds a cell by counting
    // lines.
    EXPECT_EQ(content.left(9), QByteArray("0.0\r\n\r\n\r\n"));
    EXPECT_TRUE(content.endsWith("\r\n\r\n34.1\r\n1023\r\n1023\r\n1023\r\n"));
    EXPECT_FALSE(form.isModified());
    // The chosen name becomes the window's data file and is offered by the next dialog.
    EXPECT_EQ(form.dataFileName(), path);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(CalibrationWindowTest, SaveThenLoadGivesTheTextsBackWithColumnOneComputedAnew)
{
    CalibrationWindow form(paths, DefaultGridLines);
    // Texts with blanks, as the masked editor leaves them. They must reach the file and return
    // with those blanks, so the comparison is on the text and not on the number.
    setRow(form, 2, {"1 .5 ", "45  ", "4   ", ""});
    setRow(form, 3, {"  .  ", "", "", "7   "});
    const QString path = savPath(QStringLiteral("round.sav"));
    ui.fileAnswers = {path};
    form.save();
    QList<QStringList> saved;
    for (int col = 2; col <= 5; ++col)
        saved << column(form, col);

    // Replaces what was saved, and row 4 gets texts where the file holds empty lines. Loading has
    // to overwrite them with nothing rather than skip them.
    form.grid().clear();
    setRow(form, 4, {"9", "9", "9", "9"});
    form.setModified(true);
    ui.fileAnswers = {path};
    named<QAction>(form, "loadAction")->trigger();

    const FileDialogRequest& request = ui.fileRequests.constLast();
    EXPECT_EQ(request.title, QStringLiteral("Open"));
    EXPECT_EQ(request.filters, QStringList({"*.sav", "*.*"}));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral(".sav"));
    EXPECT_EQ(request.directory, paths.dir);
    EXPECT_EQ(request.fileName, path);
    EXPECT_TRUE(request.mustExist);
    for (int col = 2; col <= 5; ++col)
        EXPECT_EQ(column(form, col), saved[col - 2]) << col;
    // Column 1 is not in the file; it is computed by the redraw after loading: 1.5 * 30 = 45.0.
    // Row 4 has no current any more, so its ideal reading is empty.
    EXPECT_EQ(form.grid().cell(1, 2), QStringLiteral("45.0"));
    EXPECT_EQ(form.grid().cell(1, 4), QString());
    EXPECT_FALSE(form.isModified());
    EXPECT_TRUE(ui.boxes.isEmpty());
}

namespace {

struct LoadCase
{
    // Printed on failure only. It contains blanks, which a test name may not, so these tests are
    // named by their number.
    const char* name;
    QByteArray content;
    // Expected texts of cells (col, row) after loading into a grid whose columns 2..5 all hold "old".
    std::vector<std::tuple<int, int, QString>> cells;
};

class Loading : public CalibrationWindowTest, public ::testing::WithParamInterface<LoadCase>
{
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

TEST_P(Loading, FillsCellsRowByRowUpToTheGridsSize)
{
    CalibrationWindow form(paths, DefaultGridLines);
    // A filler that no file here contains, so a cell that still holds it was not reached by the
    // load.
    for (int row = 1; row <= 15; ++row)
        setRow(form, row, {"old", "old", "old", "old"});
    const QString path = savPath(QStringLiteral("in.sav"));
    writeFile(path, GetParam().content);
    ui.fileAnswers = {path};
    // A loaded text that does not convert fails the redraw after the load, not the load.
    named<QAction>(form, "loadAction")->trigger();
    for (const auto& [col, row, text] : GetParam().cells)
        EXPECT_EQ(form.grid().cell(col, row), text) << col << "," << row;
    // Data fresh from a file counts as unmodified, whatever the file's length. Cells that a short
    // file does not reach keep their old text without setting the mark.
    EXPECT_FALSE(form.isModified());
    EXPECT_EQ(form.dataFileName(), path);
}

namespace {

QByteArray lines(int count, const char* ending = "\r\n")
{
    QByteArray content;
    for (int i = 1; i <= count; ++i)
        content += QByteArray::number(i) + ending;
    return content;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Calibration, Loading,
    ::testing::Values(
        LoadCase{"two lines", "0.0\r\n5", {{2, 1, "0.0"}, {3, 1, "5"}, {4, 1, "old"}, {5, 15, "old"}}},
        LoadCase{"longer than the grid", lines(70), {{2, 1, "1"}, {5, 1, "4"}, {2, 2, "5"}, {5, 15, "60"}}},
        LoadCase{
            "LF alone does not end a line", "1\n2\r\n3\n", {{2, 1, "1\n2"}, {3, 1, "3\n"}, {4, 1, "old"}}},
        LoadCase{"empty lines empty their cells",
                 "\r\n\r\n7\r\n",
                 {{2, 1, ""}, {3, 1, ""}, {4, 1, "7"}, {5, 1, "old"}}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(CalibrationWindowTest, CancelledDialogsChangeNothing)
{
    CalibrationWindow form(paths, DefaultGridLines);
    form.setModified(true);
    const QString name = form.dataFileName();
    const QStringList before = column(form, 2);
    // An empty optional stands for a cancelled dialog; the first is taken by save and the second
    // by load.
    ui.fileAnswers = {std::nullopt, std::nullopt};
    form.save();
    form.load();
    EXPECT_EQ(ui.fileRequests.size(), 2);
    EXPECT_TRUE(form.isModified());
    EXPECT_EQ(form.dataFileName(), name);
    EXPECT_EQ(column(form, 2), before);
    EXPECT_EQ(QDir(paths.dir).entryList(QDir::Files), QStringList());
}

// A file that cannot be read, or that holds a line no cell can hold, changes no cell.
TEST_F(CalibrationWindowTest, FailedLoadReportsAndKeepsTheGridAndModifiedButTakesTheName)
{
    const QString gone = savPath(QStringLiteral("gone.sav"));
    const QString tooLong = savPath(QStringLiteral("long.sav"));
    writeFile(tooLong, "9\r\n9\r\n9\r\n9\r\n9\r\n" + QByteArray(50000, '9') + "\r\n");
    const std::pair<QString, QString> cases[] = {
        {gone, gone + QStringLiteral(": No such file or directory")},
        {tooLong, tooLong + QStringLiteral(": line 6 is longer than 255 characters")},
    };
    for (const auto& [path, message] : cases) {
        ui.boxes.clear();
        CalibrationWindow form(paths, DefaultGridLines);
        setRow(form, 1, {"0.50", "16", "14", "20"});
        setRow(form, 2, {"1", "31", "", ""});
        form.setModified(true);
        QList<QStringList> before;
        // Column 1 is included to show that a failed load does not redraw: doing so would put 0.50
        // * 30 = 15.0 into row 1.
        for (int col = 1; col <= 5; ++col)
            before << column(form, col);
        ui.fileAnswers = {path};
        named<QAction>(form, "loadAction")->trigger();
        EXPECT_EQ(ui.texts(BoxKind::Error), QStringList{message});
        EXPECT_TRUE(form.isModified());
        // The name is taken over as soon as the dialog is answered, so it changes even though
        // nothing was loaded.
        EXPECT_EQ(form.dataFileName(), path);
        for (int col = 1; col <= 5; ++col)
            EXPECT_EQ(column(form, col), before[col - 1]) << col;
    }
}

// Save must not lose the old file or report a failure as success.
TEST_F(CalibrationWindowTest, FailedSaveKeepsTheOldFileAndModified)
{
    CalibrationWindow form(paths, DefaultGridLines);
    form.setModified(true);
    // A folder of that name stands where the file would go; its content is the "old file".
    const QString blocked = savPath(QStringLiteral("blocked.sav"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    writeFile(blocked + QStringLiteral("/old"), "old data\r\n");
    const QString noFolder = savPath(QStringLiteral("missing/x.sav"));
    const std::pair<QString, QString> cases[] = {
        {blocked, blocked + QStringLiteral(": Is a directory")},
        {noFolder, noFolder + QStringLiteral(": No such file or directory")},
    };
    for (const auto& [path, message] : cases) {
        ui.boxes.clear();
        // Lists files and folders alike, so a temporary file left behind by the failed save, or a
        // folder created for it, would show up in the comparison.
        const QStringList entries = QDir(paths.dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        ui.fileAnswers = {path};
        named<QAction>(form, "saveAction")->trigger();
        EXPECT_EQ(ui.texts(BoxKind::Error), QStringList{message});
        // The data exists only in the window after a failed save, so the mark has to stay or
        // closing would drop it without a question.
        EXPECT_TRUE(form.isModified());
        EXPECT_EQ(QDir(paths.dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entries);
    }
    EXPECT_EQ(readFile(blocked + QStringLiteral("/old")), QByteArray("old data\r\n"));

    // Closing the tool still asks.
    ui.answers = {IDCANCEL};
    bool CanClose = true;
    // Asks the window itself, without a main window around it. Cancel must turn the flag to false.
    form.askAboutUnsavedData(CanClose);
    EXPECT_FALSE(CanClose);
}

TEST_F(CalibrationWindowTest, GenerateTakesEachChannelsPointsFromTheGrid)
{
    CalibrationWindow form(paths, DefaultGridLines);
    // Only ADC1 gets points of its own. ADC2 and ADC3 are left with the default 1023 in the last
    // row, for which no table is made, and each says so in its own message.
    setRow(form, 1, {"0.0", "2", "", ""});
    setRow(form, 2, {"2", "61", "", ""});
    setRow(form, 3, {"4", "118", "", ""});
    named<QAction>(form, "correctionTablesAction")->trigger();
    const QString include = paths.dir + QStringLiteral("corrtable1.inc");
    EXPECT_EQ(ui.texts(), QStringList({"File " + include + " created!", "Nothing to do for ADC2",
                                       "Nothing to do for ADC3"}));
    EXPECT_TRUE(QFile::exists(include));
    // Two files are written for the channel, one under a fixed name and one named after the
    // program, both ending in the channel's number.
    EXPECT_TRUE(QFile::exists(paths.dir + paths.name + QStringLiteral("1.inc")));
    // The window was never shown or redrawn here, so this text shows that generating collects the
    // points from the grid itself and fills column 1 on the way: 4 * 30 = 120.0.
    EXPECT_EQ(form.grid().cell(1, 3), QStringLiteral("120.0"));
}

// A loaded "inf" or "nan" used to show as "inf" in column 1 and drop out of the tables unnoticed.
TEST_F(CalibrationWindowTest, InfinityOrNanInALoadedFileIsReportedByRedrawAndGenerate)
{
    for (const char* current : {"inf", "-Infinity", "NaN"}) {
        ui.boxes.clear();
        CalibrationWindow form(paths, DefaultGridLines);
        const QString path = savPath(QStringLiteral("odd.sav"));
        // Three rows of four lines each, with the odd current in row 2 between two good points.
        // The rows around it show how far the conversion gets before it stops.
        writeFile(path,
                  "0.0\r\n2\r\n\r\n\r\n" + QByteArray(current) + "\r\n61\r\n\r\n\r\n4\r\n118\r\n\r\n\r\n");
        ui.fileAnswers = {path};
        named<QAction>(form, "loadAction")->trigger();
        const QStringList quoted{QLatin1Char('\'') + QString::fromLatin1(current) +
                                 QStringLiteral("' is not a valid floating point value")};
        // Exactly one box, quoting the text in the spelling of the file. The load itself succeeds
        // and the message comes from the redraw after it, so the text is in its cell where it can
        // be corrected.
        EXPECT_EQ(ui.texts(), quoted) << current;
        EXPECT_EQ(form.grid().cell(2, 2), QString::fromLatin1(current));
        // Rows are converted from the top: row 1 has received its ideal reading before the
        // failure, while row 2 stays empty instead of showing an infinite one.
        EXPECT_EQ(form.grid().cell(1, 1), QStringLiteral("0.0"));
        EXPECT_TRUE(form.grid().cell(1, 2).isEmpty()) << form.grid().cell(1, 2).toStdString();

        ui.boxes.clear();
        named<QAction>(form, "correctionTablesAction")->trigger();
        EXPECT_EQ(ui.texts(), quoted) << current;
        // An unreadable current stops the generation before any file is written. A table built
        // from rows 1 and 3 alone would look complete while a point was missing from it.
        EXPECT_FALSE(QFile::exists(paths.dir + QStringLiteral("corrtable1.inc")));
        EXPECT_FALSE(QFile::exists(paths.dir + paths.name + QStringLiteral("1.inc")));
    }
}
