/*
 * Draws one grid cell in layers: background, raised edge, then text, with both colours settled
 * before anything is painted. The painter's state is saved first and restored last, so the font,
 * pen and clip set here don't reach the next cell.
 */
#include "GridCellPainter.h"

#include "CalGrid.h"
#include "ReadableColour.h"
#include "SeriesColors.h"
#include "ToolColours.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

using namespace ToolColours;
constexpr int TextInset = 2;

} // namespace

void paintGridCell(QPainter& painter, int col, int row, const QRect& rect, const CellDrawState& state,
                   const QString& text, const QFont& font, const QPalette& palette)
{
    painter.save();
    painter.setFont(font);

    QColor background = palette.color(QPalette::Button);
    if (col >= CalGrid::CurrentColumn)
        background = row == CalGrid::HeaderRow ? seriesColor(col) : White;
    // Must precede the focus override, which replaces both colours as a pair; the contrast is
    // tested against the unfocused background only.
    QColor textColor = readableOn(Black, background);
    if (state.selected && state.focused) {
        background = Blue;
        textColor = White;
    }
    painter.fillRect(rect, background);

    QRect area = rect;
    if (row == CalGrid::HeaderRow || col == CalGrid::NumberColumn) {
        // Raised inner edge: shadow along the bottom and right, light along the top and left.
        painter.setPen(palette.color(QPalette::Dark));
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        // Drawn after the dark lines, so the shared top-right and bottom-left corner pixels end up
        // light.
        painter.setPen(palette.color(QPalette::Light));
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        area = rect.adjusted(1, 1, -1, -1);
    }

    painter.setClipRect(area);
    painter.setPen(textColor);
    const QFontMetrics metrics(font);
    // drawText takes the baseline, hence the added ascent.
    painter.drawText(area.left() + TextInset, area.top() + TextInset + metrics.ascent(), text);
    painter.restore();
}
