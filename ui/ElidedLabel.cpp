/*
 * Draws the label's text itself, choosing the whole text, the brief form or a cut brief form by
 * the width at each painting. setFullText() leaves the whole text to QLabel and keeps the brief
 * form here.
 */
#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {}

void ElidedLabel::setFullText(const QString& text)
{
    // "COM3 open" gives "open"; a text without a space is its own brief form.
    setFullText(text, text.section(QLatin1Char(' '), -1));
}

void ElidedLabel::setFullText(const QString& text, const QString& brief)
{
    const bool briefChanged = brief != briefText;
    briefText = brief;
    setText(text);
    setToolTip(text);
    if (briefChanged)
        updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Frame and margin on both sides, the same space textRoom() leaves out, so the brief form just
    // fits at this width.
    const int frame = 2 * frameWidth() + 2 * margin();
    return {frame + fontMetrics().horizontalAdvance(briefText), QLabel::minimumSizeHint().height()};
}

QRect ElidedLabel::textRoom() const
{
    return contentsRect().adjusted(margin(), 0, -margin(), 0);
}

QString ElidedLabel::shownText() const
{
    const int room = textRoom().width();
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(text()) <= room)
        return text();
    // Only when the bar is narrower than the window's own minimum does the brief form get cut.
    return metrics.horizontalAdvance(briefText) <= room ? briefText
                                                        : metrics.elidedText(briefText, Qt::ElideLeft, room);
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textRoom(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                          shownText(), foregroundRole());
}
