#pragma once

#include "AdcAverage.h"
#include "CalGrid.h"
#include "CalPoint.h"
#include "GraphCanvas.h"
#include "GridCellPainter.h"
#include "ProgramPaths.h"
#include "RecoveryCopy.h"
#include "Settings.h"
#include "UserInterface.h"

#include <QMainWindow>
#include <QMap>

#include <memory>
#include <optional>

class AdcReader;
class CalGridModel;
class CalGridView;
class DeviceSession;
class QAction;
class QTimer;
class QMenu;
class GraphImage;
struct RecordFields;
struct Settings;

// The calibration window "Graph": the grid of reference currents and ADC readings beside the
// graph of the readings. It talks to the device only when the technician asks it to read the
// ADC values into a row.
class CalibrationWindow : public QMainWindow
{
    Q_OBJECT

public:
    // gridLines: the "GridLines" setting, which sizes the grid.
    // paths: where the .sav and table files go; it must outlive the window.
    // Without a session "Read ADC values" stays disabled.
    explicit CalibrationWindow(const ProgramPaths& paths, int gridLines, QWidget* parent = nullptr);
    // The grid sized and the reading done as the settings say, on the tool's one session; both
    // must outlive the window.
    CalibrationWindow(const ProgramPaths& paths, const Settings& settings, DeviceSession* session,
                      QWidget* parent = nullptr);
    ~CalibrationWindow() override;

    // Asks about unsaved calibration data when the tool is closed. A reading still in the grid's
    // editor is taken over first.
    void askAboutUnsavedData(bool& canClose);
    // Ends an open in-place edit of the grid as leaving its cell would. False when its hand-over
    // failed: the error box follows and the current cell stays on the reading.
    bool endEdit();

    CalGrid& grid() { return grid_; }
    // The points of one reading column; rewrites column 1 as it goes.
    void collectPoints(tiarray& points, int& count, int column);

    QString editMask(int col, int row) const;
    void paintCell(QPainter& canvas, int col, int row, const QRect& rect, const CellDrawState& state);
    // Before the current cell moves: the deviation read-out of a reading.
    void beforeCellMove(int col, int row, bool& canSelect);
    // The editor's text handed over: ignored while typing; the end of an edit marks the data
    // modified and redraws, even when nothing changed.
    void editFinished(int col, int row, const QString& value);

    // Redraws the whole graph into the graph's bitmap.
    void drawGraph();
    // Fits the bitmap to the image and redraws, when the image's size really changed.
    void graphResized();
    void updateGraph();
    void toggleAxisLines();

    void save();
    void load();
    void clear();
    void generateCorrectionTables();
    // "Read ADC values": averages a number of current records into the readings of the current
    // cell's row, then moves on to the next row's current; after an unsteady read it stays on the
    // row to read it again. A row without a reference current is not read. While another command
    // runs, the read waits for it.
    void readAdcValues();
    // Ends a read, or one waiting for its turn, without writing anything (Escape, closing the tool).
    void cancelRead();
    // "Save calibration record...": the grid's points with the technician's fields, written as
    // PDF, CSV and JSON into the records folder.
    void saveCalibrationRecord();
    // "Calibration records...": the list of the records written so far.
    void showCalibrationRecords();

    // Edited since creation or the last Save or Load.
    bool isModified() const { return dataModified; }
    // Marked modified, the grid gets its recovery copy a moment later.
    void setModified(bool modified);
    // Writes the recovery copy now when the grid holds unsaved changes: the tool is about to end
    // without asking. On the window's thread, from the event loop (never inside a signal handler).
    void keepRecoveryCopyNow();
    // The copy of unsaved changes beside the data file, kept until they are saved, loaded over or
    // cleared; the next start offers one the tool left behind.
    RecoveryCopy recoveryCopy() const;
    // The .sav file of the last Save or Load, or the default one beside the program.
    QString dataFileName() const { return dataFile; }
    // The rows whose readings "Read ADC values" wrote, with each channel's average and spread.
    // A row whose reading the technician typed over is no longer the meter's and is dropped; all
    // are forgotten when the grid is loaded or cleared. A Save keeps them.
    const QMap<int, PhaseReadings>& deviceReadings() const { return readFromDevice; }

