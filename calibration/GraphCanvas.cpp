#include "GraphCanvas.h"

#include <QFontMetrics>
#include <QImage>

GraphCanvas::GraphCanvas(QImage& bitmap, CanvasState& state)
    : state(state), width(bitmap.width()), height(bitmap.height())
{
    if (bitmap.isNull())
        return;
    painter.begin(&bitmap);
    switch (bitmap.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // The painter draws straight into these same pixels, line by line.
        pixels = bitmap.bits();
        bytesPerLine = bitmap.bytesPerLine();
        break;
    default:
        break;
    }
}

void GraphCanvas::MoveTo(int x, int y)
{
    state.penPos = QPoint(x, y);
}

void GraphCanvas::LineTo(int x, int y)
{
    const QPoint to(x, y);
    if (painter.isActive() && !StampLine(state.penPos, to)) {
        UseStatePen();
        painter.drawLine(state.penPos, to);
    }
    state.penPos = to;
}

bool GraphCanvas::Inside(QPoint point) const
{
    return point.x() >= LineStamps::Reach && point.x() < width - LineStamps::Reach &&
           point.y() >= LineStamps::Reach && point.y() < height - LineStamps::Reach;
}

bool GraphCanvas::StampLine(QPoint from, QPoint to)
{
    if (!pixels || state.penStyle != Qt::SolidLine || state.penColor.alpha() != 255 || !Inside(from) ||
        !Inside(to))
        return false;
    const std::vector<QPoint>* stamp = state.stamps->Find(state.penWidth, to - from);
    if (!stamp)
        return false;
    const QRgb colour = state.penColor.rgba();
    uchar* origin = pixels + from.y() * bytesPerLine + from.x() * qsizetype(sizeof(QRgb));
    for (const QPoint& pixel : *stamp)
        *reinterpret_cast<QRgb*>(origin + pixel.y() * bytesPerLine + pixel.x() * qsizetype(sizeof(QRgb))) = colour;
    return true;
}

void GraphCanvas::UseStatePen()
{
    if (painterPenIsState && painterPen.color() == state.penColor && painterPen.width() == state.penWidth &&
        painterPen.style() == state.penStyle)
        return;
    painterPen = QPen(state.penColor, state.penWidth, state.penStyle);
    painter.setPen(painterPen);
    painterPenIsState = true;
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
    painterPenIsState = false;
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
