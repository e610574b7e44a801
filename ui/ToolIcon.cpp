/*
 * Builds the icon from raw pixel resources and caches it at the first toolIcon call, which needs
 * the application object to exist because of QPixmap.
 */
#include "ToolIcon.h"

#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QSize>
#include <QString>

QIcon makeToolIcon()
{
    QIcon icon;
    for (const int size : ToolIconSizes) {
        const QByteArray pixels =
            QResource(QStringLiteral(":/icons/velmira-%1.rgba").arg(size)).uncompressedData();
        // Four bytes a pixel: size 16 needs 1024; a missing resource gives 0 and is skipped.
        if (pixels.size() != qsizetype(size) * size * 4)
            continue;
        const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), size, size, size * 4,
                           QImage::Format_RGBA8888_Premultiplied);
        // The pixmap takes its own copy of the pixels.
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon toolIcon()
{
    static const QIcon* const icon = new QIcon(makeToolIcon());
    return *icon;
}
