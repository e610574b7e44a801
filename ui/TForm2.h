#pragma once

#include "CalGrid.h"
#include "CalPoint.h"
#include "GraphCanvas.h"
#include "GridCellPainter.h"
#include "UserInterface.h"

#include <QMainWindow>

class CalGridModel;
class CalGridView;
class QAction;
class TGraphImage;

// The calibration window "Graph": the grid of reference currents and ADC readings beside the
// graph of the readings. It never talks to the device.
class TForm2 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Asks about unsaved calibration data when the tool is closed.
    void CheckModified(bool& CanClose);

    CalGrid& Grid() { return grid; }
    // The points of one reading column; rewrites column 1 as it goes.
    void CollectPoints(tiarray& points, int& count, int column);

    QString sgGetEditMask(int ACol, int ARow) const;
    void sgDrawCell(QPainter& canvas, int ACol, int ARow, const QRect& Rect, const CellDrawState& State);
    // Before the current cell moves: the deviation read-out of a reading.
    void sgSelectCell(int ACol, int ARow, bool& CanSelect);
    // The editor's text handed over: ignored while typing; the end of an edit marks the data
    // modified and redraws, even when nothing changed.
    void sgSetEditText(int ACol, int ARow, const QString& Value);

    // Redraws the whole graph on img's bitmap.
    void DrawGraph();
    // Fits the bitmap to the image and redraws, when the image's size really changed.
    void FormResize();
    void UpdateGraph1Click();
    void Showaxis1Click();

    void Save1Click();
    void Load1Click();
    void Clear1Click();
    void CalcCorrectionTable1Click();

    // Edited since creation or the last Save or Load.
    bool Modified = false;
    QString DataFileName;
    FileDialogRequest od;
    FileDialogRequest sd;

    CalGridView* sg = nullptr;
    TGraphImage* img = nullptr;
    QAction* Save1 = nullptr;
    QAction* Load1 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* UpdateGraph1 = nullptr;
    QAction* Showaxis1 = nullptr;
    QAction* CalcCorrectionTable1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void BuildMenu();
    void BuildGrid();
    void PaintFixedSection(QPainter& painter, int ACol, int ARow, const QRect& sectionRect);
    void GridTextsChanged(int firstCol, int lastCol);
    // Column 1 before a redraw, and the view told about the rows that differ from it afterwards.
    QStringList IdealTexts() const;
    void IdealTextsChanged(const QStringList& before);

    CalGrid grid;
    CalGridModel* gridModel = nullptr;
    QWidget* gridCorner = nullptr;
    QColor gridLineColor;
    // Pen, brush and font of the graph bitmap's canvas, kept between redraws.
    CanvasState graphState;
};
