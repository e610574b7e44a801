#include "EventLog.h"

#include "Convert.h"
#include "Settings.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A full log of garbage traces drops a compressed line and adds one of another size at every line.
// The allocator leaves the holes they leave in the middle of its heap: a log of 10000 such lines
// held about 100 MB and grew by 40 kB/s more in free holes once it was full. Every so many bytes
// dropped, the free pages go back to the system.
constexpr qsizetype GiveBackEvery = 8 * 1024 * 1024;

void giveBackFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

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
        droppedPacked_ += lines_.last().packed.size();
        lines_.removeLast();
        ++removed;
    }
    if (droppedPacked_ >= GiveBackEvery) {
        droppedPacked_ = 0;
        giveBackFreeMemory();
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
