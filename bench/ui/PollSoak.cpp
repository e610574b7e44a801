// Polls the virtual meter from the main window with the interval 1 and "Show log" on, as a tool left
// polling for hours does, and prints the resident memory every so many polls.
//   velmira_poll_soak [polls=900] [every=50]
#include "EventLog.h"
#include "MainWindow.h"
#include "ProgramPaths.h"
#include "RssSample.h"
#include "Settings.h"
#include "VirtualDevice.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int polls = argc > 1 ? std::atoi(argv[1]) : 900;
    const int every = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;

    VirtualDevice device;
    if (!device.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal for the virtual meter\n");
        return 1;
    }
    device.start();
    QTemporaryDir dir;
    const ProgramPaths paths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')};
    QFile ini(paths.dir + paths.name + QStringLiteral(".ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write("[init]\r\nport=" + QByteArray::fromStdString(device.slavePath()) +
              "\r\nAutoOpen=0\r\nTimer=1\r\n");
    ini.close();

    int errors = 0;
    {
        MainWindow form(paths);
        form.show();
        form.findChild<QAction*>(QStringLiteral("pollingAction"))->trigger();
        // The ticks are driven here, one poll each; the window timer would only add skipped ones.
        form.findChild<QTimer*>(QStringLiteral("pollTimer"))->stop();
        QApplication::processEvents();

        QElapsedTimer clock;
        clock.start();
        const long start = trimmedResidentKb();
        std::printf("%8s %10s %10s %10s %9s\n", "polls", "seconds", "rss_kB", "growth_kB", "log_lines");
        std::printf("%8d %10.1f %10ld %10ld %9lld\n", 0, 0.0, start, 0L,
                    static_cast<long long>(theEventLog().size()));
        for (int poll = 1; poll <= polls; ++poll) {
            form.pollTick();
            QApplication::processEvents();
            if (theEventLog().size() > 0 && theEventLog().line(0) == QStringLiteral("GetCurrent error!"))
                ++errors;
            // The meter's own record of received frames is test equipment, not the tool.
            device.clearFrames();
            if (poll % every == 0) {
                const long rss = trimmedResidentKb();
                std::printf("%8d %10.1f %10ld %10ld %9lld\n", poll, clock.elapsed() / 1000.0, rss,
                            rss - start, static_cast<long long>(theEventLog().size()));
                std::fflush(stdout);
            }
        }
    }
    device.stop();
    std::printf("failed polls: %d\n", errors);
    return errors == 0 ? 0 : 2;
}
