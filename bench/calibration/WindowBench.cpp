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

    int messageBox(BoxKind, const QString&, const QString& text) override
    {
        lastBox = text;
        return IDNO;
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> openFileName(const FileDialogRequest&) override { return openAnswer; }
    std::optional<QString> saveFileName(const FileDialogRequest&) override { return std::nullopt; }
    void beep() override {}

    QString lastBox;
};

ScriptedDialogs& dialogs()
{
    static ScriptedDialogs dialogs;
    return dialogs;
}

// Every row holds a current and three readings near the ideal line; upwards from 0 A, or
// downwards from full scale, which changes the current of nearly every row.
QStringList fullCells(int rows, bool downwards = false)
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
int rows(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

void reportErrors(benchmark::State& state)
{
    if (!dialogs().lastBox.isEmpty())
        state.SkipWithError(dialogs().lastBox.toStdString().c_str());
}

// Building the window and its grid, as at start-up.
void BM_CreateWindow(benchmark::State& state)
{
    for (auto _ : state) {
        CalibrationWindow form(BenchPaths, rows(state));
        benchmark::DoNotOptimize(&form);
    }
}

// Building it and showing it the first time, which draws the graph of the default content.
void BM_CreateAndShowWindow(benchmark::State& state)
{
    for (auto _ : state) {
        CalibrationWindow form(BenchPaths, rows(state));
        form.show();
        QApplication::processEvents();
    }
}

// A shown window of the run's size whose Open dialog answers with a file that fills every row.
struct ShownWithFullFile
{
    explicit ShownWithFullFile(const benchmark::State& state) : form(BenchPaths, rows(state))
    {
        const QString path = dir.filePath(QStringLiteral("full.sav"));
        saveSavFile(path, savText(fullCells(rows(state))));
        dialogs().openAnswer = path;
        dialogs().lastBox.clear();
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
    reportErrors(state);
}

// "Load" of two full files in turn whose rows hold other currents: every row's column 1 changes.
void BM_LoadOtherFullSav(benchmark::State& state)
{
    ShownWithFullFile window(state);
    const QString upwards = dialogs().openAnswer;
    const QString downwards = window.dir.filePath(QStringLiteral("downwards.sav"));
    saveSavFile(downwards, savText(fullCells(rows(state), true)));
    bool down = true;
    for (auto _ : state) {
        dialogs().openAnswer = down ? downwards : upwards;
        window.form.load();
        QApplication::processEvents();
        down = !down;
    }
    reportErrors(state);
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
    reportErrors(state);
}

void rows(benchmark::internal::Benchmark* b)
{
    b->ArgName("rows")->Arg(15)->Arg(1000)->Arg(CalGrid::MaxDataRows)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CreateWindow)->Apply(rows);
BENCHMARK(BM_CreateAndShowWindow)->Apply(rows);
BENCHMARK(BM_LoadFullSav)->Apply(rows);
BENCHMARK(BM_LoadOtherFullSav)->Apply(rows);
BENCHMARK(BM_RedrawFullGrid)->Apply(rows);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUserInterface(&dialogs());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setUserInterface(nullptr);
    return 0;
}
