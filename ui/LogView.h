#pragma once

#include <QPlainTextEdit>

#include <map>

class EventLog;

// The event log view: a read-only memo of the log's lines, newest on top, unwrapped. It keeps no
// undo history, so a tool left polling for hours does not grow. A technician who has scrolled away
// from the top keeps reading the same lines while new ones arrive above them.
class LogView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit LogView(const EventLog& log, QWidget* parent = nullptr);

    // Index in the log of the line shown in the top row.
    int firstVisibleLine() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    class LogLayout;

    void showAddedLine(const QString& line, int removed);
    void showAllLines();
    void measureAllLines();
    int widestLine() const;

    const EventLog& log_;
    LogLayout* layout_ = nullptr;
    // How many lines of the log are so many pixels wide: tells when the widest one is trimmed.
    std::map<int, int> lineWidths_;
};
