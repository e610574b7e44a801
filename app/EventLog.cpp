#include "EventLog.h"

#include "Convert.h"
#include "Settings.h"

#include <algorithm>

void EventLog::Add(const QString& text)
{
    // A negative count read from the settings is taken as 0, so the trimming always ends.
    const qsizetype keep = std::max(lineLimit_, 0);
    int removed = 0;
    while (lines_.size() > keep) {
        lines_.removeLast();
        ++removed;
    }
    const QString line = TrimRightBlanks(text);
    lines_.prepend(line);
    emit lineAdded(line, removed);
}

void EventLog::Clear()
{
    lines_.clear();
    emit cleared();
}

EventLog& TheEventLog()
{
    static EventLog log;
    return log;
}

void AddLog(const QString& text)
{
    if (!TheEventLog().IsEnabled())
        return;
    TheEventLog().Add(text);
}
