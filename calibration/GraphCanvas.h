#pragma once

#include "LineStamps.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QString>
#include <algorithm>
#include <memory>

class QImage;
struct DeviationPointsMemo;

// What the graph bitmap's canvas holds between drawing steps. It outlives any one painter:
// the deviation read-out draws in the font and on the background the last redraw left.
struct CanvasState
{
    QColor penColor = Qt::black;
    int penWidth = 1;
    Qt::PenStyle penStyle = Qt::SolidLine;
    QColor brushColor = Qt::white;
    QFont font;
    QColor fontColor = Qt::black;
    QPoint penPos;
    // Learnt on the first redraws and kept for the later ones.
    std::shared_ptr<LineStamps> stamps = std::make_shared<LineStamps>();
    // The deviation view's points as last worked out, with the readings they came from.
    std::shared_ptr<DeviationPointsMemo> deviationPoints;
};

// Draws on a bitmap with the pen, brush and font of a CanvasState, in the manner of a
// drawing canvas: lines from the pen position, text with an opaque background. A null
// bitmap (a window not yet shown) takes no drawing, yet the steps still run. Every line
// is drawn at once, in order, with exactly the pixels Qt gives it.
class GraphCanvas
{
public:
    GraphCanvas(QImage& bitmap, CanvasState& state);

    int width() const { return width_; }
    int height() const { return height_; }
    CanvasState& state() { return state_; }

    void moveTo(int x, int y);
    void lineTo(int x, int y);
    // Fills with the brush colour.
    void fillRect(const QRect& rect);
    // Top-left corner at (x, y), on the brush colour, in the font colour.
    void textOut(int x, int y, const QString& text);
    int textWidth(const QString& text) const;
    int textHeight(const QString& text) const;
    // Sets the pixels of a cross drawn with a pen one pixel wide, arm pixels either way from its
    // centre, as its two lines across and down would; false, with nothing drawn, when Qt has to
    // draw them. A full grid's view has thousands of crosses, each costing more to draw as two
    // lines than its pixels do.
    bool stampCross(QPoint centre, int arm, const QColor& colour);
    // The same two with the colour already made a pixel's word, for a series of thousands of points
    // in one colour; the line's colour must be the state's pen colour.
    void lineTo(int x, int y, QRgb penColour);
    bool stampCross(QPoint centre, int arm, QRgb colour);

private:
    // Sets the pixels of a short solid line from a stamp; false when Qt has to draw it.
    bool stampLine(QPoint from, QPoint to, QRgb colour);
    void setPixels(QPoint from, const LineStamps::Stamp& stamp, QRgb colour);
    static constexpr int CrossPenWidth = 1;
    bool inside(QPoint point) const
    {
        return point.x() >= LineStamps::Reach && point.x() < width_ - LineStamps::Reach &&
               point.y() >= LineStamps::Reach && point.y() < height_ - LineStamps::Reach;
    }
    void findCrossStamps(int arm);
    // Qt draws the line from the pen position.
    void drawLine(QPoint to);
    void useStatePen();

    CanvasState& state_;
    QPainter painter;
    // The painter is active: asked once, not at each of the tens of thousands of lines.
    bool drawing = false;
    int width_;
    int height_;
    // The bitmap's pixels, when they are 32-bit words the stamps can be set in.
    uchar* pixels = nullptr;
    qsizetype bytesPerLine = 0;
    // The painter's pen, made anew only when the state's pen changed: a new pen per line costs
    // more than the line.
    QPen painterPen;
    bool painterPenIsState = false;
    // The stamps of the last cross size asked for: every point's cross has the same.
    int crossArm = -1;
    const LineStamps::Stamp* crossAcross = nullptr;
    const LineStamps::Stamp* crossDown = nullptr;
};

// Inline: a full grid sets tens of thousands of lines at every redraw and resize step.
inline void GraphCanvas::moveTo(int x, int y)
{
    state_.penPos = QPoint(x, y);
}

inline void GraphCanvas::lineTo(int x, int y, QRgb penColour)
{
    const QPoint to(x, y);
    if (drawing && !(pixels && stampLine(state_.penPos, to, penColour)))
        drawLine(to);
    state_.penPos = to;
}

inline bool GraphCanvas::stampLine(QPoint from, QPoint to, QRgb colour)
{
    if (state_.penStyle != Qt::SolidLine || !inside(from) || !inside(to) || qAlpha(colour) != 255)
        return false;
    const LineStamps::Stamp* stamp = state_.stamps->find(state_.penWidth, to - from);
    if (!stamp)
        return false;
    setPixels(from, *stamp, colour);
    return true;
}

inline void GraphCanvas::setPixels(QPoint from, const LineStamps::Stamp& stamp, QRgb colour)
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

inline bool GraphCanvas::stampCross(QPoint centre, int arm, QRgb colour)
{
    if (!drawing || !pixels || state_.penStyle != Qt::SolidLine || arm < 0 || qAlpha(colour) != 255)
        return false;
    const QPoint west = centre - QPoint(arm, 0);
    const QPoint north = centre - QPoint(0, arm);
    if (!inside(west) || !inside(centre + QPoint(arm, 0)) || !inside(north) ||
        !inside(centre + QPoint(0, arm)))
        return false;
    if (arm != crossArm)
        findCrossStamps(arm);
    // Both arms or neither, so that Qt never draws one arm over the other out of order.
    if (!crossAcross || !crossDown)
        return false;
    setPixels(west, *crossAcross, colour);
    setPixels(north, *crossDown, colour);
    return true;
}
