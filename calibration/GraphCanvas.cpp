#include "GraphCanvas.h"

#include <QFontMetrics>
#include <QImage>

#include <algorithm>

GraphCanvas::GraphCanvas(QImage& bitmap, CanvasState& state)
    : state_(state), width_(bitmap.width()), height_(bitmap.height())
{
    if (bitmap.isNull())
        return;
    drawing = painter.begin(&bitmap);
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

void GraphCanvas::moveTo(int x, int y)
{
    state_.penPos = QPoint(x, y);
}

void GraphCanvas::lineTo(int x, int y)
{
    const QPoint to(x, y);
    if (drawing && !stampLine(state_.penPos, to)) {
        useStatePen();
        painter.drawLine(state_.penPos, to);
    }
    state_.penPos = to;
}

bool GraphCanvas::stampLine(QPoint from, QPoint to)
{
    if (!pixels || state_.penStyle != Qt::SolidLine || !inside(from) || !inside(to))
        return false;
    const QRgb colour = state_.penColor.rgba();
    if (qAlpha(colour) != 255)
        return false;
    const LineStamps::Stamp* stamp = state_.stamps->find(state_.penWidth, to - from);
    if (!stamp)
        return false;
    setPixels(from, *stamp, colour);
    return true;
}

bool GraphCanvas::stampCross(QPoint centre, int arm, const QColor& colour)
{
    if (!drawing || !pixels || state_.penStyle != Qt::SolidLine || arm < 0)
        return false;
    const QPoint west = centre - QPoint(arm, 0);
    const QPoint north = centre - QPoint(0, arm);
    if (!inside(west) || !inside(centre + QPoint(arm, 0)) || !inside(north) ||
        !inside(centre + QPoint(0, arm)))
        return false;
    const QRgb rgb = colour.rgba();
    if (qAlpha(rgb) != 255)
        return false;
    // Both arms or neither, so that Qt never draws one arm over the other out of order.
    const LineStamps::Stamp* across = state_.stamps->find(CrossPenWidth, QPoint(2 * arm, 0));
    const LineStamps::Stamp* down = state_.stamps->find(CrossPenWidth, QPoint(0, 2 * arm));
    if (!across || !down)
        return false;
    setPixels(west, *across, rgb);
    setPixels(north, *down, rgb);
    return true;
}

void GraphCanvas::setPixels(QPoint from, const LineStamps::Stamp& stamp, QRgb colour)
{
    uchar* origin = pixels + from.y() * bytesPerLine + from.x() * qsizetype(sizeof(QRgb));
    if (stamp.rectangle) {
        uchar* row = origin + stamp.top * bytesPerLine + stamp.left * qsizetype(sizeof(QRgb));
        const int rows = stamp.height;
        // Upright lines one or two pixels wide are the most common by far: a cross's arm and a
        // series' steps up and down a pixel column.
        switch (stamp.width) {
        case 1:
            for (int y = 0; y < rows; ++y, row += bytesPerLine)
                *reinterpret_cast<QRgb*>(row) = colour;
            break;
        case 2:
            for (int y = 0; y < rows; ++y, row += bytesPerLine) {
                reinterpret_cast<QRgb*>(row)[0] = colour;
                reinterpret_cast<QRgb*>(row)[1] = colour;
            }
            break;
        default:
            for (int y = 0; y < rows; ++y, row += bytesPerLine)
                std::fill_n(reinterpret_cast<QRgb*>(row), stamp.width, colour);
            break;
        }
        return;
    }
    for (const QPoint& pixel : stamp.pixels)
        *reinterpret_cast<QRgb*>(origin + pixel.y() * bytesPerLine + pixel.x() * qsizetype(sizeof(QRgb))) =
            colour;
}

void GraphCanvas::useStatePen()
{
    if (painterPenIsState && painterPen.color() == state_.penColor && painterPen.width() == state_.penWidth &&
        painterPen.style() == state_.penStyle)
        return;
    painterPen = QPen(state_.penColor, state_.penWidth, state_.penStyle);
    painter.setPen(painterPen);
    painterPenIsState = true;
}

void GraphCanvas::fillRect(const QRect& rect)
{
    if (drawing)
        painter.fillRect(rect, state_.brushColor);
}

void GraphCanvas::textOut(int x, int y, const QString& text)
{
    if (!drawing)
        return;
    const QFontMetrics metrics(state_.font);
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), state_.brushColor);
    painter.setFont(state_.font);
    painter.setPen(state_.fontColor);
    painterPenIsState = false;
    painter.drawText(x, y + metrics.ascent(), text);
}

int GraphCanvas::textWidth(const QString& text) const
{
    return QFontMetrics(state_.font).horizontalAdvance(text);
}

int GraphCanvas::textHeight(const QString& /*text*/) const
{
    return QFontMetrics(state_.font).height();
}
