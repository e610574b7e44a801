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

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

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

INSTANTIATE_TEST_SUITE_P(PipeAndTerminal, LoadOfANonRegularFile,
                         ::testing::Values(&NonRegularFiles::pipe, &NonRegularFiles::terminalLink),
                         [](const auto& info) {
                             return info.param == &NonRegularFiles::pipe ? "Pipe" : "Terminal";
                         });
