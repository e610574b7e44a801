// The recovery copy of unsaved calibration data through the real windows and boxes: kept a moment
// after an edit, gone once the data is saved, loaded over or cleared, kept when the technician
// leaves without saving, and offered at the next start.
#include "CalGrid.h"
#include "CalGridView.h"
#include "CalibrationWindow.h"
#include "EventLog.h"
#include "FileContent.h"
#include "MainWindow.h"
#include "Named.h"
#include "RealBoxes.h"
#include "RecoveryCopy.h"
#include "SavFile.h"
#include "ToolWindows.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <signal.h>

namespace {

const QDateTime Written(QDate(2026, 3, 4), QTime(5, 6, 7));
const QString Offer = QStringLiteral("Unsaved calibration data from 2026-03-04 05:06:07 was kept. Load it?");
constexpr int CopyWaitMs = 5000;

class RecoveryBoxes : public ToolWindows
{
public:
    RecoveryCopy copy() const { return RecoveryCopy(paths.dataDir(), paths.name); }

    // The tool as the program starts it; a copy's question is answered by the boxes.
    void startTool()
    {
        StartWindows();
        showGraphWithGridFocused();
    }
    // The tool's close by the technician and its normal end, with what is unsaved left unsaved.
    void endTool()
    {
        main->close();
        main.reset();
        graph.reset();
        session.reset();
    }
    // Types a current into a row's cell and takes it with Enter, as the technician does.
    void typeCurrent(int row, const QString& text)
    {
        auto* view = named<CalGridView>(*graph, "gridView");
        QTest::mouseClick(
            view->viewport(), Qt::LeftButton, {},
            view->visualRect(view->model()->index(row - 1, CalGrid::CurrentColumn - 1)).center());
        QTest::keyClicks(view, text.left(1));
        ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The editor hands its text over through the event loop.
        QApplication::processEvents();
    }
    bool waitForCopy(const QByteArray& content)
    {
        return QTest::qWaitFor([&] { return fileContent(copy().fileName()) == content; }, CopyWaitMs);
    }
    void saveAs(RealBoxes& boxes, const QString& fileName)
    {
        boxes.onDialog(RealBoxes::typeAndAccept(fileName));
        named<QAction>(*graph, "saveAction")->trigger();
        boxes.settle();
    }
};

struct RemovingAction
{
    const char* name;
    // Acts through the Data menu and its boxes; bytes: the copy's before.
    std::function<void(RecoveryBoxes&, RealBoxes&, const QByteArray& bytes)> act;
    bool modifiedAfter;
};

class CopyRemovedBy : public RecoveryBoxes, public ::testing::WithParamInterface<RemovingAction>
{
};

void PrintTo(const RemovingAction& action, std::ostream* os)
{
    *os << action.name;
}

} // namespace

