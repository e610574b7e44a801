#include "EventLog.h"

#include "Convert.h"
#include "Settings.h"

#include <algorithm>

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
    lines_.prepend(line);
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
