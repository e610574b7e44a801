#pragma once

#include <QLabel>

// A status-bar panel that gives way to its neighbours: when the bar is too narrow for its whole
// text it shows the last word ("open", "closed"), or as much of its end as fits after "…",
// instead of pushing the other panels' texts out of sight. The whole text stays in text() and
// in the tooltip.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