    // "Run calibration..." writes each point as "Read ADC values" does, keeps the point's row in
    // view, and after filling in a plan has the grid redrawn and marked modified.
    void writeDeviceReadings(int row, const PhaseReadings& readings) { writeReadings(row, readings); }
    // The reference source of that run: a record of the grid names it as the reference instrument
    // and keeps its settle time. Forgotten with the meter's readings.
    void noteRunSource(const QString& identity, int settleMs, const QString& plan)
    {
        runSource = RunSource{identity, settleMs, plan};
    }
    void followRow(int row);
    void gridRefilled();
    // Where the window's side files go (the run's guardian writes its log there too).
    const ProgramPaths& programPaths() const { return paths; }

signals:
    // The window is about to hide (closed by the technician or with the tool): a run stops.
    void closing();
    // The tool is about to close: a run switches the output off before any question is asked.
    void toolClosing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startUp(int gridLines);
    // At start, from the event loop: a recovery copy left by an earlier run of the tool is
    // loaded, or set aside under a dated name so that it is not offered again.
    void offerRecoveryCopy();
    // An edit: the recovery copy follows a moment later, so that a stream of typing writes it
    // once; a change arriving meanwhile goes into the same write.
    void markModified();
    // Writes the grid into the recovery copy now. A failure reaches the log once (a box could
    // open while a run has live current), and is not repeated until a write succeeds again.
    void writeRecoveryCopy();
    // Saved, loaded over or cleared: the copy has nothing left to keep.
    void dropRecoveryCopy();
    void buildMenu();
    void buildGrid();
    void paintFixedSection(QPainter& painter, int col, int row, const QRect& sectionRect);
    void gridTextsChanged(int firstCol, int lastCol);
    // Column 1 before a redraw, and the view told about the rows that differ from it afterwards.
    void idealTextsChanged();

    void nameControls();
    void buildDeviceMenu();
    // The read itself, once no command runs.
    void startRead(int row);
    void startWaitingRead();
    // "Run calibration..." at once, or once the running command or read has ended.
    void runCalibrationWhenFree();
    bool lineTaken() const;
    // False, with the status-bar message that asks for it, when the row has no reference current.
    bool rowHasCurrent(int row);
    void setReadRunning(bool running);
    void buildRecordMenu(QMenu* data);
    // The meter's info text for the record, when the port is open and the meter answers.
    QString deviceInfoText();
    void writeReadings(int row, const PhaseReadings& readings);
    // A reading cell of a row read from the meter that the technician typed over.
    void forgetTypedOverReading(int col, int row);
    // The deviation view in place of the graph, and its summary in the log.
    void drawDeviation();

    const ProgramPaths& paths;
    bool dataModified = false;
    QString dataFile;
    FileDialogRequest openRequest;
    FileDialogRequest saveRequest;
    // The controls carry their member names as object names, for tests and tools to find.
    CalGridView* gridView = nullptr;
    GraphImage* graph = nullptr;
    QAction* saveAction = nullptr;
    QAction* loadAction = nullptr;
    QAction* clearAction = nullptr;
    QAction* updateGraphAction = nullptr;
    QAction* showAxisAction = nullptr;
    QAction* correctionTablesAction = nullptr;
    QAction* readAdcAction = nullptr;
    QAction* cancelReadAction = nullptr;
    QAction* showDeviationAction = nullptr;
    QAction* saveRecordAction = nullptr;
    QAction* recordsAction = nullptr;
    QAction* runCalibrationAction = nullptr;
    const Settings* toolSettings = nullptr;

    DeviceSession* session = nullptr;
    AdcReader* adcReader = nullptr;
    int readSamples = DefaultSamples;
    int maxSpread = DefaultMaxSpread;
    QMap<int, PhaseReadings> readFromDevice;
    struct RunSource
    {
        QString identity;
        int settleMs = 0;
        QString plan;
    };
    std::optional<RunSource> runSource;
    // The unit of the batch whose as-found record was saved last: its as-left record comes next.
    // Forgotten with the as-left record, so the next unit starts with an empty serial number.
    QString unitSerial;
    // The fields of a record whose files could not be written, offered again by the next try.
    std::shared_ptr<const RecordFields> unsavedFields;
    // The row of a read that waits for a running command, 0 for none; the timer looks for its turn.
    int waitingReadRow = 0;
    QTimer* readTurnTimer = nullptr;
    // Looks for the turn of a run asked for while the line was taken.
    QTimer* runTurnTimer = nullptr;

    CalGrid grid_;
    CalGridModel* gridModel = nullptr;
    QWidget* gridCorner = nullptr;
    QColor gridLineColor;
    QTimer* recoveryTimer = nullptr;
    bool recoveryFailureLogged = false;
    // Pen, brush and font of the graph bitmap's canvas, kept between redraws.
    CanvasState graphState;
};
