#pragma once

#include "CalGridView.h"
#include "CalibrationWindow.h"
#include "DeviceSession.h"
#include "EventLog.h"
#include "MainWindow.h"
#include "Named.h"
#include "ProgramPaths.h"
#include "Settings.h"
#include <QAction>
#include <QApplication>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// The tool's two windows as the program makes them, on one device session, in a fresh program directory whose
// settings switch the automatic opening off (unless asked) and name the port (by default one that does not
// exist) and may add more keys, with the main window shown.
class ToolWindows : public ::testing::Test
{
public:
    QTemporaryDir dir;
    ProgramPaths paths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')};
    Settings settings;
    std::unique_ptr<DeviceSession> session;
    std::unique_ptr<MainWindow> main;
    std::unique_ptr<CalibrationWindow> graph;

    void StartWindows(const QByteArray& port = {}, bool autoOpen = false, const QByteArray& moreSettings = {})
    {
        theEventLog().setEnabled(true);
        QFile ini(paths.dir + paths.name + QStringLiteral(".ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[init]\r\nAutoOpen=" + QByteArray(autoOpen ? "1" : "0") + "\r\nport=" +
                  (port.isEmpty() ? QFile::encodeName(dir.filePath(QStringLiteral("no-port"))) : port) +
                  "\r\n" + moreSettings);
        ini.close();
        session = std::make_unique<DeviceSession>(settings);
        main = std::make_unique<MainWindow>(paths, settings, *session);
        graph = std::make_unique<CalibrationWindow>(paths, settings, session.get());
        main->setCalibrationWindow(graph.get());
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    void showGraph()
    {
        named<QAction>(*main, "showCalibrationAction")->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graph.get()));
    }
    // The calibration window shown and active, its grid taking the keys.
    void showGraphWithGridFocused()
    {
        showGraph();
        graph->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(graph.get()));
        named<CalGridView>(*graph, "gridView")->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (main && named<QAction>(*main, "pollingAction")->isChecked())
            named<QAction>(*main, "pollingAction")->trigger();
        // Nothing left to ask about when the windows go.
        if (graph)
            graph->setModified(false);
        main.reset();
        graph.reset();
        session.reset();
    }

private:
};
