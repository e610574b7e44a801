#pragma once

#include <QImage>
#include <QWidget>

// The image beside the grid: shows its bitmap, which the graph is drawn into. The bitmap
// keeps the picture between redraws.
class GraphImage : public QWidget
{
    Q_OBJECT

public:
    explicit GraphImage(QWidget* parent = nullptr);

    QImage& picture() { return bitmap; }
    // The bitmap sized to the image, blank until drawn on. True when it took a new size and so
    // needs drawing anew; a bitmap that already fits keeps its picture.
    bool fitPicture();

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage bitmap;
};
