// The tool exactly as its program starts (the same start-up, the same signal handling), driven to a
// calibration run: the rows typed in, "Run calibration..." and Start pressed from timers. The tests
// end it mid-run from outside. Every event log line goes to standard output as "log: ...", every box
// or question that opens as "box: ..." (and is closed: nobody is there to answer).
#include "CalibrationWindow.h"
#include "EventLog.h"
#include "MainWindow.h"
#include "ToolMain.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

void print(const char* kind, const QString& text)
{
    std::printf("%s: %s\n", kind, qPrintable(text));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    return runTool(argc, argv, [](MainWindow& main, CalibrationWindow& graph) {
        QObject::connect(&theEventLog(), &EventLog::lineAdded, &main,
                         [](const QString& line, int) { print("log", line); });
        graph.show();
        // Two currents typed in and not saved: ending must not ask about them either.
        graph.grid().setCell(2, 1, QStringLiteral("5"));
        graph.grid().setCell(2, 2, QStringLiteral("6"));
        graph.gridRefilled();
        auto* watch = new QTimer(&main);
        QObject::connect(watch, &QTimer::timeout, &main, [&graph] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(window);
                if (!dialog || !dialog->isVisible())
                    continue;
                if (dialog->objectName() == QStringLiteral("calibrationRunDialog")) {
                    auto* start = dialog->findChild<QPushButton*>(QStringLiteral("startButton"));
                    if (start && start->isEnabled()) {
                        print("driver", QStringLiteral("Start pressed"));
                        start->click();
                    }
                    continue;
                }
                QStringList texts;
                for (const QLabel* label : dialog->findChildren<QLabel*>())
                    if (!label->text().isEmpty())
                        texts << label->text();
                print("box", texts.join(QLatin1Char('|')));
                dialog->reject();
            }
        });
        watch->start(20);
        QTimer::singleShot(0, &graph, [&graph] {
            graph.findChild<QAction*>(QStringLiteral("runCalibrationAction"))->trigger();
        });
    });
}
