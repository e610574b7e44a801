#include "ToolMain.h"

#include "CalibrationWindow.h"
#include "CommandLine.h"
#include "ConsoleOutput.h"
#include "DeviceSession.h"
#include "EventLog.h"
#include "MainWindow.h"
#include "ProgramPaths.h"
#include "Settings.h"
#include "TerminationSignals.h"
#include "VelmiraApplication.h"

#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

int runTool(int argc, char* argv[], const ToolShown& shown)
{
    // Read before the application object exists: --help, --version and --list-ports need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLineRequest request = parseCommandLine(arguments);
    ProgramPaths paths = locateProgram(runningExecutablePath());
    if (request.action != CommandLineAction::StartWindows) {
        useStartingConsole();
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (paths.name.isEmpty())
            paths.name = QStringLiteral("velmira");
        return answerCommandLine(request, paths, out, err);
    }

    VelmiraApplication app(argc, argv);
    paths = locateProgram(QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath());
    // A system-wide install: the technician's own folders hold the settings and data instead.
    createFallbackFolders(paths);
    // The task-bar title. Not the display name: Qt would append that to every caption.
    QCoreApplication::setApplicationName(QStringLiteral("<Velmira>"));
    // Lets Wayland desktops match the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.velmira.Velmira"));

    // One conversation with the meter for both windows. The main window reads the settings file,
    // whose grid lines the calibration window is built with; the session reads the port from it.
    Settings settings;
    settings.portForThisRun = request.port;
    DeviceSession session(settings);
    MainWindow mainWindow(paths, settings, session);
    CalibrationWindow calibrationWindow(paths, settings, &session);
    mainWindow.setCalibrationWindow(&calibrationWindow);
    // Taken into the event loop: a live source is switched off and the data kept before the end.
    TerminationSignals endRequests;
    QObject::connect(&endRequests, &TerminationSignals::endRequested, &mainWindow, [&](const QString& name) {
        addLog(QStringLiteral("%1 received: ending without questions").arg(name));
        mainWindow.endWithoutQuestions();
    });
    mainWindow.show();
    if (shown)
        shown(mainWindow, calibrationWindow);
    return app.exec();
}
