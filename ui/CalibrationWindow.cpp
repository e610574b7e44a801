#include "CalibrationWindow.h"

#include "ToolFont.h"
#include "ToolIcon.h"

#include "CalGridDelegate.h"
#include "CalGridHeader.h"
#include "CalGridModel.h"
#include "CalGridView.h"
#include "Convert.h"
#include "CorrTables.h"
#include "DefaultRow.h"
#include "EventLog.h"
#include "Graph.h"
#include "GraphImage.h"
#include "GridPoints.h"
#include "Guard.h"
#include "MessageBoxes.h"
#include "ProgramPaths.h"
#include "SavFile.h"
#include "Settings.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStyleOptionViewItem>

#include <utility>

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

CalibrationWindow::CalibrationWindow(const ProgramPaths& paths, int gridLines, QWidget* parent)
    : QMainWindow(parent), paths(paths), grid_(gridLines)
{
    setWindowTitle(QStringLiteral("Graph"));
    setWindowIcon(toolIcon());
    buildMenu();
    buildDeviceMenu();
    buildGrid();
    nameControls();
    startUp(gridLines);
    // The status bar shows how a read goes; the graph keeps its designed size above it.
    resize(GridWidth + DesignImageWidth,
           menuBar()->sizeHint().height() + DesignImageHeight + statusBar()->sizeHint().height());
    setMinimumSize(MinimumWidth, MinimumHeight);
    // A session logout asks for unsaved data before it closes the windows: a reading still in
    // the editor is taken over, so the close that follows asks about it.
    connect(
        qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { endEdit(); }, Qt::DirectConnection);
}

CalibrationWindow::~CalibrationWindow()
{
    // The grid goes before the window's children would; nothing may read it after.
    delete centralWidget();
    delete gridModel;
}

void CalibrationWindow::nameControls()
{
    const std::pair<QObject*, const char*> controls[] = {
        {gridView, "gridView"},
        {graph, "graph"},
        {saveAction, "saveAction"},
        {loadAction, "loadAction"},
        {clearAction, "clearAction"},
        {updateGraphAction, "updateGraphAction"},
        {showAxisAction, "showAxisAction"},
        {correctionTablesAction, "correctionTablesAction"},
        {readAdcAction, "readAdcAction"},
        {cancelReadAction, "cancelReadAction"},
        {showDeviationAction, "showDeviationAction"},
        {runCalibrationAction, "runCalibrationAction"},
    };
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));
}

void CalibrationWindow::startUp(int gridLines)
{
    // A longer .sav file would load only partly and a later Save would cut it short, so the
    // technician is told. The main window was created first and has cleared its log by now.
    if (gridLines > grid_.dataRows())
        addLog(format("GridLines limited to %d", grid_.dataRows()));
    dataModified = false;
    const QString sav = QStringLiteral("*.sav");
    const QString any = QStringLiteral("*.*");
    openRequest.title = QStringLiteral("Open");
    openRequest.filters = {sav, any};
    openRequest.defaultSuffix = QStringLiteral(".sav");
    openRequest.directory = paths.dataDir();
    openRequest.mustExist = true;
    saveRequest.title = QStringLiteral("Save");
    saveRequest.filters = {sav, QStringLiteral("*.epr"), any};
    saveRequest.defaultSuffix = QStringLiteral(".sav");
    saveRequest.directory = paths.dataDir();
    saveRequest.confirmOverwrite = true;
    dataFile = paths.dataDir() + paths.name + QStringLiteral(".sav");
    // The grid's texts (headers, row numbers, default content) were made with the grid.
}

