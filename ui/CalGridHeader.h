#pragma once

#include <QHeaderView>
#include <functional>

// A header of the calibration grid, each section painted by the window as one of the grid's
// fixed cells (row 0 or column 0).
class CalGridHeader : public QHeaderView
{
    Q_OBJECT

public:
    using PaintSection = std::function<void(QPainter& painter, int section, const QRect& sectionRect)>;

    CalGridHeader(Qt::Orientation orientation, PaintSection paintSection, QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    PaintSection paintCell;
};
