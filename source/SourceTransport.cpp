#include "SourceTransport.h"

#include <QCoreApplication>

namespace {

// Short enough that Escape and the window's repaints are handled at once, long enough that a
// waiting reply costs no processor time.
constexpr int WaitPassMs = 10;
// What a discard may take before the command goes out anyway: a source that never stops sending
// must not hold the tool.
constexpr int DiscardMs = 500;

// The start of a reply too long for a box or a log line.
QString shortened(const QByteArray& reply)
{
    constexpr qsizetype Shown = 40;
    QString text;
    for (const char c : reply.left(Shown)) {
        const auto u = static_cast<unsigned char>(c);
        text += u >= 0x20 && u < 0x7F ? QChar::fromLatin1(c) : QChar(u'.');
    }
    return text + QStringLiteral("...");
}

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
        if (pending.size() > MaxReplyLength) {
            const QString error = QStringLiteral("reply too long: more than %1 bytes without a line end (\"%2\")")
                                      .arg(MaxReplyLength)
                                      .arg(shortened(pending));
            pending.clear();
            return {ReadOutcome::Failed, {}, error};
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
    const QDeadlineTimer deadline(DiscardMs);
    while (receive(0, error) == Wait::Input && !deadline.hasExpired())
        pending.clear();
    pending.clear();
}