void CalibrationWindow::buildMenu()
{
    QMenu* data = menuBar()->addMenu(QStringLiteral("Data"));
    saveAction = data->addAction(QStringLiteral("Save"));
    saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    loadAction = data->addAction(QStringLiteral("Load"));
    loadAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    clearAction = data->addAction(QStringLiteral("Clear"));
    updateGraphAction = data->addAction(QStringLiteral("Update Graph"));
    updateGraphAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    showAxisAction = data->addAction(QStringLiteral("Show axis"));
    showAxisAction->setCheckable(true);
    showAxisAction->setChecked(false);
    data->addSeparator();
    correctionTablesAction = data->addAction(QStringLiteral("Generate CORRTABLE.INC files"));
    buildRecordMenu(data);

    connect(saveAction, &QAction::triggered, this, [this] { guarded([this] { save(); }); });
    connect(loadAction, &QAction::triggered, this, [this] { guarded([this] { load(); }); });
    connect(clearAction, &QAction::triggered, this, [this] { guarded([this] { clear(); }); });
    connect(updateGraphAction, &QAction::triggered, this, [this] { guarded([this] { updateGraph(); }); });
    // The menu has already flipped the mark; the handler flips it itself.
    connect(showAxisAction, &QAction::triggered, this, [this] {
        showAxisAction->setChecked(!showAxisAction->isChecked());
        guarded([this] { toggleAxisLines(); });
    });
    connect(correctionTablesAction, &QAction::triggered, this,
            [this] { guarded([this] { generateCorrectionTables(); }); });
}

void CalibrationWindow::buildGrid()
{
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    gridView = new CalGridView(central);
    gridView->setFont(courierNewBold(GridFontPixels));
    gridView->setFixedWidth(GridWidth);
    gridModel = new CalGridModel(grid_, this);

    auto* rowHeader = new CalGridHeader(
        Qt::Horizontal,
        [this](QPainter& painter, int section, const QRect& rect) {
            paintFixedSection(painter, section + 1, CalGrid::HeaderRow, rect);
        },
        gridView);
    auto* columnHeader = new CalGridHeader(
        Qt::Vertical,
        [this](QPainter& painter, int section, const QRect& rect) {
            paintFixedSection(painter, CalGrid::NumberColumn, section + 1, rect);
        },
        gridView);
    gridView->setHorizontalHeader(rowHeader);
    gridView->setVerticalHeader(columnHeader);
    gridView->setModel(gridModel);
    gridView->setItemDelegate(new CalGridDelegate(
        [this](QPainter& painter, const QModelIndex& index, const QRect& rect, const CellDrawState& state) {
            paintCell(painter, CalGridModel::gridColumn(index), CalGridModel::gridRow(index), rect, state);
        },
        [this](const QModelIndex& index) {
            return editMask(CalGridModel::gridColumn(index), CalGridModel::gridRow(index));
        },
        [this](const QModelIndex& index, const QString& text) {
            // The cell follows the editor at every change, as the grid does while typing.
            const int col = CalGridModel::gridColumn(index);
            const int row = CalGridModel::gridRow(index);
            grid_.setCell(col, row, text);
            guardedInsideWidget([&] { editFinished(col, row, text); });
        },
        gridView));

    rowHeader->setMinimumSectionSize(GridLineWidth);
    columnHeader->setMinimumSectionSize(GridLineWidth);
    rowHeader->setFixedHeight(RowHeight + GridLineWidth);
    columnHeader->setFixedWidth(ColumnWidths[CalGrid::NumberColumn] + GridLineWidth);
    columnHeader->setDefaultSectionSize(RowHeight + GridLineWidth);
    for (int col = CalGrid::IdealColumn; col < CalGrid::ColumnCount; ++col)
        gridView->setColumnWidth(col - 1, ColumnWidths[col] + GridLineWidth);

    gridView->setShowGrid(true);
    gridView->setWordWrap(false);
    gridView->setSelectionMode(QAbstractItemView::ContiguousSelection);
    gridView->setSelectionBehavior(QAbstractItemView::SelectItems);
    gridView->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                              QAbstractItemView::EditKeyPressed);
    gridView->setCornerButtonEnabled(false);
    // Like a string grid, the grid starts on its first editable cell, so keys work before any
    // click. Placed before the move check: this is no move.
    gridView->setCurrentIndex(gridModel->indexOf(CalGrid::CurrentColumn, 1));
    QStyleOptionViewItem option;
    option.initFrom(gridView);
    gridLineColor = QColor::fromRgba(
        static_cast<QRgb>(gridView->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, gridView)));
    gridCorner = gridView->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (gridCorner)
        gridCorner->installEventFilter(this);

    gridView->setBeforeCurrentMove([this](const QModelIndex& index) {
        bool canSelect = true;
        // A reading that cannot be read is reported, and its cell is entered all the same: it is
        // the cell the technician has to correct.
        guardedInsideWidget([&] {
            beforeCellMove(CalGridModel::gridColumn(index), CalGridModel::gridRow(index), canSelect);
        });
        return canSelect;
    });
    gridView->setEditEnded([this](const QModelIndex& index) {
        const int col = CalGridModel::gridColumn(index);
        const int row = CalGridModel::gridRow(index);
        return guardedInsideWidget([&] { editFinished(col, row, grid_.cell(col, row)); });
    });

    graph = new GraphImage(central);
    connect(graph, &GraphImage::resized, this, [this] { guardedInsideWidget([this] { graphResized(); }); });

    layout->addWidget(gridView);
    layout->addWidget(graph, 1);
}

