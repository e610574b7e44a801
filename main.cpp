#include "CalibrationWindow.h"
#include "CommandLine.h"
#include "DeviceSession.h"
#include "MainWindow.h"
#include "ProgramPaths.h"
#include "Settings.h"
#include "VelmiraApplication.h"

#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Read before the application object exists: --help, --version and --list-ports need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLineRequest request = ParseCommandLine(arguments);
    if (request.action != CommandLineAction::StartWindows) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        const QString name = argc > 0 ? SplitProgramPath(arguments.constFirst()).name : QString();
        return AnswerCommandLine(request, name.isEmpty() ? QStringLiteral("velmira") : name, out, err);
    }

    VelmiraApplication app(argc, argv);
    const ProgramPaths paths =
        SplitProgramPath(QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath());
    // The task-bar title. Not the display name: Qt would append that to every caption.
    QCoreApplication::setApplicationName(QStringLiteral("<Velmira>"));
    // Lets Wayland desktops match the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.velmira.Velmira"));

    // One conversation with the meter for both windows. The main window reads the settings file,
    // whose grid lines the calibration window is built with; the session reads the port from it.
    Settings settings;
    DeviceSession session(settings);
    MainWindow mainWindow(paths, settings, session);
    CalibrationWindow calibrationWindow(paths, settings, &session);
    mainWindow.setCalibrationWindow(&calibrationWindow);
    mainWindow.show();
    return app.exec();
}
