// velmira-shots OUTDIR: renders the main window after "Get Data" against the virtual meter and the
// calibration window with a small calibration loaded, as OUTDIR/main-window.png and
// OUTDIR/calibration-window.png, and saves that calibration's record through the real dialog as
// OUTDIR/calibration-record.pdf. Runs offscreen; any box the windows raise is a failure.
#include "CalibrationWindow.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "ProgramPaths.h"
#include "VelmiraApplication.h"
#include "VirtualDevice.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Stands in for the boxes: the load dialog picks the prepared file, everything else is reported.
class ShotInterface : public UserInterface
{
public:
    QString fileToOpen;
    bool failed = false;

    int messageBox(BoxKind, const QString& caption, const QString& text) override
    {
        std::fprintf(stderr, "velmira-shots: box \"%s\": %s\n", qPrintable(caption), qPrintable(text));
        failed = true;
        return IDNO;
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> openFileName(const FileDialogRequest&) override { return fileToOpen; }
    std::optional<QString> saveFileName(const FileDialogRequest&) override { return std::nullopt; }
    void beep() override {}
};

// Reference currents and the three channels' readings, a few counts off the ideal 30 per ampere.
const char* const Calibration[][4] = {
    {"0.0", "2", "0", "1"},        {"5.0", "153", "146", "151"},     {"10.0", "304", "295", "301"},
    {"15.0", "456", "444", "452"}, {"20.0", "607", "592", "603"},    {"25.0", "758", "741", "753"},
    {"30.0", "909", "889", "904"}, {"34.1", "1023", "1011", "1023"},
};

bool save(QWidget& window, const QString& path)
{
    window.show();
    QApplication::processEvents();
    if (window.grab().save(path))
        return true;
    std::fprintf(stderr, "velmira-shots: cannot write %s\n", qPrintable(path));
    return false;
}

// Fills in "Save calibration record" as a technician would and confirms it.
void fillRecordDialog()
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
        QTimer::singleShot(10, fillRecordDialog);
        return;
    }
    const std::pair<const char*, const char*> fields[] = {
        {"serialEdit", "A-1001"},
        {"deviceEdit", "VELMIRA PIC v1.0"},
        {"technicianEdit", "Ann Tester"},
        {"referenceEdit", "Fluke 8846A #12"},
        {"referenceDueEdit", "2027-03-01"},
    };
    for (const auto& [name, text] : fields)
        dialog->findChild<QLineEdit*>(QLatin1String(name))->setText(QLatin1String(text));
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("remarksEdit"))
        ->setPlainText(QStringLiteral("as found"));
    dialog->accept();
}

bool saveRecord(CalibrationWindow& window, const QString& recordsDir, const QString& path)
{
    QTimer::singleShot(0, fillRecordDialog);
    window.findChild<QAction*>(QStringLiteral("saveRecordAction"))->trigger();
    const QStringList pages = QDir(recordsDir).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    QFile::remove(path);
    if (pages.size() == 1 && QFile::copy(QDir(recordsDir).filePath(pages.first()), path))
        return true;
    std::fprintf(stderr, "velmira-shots: no record written to %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelmiraApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmira-shots OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    ShotInterface boxes;
    setUserInterface(&boxes);

    // The side files go to a scratch program directory, the port to the virtual meter.
    QTemporaryDir programDir;
    const ProgramPaths paths = splitProgramPath(programDir.filePath(QStringLiteral("velmira")));
    VirtualDevice device;
    if (!device.isValid()) {
        std::perror("velmira-shots: pseudo-terminal");
        return 1;
    }
    device.changeState([](DeviceState& s) {
        s.PortB = 0x40; // relay on
        s.Adc = {4, 378, 371, 383, 376};
    });
    device.start();
    QFile ini(paths.dir + paths.name + QStringLiteral(".ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[init]\r\nport=" + QByteArray::fromStdString(device.slavePath()) + "\r\nAutoOpen=0\r\n");
    ini.close();

    QFile sav(programDir.filePath(QStringLiteral("calibration.sav")));
    if (!sav.open(QIODevice::WriteOnly))
        return 1;
    for (const auto& row : Calibration) {
        for (const char* cell : row)
            sav.write(QByteArray(cell) + "\r\n");
    }
    sav.close();
    boxes.fileToOpen = sav.fileName();

    MainWindow mainWindow(paths);
    CalibrationWindow calibrationWindow(paths, mainWindow.settings().gridLines);
    mainWindow.setCalibrationWindow(&calibrationWindow);
    mainWindow.show();
    QApplication::processEvents();
    mainWindow.findChild<QPushButton*>(QStringLiteral("getDataButton"))->click(); // "Get Data"
    bool saved = save(mainWindow, out.filePath(QStringLiteral("main-window.png")));

    calibrationWindow.load();
    saved = save(calibrationWindow, out.filePath(QStringLiteral("calibration-window.png"))) && saved;
    saved = saveRecord(calibrationWindow, programDir.filePath(QStringLiteral("records")),
                       out.filePath(QStringLiteral("calibration-record.pdf"))) &&
            saved;
    device.stop();
    return saved && !boxes.failed ? 0 : 1;
}
