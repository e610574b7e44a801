/*
 * Paints a stored bitmap unscaled from the top left corner; a resize only emits resized() and
 * leaves the bitmap as it was until fitPicture() is called.
 */
#include "GraphImage.h"

#include <QPaintEvent>
#include <QPainter>

GraphImage::GraphImage(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Qt then clears no background, so paintEvent() must cover every exposed pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool GraphImage::fitPicture()
{
    if (bitmap.size() == size())
        return false;
    bitmap = QImage(size(), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    return true;
}

void GraphImage::paintEvent(QPaintEvent* event)
{
    // Only what was exposed, and the background only where the bitmap does not reach.
    QPainter painter(this);
    const QRegion exposed = event->region();
    const QRect covered = bitmap.rect();
    // A bitmap 300 pixels wide in a widget of 320 leaves a strip of 20.
    const QRegion uncovered = exposed.subtracted(covered);
    for (const QRect& part : uncovered)
        painter.fillRect(part, palette().color(QPalette::Window));
    for (const QRect& part : exposed.intersected(covered))
        painter.drawImage(part.topLeft(), bitmap, part);
}

void GraphImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit resized();
}
