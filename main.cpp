#include "ToolMain.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
#ifdef VELMIRA_QUIT_AFTER_FIRST_SHOW
    // The start-up benchmark's build: the whole start up to the main window's first showing.
    return runTool(argc, argv, [](MainWindow&, CalibrationWindow&) {
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    });
#else
    return runTool(argc, argv);
#endif
}
