#include "MainWindow.h"
#include "AppError.h"
#include "CalibrationWindow.h"
#include "Convert.h"
#include "ElidedLabel.h"
#include "EventLog.h"
#include "Guard.h"
#include "LogView.h"
#include "MessageBoxes.h"
#include "Named.h"
#include "ProgramPaths.h"
#include "QtUserInterface.h"
#include "RecordingUserInterface.h"
#include "Settings.h"
#include "ToolIcon.h"
#include <QWidget>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace {

// Each test starts the window in a fresh program directory.
class MainWindowTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ProgramPaths paths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')};
    RecordingUserInterface ui;

    void SetUp() override
    {
        theEventLog().setLineLimit(DefaultLogLines);
        theEventLog().setEnabled(true);
    }

    QString curFile() const { return paths.dir + paths.name + QStringLiteral(".cur"); }
    void writeIni(const QByteArray& content)
    {
        QFile f(paths.dir + paths.name + QStringLiteral(".ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

} // namespace

// The icon the program carries is the menu entry's picture at every size, as the build rendered it:
// the same colours and transparency as the SVG drawn at that size.
TEST(ToolIcon, EverySizeIsTheSvgsPicture)
{
    // The Windows build's Qt has no SVG engine (the program needs none: it carries the pixels).
    if (QImageReader::imageFormat(QStringLiteral(VELMIRA_ICON_SVG)).isEmpty())
        GTEST_SKIP() << "Qt here cannot draw the SVG to compare with";
    const QIcon svg(QStringLiteral(VELMIRA_ICON_SVG));
    const QIcon icon = toolIcon();
    ASSERT_EQ(icon.availableSizes().size(), std::size(ToolIconSizes));
    for (const int size : ToolIconSizes) {
        const QImage drawn = svg.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage carried =
            icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(carried, drawn) << size;
    }
}

TEST_F(MainWindowTest, StartsWithItsCaptionAndUnknownValues)
{
    MainWindow form(paths);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Velmira"));
    // The task bar shows the tool's own icon, drawn from the menu entry's picture.
    EXPECT_FALSE(form.windowIcon().pixmap(32, 32).isNull());
    EXPECT_EQ(form.windowIcon().pixmap(32, 32).toImage(),
              CalibrationWindow(paths, 3).windowIcon().pixmap(32, 32).toImage());
    for (QLineEdit* box : {named<QLineEdit>(form, "currentEdit"), named<QLineEdit>(form, "phase1Edit"),
                           named<QLineEdit>(form, "phase2Edit"), named<QLineEdit>(form, "phase3Edit")})
        EXPECT_EQ(box->text(), QStringLiteral("?"));
    EXPECT_FALSE(named<QLineEdit>(form, "currentEdit")->isEnabled());
    EXPECT_EQ(named<QLabel>(form, "relayLabel")->text(), QStringLiteral("Relay ???"));
    EXPECT_TRUE(named<LogView>(form, "logView")->toPlainText().isEmpty());
    // The log is written in the panel's font, so that its columns line up, and never wrapped.
    EXPECT_EQ(named<LogView>(form, "logView")->document()->defaultFont(), form.font());
    EXPECT_EQ(named<LogView>(form, "logView")->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(named<QAction>(form, "showLogAction")->isChecked());
    EXPECT_FALSE(named<QAction>(form, "pollingAction")->isChecked());
    EXPECT_EQ(named<QAction>(form, "infoAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
    EXPECT_EQ(named<QAction>(form, "pollingAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+T")));
    EXPECT_EQ(named<QAction>(form, "showCalibrationAction")->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+G")));
    EXPECT_EQ(form.limitIndex(), 0);
    EXPECT_TRUE(form.statusPanel(0).isEmpty());
}

TEST_F(MainWindowTest, MeasurementLogGetsItsHeaderOnce)
{
    {
        MainWindow first(paths);
    }
    QFile cur(curFile());
    ASSERT_TRUE(cur.open(QIODevice::ReadOnly));
    const QByteArray header = cur.readAll();
    EXPECT_EQ(header,
              QByteArray("Date       Time      Curr0m Curr0 Curr1 Curr2 Curr3 Relay Lm Mc Mcc Zo\r\n"));
    EXPECT_EQ(header.size(), 72);
    cur.close();

    ASSERT_TRUE(cur.open(QIODevice::Append));
    cur.write("measurement\r\n");
    cur.close();
    {
        MainWindow second(paths);
    }
    ASSERT_TRUE(cur.open(QIODevice::ReadOnly));
    EXPECT_EQ(cur.readAll(), header + "measurement\r\n");
}

TEST_F(MainWindowTest, WithAnUnwritableProgramFolderTheSideFilesLiveInTheUsersFolders)
{
    QTemporaryDir home;
    const ProgramPaths moved =
        withFallbackFolders(paths, false, userFoldersFrom(home.path(), QString(), QString()));
    ASSERT_TRUE(createFallbackFolders(moved));
    {
        QFile ini(moved.settingsFile());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[init]\r\nAutoOpen=0\r\nGridLines=7\r\n");
    }
    MainWindow form(moved);
    CalibrationWindow graph(moved, form.settings().gridLines);
    EXPECT_EQ(form.settings().gridLines, 7);
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral(".local/share/velmira/velmira.cur"))));
    EXPECT_EQ(graph.dataFileName(), home.filePath(QStringLiteral(".local/share/velmira/velmira.sav")));
    // Nothing is written beside the program.
    EXPECT_TRUE(QDir(paths.dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(MainWindowTest, MemoShowsTheBoundedLogNewestFirst)
{
    writeIni("[init]\r\nLogLines=2\r\n");
    MainWindow form(paths);
    for (const char* line : {"one", "two", "three", "four \r\n"})
        addLog(QString::fromLatin1(line));
    EXPECT_EQ(named<LogView>(form, "logView")->toPlainText(), QStringLiteral("four\nthree\ntwo"));
    EXPECT_EQ(theEventLog().lines().size(), 3);
}

// The log view against the log after every line, over the limits where trimming takes one line,
// several at once (a smaller limit read later) and everything but the newest.
TEST_F(MainWindowTest, MemoMirrorsTheLogLineByLine)
{
    struct Case
    {
        int logLines;
        int added;
    };
    const Case cases[] = {{0, 5}, {1, 5}, {3, 40}, {100, 250}};
    MainWindow form(paths);
    for (const Case& c : cases) {
        theEventLog().clear();
        theEventLog().setLineLimit(50);
        for (int i = 0; i < 20; ++i)
            addLog(QStringLiteral("earlier %1").arg(i));
        theEventLog().setLineLimit(c.logLines);
        for (int i = 0; i < c.added; ++i) {
            addLog(QStringLiteral("line %1  ").arg(i));
            ASSERT_EQ(named<LogView>(form, "logView")->toPlainText(),
                      theEventLog().lines().join(QLatin1Char('\n')))
                << "LogLines " << c.logLines << ", line " << i;
        }
        EXPECT_EQ(theEventLog().lines().size(), c.logLines + 1) << c.logLines;
        EXPECT_EQ(named<LogView>(form, "logView")->firstVisibleLine(), 0) << c.logLines;
    }
    // A read-only log needs no history: each step would keep an added or trimmed line alive.
    EXPECT_FALSE(named<LogView>(form, "logView")->document()->isUndoAvailable());
    EXPECT_EQ(named<LogView>(form, "logView")->document()->availableUndoSteps(), 0);
}

// A new line moves the rows already on screen instead of painting them again; what is on screen
// afterwards must be exactly what the log view paints from scratch: the new line on top, trimmed lines
// gone, also when the technician has scrolled down or sideways.
TEST_F(MainWindowTest, MemoOnScreenMatchesAFreshPaint)
{
    struct Case
    {
        const char* name;
        int logLines;
        int before;
        int added;
        int scrolledTo;
        int scrolledRight;
    };
    const Case cases[] = {
        {"short log trimmed", 3, 0, 8, 0, 0},      {"filling up", 100, 0, 30, 0, 0},
        {"full, scrolled down", 20, 40, 12, 5, 0}, {"scrolled to the bottom", 20, 40, 6, 1000, 0},
        {"scrolled sideways", 100, 30, 5, 0, 40},  {"only the newest", 0, 0, 4, 0, 0},
    };
    writeIni("[init]\r\nAutoOpen=0\r\n"); // shown and activated: no port
    MainWindow form(paths);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWidget* viewport = named<LogView>(form, "logView")->viewport();
    for (const Case& c : cases) {
        theEventLog().clear();
        theEventLog().setLineLimit(c.logLines);
        for (int i = 0; i < c.before; ++i)
            addLog(QStringLiteral("R: 00 3C 01 F4 01 E0 02 0D 00 19 40 00 00 00 00 %1").arg(i));
        // Painted first, so that the scroll below moves pixels on screen.
        QApplication::processEvents();
        named<LogView>(form, "logView")->verticalScrollBar()->setValue(c.scrolledTo);
        named<LogView>(form, "logView")->horizontalScrollBar()->setValue(c.scrolledRight);
        QApplication::processEvents();
        for (int i = 0; i < c.added; ++i) {
            addLog(QStringLiteral("S: 5 %1").arg(i));
            named<LogView>(form, "logView")->repaint();
            QApplication::processEvents();
        }
        const QPoint at = viewport->mapTo(&form, QPoint(0, 0));
        const QImage onScreen =
            form.screen()
                ->grabWindow(form.winId(), at.x(), at.y(), viewport->width(), viewport->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage fresh = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(onScreen.size(), fresh.size()) << c.name;
        EXPECT_TRUE(onScreen == fresh) << c.name;
    }
}

TEST_F(MainWindowTest, MemoLinesCanBeSelectedAndCopied)
{
    writeIni("[init]\r\nAutoOpen=0\r\n"); // shown and activated: no port
    MainWindow form(paths);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const char* line : {"oldest", "middle", "newest"})
        addLog(QString::fromLatin1(line));
    QApplication::clipboard()->clear();
    auto copied = [&] {
        QTest::keyClick(named<LogView>(form, "logView"), Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text();
    };
    QTest::keyClick(named<LogView>(form, "logView"), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(copied(), QStringLiteral("newest\nmiddle\noldest"));

    // A click drops that selection (pressed on it, a drag would take the selected text along). A
    // drag from the start of the second row to past the end of the third selects those two lines;
    // they stay selected while newer lines push them down.
    QWidget* area = named<LogView>(form, "logView")->viewport();
    const int row = named<LogView>(form, "logView")->fontMetrics().height();
    const QPoint pastTheEnd(area->width() - 2, 2 * row + row / 2);
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(row, row / 2));
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(0, row + row / 2));
    QTest::mouseMove(area, pastTheEnd);
    QTest::mouseRelease(area, Qt::LeftButton, {}, pastTheEnd);
    EXPECT_EQ(copied(), QStringLiteral("middle\noldest"));
    addLog(QStringLiteral("later"));
    EXPECT_EQ(copied(), QStringLiteral("middle\noldest"));
}

TEST_F(MainWindowTest, AboutAndShowLog)
{
    MainWindow form(paths);
    named<QAction>(form, "aboutAction")->trigger();
    EXPECT_EQ(ui.texts(BoxKind::Info), QStringList{QStringLiteral("Velmira measure service")});
    named<QAction>(form, "showLogAction")->trigger();
    EXPECT_FALSE(named<QAction>(form, "showLogAction")->isChecked());
    named<QAction>(form, "showLogAction")->trigger();
    EXPECT_TRUE(named<QAction>(form, "showLogAction")->isChecked());
}

TEST_F(MainWindowTest, ExitClosesTheWindow)
{
    MainWindow form(paths);
    form.show();
    ASSERT_TRUE(form.isVisible());
    named<QAction>(form, "exitAction")->trigger();
    EXPECT_FALSE(form.isVisible());
}

TEST(RealMessageBox, EscapeOnTheThreeButtonQuestionIsCancel)
{
    QtUserInterface boxes;
    QTimer::singleShot(50, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(boxes.messageBox(BoxKind::YesNoCancel, QStringLiteral("Question"),
                               QStringLiteral("Data modified! Save?")),
              IDCANCEL);
}

// A handler that lets a conversion error through instead of reporting it at its own edge.
class LeakyHandler : public QObject
{
public:
    bool after = false;

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        strToInt(QStringLiteral("1 2"));
        after = true;
        return true;
    }
};

TEST(TopLevelErrorReport, AnErrorEndsTheHandlerAndIsShown)
{
    RecordingUserInterface ui;
    // The error reaches the application object's report straight from the handler. (Sent as a
    // click, it would also skip the clean-up of Qt's own frames in between, which are built
    // without unwinding: the leak checker sees Qt's copy of the mouse event left behind.)
    LeakyHandler handler;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&handler, &event);
    EXPECT_FALSE(handler.after);
    // The box waits until the handler has returned.
    EXPECT_TRUE(ui.boxes.isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(ui.texts(BoxKind::Error), QStringList{QStringLiteral("'1 2' is not a valid integer value")});

    guarded([] { throw AppError::divisionByZero(); });
    EXPECT_EQ(ui.texts(BoxKind::Error).last(), QStringLiteral("Floating point division by zero"));
}

TEST_F(MainWindowTest, TheLogCannotBeTypedInto)
{
    MainWindow form(paths);
    addLog(QStringLiteral("COM port opened"));
    form.show();
    named<LogView>(form, "logView")->setFocus();
    QTest::keyClicks(named<LogView>(form, "logView"), QStringLiteral("x"));
    QTest::keyClick(named<LogView>(form, "logView"), Qt::Key_Return);
    EXPECT_EQ(named<LogView>(form, "logView")->toPlainText(), QStringLiteral("COM port opened"));
    addLog(QStringLiteral("COM port closed"));
    EXPECT_EQ(named<LogView>(form, "logView")->toPlainText(),
              QStringLiteral("COM port closed\nCOM port opened"));
}

TEST(RealFileDialog, CarriesTheRequestAndEveryFileFilterMeansEveryFile)
{
    QtUserInterface dialogs;
    QTemporaryDir dir;
    FileDialogRequest request;
    request.title = QStringLiteral("Save");
    request.filters = {QStringLiteral("*.sav"), QStringLiteral("*.epr"), QStringLiteral("*.*")};
    request.defaultSuffix = QStringLiteral(".sav");
    request.directory = dir.path();
    request.confirmOverwrite = true;

    struct Seen
    {
        QString title, suffix, directory;
        QStringList filters;
        bool detailsHidden = false, confirms = false;
    } seen;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = {dialog->windowTitle(),
                dialog->defaultSuffix(),
                dialog->directory().absolutePath(),
                dialog->nameFilters(),
                dialog->testOption(QFileDialog::HideNameFilterDetails),
                !dialog->testOption(QFileDialog::DontConfirmOverwrite)};
        dialog->reject();
    });
    EXPECT_EQ(dialogs.saveFileName(request), std::nullopt);
    EXPECT_EQ(seen.title, QStringLiteral("Save"));
    EXPECT_EQ(seen.suffix, QStringLiteral("sav"));
    EXPECT_EQ(seen.directory, QDir(dir.path()).absolutePath());
    // Shown as "*.sav", "*.epr", "*.*"; "*.*" also lists names without a dot.
    EXPECT_EQ(seen.filters, (QStringList{"*.sav (*.sav)", "*.epr (*.epr)", "*.* (*)"}));
    EXPECT_TRUE(seen.detailsHidden);
    EXPECT_TRUE(seen.confirms);
}

namespace {

// The names of the first stopCount controls keyboard users meet, from `first` on, as Tab takes
// the focus from one control to the next, joined by " > ". The focus stays on the last.
std::string tabStops(MainWindow& form, QWidget* first, int stopCount)
{
    const std::map<QWidget*, QString> names = {
        {named<QPushButton>(form, "sendDataButton"), "Send Data"},
        {named<QPushButton>(form, "getDataButton"), "Get Data"},
        {named<QPushButton>(form, "relayButton"), "Relay"},
        {named<QPushButton>(form, "getCurrentButton"), "Get Current"},
        {named<QLineEdit>(form, "currentEdit"), "current"},
        {named<QLineEdit>(form, "phase1Edit"), "L1"},
        {named<QLineEdit>(form, "phase2Edit"), "L2"},
        {named<QLineEdit>(form, "phase3Edit"), "L3"},
        {named<QButtonGroup>(form, "limitButtons")->button(0), "Max"},
        {named<QButtonGroup>(form, "limitButtons")->button(1), "Min"},
        {named<QCheckBox>(form, "manualRelayCheck"), "manual relay"},
        {named<QCheckBox>(form, "manualCurrentCheck"), "manual current"},
        {named<QCheckBox>(form, "manualLimitCheck"), "manual limit"},
        {named<LogView>(form, "logView"), "log"},
    };
    first->setFocus(Qt::TabFocusReason);
    QStringList stops;
    for (int i = 0; i < stopCount; ++i) {
        if (i > 0)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        const auto name = names.find(focus);
        stops << (name != names.end() ? name->second : focus ? focus->metaObject()->className() : "none");
    }
    return stops.join(QStringLiteral(" > ")).toStdString();
}

} // namespace

TEST_F(MainWindowTest, TabMeetsTheControlsInTheFormsOrderWithTheLimitGroupAsOneStop)
{
    writeIni("[init]\r\nAutoOpen=0\r\n");
    MainWindow form(paths);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    named<QCheckBox>(form, "manualCurrentCheck")->setChecked(true);
    named<QCheckBox>(form, "manualLimitCheck")->setChecked(true);
    ASSERT_TRUE(named<QLineEdit>(form, "currentEdit")->isEnabled());
    ASSERT_TRUE(named<QGroupBox>(form, "limitGroup")->isEnabled());

    // The group is one stop, at its checked button, whichever it is and however it was checked.
    EXPECT_EQ(tabStops(form, named<QPushButton>(form, "sendDataButton"), 11),
              "Send Data > Get Data > Relay > Get Current > current > Max > manual relay > manual current > "
              "manual limit > log > Send Data");
    form.setLimitIndex(1);
    EXPECT_EQ(tabStops(form, named<QPushButton>(form, "sendDataButton"), 11),
              "Send Data > Get Data > Relay > Get Current > current > Min > manual relay > manual current > "
              "manual limit > log > Send Data");
    // Backwards too.
    form.setLimitIndex(0);
    named<QCheckBox>(form, "manualRelayCheck")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(named<QCheckBox>(form, "manualRelayCheck"), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), named<QButtonGroup>(form, "limitButtons")->button(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), named<QLineEdit>(form, "currentEdit"));

    // Inside the group the arrow keys choose the other item.
    named<QButtonGroup>(form, "limitButtons")->button(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(form.limitIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), named<QButtonGroup>(form, "limitButtons")->button(1));
    EXPECT_EQ(tabStops(form, named<QPushButton>(form, "getCurrentButton"), 3), "Get Current > current > Min");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(form.limitIndex(), 0);
    EXPECT_EQ(tabStops(form, named<QLineEdit>(form, "currentEdit"), 3), "current > Max > manual relay");

    // Disabled controls are passed over.
    named<QCheckBox>(form, "manualCurrentCheck")->setChecked(false);
    named<QCheckBox>(form, "manualLimitCheck")->setChecked(false);
    EXPECT_EQ(tabStops(form, named<QPushButton>(form, "getCurrentButton"), 3),
              "Get Current > manual relay > manual current");
}

TEST_F(MainWindowTest, AtItsSmallestTheWindowStillShowsTheWholePanel)
{
    writeIni("[init]\r\nAutoOpen=0\r\n");
    MainWindow form(paths);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.resize(1, 1); // taken as the smallest size
    QApplication::processEvents();
    ASSERT_EQ(form.size(), form.minimumSize());

    const auto inWindow = [&](const QWidget* w) { return QRect(w->mapTo(&form, QPoint(0, 0)), w->size()); };
    const QRect menu = inWindow(form.menuBar());
    const QRect panel = inWindow(named<QWidget>(form, "valuePanel"));
    const QRect logView = inWindow(named<LogView>(form, "logView"));
    const QRect status = inWindow(form.statusBar());
    EXPECT_EQ(form.width(), 434);
    EXPECT_EQ(form.height(), menu.height() + 217 + status.height());
    EXPECT_EQ(panel, QRect(0, menu.bottom() + 1, 434, 217));
    EXPECT_LE(status.bottom(), form.rect().bottom());
    const QList<QWidget*> controls = named<QWidget>(form, "valuePanel")->findChildren<QWidget*>();
    ASSERT_GE(controls.size(), 19); // 17 on the panel, two in the limit group
    for (const QWidget* control : controls) {
        const QRect r = inWindow(control);
        const std::string name = control->metaObject()->className() + std::string(" ") +
                                 control->property("text").toString().toStdString();
        EXPECT_TRUE(panel.contains(r)) << name;
        EXPECT_FALSE(logView.intersects(r)) << name;
        EXPECT_FALSE(status.intersects(r)) << name;
        EXPECT_FALSE(menu.intersects(r)) << name;
    }
    // The log view takes what is left, down to nothing; grown again, it gets the room back first.
    EXPECT_LE(logView.top(), status.top());
    form.resize(form.width(), form.height() + 100);
    QApplication::processEvents();
    EXPECT_EQ(named<LogView>(form, "logView")->height(), 100);
    EXPECT_EQ(inWindow(named<QWidget>(form, "valuePanel")), panel);
}

// At the window's narrowest the port panel gives way: the last transaction stays readable whole,
// the port panel keeps its whole text in the tooltip.
TEST_F(MainWindowTest, AtItsNarrowestTheStatusBarShowsTheWholeTransaction)
{
    const QString port = QStringLiteral("/dev/VELMIRA-A-PORT-WITH-A-RATHER-LONG-NAME");
    writeIni("[init]\r\nAutoOpen=0\r\nport=" + port.toLatin1() + "\r\n");
    MainWindow form(paths);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.setStatusPanel(1, QStringLiteral(" 0x05 0x00 0x00 0x00 0x00"));
    form.resize(1, form.height());
    QApplication::processEvents();
    ASSERT_EQ(form.width(), 434);

    const auto* transaction = named<QLabel>(form, "transactionPanel");
    const auto* portPanel = named<QLabel>(form, "portPanel");
    EXPECT_GE(transaction->contentsRect().width(),
              transaction->fontMetrics().horizontalAdvance(transaction->text()));
    EXPECT_EQ(portPanel->text(), port + QStringLiteral(" closed"));
    EXPECT_EQ(portPanel->toolTip(), portPanel->text());
    EXPECT_GT(portPanel->contentsRect().width(), 0);
    EXPECT_LE(portPanel->mapTo(&form, QPoint(portPanel->width(), 0)).x(), form.width());
    // The state word stays whole, not "…sed".
    EXPECT_EQ(named<ElidedLabel>(form, "portPanel")->shownText(), QStringLiteral("closed"));
    // In the desktop's font as the desktop sets it, not in the bold of the panels around it.
    EXPECT_EQ(portPanel->font().family(), QApplication::font().family());
    EXPECT_EQ(portPanel->font().weight(), QApplication::font().weight());

    // With room enough, nothing is cut.
    form.resize(1000, form.height());
    QApplication::processEvents();
    EXPECT_GE(portPanel->contentsRect().width(),
              portPanel->fontMetrics().horizontalAdvance(portPanel->text()));
    EXPECT_GE(transaction->contentsRect().width(),
              transaction->fontMetrics().horizontalAdvance(transaction->text()));
}
