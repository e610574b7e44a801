// Test entry for every suite: an application object that reports errors like the tool
// does.
#include "GuardianLink.h"
#include "TestThreads.h"
#include "VelmiraApplication.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Every thread a test or the tool started must be stopped and joined before the process ends: the
// leak check at exit stops the world, and a thread still running (or still ending) beside it can
// crash it. Qt's own pool threads are waited for by the application's end, but their system thread
// ends a moment after: they get a short grace.
QStringList threadsOutlivingTheTests()
{
    const QDeadlineTimer grace(2000);
    QStringList left = otherThreads();
    while (!left.isEmpty() && !grace.hasExpired()) {
        QThread::msleep(1);
        left = otherThreads();
    }
    return left;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        VelmiraApplication app(argc, argv);
        GuardianLink::setProgram(QStringLiteral(VELMIRA_GUARDIAN_PROGRAM));
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    const QStringList left = threadsOutlivingTheTests();
    if (!left.isEmpty()) {
        std::fprintf(stderr, "Threads still running after the tests and the application ended: %s\n",
                     left.join(QStringLiteral(", ")).toLocal8Bit().constData());
        return 1;
    }
    return result;
}
