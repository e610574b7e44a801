// A tool in the middle of a run, as far as its guardian can tell: it connects to the source at
// 127.0.0.1:PORT, starts the guardian beside the test programs with that connection and gives a
// sign of life every 20 ms (or none with --stall), until it is ended from outside.
//   velmira_guardian_holder GUARDIAN PORT LOG WATCHDOG_MS [--stall]
#include "GuardianLink.h"
#include "TcpSourceTransport.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 5)
        return 2;
    TcpSourceTransport source(QStringLiteral("127.0.0.1"), arguments[2].toInt());
    QString error;
    if (!source.open(error)) {
        std::printf("error: %s\n", qPrintable(error));
        return 1;
    }
    GuardianLink::setProgram(arguments[1]);
    GuardianLink guardian;
    GuardianLink::Orders orders;
    orders.source = source.nativeHandle();
    orders.offLine = "STBY";
    orders.zeroLine = "OUT 0.000 A";
    orders.sourceName = QStringLiteral("source");
    orders.logFile = arguments[3];
    orders.watchdogMs = arguments[4].toInt();
    if (!guardian.start(orders, error)) {
        std::printf("error: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("watching\n");
    std::fflush(stdout);
    const bool stall = arguments.contains(QStringLiteral("--stall"));
    for (;;) {
        if (!stall && !guardian.stillWatching()) {
            std::printf("guardian gone\n");
            std::fflush(stdout);
        }
        QThread::msleep(20);
    }
}
