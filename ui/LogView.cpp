#include "LogView.h"

#include "EventLog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// Blank pixels left of the text, scrolled with it as in a text box.
constexpr int LeftMargin = 4;

} // namespace

LogView::LogView(const EventLog& log, QWidget* parent) : QAbstractScrollArea(parent), log_(log)
{
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);

    auto* copyAction = new QAction(QStringLiteral("Copy"), this);
    connect(copyAction, &QAction::triggered, this, &LogView::copy);
    auto* selectAllAction = new QAction(QStringLiteral("Select All"), this);
    connect(selectAllAction, &QAction::triggered, this, &LogView::selectAll);
    addActions({copyAction, selectAllAction});
    setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(&log_, &EventLog::lineAdded, this, &LogView::LineAdded);
    connect(&log_, &EventLog::cleared, this, &LogView::Cleared);
    MeasureAllLines();
    UpdateScrollBars();
}

QString LogView::toPlainText() const
{
    return log_.Lines().join(QLatin1Char('\n'));
}

QString LogView::selectedText() const
{
    if (!HasSelection())
        return {};
    const int first = std::min(anchor_, current_);
    return log_.Lines().mid(first, std::max(anchor_, current_) - first + 1).join(QLatin1Char('\n'));
}

void LogView::selectAll()
{
    if (Count() == 0)
        return;
    anchor_ = 0;
    current_ = Count() - 1;
    viewport()->update();
}

void LogView::copy() const
{
    if (HasSelection())
        QApplication::clipboard()->setText(selectedText());
}

int LogView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

int LogView::Count() const
{
    return int(log_.Lines().size());
}

int LogView::RowHeight() const
{
    return std::max(1, fontMetrics().height());
}

int LogView::LineAt(int y) const
{
    return firstVisibleLine() + std::max(0, y) / RowHeight();
}

bool LogView::Selected(int line) const
{
    return HasSelection() && line >= std::min(anchor_, current_) && line <= std::max(anchor_, current_);
}

void LogView::MeasureAllLines()
{
    widest_ = 0;
    const QFontMetrics metrics = fontMetrics();
    for (const QString& line : log_.Lines())
        widest_ = std::max(widest_, metrics.horizontalAdvance(line));
}

void LogView::UpdateScrollBars()
{
    const int rows = std::max(1, viewport()->height() / RowHeight());
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(rows);
    vertical->setRange(0, std::max(0, Count() - rows));
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    horizontal->setRange(0, std::max(0, LeftMargin + widest_ + LeftMargin - viewport()->width()));
}

void LogView::LineAdded(const QString& line, int removed)
{
    widest_ = std::max(widest_, fontMetrics().horizontalAdvance(line));
    const bool selection = HasSelection();
    if (selection) {
        // The selected lines moved one place down; those trimmed away leave the selection.
        ++anchor_;
        ++current_;
        if (std::min(anchor_, current_) >= Count()) {
            anchor_ = current_ = -1;
        } else {
            anchor_ = std::min(anchor_, Count() - 1);
            current_ = std::min(current_, Count() - 1);
        }
    }
    const int top = firstVisibleLine();
    adjusting_ = true;
    UpdateScrollBars();
    adjusting_ = false;
    if (firstVisibleLine() != top || selection) {
        viewport()->update();
        return;
    }
    // The top row keeps its index, so every line on screen moved down one row: move the pixels and
    // paint the row that came into sight, plus any rows whose lines were trimmed away.
    const int height = RowHeight();
    viewport()->scroll(0, height);
    const int end = (Count() - top) * height;
    if (removed > 0 && end < viewport()->height())
        viewport()->update(0, end, viewport()->width(), viewport()->height() - end);
}

void LogView::Cleared()
{
    widest_ = 0;
    anchor_ = current_ = -1;
    adjusting_ = true;
    UpdateScrollBars();
    adjusting_ = false;
    viewport()->update();
}

void LogView::scrollContentsBy(int dx, int dy)
{
    if (adjusting_)
        return; // the caller repaints what changed
    viewport()->scroll(dx, dy * RowHeight());
}

void LogView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int height = RowHeight();
    const int ascent = fontMetrics().ascent();
    const int left = LeftMargin - horizontalScrollBar()->value();
    const QStringList& lines = log_.Lines();
    const int top = firstVisibleLine();
    const QPalette& colours = palette();
    for (int row = area.top() / height; row * height <= area.bottom(); ++row) {
        const int index = top + row;
        if (index >= lines.size())
            break;
        const int y = row * height;
        if (Selected(index)) {
            painter.fillRect(0, y, viewport()->width(), height, colours.brush(QPalette::Highlight));
            painter.setPen(colours.color(QPalette::HighlightedText));
        } else {
            painter.setPen(colours.color(QPalette::Text));
        }
        painter.drawText(left, y + ascent, lines[index]);
    }
}

void LogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void LogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        MeasureAllLines();
        UpdateScrollBars();
        viewport()->update();
    }
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else {
        // Scrolling keys move the view; anything typed is ignored, the log is read-only.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int line = LineAt(event->position().toPoint().y());
    if (line >= Count()) {
        anchor_ = current_ = -1;
    } else {
        if (!HasSelection() || !(event->modifiers() & Qt::ShiftModifier))
            anchor_ = line;
        current_ = line;
    }
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !HasSelection())
        return;
    const int line = std::clamp(LineAt(event->position().toPoint().y()), 0, Count() - 1);
    if (line != current_) {
        current_ = line;
        viewport()->update();
    }
}
