#pragma once

#include "LineStamps.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QString>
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

private:
    // Sets the pixels of a short solid line from a stamp; false when Qt has to draw it.
    bool stampLine(QPoint from, QPoint to);
    void setPixels(QPoint from, const LineStamps::Stamp& stamp, QRgb colour);
    static constexpr int CrossPenWidth = 1;
    bool inside(QPoint point) const
    {
        return point.x() >= LineStamps::Reach && point.x() < width_ - LineStamps::Reach &&
               point.y() >= LineStamps::Reach && point.y() < height_ - LineStamps::Reach;
    }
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
};
