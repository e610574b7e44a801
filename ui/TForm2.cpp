#include "TForm2.h"

#include "ToolFont.h"

#include "CalGridDelegate.h"
#include "CalGridHeader.h"
#include "CalGridModel.h"
#include "CalGridView.h"
#include "Convert.h"
#include "CorrTables.h"
#include "EventLog.h"
#include "Graph.h"
#include "GridPoints.h"
#include "Guard.h"
#include "SavFile.h"
#include "Settings.h"
#include "TGraphImage.h"
#include "Unitx.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QStyleOptionViewItem>

namespace {

// The image's designed size; the window opens so that the graph gets it.
constexpr int DesignImageWidth = 318;
constexpr int DesignImageHeight = 403;
constexpr int MinimumWidth = 400;
constexpr int MinimumHeight = 200;

constexpr int GridWidth = 313;
constexpr int ColumnWidths[CalGrid::ColumnCount] = {28, 63, 55, 45, 45, 45};
constexpr int RowHeight = 24;
// Qt counts the line after a cell into the cell's section.
constexpr int GridLineWidth = 1;
constexpr int GridFontPixels = 16;

} // namespace

TForm2::TForm2(QWidget* parent) : QMainWindow(parent), grid(GridLines)
{
    setWindowTitle(QStringLiteral("Graph"));
    BuildMenu();
    BuildGrid();
    FormCreate();
    resize(GridWidth + DesignImageWidth, menuBar()->sizeHint().height() + DesignImageHeight);
    setMinimumSize(MinimumWidth, MinimumHeight);
}

TForm2::~TForm2()
{
    // The grid goes before the window's children would; nothing may read it after.
    delete centralWidget();
    delete gridModel;
}

void TForm2::FormCreate()
{
    // A longer .sav file would load only partly and a later Save would cut it short, so the
    // technician is told. The main window was created first and has cleared its log by now.
    if (GridLines > grid.DataRows())
        AddLog(Format("GridLines limited to %d", grid.DataRows()));
    Modified = false;
    const QString sav = QStringLiteral("*.sav");
    const QString any = QStringLiteral("*.*");
    od.title = QStringLiteral("Open");
    od.filters = {sav, any};
    od.defaultSuffix = QStringLiteral(".sav");
    od.directory = ProgramDir;
    od.mustExist = true;
    sd.title = QStringLiteral("Save");
    sd.filters = {sav, QStringLiteral("*.epr"), any};
    sd.defaultSuffix = QStringLiteral(".sav");
    sd.directory = ProgramDir;
    sd.confirmOverwrite = true;
    DataFileName = ProgramDir + ProgramName + QStringLiteral(".sav");
    // The grid's texts (headers, row numbers, default content) were made with the grid.
}

void TForm2::BuildMenu()
{
    QMenu* data = menuBar()->addMenu(QStringLiteral("Data"));
    Save1 = data->addAction(QStringLiteral("Save"));
    Load1 = data->addAction(QStringLiteral("Load"));
    Load1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    Clear1 = data->addAction(QStringLiteral("Clear"));
    UpdateGraph1 = data->addAction(QStringLiteral("Update Graph"));
    UpdateGraph1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    Showaxis1 = data->addAction(QStringLiteral("Show axis"));
    Showaxis1->setCheckable(true);
    Showaxis1->setChecked(false);
    data->addSeparator();
    CalcCorrectionTable1 = data->addAction(QStringLiteral("Generate CORRTABLE.INC files"));

    connect(Save1, &QAction::triggered, this, [this] { Guarded([this] { Save1Click(); }); });
    connect(Load1, &QAction::triggered, this, [this] { Guarded([this] { Load1Click(); }); });
    connect(Clear1, &QAction::triggered, this, [this] { Guarded([this] { Clear1Click(); }); });
    connect(UpdateGraph1, &QAction::triggered, this, [this] { Guarded([this] { UpdateGraph1Click(); }); });
    // The menu has already flipped the mark; the handler flips it itself.
    connect(Showaxis1, &QAction::triggered, this, [this] {
        Showaxis1->setChecked(!Showaxis1->isChecked());
        Guarded([this] { Showaxis1Click(); });
    });
    connect(CalcCorrectionTable1, &QAction::triggered, this,
            [this] { Guarded([this] { CalcCorrectionTable1Click(); }); });
}

