// The texts the windows colour themselves, measured on the rendered pixels under a dark desktop
// palette and under the light one.
#include "CalibrationWindow.h"
#include "DeviceStatus.h"
#include "EventLog.h"
#include "MainWindow.h"
#include "Named.h"
#include "ProgramPaths.h"
#include "ReadableColour.h"
#include "RecordingUserInterface.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Fusion with dark window, base and button colours, as dark desktop themes set it.
QPalette darkDesktopPalette()
{
    QPalette p;
    const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Light, QColor(90, 90, 90));
    p.setColor(QPalette::Dark, QColor(20, 20, 20));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    return p;
}

// The contrast of the text in a part of a picture: the background is its top-left pixel, the text
// the pixel that stands out most from it. A part without any text gives 1.
double textContrast(const QImage& picture, const QRect& part)
{
    const QColor background = picture.pixelColor(part.topLeft());
    double best = 1.0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            best = std::max(best, contrastRatio(picture.pixelColor(x, y), background));
    return best;
}

class DarkPalette : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ProgramPaths paths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')};
    RecordingUserInterface ui;
    QPalette before = QApplication::palette();
    QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));

    void SetUp() override
    {
        theEventLog().setEnabled(true);
        QApplication::setStyle(style);
        QApplication::setPalette(darkDesktopPalette());
    }
    void TearDown() override { QApplication::setPalette(before); }
};

DeviceStatus relayStatus(bool on)
{
    DeviceStatus s;
    s.PortB = on ? 0x40 : 0x00;
    s.Flags = 0x08;
    return s;
}

} // namespace

TEST_F(DarkPalette, RelayLabelIsReadableInEachState)
{
    MainWindow form(paths);
    QLabel* relay = named<QLabel>(form, "relayLabel");
    form.show();
    struct Case
    {
        const char* state;
        std::function<void()> show;
    } cases[] = {
        {"unknown", [] {}},
        {"on", [&] { form.showStatus(relayStatus(true), false); }},
        {"off", [&] { form.showStatus(relayStatus(false), false); }},
    };
    for (const Case& c : cases) {
        c.show();
        const QImage picture = relay->grab().toImage();
        EXPECT_GE(textContrast(picture, picture.rect()), 4.5)
            << c.state << ": " << relay->text().toStdString();
    }
}

TEST_F(DarkPalette, FixedCellsOfTheGridAreReadable)
{
    CalibrationWindow graph(paths, 5);
    graph.show();
    QTableView* grid = named<QTableView>(graph, "gridView");
    const QImage picture = grid->viewport()->grab().toImage();
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 2; ++col) {
            const QRect cell = grid->visualRect(grid->model()->index(row, col)).adjusted(2, 2, -2, -2);
            if (grid->model()->index(row, col).data().toString().trimmed().isEmpty())
                continue;
            EXPECT_GE(textContrast(picture, cell), 4.5) << "cell " << col << ", " << row;
        }
    }
}

TEST(ReadableColour, KeepsTheToolsColoursOnLightBackgroundsAndLightensThemOnDarkOnes)
{
    const QColor lightButton(239, 239, 239), darkWindow(53, 53, 53);
    struct Case
    {
        QColor text;
        QColor background;
        bool unchanged;
    } cases[] = {
        {QColor(128, 0, 128), lightButton, true},
        // Under 4.5:1 on a light background, but that is the colour the windows were drawn with.
        {QColor(0, 128, 0), lightButton, true},
        {Qt::black, lightButton, true},
        {QColor(128, 0, 128), darkWindow, false},
        {QColor(0, 128, 0), darkWindow, false},
        {Qt::black, darkWindow, false},
        {Qt::white, darkWindow, true},
    };
    for (const Case& c : cases) {
        const QColor drawn = readableOn(c.text, c.background);
        EXPECT_EQ(drawn == c.text, c.unchanged) << c.text.name().toStdString() << " on " << c.background.name().toStdString();
        if (!c.unchanged) {
            EXPECT_GE(contrastRatio(drawn, c.background), 4.5);
            // Only as light as needed: one step darker would not be readable.
            EXPECT_LT(contrastRatio(drawn.darker(110), c.background), 4.5) << drawn.name().toStdString();
        }
    }
}
