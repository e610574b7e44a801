/*
 * Paints one grid cell at a time into a small red image and checks its background, its raised
 * edge, its text and that nothing spills out of its rectangle. The paint helper supplies the same
 * rectangle, font and palette on each call, so results differ only by column, row, state and text.
 * The CellLook table covers header, fixed and data cells without text; a separate test covers
 * where text starts and where it is cut off.
 */
#include "GridCellPainter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const QColor ButtonFace(212, 208, 200);
// One step off pure white, as Shadow is one step off grey, so an edge pixel cannot be mistaken for
// a white background, and an edge in a fixed colour instead of the palette's would fail.
const QColor Light(255, 255, 254);
const QColor Shadow(128, 128, 129);
const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);
const QColor Blue(0, 0, 255);

QPalette palette()
{
    QPalette palette;
    palette.setColor(QPalette::Button, ButtonFace);
    palette.setColor(QPalette::Light, Light);
    palette.setColor(QPalette::Dark, Shadow);
    return palette;
}

QFont font()
{
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

// A 45 x 24 cell painted at (10, 10) of a red image.
const QRect cell(10, 10, 45, 24);

// The margins around the cell, 10 pixels left and above, 25 right and 16 below, stay red unless
// something is painted outside it.
QImage paint(int col, int row, CellDrawState state, const QString& text = QString())
{
    QImage image(80, 50, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    paintGridCell(painter, col, row, cell, state, text, font(), palette());
    return image;
}

struct CellLook
{
    int col;
    int row;
    CellDrawState state;
    QColor background;
    // True means light along the top and left and shadow along the bottom and right; false means
    // the background reaches the border.
    bool edge;
};

class CellLooks : public ::testing::TestWithParam<CellLook>
{
};

} // namespace

TEST_P(CellLooks, BackgroundAndEdgeFollowTheCellsPlace)
{
    const CellLook& look = GetParam();
    const QImage image = paint(look.col, look.row, look.state);
    EXPECT_EQ(image.pixelColor(cell.center()), look.background);
    EXPECT_EQ(image.pixelColor(cell.topLeft()), look.edge ? Light : look.background);
    // right() and bottom() name the last pixels inside, 54 and 33, so the shadow lies within the
    // cell and column 55 and row 34 must stay red.
    EXPECT_EQ(image.pixelColor(cell.bottomRight()), look.edge ? Shadow : look.background);
    // Five pixels below the top, away from the corners where light and shadow meet.
    EXPECT_EQ(image.pixelColor(cell.right(), cell.top() + 5), look.edge ? Shadow : look.background);
    EXPECT_EQ(image.pixelColor(cell.left(), cell.top() + 5), look.edge ? Light : look.background);
    // Nothing outside the cell.
    EXPECT_EQ(image.pixelColor(cell.left() - 1, cell.top()), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(cell.right() + 1, cell.bottom()), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(cell.left(), cell.bottom() + 1), QColor(Qt::red));
}

// The third flag is set for the header row and the fixed columns. Header columns 2 to 5 each have
// a colour of their own. The first two flags turn a cell blue only together; either one alone
// leaves it white.
INSTANTIATE_TEST_SUITE_P(Calibration, CellLooks,
                         ::testing::Values(CellLook{0, 0, {false, false, true}, ButtonFace, true},
                                           CellLook{1, 0, {false, false, true}, ButtonFace, true},
                                           CellLook{2, 0, {false, false, true}, QColor(255, 0, 0), true},
                                           CellLook{3, 0, {false, false, true}, QColor(255, 0, 255), true},
                                           CellLook{4, 0, {false, false, true}, QColor(128, 128, 0), true},
                                           CellLook{5, 0, {false, false, true}, QColor(0, 255, 255), true},
                                           CellLook{0, 3, {false, false, true}, ButtonFace, true},
                                           // Column 1 is fixed but gets no edge.
                                           CellLook{1, 3, {false, false, true}, ButtonFace, false},
                                           CellLook{2, 3, {}, White, false}, CellLook{5, 3, {}, White, false},
                                           // Only the current cell of the focused grid turns blue.
                                           CellLook{3, 3, {true, false, false}, White, false},
                                           CellLook{3, 3, {false, true, false}, White, false},
                                           CellLook{3, 3, {true, true, false}, Blue, false}));

TEST(PaintGridCell, TextStartsTwoPixelsInAndIsClippedToTheCell)
{
    for (const bool current : {false, true}) {
        // After the indent 43 pixels are left for eight glyphs, little more than 5 each, which is
        // too narrow for this bold 16-pixel font, so the text has to be cut.
        const QString text = QStringLiteral("88888888");
        const QImage image = paint(3, 2, {current, current, false}, text);
        const QColor ink = current ? White : Black;
        const QColor paper = current ? Blue : White;
        int inkPixels = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Columns 10 and 11 and rows 10 and 11 must be pure paper; not even the blended
                // rim of a glyph may reach them.
                if (x < cell.left() + 2 || y < cell.top() + 2) {
                    EXPECT_EQ(c, paper) << x << "," << y;
                }
                inkPixels += c == ink;
            }
        }
        // Only pixels of the full ink colour were counted, so the bound is low: it proves that
        // text was drawn without relying on the exact shape of the glyphs.
        EXPECT_GT(inkPixels, 10);
        // A text wider than the cell stops at its edge.
        for (int y = 0; y < image.height(); ++y)
            EXPECT_EQ(image.pixelColor(cell.right() + 1, y), QColor(Qt::red)) << y;
    }
}
