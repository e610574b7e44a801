/*
 * Builds the main window and runs its local part: menus, panel, status bar, start-up and closing.
 * The constructor creates the controls, then connects the handlers, and only then lets
 * FormCreate() prepare the logs, read the start settings and reset the value boxes. Activation
 * travels from event() through a zero timer to FormActivate(). Closing passes FormCloseQuery(),
 * where the calibration window can refuse it. That window is handed over after construction, so
 * Form2 stays null until SetCalibrationWindow() and is tested before each use here.
 */
#include "TForm1.h"

#include "Convert.h"
#include "EventLog.h"
#include "Guard.h"
#include "Settings.h"
#include "TForm2.h"
#include "TLogView.h"
#include "ToolFont.h"
#include "Unitx.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <clocale>

namespace {

constexpr int ClientWidth = 434;
constexpr int PanelFontPixels = 16;
constexpr int PanelHeight = 217;
constexpr int MemoHeight = 218;
constexpr int StatusBarHeight = 19;
// The command buttons end at x = 257 + 160 = 417, so this width keeps the fixed panel layout in
// view.
constexpr int MinimumClientWidth = 434;
constexpr int CountdownPanelWidth = 100;
constexpr int TimerTickMs = 1000;

const QByteArray MeasurementLogHeader =
    "Date       Time      Curr0m Curr0 Curr1 Curr2 Curr3 Relay Lm Mc Mcc Zo\r\n";

// Without a width the widget takes the size its content asks for, and a given height is ignored.
// The widget comes back with its own type, so creating, placing and storing it fit in one
// expression.
template <typename Widget> Widget* Place(Widget* widget, int left, int top, int width = -1, int height = -1)
{
    if (width < 0) {
        widget->adjustSize();
        widget->move(left, top);
    } else {
        widget->setGeometry(left, top, width, height);
    }
    return widget;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Velmira"));
    // Must come before BuildPanel(): labels placed without a width are sized with the font they
    // inherit at that moment.
    setFont(CourierNewBold(PanelFontPixels));
    BuildMenu();
    BuildPanel();
    BuildStatusBar();
    ConnectHandlers();
    FormCreate();
    resize(ClientWidth, menuBar()->sizeHint().height() + PanelHeight + MemoHeight + StatusBarHeight);
    // The panel always stays whole; only the log shrinks, down to nothing.
    setMinimumSize(MinimumClientWidth, menuBar()->sizeHint().height() + PanelHeight + statusBar()->height());
}

TForm1::~TForm1()
{
    // Runs while the child widgets still exist; the base class deletes them only after this body.
    Guarded([this] { FormDestroy(); });
}

void TForm1::BuildMenu()
{
    QMenu* program1 = menuBar()->addMenu(QStringLiteral("Program"));
    About1 = program1->addAction(QStringLiteral("About"));
    Exit1 = program1->addAction(QStringLiteral("Exit"));

    QMenu* ir1 = menuBar()->addMenu(QStringLiteral("Device"));
    Open1 = ir1->addAction(QStringLiteral("Open COM port"));
    Close1 = ir1->addAction(QStringLiteral("Close COM port"));
    ir1->addSeparator(); // N2
    Info1 = ir1->addAction(QStringLiteral("Info"));
    Info1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    Enabletimer1 = ir1->addAction(QStringLiteral("Get Current - Timer"));
    Enabletimer1->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T));
    Enabletimer1->setCheckable(true);
    SetCurrentTimerInterval1 = ir1->addAction(QStringLiteral("Set Interval (Get Current - Timer)"));
    Setmanualcontrol1 = ir1->addAction(QStringLiteral("Set manual Limit and Relay control"));
    Setmanualcurrentlimit1 = ir1->addAction(QStringLiteral("Set manual Current value"));
    Showlog1 = ir1->addAction(QStringLiteral("Show log"));
    Showlog1->setCheckable(true);
    Showlog1->setChecked(true);
    ir1->addSeparator(); // N1
    Restart1 = ir1->addAction(QStringLiteral("ReStart"));

    QMenu* data1 = menuBar()->addMenu(QStringLiteral("Data"));
    graph1 = data1->addAction(QStringLiteral("Graph"));
    graph1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
}