void TForm2::BuildGrid()
{
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    sg = new CalGridView(central);
    sg->setFont(CourierNewBold(GridFontPixels));
    sg->setFixedWidth(GridWidth);
    gridModel = new CalGridModel(grid, this);

    auto* rowHeader = new CalGridHeader(
        Qt::Horizontal,
        [this](QPainter& painter, int section, const QRect& rect) {
            PaintFixedSection(painter, section + 1, CalGrid::HeaderRow, rect);
        },
        sg);
    auto* columnHeader = new CalGridHeader(
        Qt::Vertical,
        [this](QPainter& painter, int section, const QRect& rect) {
            PaintFixedSection(painter, CalGrid::NumberColumn, section + 1, rect);
        },
        sg);
    sg->setHorizontalHeader(rowHeader);
    sg->setVerticalHeader(columnHeader);
    sg->setModel(gridModel);
    sg->setItemDelegate(new CalGridDelegate(
        [this](QPainter& painter, const QModelIndex& index, const QRect& rect, const CellDrawState& state) {
            sgDrawCell(painter, CalGridModel::GridColumn(index), CalGridModel::GridRow(index), rect, state);
        },
        [this](const QModelIndex& index) {
            return sgGetEditMask(CalGridModel::GridColumn(index), CalGridModel::GridRow(index));
        },
        [this](const QModelIndex& index, const QString& text) {
            // The cell follows the editor at every change, as the grid does while typing.
            const int col = CalGridModel::GridColumn(index);
            const int row = CalGridModel::GridRow(index);
            grid.SetCell(col, row, text);
            GuardedInsideWidget([&] { sgSetEditText(col, row, text); });
        },
        sg));

    rowHeader->setMinimumSectionSize(GridLineWidth);
    columnHeader->setMinimumSectionSize(GridLineWidth);
    rowHeader->setFixedHeight(RowHeight + GridLineWidth);
    columnHeader->setFixedWidth(ColumnWidths[CalGrid::NumberColumn] + GridLineWidth);
    columnHeader->setDefaultSectionSize(RowHeight + GridLineWidth);
    for (int col = CalGrid::IdealColumn; col < CalGrid::ColumnCount; ++col)
        sg->setColumnWidth(col - 1, ColumnWidths[col] + GridLineWidth);

    sg->setShowGrid(true);
    sg->setWordWrap(false);
    sg->setSelectionMode(QAbstractItemView::ContiguousSelection);
    sg->setSelectionBehavior(QAbstractItemView::SelectItems);
    sg->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                        QAbstractItemView::EditKeyPressed);
    sg->setCornerButtonEnabled(false);
    // Like a string grid, the grid starts on its first editable cell, so keys work before any
    // click. Placed before the move check: this is no move.
    sg->setCurrentIndex(gridModel->IndexOf(CalGrid::CurrentColumn, 1));
    QStyleOptionViewItem option;
    option.initFrom(sg);
    gridLineColor = QColor::fromRgba(
        static_cast<QRgb>(sg->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, sg)));
    gridCorner = sg->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (gridCorner)
        gridCorner->installEventFilter(this);

    sg->SetBeforeCurrentMove([this](const QModelIndex& index) {
        bool CanSelect = true;
        // A reading that cannot be read keeps the current cell where it is.
        const bool done = GuardedInsideWidget(
            [&] { sgSelectCell(CalGridModel::GridColumn(index), CalGridModel::GridRow(index), CanSelect); });
        return done && CanSelect;
    });
    sg->SetEditEnded([this](const QModelIndex& index) {
        const int col = CalGridModel::GridColumn(index);
        const int row = CalGridModel::GridRow(index);
        return GuardedInsideWidget([&] { sgSetEditText(col, row, grid.Cell(col, row)); });
    });

    img = new TGraphImage(central);
    connect(img, &TGraphImage::Resized, this, [this] { GuardedInsideWidget([this] { FormResize(); }); });

    layout->addWidget(sg);
    layout->addWidget(img, 1);
}

