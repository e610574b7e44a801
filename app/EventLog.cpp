#include "EventLog.h"

#include "Convert.h"
#include "Settings.h"

#include <algorithm>

QString EventLog::line(int index) const
{
    const StoredLine& stored = lines_.at(index);
    if (stored.packed.isEmpty())
        return stored.text;
    return QString::fromUtf8(qUncompress(stored.packed));
}

QStringList EventLog::lines() const
{
    QStringList all;
    all.reserve(lines_.size());
    for (int i = 0; i < size(); ++i)
        all << line(i);
    return all;
}

void EventLog::add(const QString& text)
{
    // A negative count read from the settings is taken as 0, so the trimming always ends.
    const qsizetype keep = std::max(lineLimit_, 0);
    int removed = 0;
    while (lines_.size() > keep) {
        lines_.removeLast();
        ++removed;
    }
    const QString line = trimRightBlanks(text);
    if (line.size() > LongestPlainLine) {
        QByteArray packed = qCompress(line.toUtf8());
        // Compression leaves the buffer sized for the worst case: as large as the text.
        packed.squeeze();
        lines_.prepend({QString(), packed});
    } else
        lines_.prepend({line, QByteArray()});
    emit lineAdded(line, removed);
}

void EventLog::clear()
{
    lines_.clear();
    emit cleared();
}

EventLog& theEventLog()
{
    static EventLog log;
    return log;
}

void addLog(const QString& text)
{
    if (!theEventLog().isEnabled())
        return;
    theEventLog().add(text);
}
