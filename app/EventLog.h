#pragma once

#include "Settings.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The event log's lines, newest first. The main window's log view shows them.
class EventLog : public QObject
{
    Q_OBJECT

public:
    const QStringList& lines() const { return lines_; }
    // While off, AddLog discards every line: commands whose trace would only clutter the log
    // switch it off around themselves.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Lines that may stay in the log before a new one is added (so one more at most); the
    // settings file's "LogLines".
    int lineLimit() const { return lineLimit_; }
    void setLineLimit(int lines) { lineLimit_ = lines; }
    void add(const QString& text);
    void clear();

signals:
    // `removed` oldest lines went from the bottom, then `line` came on top.
    void lineAdded(const QString& line, int removed);
    void cleared();

private:
    QStringList lines_;
    bool enabled_ = true;
    int lineLimit_ = DefaultLogLines;
};

EventLog& theEventLog();

// Writes one line on top of the event log: trailing characters of code 32 or less are
// dropped, and the oldest lines go first so that at most the line limit + 1 remain.
void addLog(const QString& text);
