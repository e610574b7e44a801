// Renders the tool's SVG icon at build time into files of bare pixels, one per size, so the program
// neither loads the SVG engine nor decodes an image file while it starts: decoding PNGs of every
// size cost a start as much as building a window.
//   velmira_icon_render ICON.svg OUT_DIR SIZE...   writes OUT_DIR/velmira-SIZE.rgba
// Each file holds SIZE x SIZE pixels, row by row, as premultiplied R, G, B, A bytes.
//   velmira_icon_render ICON.svg --ico FILE.ico SIZE...   writes the Windows program icon: one
// PNG image per size, which the Explorer and the task bar pick from.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdio>

namespace {

void appendLittleEndian(QByteArray& bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

// An ICO file: its header, one directory entry per image, then the images as PNG data.
bool writeIco(const QIcon& icon, const QString& fileName, const QStringList& sizes)
{
    QList<QByteArray> images;
    for (const QString& argument : sizes) {
        bool ok = false;
        const int size = argument.toInt(&ok);
        if (!ok || size <= 0 || size > 256)
            return false;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!icon.pixmap(QSize(size, size)).toImage().save(&buffer, "PNG"))
            return false;
        images.append(png);
    }
    QByteArray ico;
    appendLittleEndian(ico, 0, 2);
    appendLittleEndian(ico, 1, 2); // an icon, not a cursor
    appendLittleEndian(ico, quint32(images.size()), 2);
    quint32 offset = quint32(6 + 16 * images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int size = sizes[i].toInt();
        ico.append(char(size == 256 ? 0 : size)); // 0 stands for 256
        ico.append(char(size == 256 ? 0 : size));
        appendLittleEndian(ico, 0, 2); // no palette
        appendLittleEndian(ico, 1, 2); // planes
        appendLittleEndian(ico, 32, 2); // bits per pixel
        appendLittleEndian(ico, quint32(images[i].size()), 4);
        appendLittleEndian(ico, offset, 4);
        offset += quint32(images[i].size());
    }
    for (const QByteArray& image : images)
        ico.append(image);
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(ico) == ico.size() && file.flush();
}

} // namespace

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
    if (arguments[2] == QLatin1String("--ico")) {
        if (arguments.size() < 5 || !writeIco(icon, arguments[3], arguments.mid(4))) {
            std::fprintf(stderr, "velmira_icon_render: cannot write the icon file %s\n",
                         arguments.size() > 3 ? qPrintable(arguments[3]) : "");
            return 1;
        }
        return 0;
    }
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
