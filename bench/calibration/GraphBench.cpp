// Resizing the calibration window redraws the graph at every step, so a redraw must stay well
// under one frame (16 ms).
#include "CalGrid.h"
#include "DeviationGraph.h"
#include "Graph.h"

#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

// Every data row holds a current and three readings near the ideal line.
CalGrid fullGrid(int rows)
{
    CalGrid grid(rows);
    for (int row = 1; row <= grid.dataRows(); ++row) {
        const double amps = 34.1 * (row - 1) / std::max(1, grid.dataRows() - 1);
        grid.setCell(CalGrid::CurrentColumn, row, QString::number(amps, 'f', 2));
        for (int col = CalGrid::FirstReadingColumn; col <= CalGrid::LastReadingColumn; ++col) {
            const int reading = static_cast<int>(amps * 30) + (row * col) % 7 - 3;
            grid.setCell(col, row, QString::number(std::max(0, reading)));
        }
    }
    return grid;
}

// Redraws the picture of a width x height x rows case with draw, as every resize step does.
template <typename Draw>
void redraws(benchmark::State& state, Draw draw)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    CalGrid grid = fullGrid(static_cast<int>(state.range(2)));
    QImage bitmap(width, height, QImage::Format_RGB32);
    CanvasState canvasState;
    for (auto _ : state) {
        GraphCanvas canvas(bitmap, canvasState);
        draw(canvas, grid);
        benchmark::DoNotOptimize(bitmap.constBits());
    }
}

void BM_DrawGraph(benchmark::State& state)
{
    redraws(state, [](GraphCanvas& canvas, CalGrid& grid) { drawGraph(canvas, grid, true); });
}

// The deviation view of the same grids: every point's step and cross, magnified.
void BM_DrawDeviationGraph(benchmark::State& state)
{
    redraws(state, [](GraphCanvas& canvas, CalGrid& grid) {
        benchmark::DoNotOptimize(drawDeviationGraph(canvas, grid));
    });
}

// The designed image, a full-HD window, both with the default 15 rows, the earlier cap of 1000 rows
// and the largest grid.
void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"width", "height", "rows"});
    for (const int rows : {15, 1000, 10000}) {
        b->Args({318, 403, rows});
        b->Args({1920, 1080, rows});
    }
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_DrawGraph)->Apply(sizes);
BENCHMARK(BM_DrawDeviationGraph)->Apply(sizes);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and their metrics need the GUI application.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
