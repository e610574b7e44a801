#pragma once

#include "LineStamps.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QString>
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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
    // A line down pixel column x from top to bottom, as moveTo(x, top) and lineTo(x, bottom,
    // penColour) draw it: the steps of a full grid's deviation view, at tens of thousands a redraw.
    void lineDown(int x, int top, int bottom, QRgb penColour);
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
    // Sets count pixels in a row.
    static void setRun(QRgb* first, int count, QRgb colour);
    // Sets the same pixels, one pixel or two side by side, in rows of a column.
    template<typename Pixels>
    static void setColumn(uchar* row, int rows, qsizetype pitch, Pixels colour);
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
    // Both arms are solid runs of pixels, one level and one upright, as Qt draws them: each is set
    // straight from the centre's pixel, from the byte offset of its first pixel.
    bool crossRuns = false;
    qsizetype acrossStart = 0;
    int acrossPixels = 0;
    qsizetype downStart = 0;
    int downPixels = 0;
};

// Inline: a full grid sets tens of thousands of lines at every redraw and resize step.
inline void GraphCanvas::moveTo(int x, int y)
{
    state_.penPos = QPoint(x, y);
}

Q_ALWAYS_INLINE void GraphCanvas::lineTo(int x, int y, QRgb penColour)
{
    const QPoint to(x, y);
    if (drawing && !(pixels && stampLine(state_.penPos, to, penColour)))
        drawLine(to);
    state_.penPos = to;
}

Q_ALWAYS_INLINE void GraphCanvas::lineDown(int x, int top, int bottom, QRgb penColour)
{
    // The checks of stampLine(), with both ends in one column and the foot below the top.
    if (drawing && pixels && state_.penStyle == Qt::SolidLine && qAlpha(penColour) == 255 && top <= bottom &&
        inside(QPoint(x, top)) && bottom < height_ - LineStamps::Reach) {
        if (const LineStamps::Stamp* stamp = state_.stamps->find(state_.penWidth, QPoint(0, bottom - top))) {
            setPixels(QPoint(x, top), *stamp, penColour);
            state_.penPos = QPoint(x, bottom);
            return;
        }
    }
    moveTo(x, top);
    lineTo(x, bottom, penColour);
}

Q_ALWAYS_INLINE bool GraphCanvas::stampLine(QPoint from, QPoint to, QRgb colour)
{
    if (state_.penStyle != Qt::SolidLine || !inside(from) || !inside(to) || qAlpha(colour) != 255)
        return false;
    const LineStamps::Stamp* stamp = state_.stamps->find(state_.penWidth, to - from);
    if (!stamp)
        return false;
    setPixels(from, *stamp, colour);
    return true;
}

Q_ALWAYS_INLINE void GraphCanvas::setPixels(QPoint from, const LineStamps::Stamp& stamp, QRgb colour)
{
    // In locals: a store through a byte pointer could change any member, for all the compiler
    // knows, and each row would read them again.
    const qsizetype pitch = bytesPerLine;
    uchar* origin = pixels + from.y() * pitch + from.x() * qsizetype(sizeof(QRgb));
    if (stamp.rectangle) {
        uchar* row = origin + stamp.top * pitch + stamp.left * qsizetype(sizeof(QRgb));
        int rows = stamp.height;
        // Upright lines one or two pixels wide are the most common by far: a cross's arm and a
        // series' steps up and down a pixel column, hundreds of thousands of rows at each redraw
        // of a full grid's deviation view. The two pixels of a row are set at once.
        switch (stamp.width) {
        case 1:
            setColumn(row, rows, pitch, colour);
            break;
        case 2:
            setColumn(row, rows, pitch, quint64(colour) << 32 | colour);
            break;
        default:
            for (; rows > 0; --rows, row += pitch)
                setRun(reinterpret_cast<QRgb*>(row), stamp.width, colour);
            break;
        }
        return;
    }
    for (const QPoint& pixel : stamp.pixels)
        *reinterpret_cast<QRgb*>(origin + pixel.y() * pitch + pixel.x() * qsizetype(sizeof(QRgb))) =
            colour;
}

template<typename Pixels>
inline void GraphCanvas::setColumn(uchar* row, int rows, qsizetype pitch, Pixels colour)
{
    const auto setFour = [pitch, colour](uchar* first) {
        std::memcpy(first, &colour, sizeof colour);
        std::memcpy(first + pitch, &colour, sizeof colour);
        std::memcpy(first + 2 * pitch, &colour, sizeof colour);
        std::memcpy(first + 3 * pitch, &colour, sizeof colour);
    };
    // Four rows a turn, the last four ending on the last row, over rows already set if need be:
    // the column's length then costs no extra turns of its own. A cross's upright arm is eleven
    // rows, a step up or down anything from one to dozens.
    if (rows >= 4) {
        uchar* const lastFour = row + (rows - 4) * pitch;
        for (; row < lastFour; row += 4 * pitch)
            setFour(row);
        setFour(lastFour);
        return;
    }
    for (; rows > 0; --rows, row += pitch)
        std::memcpy(row, &colour, sizeof colour);
}

inline void GraphCanvas::setRun(QRgb* first, int count, QRgb colour)
{
#if defined(__SSE2__)
    // Four at a time, the last four overlapping the ones before: a cross's level arm is eleven.
    if (count >= 4) {
        const __m128i four = _mm_set1_epi32(static_cast<int>(colour));
        for (int x = 0; x + 4 <= count; x += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(first + x), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + count - 4), four);
        return;
    }
#endif
    std::fill_n(first, count, colour);
}

Q_ALWAYS_INLINE bool GraphCanvas::stampCross(QPoint centre, int arm, QRgb colour)
{
    if (!drawing || !pixels || state_.penStyle != Qt::SolidLine || arm < 0 || qAlpha(colour) != 255)
        return false;
    // All four ends inside.
    if (centre.x() < LineStamps::Reach + arm || centre.x() >= width_ - LineStamps::Reach - arm ||
        centre.y() < LineStamps::Reach + arm || centre.y() >= height_ - LineStamps::Reach - arm)
        return false;
    const QPoint west = centre - QPoint(arm, 0);
    const QPoint north = centre - QPoint(0, arm);
    if (arm != crossArm)
        findCrossStamps(arm);
    // A full grid's view sets tens of thousands of crosses at each redraw.
    if (crossRuns) {
        const qsizetype pitch = bytesPerLine;
        const int rows = downPixels;
        uchar* const middle = pixels + centre.y() * pitch + centre.x() * qsizetype(sizeof(QRgb));
        setRun(reinterpret_cast<QRgb*>(middle + acrossStart), acrossPixels, colour);
        setColumn(middle + downStart, rows, pitch, colour);
        return true;
    }
    // Both arms or neither, so that Qt never draws one arm over the other out of order.
    if (!crossAcross || !crossDown)
        return false;
    setPixels(west, *crossAcross, colour);
    setPixels(north, *crossDown, colour);
    return true;
}
