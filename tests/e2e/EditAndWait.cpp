// The tool's two windows over a given folder, as the program builds them, with one current typed
// into the grid; then "edited" on standard output, and the tool waits as it does while the
// technician is away. The recovery copy's test kills it there.
#include "CalGrid.h"
#include "CalGridView.h"
#include "CalibrationWindow.h"
#include "DeviceSession.h"
#include "MainWindow.h"
#include "Named.h"
#include "ProgramPaths.h"
#include "Settings.h"
#include "VelmiraApplication.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelmiraApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmira_edit_and_wait FOLDER/\n");
        return 2;
    }
    const ProgramPaths paths{QStringLiteral("velmira"), QString::fromLocal8Bit(argv[1])};
    Settings settings;
    DeviceSession session(settings);
    MainWindow mainWindow(paths, settings, session);
    CalibrationWindow calibrationWindow(paths, settings, &session);
    mainWindow.setCalibrationWindow(&calibrationWindow);
    mainWindow.show();
    QTimer::singleShot(0, &app, [&] {
        named<QAction>(mainWindow, "showCalibrationAction")->trigger();
        calibrationWindow.activateWindow();
        if (!QTest::qWaitForWindowActive(&calibrationWindow))
            QCoreApplication::exit(1);
        auto* view = named<CalGridView>(calibrationWindow, "gridView");
        view->setFocus();
        const QModelIndex current = view->model()->index(1, CalGrid::CurrentColumn - 1);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(current).center());
        QTest::keyClicks(view, QStringLiteral("5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        if (calibrationWindow.grid().cell(CalGrid::CurrentColumn, 2) != QStringLiteral("5 .  "))
            QCoreApplication::exit(1);
        std::printf("edited\n");
        std::fflush(stdout);
    });
    return app.exec();
}
