#include "SourceTransport.h"

#include <QCoreApplication>

namespace {

// Short enough that Escape and the window's repaints are handled at once, long enough that a
// waiting reply costs no processor time.
constexpr int WaitPassMs = 10;

} // namespace

SourceTransport::ReadResult SourceTransport::readLine(QDeadlineTimer deadline,
                                                      const std::function<bool()>& abort)
{
    for (;;) {
        const qsizetype end = pending.indexOf('\n');
        if (end >= 0) {
            QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            return {ReadOutcome::Line, line, {}};
        }
        if (abort && abort())
            return {ReadOutcome::Aborted, {}, {}};
        if (deadline.hasExpired())
            return {ReadOutcome::Timeout, {}, {}};
        const qint64 left = deadline.remainingTime();
        QString error;
        const Wait wait = receive(left < 0 || left > WaitPassMs ? WaitPassMs : int(left), error);
        if (wait == Wait::Failed)
            return {ReadOutcome::Failed, {}, error};
        QCoreApplication::processEvents();
    }
}

void SourceTransport::discardInput()
{
    QString error;
    while (receive(0, error) == Wait::Input) {
    }
    pending.clear();
}
