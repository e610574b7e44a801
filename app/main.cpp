#include "Settings.h"
#include "TForm1.h"
#include "TForm2.h"
#include "Unitx.h"
#include "VelmiraApplication.h"

#include <QFileInfo>

int main(int argc, char* argv[])
{
    VelmiraApplication app(argc, argv);
    InitProgramPaths(QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath());
    // The task-bar title. Not the display name: Qt would append that to every caption.
    QCoreApplication::setApplicationName(QStringLiteral("<Velmira>"));

    // The main window reads GridLines, which the calibration window is built from.
    TForm1 form1;
    TForm2 form2;
    form1.SetCalibrationWindow(&form2);
    form1.show();
    return app.exec();
}
