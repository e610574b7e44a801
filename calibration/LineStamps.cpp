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
    constexpr int Margin = 2 * Reach;
    const QPoint start(Margin + std::max(0, -offset.x()), Margin + std::max(0, -offset.y()));
    QImage scratch(std::abs(offset.x()) + 2 * Margin + 1, std::abs(offset.y()) + 2 * Margin + 1,
                   QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    {
        QPainter painter(&scratch);
        painter.setPen(QPen(Qt::white, penWidth, Qt::SolidLine));
        painter.drawLine(start, start + offset);
    }
    const int left = std::min(0, offset.x()) - Reach;
    const int right = std::max(0, offset.x()) + Reach;
    const int top = std::min(0, offset.y()) - Reach;
    const int bottom = std::max(0, offset.y()) + Reach;
    for (int y = 0; y < scratch.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < scratch.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha == 0)
                continue;
            const QPoint pixel = QPoint(x, y) - start;
            // A partly covered pixel would blend, and one beyond the reach could be cut off.
            if (alpha != 255 || pixel.x() < left || pixel.x() > right || pixel.y() < top ||
                pixel.y() > bottom) {
                stamp.pixels.clear();
                return;
            }
            stamp.pixels.push_back(pixel);
        }
    }
    stamp.usable = true;
    if (stamp.pixels.empty())
        return;
    int minX = stamp.pixels.front().x(), maxX = minX;
    int minY = stamp.pixels.front().y(), maxY = minY;
    for (const QPoint& pixel : stamp.pixels) {
        minX = std::min(minX, pixel.x());
        maxX = std::max(maxX, pixel.x());
        minY = std::min(minY, pixel.y());
        maxY = std::max(maxY, pixel.y());
    }
    stamp.left = minX;
    stamp.top = minY;
    stamp.width = maxX - minX + 1;
    stamp.height = maxY - minY + 1;
    // The pixels are distinct, so as many as the box holds fill it.
    stamp.rectangle = stamp.pixels.size() == size_t(stamp.width) * size_t(stamp.height);
}

const LineStamps::Stamp* LineStamps::findTall(int penWidth, QPoint offset)
{
    // A picture full of points scattered far apart must not fill the memory with stamps.
    if (tallPixels >= TallPixelBudget)
        return nullptr;
    std::vector<const Stamp*>& index = tallIndex[column(penWidth, offset.x())];
    if (index.empty())
        index.assign(2 * MaxTallOffset + 1, nullptr);
    Stamp& stamp = tallStamps.emplace_back();
    learn(stamp, penWidth, offset);
    tallPixels += stamp.pixels.size();
    index[static_cast<size_t>(offset.y() + MaxTallOffset)] = &stamp;
    return stamp.usable ? &stamp : nullptr;
}