// An edit reaches the copy within a moment, as Save would write the grid; Save, Load and Clear
// leave no copy behind, and none comes back afterwards.
TEST_P(CopyRemovedBy, TheDataMenu)
{
    RealBoxes boxes;
    startTool();
    typeCurrent(2, QStringLiteral("5"));
    ASSERT_EQ(graph->grid().cell(CalGrid::CurrentColumn, 2), QStringLiteral("5 .  "));
    ASSERT_TRUE(waitForCopy(savText(graph->grid())));
    const QByteArray bytes = fileContent(copy().fileName());

    GetParam().act(*this, boxes, bytes);

    EXPECT_FALSE(copy().exists());
    EXPECT_EQ(graph->isModified(), GetParam().modifiedAfter);
    boxes.settle(700);
    EXPECT_FALSE(copy().exists());
    EXPECT_TRUE(boxes.seen.size() <= 1) << boxes.texts().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    SaveLoadAndClear, CopyRemovedBy,
    ::testing::Values(RemovingAction{"Save",
                                     [](RecoveryBoxes& t, RealBoxes& boxes, const QByteArray& bytes) {
                                         const QString saved = t.dir.filePath(QStringLiteral("saved.sav"));
                                         t.saveAs(boxes, saved);
                                         // The copy held exactly what Save writes.
                                         EXPECT_EQ(fileContent(saved), bytes);
                                         EXPECT_TRUE(boxes.seen.isEmpty());
                                     },
                                     false},
                      RemovingAction{"Load",
                                     [](RecoveryBoxes& t, RealBoxes& boxes, const QByteArray&) {
                                         const QString other = t.dir.filePath(QStringLiteral("other.sav"));
                                         QFile file(other);
                                         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                                         file.write("1.0\r\n30\r\n30\r\n30\r\n");
                                         file.close();
                                         boxes.onDialog(RealBoxes::typeAndAccept(other));
                                         named<QAction>(*t.graph, "loadAction")->trigger();
                                         boxes.settle();
                                         EXPECT_EQ(t.graph->grid().cell(CalGrid::CurrentColumn, 1),
                                                   QStringLiteral("1.0"));
                                         EXPECT_TRUE(boxes.seen.isEmpty());
                                     },
                                     false},
                      RemovingAction{"Clear",
                                     [](RecoveryBoxes& t, RealBoxes& boxes, const QByteArray&) {
                                         boxes.answer(QMessageBox::Yes);
                                         named<QAction>(*t.graph, "clearAction")->trigger();
                                         ASSERT_TRUE(boxes.waitForBoxes(1));
                                         EXPECT_EQ(boxes.texts(), QStringList{"Are you sure?"});
                                         EXPECT_NE(t.graph->grid().cell(CalGrid::CurrentColumn, 2),
                                                   QStringLiteral("5 .  "));
                                     },
                                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy the tool finds beside a grid with nothing unsaved (left by another start of the tool
// that since saved elsewhere) goes with the tool's normal end, without a question.
TEST_F(RecoveryBoxes, ANormalEndWithoutUnsavedDataRemovesTheCopy)
{
    RealBoxes boxes;
    startTool();
    copy().write("0.0\r\n");
    ASSERT_FALSE(graph->isModified());
    endTool();
    boxes.settle();
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(copy().exists());
}

// A copy offered at a start whose port will not open: the question is answered first, and only
// then does the port's box open, not over the question.
TEST_F(RecoveryBoxes, ThePortsBoxWaitsForTheCopysQuestion)
{
    copy().write("0.0\r\n");
    RealBoxes boxes;
    int openBoxes = 0;
    boxes.whileOpen = [&](const RealBoxes::Seen&) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        openBoxes = int(std::count_if(windows.begin(), windows.end(),
                                      [](QWidget* w) { return w->isVisible() && qobject_cast<QMessageBox*>(w); }));
    };
    boxes.answer(QMessageBox::No);
    StartWindows({}, true);
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_EQ(boxes.seen.value(0).text.left(28), Offer.left(28));
    EXPECT_EQ(openBoxes, 1);
    ASSERT_TRUE(boxes.waitForBoxes(2));
    EXPECT_TRUE(boxes.seen.value(1).text.startsWith(QStringLiteral("CreateFile INVALID_HANDLE_VALUE")))
        << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(openBoxes, 1);
}

namespace {

struct StartAnswer
{
    const char* name;
    QMessageBox::StandardButton answer;
};

class NextStart : public RecoveryBoxes, public ::testing::WithParamInterface<StartAnswer>
{
};

void PrintTo(const StartAnswer& answer, std::ostream* os)
{
    *os << answer.name;
}

} // namespace

// "No" to "Data modified! Save?" keeps the copy, with the last edit made just before the close.
// The next start names the copy's time; "Yes" gives the grid back byte for byte, still unsaved,
// and "No" sets the copy aside so that the start after asks nothing.
TEST_P(NextStart, OffersTheCopyKeptWhenTheTechnicianDidNotSave)
{
    QByteArray kept;
    {
        RealBoxes boxes;
        startTool();
        typeCurrent(2, QStringLiteral("5"));
        ASSERT_TRUE(waitForCopy(savText(graph->grid())));
        // The close follows this edit within its moment: the copy must still take it.
        typeCurrent(3, QStringLiteral("12"));
        kept = savText(graph->grid());
        boxes.answer(QMessageBox::No);
        endTool();
        EXPECT_EQ(boxes.texts(), QStringList{"Data modified! Save?"});
    }
    ASSERT_EQ(fileContent(copy().fileName()), kept);
    {
        QFile file(copy().fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(Written, QFileDevice::FileModificationTime));
    }

    RealBoxes boxes;
    boxes.answer(GetParam().answer);
    startTool();
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_EQ(boxes.texts(), QStringList{Offer});
    EXPECT_EQ(boxes.seen.value(0).title, QStringLiteral("Question"));

    const QString aside = paths.dataDir() + QStringLiteral("velmira-recovery-20260304-050607.sav");
    if (GetParam().answer == QMessageBox::Yes) {
        EXPECT_TRUE(graph->isModified());
        EXPECT_EQ(graph->grid().cell(CalGrid::CurrentColumn, 3), QStringLiteral("12.  "));
        // Until it is saved the copy stays as it was.
        boxes.settle(700);
        EXPECT_EQ(fileContent(copy().fileName()), kept);
        EXPECT_EQ(copy().lastWritten(), Written);
        const QString saved = dir.filePath(QStringLiteral("saved.sav"));
        saveAs(boxes, saved);
        EXPECT_EQ(fileContent(saved), kept);
        EXPECT_FALSE(graph->isModified());
        EXPECT_FALSE(copy().exists());
        EXPECT_FALSE(QFile::exists(aside));
    } else {
        EXPECT_FALSE(graph->isModified());
        EXPECT_NE(savText(graph->grid()), kept);
        EXPECT_FALSE(copy().exists());
        EXPECT_EQ(fileContent(aside), kept);
        endTool();
        RealBoxes again;
        startTool();
        again.settle();
        EXPECT_TRUE(again.seen.isEmpty()) << again.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(fileContent(aside), kept);
    }
}

INSTANTIATE_TEST_SUITE_P(YesAndNo, NextStart,
                         ::testing::Values(StartAnswer{"Yes", QMessageBox::Yes},
                                           StartAnswer{"No", QMessageBox::No}),
                         [](const auto& info) { return std::string(info.param.name); });

// A meter's reading and the tool's request before it ends reach the copy at once, without the
// moment's wait: a run's point took its time with live current.
TEST_F(RecoveryBoxes, AReadingAndARequestAreKeptAtOnce)
{
    RealBoxes boxes;
    startTool();
    PhaseReadings readings{};
    readings[0].average = 301;
    readings[1].average = 302;
    readings[2].average = 303;
    graph->writeDeviceReadings(2, readings);
    EXPECT_EQ(fileContent(copy().fileName()), savText(graph->grid()));
    EXPECT_EQ(graph->grid().cell(CalGrid::FirstReadingColumn, 2), QStringLiteral("301 "));

    typeCurrent(3, QStringLiteral("7"));
    graph->keepRecoveryCopyNow();
    EXPECT_EQ(fileContent(copy().fileName()), savText(graph->grid()));
    EXPECT_EQ(graph->grid().cell(CalGrid::CurrentColumn, 3), QStringLiteral("7 .  "));
    boxes.settle();
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
}

// A copy that cannot be written is told in the log once, never in a box, however many points
// follow; once it can be written again a new failure is told again.
TEST_F(RecoveryBoxes, AFailedCopyIsLoggedOnceWithoutABox)
{
    RealBoxes boxes;
    startTool();
    const QString folder = paths.dir;
    paths.dir = dir.filePath(QStringLiteral("gone")) + QLatin1Char('/');
    const QString failed = QStringLiteral("Recovery copy not written: ") + paths.dir +
                           QStringLiteral("velmira-recovery.sav: No such file or directory");
    theEventLog().clear();
    for (int row = 1; row <= 3; ++row)
        graph->writeDeviceReadings(row, PhaseReadings{});
    EXPECT_EQ(theEventLog().lines().filter(QStringLiteral("Recovery copy")), QStringList{failed});

    paths.dir = folder;
    graph->writeDeviceReadings(1, PhaseReadings{});
    EXPECT_TRUE(copy().exists());
    paths.dir = dir.filePath(QStringLiteral("gone")) + QLatin1Char('/');
    graph->writeDeviceReadings(2, PhaseReadings{});
    EXPECT_EQ(theEventLog().lines().filter(QStringLiteral("Recovery copy")), (QStringList{failed, failed}));
    paths.dir = folder;
    boxes.settle();
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
}

// A tool killed a second after an edit (SIGKILL: no handler, no destructor runs) has left its
// copy; the next start offers it and gives the grid back byte for byte.
TEST_F(RecoveryBoxes, AToolKilledASecondAfterAnEditIsOfferedItsEdit)
{
    {
        QFile ini(paths.dir + paths.name + QStringLiteral(".ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[init]\r\nAutoOpen=0\r\nport=" +
                  QFile::encodeName(dir.filePath(QStringLiteral("no-port"))) + "\r\n");
    }
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(VELMIRA_EDIT_AND_WAIT), {paths.dir});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tool.waitForReadyRead(10);
            return tool.peek(64).contains("edited") || tool.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_EQ(tool.state(), QProcess::Running) << "the tool did not make its edit";
    QTest::qWait(1000);
    ::kill(static_cast<pid_t>(tool.processId()), SIGKILL);
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitStatus(), QProcess::CrashExit);

    ASSERT_TRUE(copy().exists());
    const QByteArray kept = fileContent(copy().fileName());
    const QString when = copy().lastWritten().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    RealBoxes boxes;
    boxes.answer(QMessageBox::Yes);
    startTool();
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral("Unsaved calibration data from %1 was kept. Load it?").arg(when)});
    EXPECT_EQ(graph->grid().cell(CalGrid::CurrentColumn, 2), QStringLiteral("5 .  "));
    EXPECT_TRUE(graph->isModified());
    const QString saved = dir.filePath(QStringLiteral("saved.sav"));
    saveAs(boxes, saved);
    EXPECT_EQ(fileContent(saved), kept);
}

