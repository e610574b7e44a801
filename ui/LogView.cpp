#include "LogView.h"

#include "EventLog.h"

#include <QEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

// The text area's own layout only ever widens the horizontal range, to the widest line it has laid
// out: a long trace trimmed away would leave a view scrolled right blank. This one reports the
// widest line the log holds now.
class LogView::LogLayout : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    QSizeF documentSize() const override
    {
        return {widest_ + 2 * document()->documentMargin(),
                QPlainTextDocumentLayout::documentSize().height()};
    }
    void setWidestLine(int pixels)
    {
        if (pixels == widest_)
            return;
        widest_ = pixels;
        sizeChanged();
    }
    // Sets the text area's scroll bars.
    void sizeChanged() { emit documentSizeChanged(documentSize()); }

private:
    int widest_ = 0;
};

LogView::LogView(const EventLog& log, QWidget* parent) : QPlainTextEdit(parent), log_(log)
{
    auto* document = new QTextDocument(this);
    document->setDefaultFont(font());
    layout_ = new LogLayout(document);
    document->setDocumentLayout(layout_);
    setDocument(document);
    // The log mirrors the event log line by line; typing into it would break that.
    setReadOnly(true);
    // Read-only: an undo history would only keep every added and trimmed line alive.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(&log_, &EventLog::lineAdded, this, &LogView::showAddedLine);
    connect(&log_, &EventLog::cleared, this, &LogView::showAllLines);
    showAllLines();
}

int LogView::firstVisibleLine() const
{
    return firstVisibleBlock().blockNumber();
}

QString LogView::shownText(const QString& line)
{
    if (line.size() <= LongestShownLine)
        return line;
    return line.left(LongestShownLine) +
           QStringLiteral(" ... [%1 more characters]").arg(line.size() - LongestShownLine);
}

void LogView::showAllLines()
{
    QStringList shown;
    shown.reserve(log_.size());
    for (int i = 0; i < log_.size(); ++i)
        shown << shownText(log_.line(i));
    setPlainText(shown.join(QLatin1Char('\n')));
    laidOutFrom_ = 0;
    laidOutTo_ = -1;
    measureAllLines();
}

void LogView::measureAllLines()
{
    lineWidths_.clear();
    const QFontMetrics metrics = fontMetrics();
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        ++lineWidths_[metrics.horizontalAdvance(block.text())];
    layout_->setWidestLine(widestLine());
}

QMimeData* LogView::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    const QTextDocument* document = this->document();
    if (!selection.hasSelection() || document->blockCount() != log_.size())
        return QPlainTextEdit::createMimeDataFromSelection();
    // Each selected part as shown, except that a selection reaching into the note of a shortened
    // line takes the rest of that line from the log.
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    const QTextBlock last = document->findBlock(end);
    QStringList parts;
    for (QTextBlock block = document->findBlock(start); block.isValid(); block = block.next()) {
        const QString shown = block.text();
        const int from = std::max(0, start - block.position());
        const int to = block == last ? end - block.position() : int(shown.size());
        // Only a shortened line shows more than the longest shown line.
        if (shown.size() > LongestShownLine && to > LongestShownLine)
            parts << log_.line(block.blockNumber()).mid(std::min(from, LongestShownLine));
        else
            parts << shown.mid(from, to - from);
        if (block == last)
            break;
    }
    auto* data = new QMimeData;
    data->setText(parts.join(QLatin1Char('\n')));
    return data;
}

int LogView::widestLine() const
{
    return lineWidths_.empty() ? 0 : lineWidths_.rbegin()->first;
}

