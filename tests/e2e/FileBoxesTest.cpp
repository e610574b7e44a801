// File errors of the calibration window through the real boxes: each box says which file failed.
#include "CalGrid.h"
#include "CalibrationWindow.h"
#include "MainWindow.h"
#include "Named.h"
#include "NonRegularFiles.h"
#include "ProgramPaths.h"
#include "RealBoxes.h"
#include "Settings.h"
#include "ToolWindows.h"

#include "EventLog.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

class FileBoxes : public ToolWindows
{
public:
    void SetUp() override
    {
        StartWindows();
        showGraph();
    }

    void setRow(int row, const QStringList& texts)
    {
        for (int i = 0; i < texts.size(); ++i)
            graph->grid().setCell(CalGrid::CurrentColumn + i, row, texts[i]);
    }
};

} // namespace

// A program folder that is gone: all six files of the run fail, one box each, and every box
// names its file.
TEST_F(FileBoxes, GenerateNamesEveryFileItCannotWrite)
{
    setRow(1, {"0.0", "2", "2", "2"});
    setRow(2, {"2", "61", "61", "61"});
    const QString gone = dir.filePath(QStringLiteral("gone")) + QLatin1Char('/');
    paths.dir = gone;
    RealBoxes boxes;
    named<QAction>(*graph, "correctionTablesAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(6));
    boxes.settle();

    QStringList expected;
    for (int n = 1; n <= 3; ++n) {
        expected << gone + paths.name + QString::number(n) +
                        QStringLiteral(".inc: No such file or directory");
        expected << gone + QStringLiteral("corrtable%1.inc: No such file or directory").arg(n);
    }
    EXPECT_EQ(boxes.texts(), expected);
    for (const RealBoxes::Seen& box : boxes.seen)
        EXPECT_EQ(box.title, QStringLiteral("Error"));
}

// A ".sav" that is one line of megabytes is not calibration data: Load shows one box naming the
// file and the grid keeps what it held.
TEST_F(FileBoxes, LoadRefusesAFileWithALineNoCellCanHold)
{
    setRow(1, {"0.0", "2", "2", "2"});
    const QString sav = dir.filePath(QStringLiteral("huge.sav"));
    QFile file(sav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(50 * 1024 * 1024, '1'));
    file.close();
    RealBoxes boxes;
    boxes.onDialog(RealBoxes::typeAndAccept(sav));
    named<QAction>(*graph, "loadAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(1));
    boxes.settle();

    EXPECT_EQ(boxes.dialogsSeen, 1);
    EXPECT_EQ(boxes.texts(), QStringList{sav + QStringLiteral(": line 1 is longer than 255 characters")});
    EXPECT_EQ(graph->grid().cell(2, 1), QStringLiteral("0.0"));
    EXPECT_EQ(graph->grid().cell(3, 1), QStringLiteral("2"));
    EXPECT_EQ(graph->dataFileName(), sav);
}

// A pipe or a link to a terminal typed into the Open dialog: Load answers at once with one box naming
// it, and the grid and its unsaved mark stay as they were. Fresh windows for each, so that the dialog
// does not start on the file of the case before.
class LoadOfANonRegularFile : public FileBoxes,
                              public ::testing::WithParamInterface<QString NonRegularFiles::*>
{
};

TEST_P(LoadOfANonRegularFile, IsRefusedWithoutWaiting)
{
    NonRegularFiles files(dir.path());
    ASSERT_TRUE(files.isValid());
    const QString name = files.*GetParam();
    setRow(1, {"0.0", "2", "2", "2"});
    graph->setModified(true);
    WaitRescue rescue(files);
    RealBoxes boxes;
    boxes.onDialog(RealBoxes::typeAndAccept(name));
    named<QAction>(*graph, "loadAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(1));
    boxes.settle();
    EXPECT_TRUE(rescue.dismiss()) << "Load waited on " << name.toStdString();

    EXPECT_EQ(boxes.dialogsSeen, 1);
    EXPECT_EQ(boxes.texts(), QStringList{name + QStringLiteral(": not a regular file")});
    EXPECT_EQ(boxes.seen.value(0).title, QStringLiteral("Error"));
    EXPECT_EQ(graph->grid().cell(2, 1), QStringLiteral("0.0"));
    EXPECT_EQ(graph->grid().cell(3, 1), QStringLiteral("2"));
    EXPECT_TRUE(graph->isModified());
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LoadOfANonRegularFile);
INSTANTIATE_TEST_SUITE_P(PipeAndTerminal, LoadOfANonRegularFile, ::testing::ValuesIn(NonRegularFiles::openDialogNames()),
                         [](const auto& info) {
                             return info.param == &NonRegularFiles::pipe ? "Pipe" : "Terminal";
                         });

namespace {

// Ends the test program with a message when a step has not returned in time: a main thread caught
// in a loop can neither fail a check nor answer a box.
class HangGuard
{
public:
    HangGuard(const char* step, std::chrono::seconds limit)
        : watcher([this, step, limit] {
              std::unique_lock lock(mutex);
              if (!finished.wait_for(lock, limit, [this] { return done; })) {
                  std::fprintf(stderr, "%s did not return within %lld s\n", step,
                               static_cast<long long>(limit.count()));
                  std::_Exit(1);
              }
          })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_one();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watcher;
};

struct FarOffRow
{
    const char* name;
    QByteArray row; // current and the three readings, one line each
    QString largest;
};

class LoadOfFarOffValues : public FileBoxes, public ::testing::WithParamInterface<FarOffRow>
{
};

} // namespace

// With "Show deviation" on, a file whose current or reading lies far beyond the device's range
// (a slip of the keyboard in a hand-edited file) loads at once: no box, the view drawn to a scale
// that holds the point, and each channel's largest deviation in the log, readably.
TEST_P(LoadOfFarOffValues, ReturnsAtOnceWithTheDeviationView)
{
    const QString sav = dir.filePath(QStringLiteral("far-off.sav"));
    QFile file(sav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0.0\r\n0\r\n0\r\n0\r\n" + GetParam().row);
    file.close();
    named<QAction>(*graph, "showDeviationAction")->trigger();
    ASSERT_TRUE(named<QAction>(*graph, "showDeviationAction")->isChecked());
    theEventLog().clear();

    RealBoxes boxes;
    boxes.onDialog(RealBoxes::typeAndAccept(sav));
    {
        const HangGuard guard("Load with the deviation view on", std::chrono::seconds(30));
        named<QAction>(*graph, "loadAction")->trigger();
        boxes.settle();
    }

    EXPECT_EQ(boxes.dialogsSeen, 1);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
    QStringList expected;
    for (int channel = 3; channel >= 1; --channel)
        expected << QStringLiteral("ADC%1 deviation: largest %2 A, outside +-0.5 A")
                        .arg(channel)
                        .arg(GetParam().largest);
    EXPECT_EQ(theEventLog().lines().mid(0, 3), expected);
    // The near points are still drawn: ADC3's aqua line (over the others) from the point at 0 A.
    const QImage picture = named<QWidget>(*graph, "graph")->grab().toImage();
    bool aqua = false;
    for (int y = 0; y < picture.height() && !aqua; ++y) {
        for (int x = 0; x < picture.width() && !aqua; ++x)
            aqua = picture.pixelColor(x, y) == QColor(0, 255, 255);
    }
    EXPECT_TRUE(aqua);
}

INSTANTIATE_TEST_SUITE_P(CurrentAndReading, LoadOfFarOffValues,
                         ::testing::Values(FarOffRow{"CurrentOf1e300", "1e300\r\n300\r\n300\r\n300\r\n",
                                                     QStringLiteral("-1e+300")},
                                           FarOffRow{"ReadingOf3000000",
                                                     "10.0\r\n3000000\r\n3000000\r\n3000000\r\n",
                                                     QStringLiteral("+99990.00")},
                                           FarOffRow{"NegativeCurrentOf1e308", "-1e308\r\n0\r\n0\r\n0\r\n",
                                                     QStringLiteral("+1e+308")}),
                         [](const auto& info) { return std::string(info.param.name); });
