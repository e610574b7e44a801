// The calibration window at the largest grid GridLines may ask for: opening it, loading a full
// .sav file and redrawing must stay without a noticeable wait (well under 100 ms), measured
// beside the default 15 rows and the earlier cap of 1000 rows.
#include "CalGrid.h"
#include "CalibrationWindow.h"
#include "ProgramPaths.h"
#include "SavFile.h"
#include "Settings.h"
#include "UserInterface.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Answers the Load dialog with one file and every question with No; shows nothing.
class ScriptedDialogs : public UserInterface
{
public:
    QString openAnswer;

    int MessageBox(BoxKind, const QString&, const QString& text) override
    {
        lastBox = text;
        return IDNO;
    }
    std::optional<QString> InputBox(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> OpenFileName(const FileDialogRequest&) override { return openAnswer; }
    std::optional<QString> SaveFileName(const FileDialogRequest&) override { return std::nullopt; }
    void Beep() override {}

    QString lastBox;
};

ScriptedDialogs& Dialogs()
{
    static ScriptedDialogs dialogs;
    return dialogs;
}

// Every row holds a current and three readings near the ideal line; upwards from 0 A, or
// downwards from full scale, which changes the current of nearly every row.
QStringList FullCells(int rows, bool downwards = false)
{
    QStringList cells;
    for (int row = 1; row <= rows; ++row) {
        const int step = downwards ? rows - row : row - 1;
        const double amps = 34.1 * step / std::max(1, rows - 1);
        cells << QString::number(amps, 'f', 2);
        for (int channel = 1; channel <= 3; ++channel)
            cells << QString::number(std::max(0, static_cast<int>(amps * 30) + (row * channel) % 7 - 3));
    }
    return cells;
}

// No program directory: the side files, as before, go to the working directory.
const ProgramPaths BenchPaths;

// The grid lines of the run: its "GridLines" setting.
int Rows(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

void ReportErrors(benchmark::State& state)
{
    if (!Dialogs().lastBox.isEmpty())
        state.SkipWithError(Dialogs().lastBox.toStdString().c_str());
}

// Building the window and its grid, as at start-up.
void BM_CreateWindow(benchmark::State& state)
{
    for (auto _ : state) {
        CalibrationWindow form(BenchPaths, Rows(state));
        benchmark::DoNotOptimize(&form);
    }
}

// Building it and showing it the first time, which draws the graph of the default content.
void BM_CreateAndShowWindow(benchmark::State& state)
{
    for (auto _ : state) {
        CalibrationWindow form(BenchPaths, Rows(state));
        form.show();
        QApplication::processEvents();
    }
}

// A shown window of the run's size whose Open dialog answers with a file that fills every row.
struct ShownWithFullFile
{
    explicit ShownWithFullFile(const benchmark::State& state) : form(BenchPaths, Rows(state))
    {
        const QString path = dir.filePath(QStringLiteral("full.sav"));
        SaveSavFile(path, SavText(FullCells(Rows(state))));
        Dialogs().openAnswer = path;
        Dialogs().lastBox.clear();
        form.show();
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    CalibrationWindow form;
};

// "Load" of a file that fills every row, with the redraw that follows it.
void BM_LoadFullSav(benchmark::State& state)
{
    ShownWithFullFile window(state);
    for (auto _ : state) {
        window.form.load();
        QApplication::processEvents();
    }
    ReportErrors(state);
}

// "Load" of two full files in turn whose rows hold other currents: every row's column 1 changes.
void BM_LoadOtherFullSav(benchmark::State& state)
{
    ShownWithFullFile window(state);
    const QString upwards = Dialogs().openAnswer;
    const QString downwards = window.dir.filePath(QStringLiteral("downwards.sav"));
    SaveSavFile(downwards, SavText(FullCells(Rows(state), true)));
    bool down = true;
    for (auto _ : state) {
        Dialogs().openAnswer = down ? downwards : upwards;
        window.form.load();
        QApplication::processEvents();
        down = !down;
    }
    ReportErrors(state);
}

// "Update Graph" on a full grid: three columns collected, column 1 rewritten, every point drawn.
void BM_RedrawFullGrid(benchmark::State& state)
{
    ShownWithFullFile window(state);
    window.form.load();
    for (auto _ : state) {
        window.form.updateGraph();
        QApplication::processEvents();
    }
    ReportErrors(state);
}

void Rows(benchmark::internal::Benchmark* b)
{
    b->ArgName("rows")->Arg(15)->Arg(1000)->Arg(CalGrid::MaxDataRows)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CreateWindow)->Apply(Rows);
BENCHMARK(BM_CreateAndShowWindow)->Apply(Rows);
BENCHMARK(BM_LoadFullSav)->Apply(Rows);
BENCHMARK(BM_LoadOtherFullSav)->Apply(Rows);
BENCHMARK(BM_RedrawFullGrid)->Apply(Rows);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUserInterface(&Dialogs());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetUserInterface(nullptr);
    return 0;
}