void TForm1::BuildPanel()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The panel has no layout of its own: its controls stand at fixed pixel positions, so a change
    // of size or font means checking the neighbours' coordinates.
    Panel1 = new QWidget(central);
    Panel1->setFixedHeight(PanelHeight);
    layout->addWidget(Panel1);

    Label1 = Place(new QLabel(QStringLiteral("Current"), Panel1), 17, 16);
    cur = Place(new QLineEdit(QStringLiteral("cur"), Panel1), 96, 12, 49, 26);
    cur->setEnabled(false);
    Label2 = Place(new QLabel(QStringLiteral("L1"), Panel1), 65, 42);
    Label3 = Place(new QLabel(QStringLiteral("L2"), Panel1), 65, 69);
    Label4 = Place(new QLabel(QStringLiteral("L3"), Panel1), 65, 96);
    l1 = Place(new QLineEdit(QStringLiteral("L1"), Panel1), 96, 39, 49, 26);
    l2 = Place(new QLineEdit(QStringLiteral("L2"), Panel1), 96, 66, 49, 26);
    l3 = Place(new QLineEdit(QStringLiteral("L3"), Panel1), 96, 93, 49, 26);
    for (QLineEdit* phase : {l1, l2, l3})
        phase->setEnabled(false);

    limit = Place(new QGroupBox(QStringLiteral(" Limit "), Panel1), 151, 8, 89, 110);
    limit->setAutoFillBackground(true);
    auto* limitLayout = new QVBoxLayout(limit);
    limitItems = new QButtonGroup(limit);
    const QStringList items{QStringLiteral("Max"), QStringLiteral("Min")};
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items[i], limit);
        // The id is the position, 0 for "Max" and 1 for "Min"; LimitIndex() and SetLimitIndex()
        // count on it.
        limitItems->addButton(item, i);
        limitLayout->addWidget(item);
    }
    limitItems->button(0)->setChecked(true);
    limit->setEnabled(false);
    // The group is one Tab stop, at its checked item; the arrow keys choose the other. Qt only
    // moves the stop when a button gets the focus, so follow every check, also the status's.
    const auto tabOnCheckedItem = [this] {
        // ClickFocus takes an item out of the Tab chain but still lets the mouse focus it.
        for (QAbstractButton* item : limitItems->buttons())
            item->setFocusPolicy(item->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    connect(limitItems, &QButtonGroup::buttonToggled, this, tabOnCheckedItem);
    // "Max" was checked before the connection was made, so the first update is done by hand.
    tabOnCheckedItem();

    QStyle* style = this->style();
    BitBtn1 =
        Place(new QPushButton(style->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Send Data"), Panel1),
              257, 14, 160, 27);
    BitBtn2 =
        Place(new QPushButton(style->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Get Data"), Panel1),
              257, 46, 160, 27);
    BitBtn3 = Place(
        new QPushButton(style->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Relay"), Panel1),
        257, 78, 160, 27);
    BitBtn4 = Place(
        new QPushButton(style->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Get Current"), Panel1),
        257, 109, 160, 27);

    mc = Place(new QCheckBox(QStringLiteral("Manual Relay control"), Panel1), 16, 130, 225, 17);
    madc = Place(new QCheckBox(QStringLiteral("Manual Current value"), Panel1), 16, 160, 225, 17);
    ml = Place(new QCheckBox(QStringLiteral("Manual Limit"), Panel1), 16, 189, 149, 17);
    relay = Place(new QLabel(QStringLiteral("Relay ???"), Panel1), 293, 158);

    // Read-only and unwrapped by design: the log's lines are shown as they are, newest on top.
    m = new TLogView(TheEventLog(), central);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // No height of its own to defend: the log gets what the panel leaves.
    m->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    layout->addWidget(m, 1);

    // Tab order as on the form: the buttons first, then the boxes, the group and the checks. The
    // group box itself takes no focus, so its items stand in its place.
    QWidget* order[] = {
        BitBtn1, BitBtn2, BitBtn3, BitBtn4, cur, l1, l2, l3, limitItems->button(0), limitItems->button(1),
        mc,      madc,    ml,      m};
    // Each call links one pair of neighbours, so 14 widgets take 13 calls. A new control belongs
    // in the array at its place, not in a separate call that would split the chain.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    setCentralWidget(central);

    Timer1 = new QTimer(this);
    // This sets the period only; setInterval() does not start a timer that is not running.
    Timer1->setInterval(TimerTickMs);
}

void TForm1::BuildStatusBar()
{
    auto* sb1 = statusBar();
    sb1->setSizeGripEnabled(true);
    sb1->setFixedHeight(StatusBarHeight + 4);
    sb1Panel0 = new QLabel(sb1);
    sb1Panel0->setFixedWidth(CountdownPanelWidth);
    sb1Panel0->setFrameShape(QFrame::Panel);
    sb1Panel0->setFrameShadow(QFrame::Sunken);
    sb1Panel1 = new QLabel(sb1);
    sb1Panel1->setFrameShape(QFrame::Panel);
    sb1Panel1->setFrameShadow(QFrame::Sunken);
    // Stretch 0 keeps the countdown at its fixed 100 pixels, while the second panel takes the
    // remaining width.
    sb1->addWidget(sb1Panel0, 0);
    sb1->addWidget(sb1Panel1, 1);
}

void TForm1::ConnectHandlers()
{
    connect(About1, &QAction::triggered, this, [this] { Guarded([this] { About1Click(); }); });
    connect(Exit1, &QAction::triggered, this, [this] { Guarded([this] { Exit1Click(); }); });
    // triggered() comes from the user's choice or shortcut, not from setChecked(), so code can
    // change the mark without running the handler.
    connect(Showlog1, &QAction::triggered, this, [this] { Guarded([this] { Showlog1Click(); }); });
    connect(graph1, &QAction::triggered, this, [this] { Guarded([this] { data1Click(); }); });
    ConnectDeviceHandlers();
}

void TForm1::FormCreate()
{
    // Amperes are parsed and shown with "." whatever the technician's regional settings.
    std::setlocale(LC_NUMERIC, "C");
    TheEventLog().Clear();
    const QString measurementLog = ProgramDir + ProgramName + QStringLiteral(".cur");
    // The heading goes in only when the file does not exist yet, so earlier measurements are kept
    // and the heading is not repeated at each start.
    if (!QFile::exists(measurementLog))
        AppendToFile(MeasurementLogHeader, measurementLog);
    InitIniFileName();
    ReadStartSettings();
    // Replaces the texts given in BuildPanel(), so the boxes show "?" until a value is written to
    // them.
    for (QLineEdit* box : {cur, l1, l2, l3})
        box->setText(QStringLiteral("?"));
}

void TForm1::SetCalibrationWindow(TForm2* form2)
{
    Form2 = form2;
}

QString TForm1::StatusPanel(int index) const
{
    // Any index other than 0 means the second panel, here and in SetStatusPanel().
    return (index == 0 ? sb1Panel0 : sb1Panel1)->text();
}

void TForm1::SetStatusPanel(int index, const QString& text)
{
    (index == 0 ? sb1Panel0 : sb1Panel1)->setText(text);
}

int TForm1::LimitIndex() const
{
    // checkedId() is -1 when nothing is checked; that too reads as 0, "Max".
    return limitItems->checkedId() == 1 ? 1 : 0;
}

void TForm1::SetLimitIndex(int index)
{
    // Any value but 1 selects "Max", so button() is asked only for ids that exist. A real change
    // also moves the group's Tab stop through buttonToggled.
    limitItems->button(index == 1 ? 1 : 0)->setChecked(true);
}

void TForm1::About1Click()
{
    InfoBox(QStringLiteral("Velmira measure service"));
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::Showlog1Click()
{
    // QAction toggles its own mark when triggered; nothing else happens here.
}

void TForm1::data1Click()
{
    if (Form2) {
        // show() alone does nothing for a window that is already visible, so raise() brings it out
        // from behind others.
        Form2->show();
        Form2->raise();
    }
}

void TForm1::FormCloseQuery(bool& CanClose)
{
    // CanClose keeps the caller's value, so without a calibration window nothing objects to
    // closing.
    if (!Form2)
        return;
    Form2->CheckModified(CanClose);
    // On a refusal the calibration window is brought to the front, since the refusal came from
    // there.
    if (!CanClose) {
        Form2->show();
        Form2->raise();
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Starts as true, so only an explicit refusal keeps the window open.
    bool CanClose = true;
    GuardedInsideWidget([&] { FormCloseQuery(CanClose); });
    if (!CanClose) {
        event->ignore();
        return;
    }
    // The calibration window is closed only after the decision, so a refused close leaves both
    // windows as they are.
    event->accept();
    if (Form2)
        Form2->close();
}

// WindowActivate arrives each time the window becomes active, not just the first time, so
// FormActivate() must cope with repeated calls. The window is the timer's context object, so a
// pending call is dropped if the window is destroyed first. The event still goes on to
// QMainWindow.
bool TForm1::event(QEvent* event)
{
    // The opening's boxes must not open inside the activation itself: they run right after it.
    if (event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, [this] { Guarded([this] { FormActivate(); }); });
    return QMainWindow::event(event);
}
