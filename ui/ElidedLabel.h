#pragma once

#include <QLabel>

// A status-bar panel that gives way to its neighbours: when the bar is too narrow for its whole
// text it shows a brief form ("open", "closed") instead of pushing the other panels' texts out of
// sight. The brief form is never cut: the panel keeps room for it. The whole text stays in text()
// and in the tooltip.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The brief form is the text's last word.
    void setFullText(const QString& text);
    void setFullText(const QString& text, const QString& brief);
    // What the panel shows at its present width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRoom() const;

    QString briefText;
};
