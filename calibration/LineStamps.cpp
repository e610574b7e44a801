#include "LineStamps.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cstdlib>

void LineStamps::learn(Stamp& stamp, int penWidth, QPoint offset)
{
    stamp.learnt = true;
    // Room for the reach on every side of the line, so that the scratch's edge cuts nothing.
    constexpr int Start = MaxOffset + 2 * Reach;
    constexpr int Size = 2 * Start + 1;
    QImage scratch(Size, Size, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    {
        QPainter painter(&scratch);
        painter.setPen(QPen(Qt::white, penWidth, Qt::SolidLine));
        painter.drawLine(QPoint(Start, Start), QPoint(Start, Start) + offset);
    }
    const int left = std::min(0, offset.x()) - Reach;
    const int right = std::max(0, offset.x()) + Reach;
    const int top = std::min(0, offset.y()) - Reach;
    const int bottom = std::max(0, offset.y()) + Reach;
    for (int y = 0; y < Size; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < Size; ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha == 0)
                continue;
            const QPoint pixel(x - Start, y - Start);
            // A partly covered pixel would blend, and one beyond the reach could be cut off.
            if (alpha != 255 || pixel.x() < left || pixel.x() > right || pixel.y() < top || pixel.y() > bottom)
                return;
            stamp.pixels.push_back(pixel);
        }
    }
    stamp.usable = true;
}