namespace {

struct FailedOffer
{
    const char* name;
    QByteArray copyBytes;
    QMessageBox::StandardButton answer;
    bool goneWhileAsking; // the copy vanishes while the question waits (another start took it)
    QString reason;       // after the copy's name in the error box
};

class FailedOfferShows : public RecoveryBoxes, public ::testing::WithParamInterface<FailedOffer>
{
};

void PrintTo(const FailedOffer& offer, std::ostream* os)
{
    *os << offer.name;
}

} // namespace

// An offered copy that cannot be loaded or set aside: one error box naming it after the question,
// and the tool starts with its grid as it was, nothing unsaved.
TEST_P(FailedOfferShows, OneBoxNamingTheCopy)
{
    const FailedOffer& offer = GetParam();
    copy().write(offer.copyBytes);
    {
        QFile file(copy().fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(Written, QFileDevice::FileModificationTime));
    }
    RealBoxes boxes;
    boxes.answer(offer.answer);
    if (offer.goneWhileAsking)
        boxes.whileOpen = [this](const RealBoxes::Seen&) { ASSERT_TRUE(QFile::remove(copy().fileName())); };
    startTool();
    ASSERT_TRUE(boxes.waitForBoxes(2));
    boxes.settle();

    EXPECT_EQ(boxes.texts(), (QStringList{Offer, copy().fileName() + QStringLiteral(": ") + offer.reason}));
    EXPECT_EQ(boxes.seen.value(1).title, QStringLiteral("Error"));
    EXPECT_FALSE(graph->isModified());
    EXPECT_EQ(graph->grid().cell(CalGrid::CurrentColumn, 1), QStringLiteral("0.0"));
    EXPECT_EQ(copy().exists(), !offer.goneWhileAsking);
}

INSTANTIATE_TEST_SUITE_P(
    LoadAndSetAside, FailedOfferShows,
    ::testing::Values(FailedOffer{"YesToALineNoCellCanHold", "9.9\r\n" + QByteArray(300, '1') + "\r\n",
                                  QMessageBox::Yes, false,
                                  QStringLiteral("line 2 is longer than 255 characters")},
                      FailedOffer{"YesToACopyGoneMeanwhile", "9.9\r\n", QMessageBox::Yes, true,
                                  QStringLiteral("No such file or directory")},
                      FailedOffer{"NoToACopyGoneMeanwhile", "9.9\r\n", QMessageBox::No, true,
                                  QStringLiteral("No such file or directory")}),
    [](const auto& info) { return std::string(info.param.name); });
