/*
 * Passes each header section to a callback for drawing and keeps section sizes out of the user's
 * reach.
 */
#include "CalGridHeader.h"

#include <QPainter>

CalGridHeader::CalGridHeader(Qt::Orientation orientation, PaintSection paintSection, QWidget* parent)
    : QHeaderView(orientation, parent), paintCell(std::move(paintSection))
{
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
}

void CalGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // Pen, font or clip changes made by the callback must not carry over into the next section.
    painter->save();
    paintCell(*painter, logicalIndex, rect);
    painter->restore();
}