void LogView::showAddedLine(const QString& line, int removed)
{
    // Without wrapping, the vertical scroll position is the number of the line in the top row.
    QScrollBar* vertical = verticalScrollBar();
    const int top = vertical->value();
    QTextDocument* document = this->document();
    const int kept = log_.size() - 1;

    const QFontMetrics metrics = fontMetrics();
    for (QTextBlock block = document->findBlockByNumber(kept); removed > 0 && block.isValid();
         block = block.next()) {
        const auto width = lineWidths_.find(metrics.horizontalAdvance(block.text()));
        if (width != lineWidths_.end() && --width->second == 0)
            lineWidths_.erase(width);
    }
    const QString shown = shownText(line);
    ++lineWidths_[metrics.horizontalAdvance(shown)];
    // Before the edits, whose size changes set the scroll bars.
    layout_->setWidestLine(widestLine());

    // The oldest lines go at the bottom, the new one comes on top. Two separate edits, not one: the
    // view lays out again every line between the first and the last change, which for one edit
    // would be the whole log. The layout stays quiet meanwhile: its own repaint would be the whole
    // view, while the rows already on screen only move.
    layout_->blockSignals(true);
    QTextCursor cursor(document);
    if (removed > 0) {
        if (kept > 0) {
            cursor.setPosition(document->findBlockByNumber(kept - 1).position());
            cursor.movePosition(QTextCursor::EndOfBlock);
        }
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(kept > 0 ? shown + QLatin1Char('\n') : shown);
    layout_->blockSignals(false);
    layout_->sizeChanged();
    // Every line laid out moved one line down.
    ++laidOutFrom_;
    ++laidOutTo_;

    // The text area keeps the number of its top line, so every row on screen is one line further
    // down now: move the pixels along, which leaves the new top row to paint. A technician who had
    // scrolled away to read keeps the same lines in view instead: the view follows them one line
    // on, and only the row that comes in at the bottom is painted. At the top the new line shows,
    // as in a memo.
    const bool onScreen = viewport()->isVisible();
    const QTextBlock first = document->firstBlock();
    if (onScreen && first.next().isValid())
        viewport()->scroll(
            0, qRound(blockBoundingGeometry(first.next()).top() - blockBoundingGeometry(first).top()));
    else if (onScreen)
        viewport()->update();
    if (top > 0)
        vertical->setValue(top + 1);
    // Trimmed lines that were in sight leave empty space below the last line.
    const int end = qRound(blockBoundingGeometry(document->lastBlock()).translated(contentOffset()).top());
    if (onScreen && end < viewport()->height())
        viewport()->update(0, end, viewport()->width(), viewport()->height() - end);

    // The edit laid out the new top line and the one below it. Out of sight (the window hidden, or
    // the technician reading further down) they give their layouts back at once; in sight, the
    // next painting judges them.
    if (onScreen && top == 0) {
        laidOutFrom_ = 0;
    } else {
        for (QTextBlock block = document->firstBlock(); block.isValid() && block.blockNumber() < 2;
             block = block.next())
            releaseLayout(block);
    }
}

void LogView::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    const QTextBlock first = firstVisibleBlock();
    const QPointF offset = contentOffset();
    const int height = viewport()->height();
    int last = first.blockNumber();
    for (QTextBlock block = first;
         block.isValid() && blockBoundingGeometry(block).translated(offset).top() < height;
         block = block.next())
        last = block.blockNumber();
    keepLayoutsOnlyOf(first.blockNumber(), last);
}

void LogView::releaseLayout(const QTextBlock& block)
{
    // Its lines only: clearing its formats as well would give back a little more but makes the
    // document announce a change, which costs every added line a pass over the whole log.
    block.layout()->clearLayout();
}

void LogView::keepLayoutsOnlyOf(int from, int to)
{
    // The text area keeps the layout of every line it has shown, about thirty times the size of
    // the line: a flood of long traces would keep tens of kilobytes for each. Lines out of sight
    // give theirs back and are laid out again when they come into view.
    for (int number = laidOutFrom_; number <= laidOutTo_; ++number) {
        if (number >= from && number <= to)
            continue;
        const QTextBlock block = document()->findBlockByNumber(number);
        if (!block.isValid())
            break;
        releaseLayout(block);
    }
    laidOutFrom_ = from;
    laidOutTo_ = to;
}

void LogView::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measureAllLines();
}
