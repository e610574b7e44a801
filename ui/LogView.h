#pragma once

#include <QPlainTextEdit>

#include <map>

class EventLog;
class QTextBlock;

// The event log view: a read-only memo of the log's lines, newest on top, unwrapped. It keeps no
// undo history, so a tool left polling for hours does not grow. A technician who has scrolled away
// from the top keeps reading the same lines while new ones arrive above them.
// A meter sending garbage makes receive traces of tens of thousands of characters, and the text
// area keeps the layout of every line it has laid out, several times the text's own size: the view
// shows the start of such a line and how much more it holds, and lines out of sight give their
// layout back. The log keeps the whole line, and copying it from the view gives all of it.
class LogView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit LogView(const EventLog& log, QWidget* parent = nullptr);

    // Index in the log of the line shown in the top row.
    int firstVisibleLine() const;

    // Characters of a line shown before the rest is left out.
    static constexpr int LongestShownLine = 1000;
    // How a line of the log shows in the view.
    static QString shownText(const QString& line);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    class LogLayout;

    void showAddedLine(const QString& line, int removed);
    void showAllLines();
    void measureAllLines();
    int widestLine() const;
    void keepLayoutsOnlyOf(int from, int to);
    static void releaseLayout(const QTextBlock& block);

    const EventLog& log_;
    LogLayout* layout_ = nullptr;
    // How many lines of the log are so many pixels wide: tells when the widest one is trimmed.
    std::map<int, int> lineWidths_;
    // Numbers of the lines laid out for the last painting (none when `to` is below `from`).
    int laidOutFrom_ = 0;
    int laidOutTo_ = -1;
};
