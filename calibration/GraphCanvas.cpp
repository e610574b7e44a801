#include "GraphCanvas.h"

#include <QFontMetrics>
#include <QImage>

GraphCanvas::GraphCanvas(QImage& bitmap, CanvasState& state)
    : state(state), width(bitmap.width()), height(bitmap.height())
{
    if (!bitmap.isNull())
        painter.begin(&bitmap);
}

void GraphCanvas::MoveTo(int x, int y)
{
    state.penPos = QPoint(x, y);
}

void GraphCanvas::LineTo(int x, int y)
{
    if (painter.isActive()) {
        painter.setPen(QPen(state.penColor, state.penWidth, state.penStyle));
        painter.drawLine(state.penPos, QPoint(x, y));
    }
    state.penPos = QPoint(x, y);
}

void GraphCanvas::FillRect(const QRect& rect)
{
    if (painter.isActive())
        painter.fillRect(rect, state.brushColor);
}

void GraphCanvas::TextOut(int x, int y, const QString& text)
{
    if (!painter.isActive())
        return;
    const QFontMetrics metrics(state.font);
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), state.brushColor);
    painter.setFont(state.font);
    painter.setPen(state.fontColor);
    painter.drawText(x, y + metrics.ascent(), text);
}

int GraphCanvas::TextWidth(const QString& text) const
{
    return QFontMetrics(state.font).horizontalAdvance(text);
}

int GraphCanvas::TextHeight(const QString& /*text*/) const
{
    return QFontMetrics(state.font).height();
}
