#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// While false, AddLog discards every line.
extern bool LogEnabled;
// Lines that may stay in the log before a new one is added (so LogLines + 1 at most).
extern int LogLines;

// The event log's lines, newest first. The main window's memo mirrors it.
class EventLog : public QObject
{
    Q_OBJECT

public:
    const QStringList& Lines() const { return lines_; }
    void Add(const QString& text);
    void Clear();

signals:
    // `removed` oldest lines went from the bottom, then `line` came on top.
    void lineAdded(const QString& line, int removed);
    void cleared();

private:
    QStringList lines_;
};

EventLog& TheEventLog();

// Writes one line on top of the event log: trailing characters of code 32 or less are
// dropped, and the oldest lines go first so that at most LogLines + 1 remain.
void AddLog(const QString& text);