void TForm2::PaintFixedSection(QPainter& painter, int ACol, int ARow, const QRect& sectionRect)
{
    // A section holds the cell and the grid line right of and below it.
    sgDrawCell(painter, ACol, ARow, sectionRect.adjusted(0, 0, -GridLineWidth, -GridLineWidth),
               {false, false, true});
    painter.setPen(gridLineColor);
    painter.drawLine(sectionRect.topRight(), sectionRect.bottomRight());
    painter.drawLine(sectionRect.bottomLeft(), sectionRect.bottomRight());
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    // The top-left corner of the table is the grid's fixed cell (0, 0).
    if (watched == gridCorner && event->type() == QEvent::Paint) {
        QPainter painter(gridCorner);
        PaintFixedSection(painter, CalGrid::NumberColumn, CalGrid::HeaderRow, gridCorner->rect());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm2::GridTextsChanged(int firstCol, int lastCol)
{
    gridModel->ColumnsChanged(firstCol, lastCol);
}

QStringList TForm2::IdealTexts() const
{
    QStringList texts;
    texts.reserve(grid.DataRows());
    for (int row = 1; row <= grid.DataRows(); ++row)
        texts << grid.Cell(CalGrid::IdealColumn, row);
    return texts;
}

void TForm2::IdealTextsChanged(const QStringList& before)
{
    // Collecting points rewrites column 1 mostly with the texts it already held; only rows whose
    // text really changed are shown anew, so a redraw does not repaint the grid.
    int first = 0;
    int last = 0;
    for (int row = 1; row <= grid.DataRows(); ++row) {
        if (grid.Cell(CalGrid::IdealColumn, row) == before[row - 1])
            continue;
        if (first == 0)
            first = row;
        last = row;
    }
    if (first != 0)
        gridModel->CellsChanged(CalGrid::IdealColumn, first, last);
}

void TForm2::CheckModified(bool& CanClose)
{
    if (!Modified)
        return;
    const int answer = AskYesNoCancel(QStringLiteral("Data modified! Save?"));
    // The tool stays open on Yes too: the technician saves from the Data menu.
    if (answer == IDYES || answer == IDCANCEL)
        CanClose = false;
}

void TForm2::CollectPoints(tiarray& points, int& count, int column)
{
    const QStringList idealBefore = IdealTexts();
    const auto refresh = qScopeGuard([this, &idealBefore] { IdealTextsChanged(idealBefore); });
    ::CollectPoints(grid, points, count, column);
}

QString TForm2::sgGetEditMask(int ACol, int ARow) const
{
    return CalGrid::EditMask(ACol, ARow);
}

void TForm2::sgDrawCell(QPainter& canvas, int ACol, int ARow, const QRect& Rect, const CellDrawState& State)
{
    PaintGridCell(canvas, ACol, ARow, Rect, State, grid.Cell(ACol, ARow), sg->font(), sg->palette());
}

void TForm2::sgSelectCell(int ACol, int ARow, bool& /*CanSelect*/)
{
    const std::optional<QString> readout = DeviationReadout(grid, ACol, ARow);
    if (!readout)
        return;
    {
        GraphCanvas canvas(img->Picture(), graphState);
        DrawReadout(canvas, *readout);
    }
    img->update();
}

void TForm2::sgSetEditText(int /*ACol*/, int /*ARow*/, const QString& /*Value*/)
{
    if (sg->InEditorMode())
        return;
    Modified = true;
    DrawGraph();
}

void TForm2::DrawGraph()
{
    const QStringList idealBefore = IdealTexts();
    const auto refresh = qScopeGuard([this, &idealBefore] {
        IdealTextsChanged(idealBefore);
        img->update();
    });
    GraphCanvas canvas(img->Picture(), graphState);
    ::DrawGraph(canvas, grid, Showaxis1->isChecked());
}

void TForm2::FormResize()
{
    // Dragging the window's edge sends a stream of these; a bitmap that still fits keeps its
    // picture.
    if (img->FitPicture())
        DrawGraph();
}

void TForm2::UpdateGraph1Click()
{
    DrawGraph();
}

void TForm2::Showaxis1Click()
{
    Showaxis1->setChecked(!Showaxis1->isChecked());
    UpdateGraph1Click();
}

void TForm2::Save1Click()
{
    FileDialogRequest request = sd;
    request.fileName = DataFileName;
    const std::optional<QString> chosen = CurrentUserInterface().SaveFileName(request);
    if (!chosen)
        return;
    DataFileName = *chosen;
    QStringList cells;
    for (int row = 1; row <= grid.DataRows(); ++row) {
        for (int col = CalGrid::CurrentColumn; col <= CalGrid::LastReadingColumn; ++col)
            cells << grid.Cell(col, row);
    }
    // A failed save raises naming the file and leaves the data marked unsaved, so closing the
    // tool still asks.
    SaveSavFile(DataFileName, SavText(cells));
    Modified = false;
}

void TForm2::Load1Click()
{
    FileDialogRequest request = od;
    request.fileName = DataFileName;
    const std::optional<QString> chosen = CurrentUserInterface().OpenFileName(request);
    if (!chosen)
        return;
    DataFileName = *chosen;
    constexpr int CellsPerRow = CalGrid::LastReadingColumn - CalGrid::CurrentColumn + 1;
    const QStringList lines = LoadSavFile(DataFileName, grid.DataRows() * CellsPerRow);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int row = 1 + static_cast<int>(i / CellsPerRow);
        const int col = CalGrid::CurrentColumn + static_cast<int>(i % CellsPerRow);
        grid.SetCell(col, row, lines[i]);
    }
    GridTextsChanged(CalGrid::CurrentColumn, CalGrid::LastReadingColumn);
    Modified = false;
    DrawGraph();
}

void TForm2::Clear1Click()
{
    if (AskYesNo(QStringLiteral("Are you sure?")) != IDYES)
        return;
    grid.Clear();
    GridTextsChanged(CalGrid::IdealColumn, CalGrid::LastReadingColumn);
    DrawGraph();
}

void TForm2::CalcCorrectionTable1Click()
{
    CalcCorrectionTables([this](int column) {
        tiarray points;
        int count = 0;
        CollectPoints(points, count, column);
        return points;
    });
}
