#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QString>

class QImage;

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
};

// Draws on a bitmap with the pen, brush and font of a CanvasState, in the manner of a
// drawing canvas: lines from the pen position, text with an opaque background. A null
// bitmap (a window not yet shown) takes no drawing, yet the steps still run.
class GraphCanvas
{
public:
    GraphCanvas(QImage& bitmap, CanvasState& state);

    int Width() const { return width; }
    int Height() const { return height; }
    CanvasState& State() { return state; }

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // Fills with the brush colour.
    void FillRect(const QRect& rect);
    // Top-left corner at (x, y), on the brush colour, in the font colour.
    void TextOut(int x, int y, const QString& text);
    int TextWidth(const QString& text) const;
    int TextHeight(const QString& text) const;

private:
    CanvasState& state;
    QPainter painter;
    int width;
    int height;
};
