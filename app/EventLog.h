#pragma once

#include "Settings.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The event log's lines, newest first. The main window's log view shows them.
class EventLog : public QObject
{
    Q_OBJECT

public:
    int size() const { return int(lines_.size()); }
    // The whole text of the line at `index`, 0 being the newest.
    QString line(int index) const;
    QStringList lines() const;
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

    // A meter sending garbage makes receive traces of up to 30 000 characters, one a second; a log
    // of thousands of lines would hold hundreds of megabytes of them. Lines longer than this are
    // kept compressed, whole.
    static constexpr int LongestPlainLine = 1024;

signals:
    // `removed` oldest lines went from the bottom, then `line` came on top.
    void lineAdded(const QString& line, int removed);
    void cleared();

private:
    // Either the text itself or, for a long line, its UTF-8 compressed.
    struct StoredLine
    {
        QString text;
        QByteArray packed;
    };

    QList<StoredLine> lines_;
    // Bytes of compressed lines dropped since the free memory was last given back.
    qsizetype droppedPacked_ = 0;
    bool enabled_ = true;
    int lineLimit_ = DefaultLogLines;
};

EventLog& theEventLog();

// Writes one line on top of the event log: trailing characters of code 32 or less are
// dropped, and the oldest lines go first so that at most the line limit + 1 remain.
void addLog(const QString& text);
