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
    const QStringList& Lines() const { return lines_; }
    // While off, AddLog discards every line: commands whose trace would only clutter the log
    // switch it off around themselves.
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // Lines that may stay in the log before a new one is added (so one more at most); the
    // settings file's "LogLines".
    int LineLimit() const { return lineLimit_; }
    void SetLineLimit(int lines) { lineLimit_ = lines; }
    void Add(const QString& text);
    void Clear();

signals:
    // `removed` oldest lines went from the bottom, then `line` came on top.
    void lineAdded(const QString& line, int removed);
    void cleared();

private:
    QStringList lines_;
    bool enabled_ = true;
    int lineLimit_ = DefaultLogLines;
};

EventLog& TheEventLog();

// Writes one line on top of the event log: trailing characters of code 32 or less are
// dropped, and the oldest lines go first so that at most the line limit + 1 remain.
void AddLog(const QString& text);
