// The anchor of the start-up benchmark: what Qt alone costs to start a program with the same
// widgets as velmira's two windows, built the same way, and to show the main window once. No icon,
// no settings file, no port, no event log, no graph: only Qt. It quits after the first showing, as
// the benchmark's build of velmira does.
#include "ToolFont.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Returns the widget with its own type, so a call can be chained or kept, as with setEnabled and
// the group box below. Without a positive width the widget keeps its own size, and a height given
// alone is ignored.
template <typename Widget> Widget* place(Widget* widget, int x, int y, int width = -1, int height = -1)
{
    widget->move(x, y);
    if (width > 0)
        widget->resize(width, height);
    return widget;
}

// Every widget gets a parent below the window, which deletes them all with itself. Controls on the
// panel sit at fixed coordinates; only the panel and the log beneath it are arranged by the
// central layout.
void buildMainWindow(QMainWindow& window)
{
    window.setWindowTitle(QStringLiteral("Velmira"));
    window.setFont(courierNewBold(13));
    QMenu* program = window.menuBar()->addMenu(QStringLiteral("Program"));
    for (const char* item : {"About", "Exit"})
        program->addAction(QString::fromLatin1(item));
    QMenu* device = window.menuBar()->addMenu(QStringLiteral("Device"));
    // An empty string stands for a separator, so this list makes ten actions and three separators.
    for (const char* item : {"Open COM port", "Close COM port", "", "Info", "Get Current - Timer",
                             "Set Interval (Get Current - Timer)", "Set manual Limit and Relay control",
                             "Set manual Current value", "Show log", "", "ReStart", "", "Select port..."}) {
        if (*item)
            device->addAction(QString::fromLatin1(item));
        else
            device->addSeparator();
    }
    window.menuBar()->addMenu(QStringLiteral("Data"))->addAction(QStringLiteral("Graph"));

    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* panel = new QWidget(central);
    // The panel's height is fixed because its children are placed by hand and no layout would keep
    // room for them. The log is added with stretch 1 and takes whatever height is left.
    panel->setFixedHeight(215);
    layout->addWidget(panel);
    place(new QLabel(QStringLiteral("Current"), panel), 17, 16);
    // Four fields at y = 12, 39, 66 and 93, each 26 high, which leaves one pixel between them. The
    // first is named by the "Current" label above; the others get L1 to L3, set 3 pixels lower
    // than their field.
    for (int i = 0; i < 4; ++i) {
        place(new QLineEdit(QStringLiteral("L1"), panel), 96, 12 + 27 * i, 49, 26)->setEnabled(false);
        if (i > 0)
            place(new QLabel(QStringLiteral("L%1").arg(i), panel), 65, 15 + 27 * i);
    }
    auto* group = place(new QGroupBox(QStringLiteral(" Limit "), panel), 151, 8, 89, 110);
    auto* groupLayout = new QVBoxLayout(group);
    // A button group draws nothing and only manages the radio buttons. The box is its parent and
    // deletes it.
    auto* buttons = new QButtonGroup(group);
    for (const char* item : {"Max", "Min"}) {
        auto* button = new QRadioButton(QString::fromLatin1(item), group);
        buttons->addButton(button);
        groupLayout->addWidget(button);
    }
    group->setEnabled(false);
    const std::pair<QStyle::StandardPixmap, const char*> pushButtons[] = {
        {QStyle::SP_ArrowUp, "Send Data"},
        {QStyle::SP_ArrowDown, "Get Data"},
        {QStyle::SP_DialogApplyButton, "Relay"},
        {QStyle::SP_BrowserReload, "Get Current"},
    };
    // Buttons 27 high in steps of 32 land at y = 14, 46, 78 and 110, with 5 pixels between them.
    int y = 14;
    for (const auto& [icon, text] : pushButtons) {
        place(new QPushButton(window.style()->standardIcon(icon), QString::fromLatin1(text), panel), 257, y,
              160, 27);
        y += 32;
    }
    place(new QCheckBox(QStringLiteral("Manual Relay control"), panel), 16, 130, 225, 17);
    place(new QCheckBox(QStringLiteral("Manual Current value"), panel), 16, 160, 225, 17);
    place(new QCheckBox(QStringLiteral("Manual Limit"), panel), 16, 189, 149, 17);
    place(new QLabel(QStringLiteral("Relay ???"), panel), 293, 158);
    auto* log = new QPlainTextEdit(central);
    log->setReadOnly(true);
    log->setLineWrapMode(QPlainTextEdit::NoWrap);
    log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(log, 1);
    window.setCentralWidget(central);

    QStatusBar* bar = window.statusBar();
    bar->setSizeGripEnabled(true);
    // Only the middle label has a stretch factor, so it takes the spare width of the bar while the
    // outer two stay at the width they ask for.
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(bar);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        bar->addWidget(label, i == 1 ? 1 : 0);
    }
    window.resize(440, 500);
}

// Built, never shown, as velmira's calibration window is at start.
void buildCalibrationWindow(QMainWindow& window, QStandardItemModel& model)
{
    window.setWindowTitle(QStringLiteral("Graph"));
    QMenu* data = window.menuBar()->addMenu(QStringLiteral("Data"));
    for (const char* item : {"Save", "Load", "Clear", "Update Graph", "Show axis", "Correction tables"})
        data->addAction(QString::fromLatin1(item));
    QMenu* device = window.menuBar()->addMenu(QStringLiteral("Device"));
    device->addAction(QStringLiteral("Read ADC values"));
    device->addAction(QStringLiteral("Show deviation"))->setCheckable(true);
    auto* central = new QWidget(&window);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    model.setRowCount(15);
    model.setColumnCount(5);
    // Each of the 75 cells gets an item of its own, since the model takes ownership of what
    // setItem receives.
    for (int row = 0; row < 15; ++row) {
        for (int col = 0; col < 5; ++col)
            model.setItem(row, col, new QStandardItem(QStringLiteral("0.0")));
    }
    auto* table = new QTableView(central);
    table->setFont(courierNewBold(16));
    // The table stays 313 wide. Of the window's 631 pixels the other 318 go to the plain picture
    // widget and the layout's spacing, and the picture alone grows with the window.
    table->setFixedWidth(313);
    table->setModel(&model);
    table->verticalHeader()->setDefaultSectionSize(25);
    layout->addWidget(table);
    auto* picture = new QWidget(central);
    picture->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(picture, 1);
    window.setCentralWidget(central);
    // The first call creates the status bar; the returned pointer is not needed.
    window.statusBar();
    window.resize(313 + 318, 460);
}

} // namespace

// The application object has to exist before any widget is made. The quit is queued through a zero
// timer because quit called before exec has no effect and the program would then stay open.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow mainWindow;
    QMainWindow calibrationWindow;
    QStandardItemModel model;
    buildMainWindow(mainWindow);
    buildCalibrationWindow(calibrationWindow, model);
    mainWindow.show();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
