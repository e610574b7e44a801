#pragma once

#include <QPoint>
#include <array>
#include <deque>
#include <vector>

// The pixels Qt's raster engine sets for a short solid line of a given pen width, by the line's
// offset from its start, learnt once on a scratch bitmap. Without antialiasing, transform or clip
// a line with whole-pixel ends covers the same pixels wherever it starts, as long as the bitmap's
// edge does not cut it. A full grid draws tens of thousands of series steps and point crosses at
// every redraw and resize step, and Qt spends far longer setting up each such line than setting
// its dozen pixels.
class LineStamps
{
public:
    static constexpr int MaxOffset = 16;
    static constexpr int MaxPenWidth = 2;
    // How far a stamp may reach beyond the box of the line's ends; a line whose ends lie at least
    // this far inside the bitmap is never cut by its edge.
    static constexpr int Reach = 4;

    // The pixels of one line, relative to its start. Most lines of the graph are upright or level:
    // their pixels fill a rectangle, which is set row by row without looking at each pixel.
    struct Stamp
    {
        bool learnt = false;
        bool usable = false;
        bool rectangle = false;
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        std::vector<QPoint> pixels;
    };

    // The stamp of a line from (0, 0) to offset; null for a pen width or an offset beyond the
    // tables, or a line Qt would not draw with whole pixels.
    const Stamp* find(int penWidth, QPoint offset)
    {
        // Inline: a full grid looks up tens of thousands of lines at every redraw.
        if (penWidth < 1 || penWidth > MaxPenWidth || offset.x() < -MaxOffset || offset.x() > MaxOffset)
            return nullptr;
        if (offset.y() < -MaxOffset || offset.y() > MaxOffset) {
            if (offset.y() < -MaxTallOffset || offset.y() > MaxTallOffset)
                return nullptr;
            const std::vector<const Stamp*>& steps = tallIndex[column(penWidth, offset.x())];
            const Stamp* known =
                steps.empty() ? nullptr : steps[static_cast<size_t>(offset.y() + MaxTallOffset)];
            if (!known)
                return findTall(penWidth, offset);
            return known->usable ? known : nullptr;
        }
        Stamp& stamp =
            stamps[column(penWidth, offset.x()) * Side + static_cast<size_t>(offset.y() + MaxOffset)];
        if (!stamp.learnt)
            learn(stamp, penWidth, offset);
        return stamp.usable ? &stamp : nullptr;
    }

    // Steep lines, up to this far up or down: the deviation view magnifies a few counts of scatter
    // into steps of dozens of pixels between neighbouring points of a full grid.
    static constexpr int MaxTallOffset = 2048;
    // The most pixels the steep lines' stamps hold together; past it Qt draws the new ones.
    static constexpr size_t TallPixelBudget = size_t(1) << 19;

private:
    static constexpr int Side = 2 * MaxOffset + 1;
    static size_t column(int penWidth, int across)
    {
        return static_cast<size_t>((penWidth - 1) * Side + across + MaxOffset);
    }
    static void learn(Stamp& stamp, int penWidth, QPoint offset);
    const Stamp* findTall(int penWidth, QPoint offset);

    std::array<Stamp, MaxPenWidth * Side * Side> stamps;
    // Per pen width and step across, the stamp of each step up or down, null for one not learnt
    // yet; indexed, not hashed, since a full grid's view looks up a tall step for most of its
    // points. A deque keeps the stamps where they are as it grows.
    std::array<std::vector<const Stamp*>, MaxPenWidth * Side> tallIndex;
    std::deque<Stamp> tallStamps;
    size_t tallPixels = 0;
};