void CalibrationWindow::paintFixedSection(QPainter& painter, int col, int row, const QRect& sectionRect)
{
    // A section holds the cell and the grid line right of and below it.
    paintCell(painter, col, row, sectionRect.adjusted(0, 0, -GridLineWidth, -GridLineWidth),
              {false, false, true});
    painter.setPen(gridLineColor);
    painter.drawLine(sectionRect.topRight(), sectionRect.bottomRight());
    painter.drawLine(sectionRect.bottomLeft(), sectionRect.bottomRight());
}

bool CalibrationWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The top-left corner of the table is the grid's fixed cell (0, 0).
    if (watched == gridCorner && event->type() == QEvent::Paint) {
        QPainter painter(gridCorner);
        paintFixedSection(painter, CalGrid::NumberColumn, CalGrid::HeaderRow, gridCorner->rect());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CalibrationWindow::gridTextsChanged(int firstCol, int lastCol)
{
    gridModel->columnsChanged(firstCol, lastCol);
}

void CalibrationWindow::idealTextsChanged()
{
    // Collecting points rewrites column 1 mostly with the texts it already held; only rows whose
    // text really changed are shown anew, so a redraw does not repaint the grid.
    const auto [first, last] = grid_.takeChangedIdealRows();
    if (first != 0)
        gridModel->cellsChanged(CalGrid::IdealColumn, first, last);
}

void CalibrationWindow::askAboutUnsavedData(bool& canClose)
{
    // A reading still in the editor counts, also when the tool is closed from outside without
    // the window losing its focus first. Its failed hand-over ends the close with its one box.
    if (!endEdit()) {
        canClose = false;
        return;
    }
    if (!dataModified)
        return;
    const int answer = askYesNoCancel(QStringLiteral("Data modified! Save?"));
    // The tool stays open on Yes too: the technician saves from the Data menu.
    if (answer == IDYES || answer == IDCANCEL)
        canClose = false;
}

void CalibrationWindow::keepRecoveryCopyNow()
{
    // written by the recovery copy
}

bool CalibrationWindow::endEdit()
{
    return gridView->endEdit();
}

void CalibrationWindow::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window; a reading still in the editor is taken over first, as
    // leaving its cell would. A failed hand-over keeps the window open with its box.
    if (!endEdit()) {
        event->ignore();
        return;
    }
    emit closing();
    QMainWindow::closeEvent(event);
}

void CalibrationWindow::collectPoints(tiarray& points, int& count, int column)
{
    const auto refresh = qScopeGuard([this] { idealTextsChanged(); });
    ::collectPoints(grid_, points, count, column);
}

QString CalibrationWindow::editMask(int col, int row) const
{
    return CalGrid::editMask(col, row);
}

