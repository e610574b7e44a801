// Renders the tool's SVG icon into PNG files of the given sizes at build time, so the program never
// loads the SVG engine or draws the SVG while it starts.
//   velmira_icon_render ICON.svg OUT_DIR SIZE...   writes OUT_DIR/velmira-SIZE.png
#include <QDir>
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
        const QImage image = ok && size > 0 ? icon.pixmap(QSize(size, size)).toImage() : QImage();
        const QString file = out.filePath(QStringLiteral("velmira-%1.png").arg(argument));
        if (image.size() != QSize(size, size) || !image.save(file)) {
            std::fprintf(stderr, "velmira_icon_render: cannot render %s at %s pixels into %s\n",
                         qPrintable(arguments[1]), qPrintable(argument), qPrintable(file));
            return 1;
        }
    }
    return 0;
}
