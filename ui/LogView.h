#pragma once

#include <QAbstractScrollArea>

class EventLog;

// The event log view: a read-only view straight over the log's own lines, newest on top, no wrap.
// It keeps no copy of the lines, so its memory does not grow however long the tool runs; a new line
// moves the rows already on screen down by one and only the row that comes into sight is painted.
// Whole lines can be selected with the mouse (Shift extends) or Ctrl+A and copied with Ctrl+C.
class LogView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit LogView(const EventLog& log, QWidget* parent = nullptr);

    // The lines as shown, top to bottom, separated by "\n".
    QString toPlainText() const;
    QString selectedText() const;
    void selectAll();
    void copy() const;
    // Index in the log of the line shown in the top row.
    int firstVisibleLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void LineAdded(const QString& line, int removed);
    void Cleared();
    void UpdateScrollBars();
    void MeasureAllLines();
    int RowHeight() const;
    int LineAt(int y) const;
    int Count() const;
    bool HasSelection() const { return anchor_ >= 0; }
    bool Selected(int line) const;

    const EventLog& log_;
    int widest_ = 0;  // pixels of the widest line since the log was last cleared
    int anchor_ = -1; // selected lines, as log indices: anchor_ to current_ in either order
    int current_ = -1;
    bool adjusting_ = false;
};
