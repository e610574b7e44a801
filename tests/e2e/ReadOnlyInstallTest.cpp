// A read-only install through the real windows: whoever installed the tool put a settings file
// beside the program; the program folder cannot be written, so what the tool writes goes to the
// technician's own settings file, which is read over the installed one.
#include "CalGridView.h"
#include "FileContent.h"
#include "Named.h"
#include "RealBoxes.h"
#include "ToolWindows.h"
#include "VirtualDevice.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class ReadOnlyInstall : public ToolWindows
{
public:
    VirtualDevice device;
    QTemporaryDir home;
    QString installedFile;

    void SetUp() override
    {
        ASSERT_TRUE(device.isValid());
        device.start();
        paths = withFallbackFolders(paths, writesBesideProgram(false),
                                    userFoldersFrom(home.path(), QString(), QString()));
        ASSERT_TRUE(createFallbackFolders(paths));
        installedFile = paths.installedSettingsFile();
    }
    void TearDown() override
    {
        ToolWindows::TearDown();
        ::chmod(QFile::encodeName(paths.dir).constData(), 0700);
    }
};

} // namespace

TEST_F(ReadOnlyInstall, TheSettingsBesideTheProgramAreHonouredAndChangesGoToTheOwnFile)
{
    const QString slave = QString::fromStdString(device.slavePath());
    const QByteArray installed =
        "[init]\r\nAutoOpen=0\r\nport=" + QFile::encodeName(slave) + "\r\nGridLines=7\r\nTimer=3\r\n";
    {
        QFile file(installedFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(installed);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(paths.dir).constData(), 0555), 0);
    theEventLog().setEnabled(true);
    session = std::make_unique<DeviceSession>(settings);
    main = std::make_unique<MainWindow>(paths, settings, *session);
    graph = std::make_unique<CalibrationWindow>(paths, settings, session.get());
    main->setCalibrationWindow(graph.get());
    // Checked before the window is shown: a dropped AutoOpen=0 would open the default port.
    ASSERT_FALSE(settings.autoOpen);
    EXPECT_EQ(settings.gridLines, 7);
    EXPECT_EQ(settings.timerInterval, 3);
    EXPECT_EQ(named<CalGridView>(*graph, "gridView")->model()->rowCount(), 7);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));

    // AutoOpen=0: the first activation opens nothing; the panel names the installed port.
    RealBoxes boxes;
    main->activateWindow();
    boxes.settle(300);
    EXPECT_FALSE(session->portOpen());
    EXPECT_EQ(named<QLabel>(*main, "portPanel")->text(), slave + QStringLiteral(" closed"));

    // "Get Data" opens that port and the meter answers.
    QTest::mouseClick(named<QPushButton>(*main, "getDataButton"), Qt::LeftButton);
    boxes.settle(300);
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_TRUE(session->portOpen());
    EXPECT_EQ(device.frames().size(), 1u);

    // The interval the technician sets is written to the own file and read over the installed one.
    boxes.onDialog(RealBoxes::typeAndAccept(QStringLiteral("9")));
    named<QAction>(*main, "setIntervalAction")->trigger();
    boxes.settle(300);
    EXPECT_EQ(boxes.dialogsSeen, 1);
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_TRUE(fileContent(paths.settingsFile()).contains("timer=9"))
        << fileContent(paths.settingsFile()).constData();
    Settings next;
    next.nameFiles(paths);
    EventLog log;
    next.readStart(log);
    EXPECT_EQ(next.timerInterval, 9);
    EXPECT_EQ(next.gridLines, 7);
    EXPECT_FALSE(next.autoOpen);

    // Nothing was written beside the program.
    EXPECT_EQ(fileContent(installedFile), installed);
    EXPECT_EQ(QDir(paths.dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("velmira.ini")});
}