void CalibrationWindow::paintCell(QPainter& canvas, int col, int row, const QRect& rect,
                                  const CellDrawState& state)
{
    paintGridCell(canvas, col, row, rect, state, grid_.cell(col, row), gridView->font(), gridView->palette());
}

void CalibrationWindow::beforeCellMove(int col, int row, bool& /*CanSelect*/)
{
    const std::optional<QString> readout = deviationReadout(grid_, col, row);
    if (!readout)
        return;
    {
        GraphCanvas canvas(graph->picture(), graphState);
        drawReadout(canvas, *readout);
    }
    graph->update();
}

void CalibrationWindow::editFinished(int col, int row, const QString& /*Value*/)
{
    if (gridView->inEditorMode())
        return;
    forgetTypedOverReading(col, row);
    dataModified = true;
    drawGraph();
}

void CalibrationWindow::drawGraph()
{
    if (showDeviationAction->isChecked()) {
        drawDeviation();
        return;
    }
    const auto refresh = qScopeGuard([this] {
        idealTextsChanged();
        graph->update();
    });
    GraphCanvas canvas(graph->picture(), graphState);
    ::drawGraph(canvas, grid_, showAxisAction->isChecked());
}

void CalibrationWindow::graphResized()
{
    // Dragging the window's edge sends a stream of these; a bitmap that still fits keeps its
    // picture.
    if (graph->fitPicture())
        drawGraph();
}

void CalibrationWindow::updateGraph()
{
    drawGraph();
}

void CalibrationWindow::toggleAxisLines()
{
    showAxisAction->setChecked(!showAxisAction->isChecked());
    updateGraph();
}

void CalibrationWindow::save()
{
    FileDialogRequest request = saveRequest;
    request.fileName = dataFile;
    const std::optional<QString> chosen = currentUserInterface().saveFileName(request);
    if (!chosen)
        return;
    dataFile = *chosen;
    QStringList cells;
    for (int row = 1; row <= grid_.dataRows(); ++row) {
        for (int col = CalGrid::CurrentColumn; col <= CalGrid::LastReadingColumn; ++col)
            cells << grid_.cell(col, row);
    }
    // A failed save raises naming the file and leaves the data marked unsaved, so closing the
    // tool still asks.
    saveSavFile(dataFile, savText(cells));
    dataModified = false;
}

void CalibrationWindow::load()
{
    FileDialogRequest request = openRequest;
    request.fileName = dataFile;
    const std::optional<QString> chosen = currentUserInterface().openFileName(request);
    if (!chosen)
        return;
    dataFile = *chosen;
    constexpr int CellsPerRow = CalGrid::LastReadingColumn - CalGrid::CurrentColumn + 1;
    QStringList lines = loadSavFile(dataFile, grid_.dataRows() * CellsPerRow);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int row = 1 + static_cast<int>(i / CellsPerRow);
        const int col = CalGrid::CurrentColumn + static_cast<int>(i % CellsPerRow);
        grid_.setCell(col, row, std::move(lines[i]));
    }
    gridTextsChanged(CalGrid::CurrentColumn, CalGrid::LastReadingColumn);
    readFromDevice.clear();
    runSource.reset();
    dataModified = false;
    drawGraph();
}

void CalibrationWindow::clear()
{
    if (askYesNo(QStringLiteral("Are you sure?")) != IDYES)
        return;
    grid_.clear();
    readFromDevice.clear();
    runSource.reset();
    gridTextsChanged(CalGrid::IdealColumn, CalGrid::LastReadingColumn);
    drawGraph();
}

void CalibrationWindow::generateCorrectionTables()
{
    // Told once, before the boxes of the files: the tables are still written as the grid says.
    if (const std::optional<int> row = untouchedDefaultRow(grid_, readFromDevice.keys())) {
        const QString warning = untouchedDefaultRowText(*row);
        addLog(warning);
        statusBar()->showMessage(warning);
    }
    calcCorrectionTables(paths, [this](int column) {
        tiarray points;
        int count = 0;
        collectPoints(points, count, column);
        return points;
    });
}
