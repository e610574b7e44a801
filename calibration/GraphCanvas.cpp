/*
 * Draws lines, crosses, filled boxes and text on a bitmap, keeping pen, brush, font and pen
 * position in a CanvasState that the caller owns. Plain opaque lines are set directly in the
 * bitmap's memory from stamps where possible, and the rest go through QPainter.
 */
#include "GraphCanvas.h"

#include <QFontMetrics>
#include <QImage>

#include <algorithm>

GraphCanvas::GraphCanvas(QImage& bitmap, CanvasState& state)
    : state_(state), width_(bitmap.width()), height_(bitmap.height())
{
    // Without a bitmap, drawing stays false and pixels null, which the drawing calls check.
    if (bitmap.isNull())
        return;
    drawing = painter.begin(&bitmap);
    // An opaque colour is the same 32-bit word in these three formats, so one QRgb can be stored
    // as it is. For others pixels stays null and Qt draws everything.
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

void GraphCanvas::lineTo(int x, int y)
{
    lineTo(x, y, state_.penColor.rgba());
}

bool GraphCanvas::stampCross(QPoint centre, int arm, const QColor& colour)
{
    return stampCross(centre, arm, colour.rgba());
}

void GraphCanvas::findCrossStamps(int arm)
{
    // Remembered even when no stamp is found, so the lookup is not repeated for each cross of the
    // same size.
    crossArm = arm;
    crossAcross = state_.stamps->find(CrossPenWidth, QPoint(2 * arm, 0));
    crossDown = state_.stamps->find(CrossPenWidth, QPoint(0, 2 * arm));
    // Only a single row and a single column can be set as plain runs; other shapes are stamped
    // through setPixels.
    crossRuns = crossAcross && crossDown && crossAcross->rectangle && crossAcross->height == 1 &&
                crossDown->rectangle && crossDown->width == 1;
    if (!crossRuns)
        return;
    // The arms start at their lines' starts, arm pixels west and north of the centre.
    const auto offset = [this](int x, int y) { return y * bytesPerLine + x * qsizetype(sizeof(QRgb)); };
    // For arm 7 and a stamp whose left is 0, this is -7 * 4 = -28 bytes from the centre's pixel.
    acrossStart = offset(crossAcross->left - arm, crossAcross->top);
    acrossPixels = crossAcross->width;
    downStart = offset(crossDown->left, crossDown->top - arm);
    downPixels = crossDown->height;
}

void GraphCanvas::drawLine(QPoint to)
{
    useStatePen();
    painter.drawLine(state_.penPos, to);
}

void GraphCanvas::useStatePen()
{
    // Compares values, since callers change the state's pen directly without telling the canvas.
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
    // The painter now holds the text's pen, so the next line must set its own again.
    painterPenIsState = false;
    // drawText takes the baseline, hence the ascent added to the top edge y.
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
