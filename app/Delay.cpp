/*
 * Waits while window events are handled, so other handlers may run before it returns.
 */
#include "Delay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace {

constexpr int DelayPassMs = 100;

} // namespace

void delay(int ms)
{
    // QDeadlineTimer takes -1 as forever, so a negative wait is made zero.
    QDeadlineTimer deadline(ms > 0 ? ms : 0);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(DelayPassMs);
    }
}
