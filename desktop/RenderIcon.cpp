// Renders the tool's SVG icon at build time into files of bare pixels, one per size, so the program
// neither loads the SVG engine nor decodes an image file while it starts: decoding PNGs of every
// size cost a start as much as building a window.
//   velmira_icon_render ICON.svg OUT_DIR SIZE...   writes OUT_DIR/velmira-SIZE.rgba
// Each file holds SIZE x SIZE pixels, row by row, as premultiplied R, G, B, A bytes.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: velmira_icon_render ICON.svg OUT_DIR SIZE...\n");
        return 2;
    }
    const QIcon icon(arguments[1]);
    const QDir out(arguments[2]);
    for (const QString& argument : arguments.mid(3)) {
        bool ok = false;
        const int size = argument.toInt(&ok);
        const QImage image = ok && size > 0 ? icon.pixmap(QSize(size, size))
                                                  .toImage()
                                                  .convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                                            : QImage();
        QFile file(out.filePath(QStringLiteral("velmira-%1.rgba").arg(argument)));
        bool written = image.size() == QSize(size, size) && file.open(QIODevice::WriteOnly);
        for (int y = 0; written && y < size; ++y)
            written = file.write(reinterpret_cast<const char*>(image.constScanLine(y)), qint64(size) * 4) ==
                      qint64(size) * 4;
        if (!written || !file.flush()) {
            std::fprintf(stderr, "velmira_icon_render: cannot render %s at %s pixels into %s\n",
                         qPrintable(arguments[1]), qPrintable(argument), qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
