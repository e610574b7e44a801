#include "CalibrationWindow.h"
#include "CommandLine.h"
#include "DeviceSession.h"
#include "MainWindow.h"
#include "ProgramPaths.h"
#include "Settings.h"
#include "VelmiraApplication.h"

#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Read before the application object exists: --help, --version and --list-ports need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLineRequest request = parseCommandLine(arguments);
    // The kernel's link names the executable itself, also when it was started through a link on PATH.
    ProgramPaths paths = locateProgram(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    if (request.action != CommandLineAction::StartWindows) {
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
    mainWindow.show();
#ifdef VELMIRA_QUIT_AFTER_FIRST_SHOW
    // The start-up benchmark's build: the whole start up to the main window's first showing.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
#endif
    return app.exec();
}
