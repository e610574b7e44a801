/*
 * Shows a bitmap that is drawn on elsewhere; a resize only emits Resized, and the bitmap keeps its
 * old size until FitPicture runs.
 */
#include "TGraphImage.h"

#include <QPainter>

TGraphImage::TGraphImage(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGraphImage::FitPicture()
{
    if (picture.size() != size()) {
        // The old drawing is not carried over.
        picture = QImage(size(), QImage::Format_RGB32);
        picture.fill(Qt::white);
    }
}

void TGraphImage::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    // Covers what the picture leaves free, as WA_OpaquePaintEvent stops Qt erasing it.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.drawImage(0, 0, picture);
}

void TGraphImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit Resized();
}
