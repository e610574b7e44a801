// One resize step of the calibration window, shown offscreen, next to a bare Qt window of the same
// size and layout: a main window with a menu, a table of the grid's texts on the left and a plain
// widget filling the rest. A step changes the size by a few pixels and runs the events until the
// window is painted again, as dragging the window's edge does. Both run with the default 15 rows
// and with the largest grid, every row of it filled; the calibration window once with its graph
// and once with "Show deviation" on. After the runs the ratio of each to the bare window is
// printed.
#include "CalGrid.h"
#include "CalibrationWindow.h"
#include "GraphImage.h"
#include "GridPoints.h"
#include "ProgramPaths.h"
#include "Settings.h"
#include "ToolFont.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int StepPixels = 3;

// The grid's texts for a number of data rows: the default content, or from 16 rows on every row
// holding a current and three readings near the ideal line.
CalGrid gridTexts(int rows)
{
    CalGrid grid(rows);
    if (rows <= DefaultGridLines)
        return grid;
    for (int row = 1; row <= rows; ++row) {
        const double amps = 34.1 * (row - 1) / std::max(1, rows - 1);
        grid.setCell(CalGrid::CurrentColumn, row, QString::number(amps, 'f', 2));
        for (int col = CalGrid::FirstReadingColumn; col <= CalGrid::LastReadingColumn; ++col) {
            const int reading = static_cast<int>(amps * 30) + (row * col) % 7 - 3;
            grid.setCell(col, row, QString::number(std::max(0, reading)));
        }
    }
    // Column 1 as the window shows it once the graph is drawn.
    tiarray points;
    int count = 0;
    collectPoints(grid, points, count, CalGrid::FirstReadingColumn);
    return grid;
}

int rows(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~PaintCounter() override { widget_->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    QWidget* widget_;
};

// The calibration window in a program directory of its own; it never opens a port.
struct GraphWindow
{
    explicit GraphWindow(int rows, bool deviation = false)
    {
        form = std::make_unique<CalibrationWindow>(paths, rows);
        // Before the first showing, so the first drawing already shows every row.
        const CalGrid texts = gridTexts(rows);
        for (int row = 1; row <= rows; ++row) {
            for (int col = CalGrid::CurrentColumn; col <= CalGrid::LastReadingColumn; ++col)
                form->grid().setCell(col, row, texts.cell(col, row));
        }
        form->show();
        QApplication::processEvents();
        if (deviation) {
            form->findChild<QAction*>(QStringLiteral("showDeviationAction"))->trigger();
            QApplication::processEvents();
        }
    }
    QTemporaryDir dir;
    const ProgramPaths paths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')};
    std::unique_ptr<CalibrationWindow> form;
};

// The anchor: what Qt alone costs for a window of this shape.
struct BareWindow
{
    BareWindow(const QSize& size, int rows)
    {
        window.menuBar()->addMenu(QStringLiteral("Data"))->addAction(QStringLiteral("Save"));
        auto* central = new QWidget(&window);
        auto* layout = new QHBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        window.setCentralWidget(central);

        const CalGrid grid = gridTexts(rows);
        model.setRowCount(grid.dataRows());
        model.setColumnCount(CalGrid::ColumnCount - 1);
        for (int row = 1; row <= grid.dataRows(); ++row) {
            for (int col = CalGrid::IdealColumn; col < CalGrid::ColumnCount; ++col)
                model.setItem(row - 1, col - 1, new QStandardItem(grid.cell(col, row)));
        }
        // The grid's geometry, so that neither table shows a scroll bar.
        auto* table = new QTableView(central);
        table->setFont(courierNewBold(16));
        table->setFixedWidth(313);
        table->setModel(&model);
        table->verticalHeader()->setMinimumSectionSize(1);
        table->verticalHeader()->setDefaultSectionSize(25);
        table->verticalHeader()->setFixedWidth(29);
        table->horizontalHeader()->setMinimumSectionSize(1);
        table->horizontalHeader()->setFixedHeight(25);
        const int widths[] = {64, 56, 46, 46, 46};
        for (int col = 0; col < model.columnCount(); ++col)
            table->setColumnWidth(col, widths[col]);
        layout->addWidget(table);

        right = new QWidget(central);
        right->setAutoFillBackground(true);
        right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(right, 1);

        window.resize(size);
        window.show();
        QApplication::processEvents();
    }
    QStandardItemModel model;
    QMainWindow window;
    QWidget* right = nullptr;
};

// Alternates between the window's size and a few pixels more in both directions.
void resizeSteps(benchmark::State& state, QWidget& window, QWidget& right)
{
    const QSize base = window.size();
    const QSize grown = base + QSize(StepPixels, StepPixels);
    PaintCounter counter(&right);
    bool grow = true;
    for (auto _ : state) {
        window.resize(grow ? grown : base);
        QApplication::processEvents();
        grow = !grow;
    }
    window.resize(base);
    QApplication::processEvents();
    state.counters["paints_per_step"] = double(counter.paints) / double(state.iterations());
}

void BM_GraphWindowResize(benchmark::State& state)
{
    GraphWindow window(rows(state));
    resizeSteps(state, *window.form, *window.form->findChild<GraphImage*>(QStringLiteral("graph")));
}

// The same with the deviation view, which draws every channel's line, crosses and marks anew.
void BM_DeviationWindowResize(benchmark::State& state)
{
    GraphWindow window(rows(state), true);
    resizeSteps(state, *window.form, *window.form->findChild<GraphImage*>(QStringLiteral("graph")));
}

void BM_BareWindowResize(benchmark::State& state)
{
    QSize size;
    {
        const GraphWindow graph(DefaultGridLines); // only for its size
        size = graph.form->size();
    }
    BareWindow window(size, rows(state));
    resizeSteps(state, window.window, *window.right);
}

void rows(benchmark::internal::Benchmark* b)
{
    b->ArgName("rows")->Arg(DefaultGridLines)->Arg(CalGrid::MaxDataRows)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_GraphWindowResize)->Apply(rows);
BENCHMARK(BM_DeviationWindowResize)->Apply(rows);
BENCHMARK(BM_BareWindowResize)->Apply(rows);

// Prints the console report and then velmira against its anchor from the same run, from the mean
// and the median of the repetitions.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // "BM_GraphWindowResize/rows:15": the pairs are matched by their arguments.
            Times& times = results[run.run_name.function_name][run.run_name.args];
            times.real.push_back(run.GetAdjustedRealTime());
            times.cpu.push_back(run.GetAdjustedCPUTime());
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* tool : {"BM_GraphWindowResize", "BM_DeviationWindowResize"}) {
            for (const auto& [args, times] : results[tool])
                printRatio(tool, "BM_BareWindowResize", args);
        }
    }

private:
    struct Times
    {
        std::vector<double> real;
        std::vector<double> cpu;
    };
    static double mean(const std::vector<double>& v)
    {
        return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    }
    static double median(const std::vector<double>& values)
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    void printRatio(const std::string& tool, const std::string& anchor, const std::string& args)
    {
        const auto a = results[tool].find(args);
        const auto b = results[anchor].find(args);
        if (a == results[tool].end() || b == results[anchor].end())
            return;
        const Times& x = a->second;
        const Times& y = b->second;
        std::printf("%s / %s (%s) over %zu and %zu runs\n", tool.c_str(), anchor.c_str(), args.c_str(),
                    x.real.size(), y.real.size());
        for (const auto& [name, statistic] : {std::pair{"mean", &mean}, std::pair{"median", &median}}) {
            const double xr = statistic(x.real);
            const double yr = statistic(y.real);
            const double xc = statistic(x.cpu);
            const double yc = statistic(y.cpu);
            std::printf("  %-6s wall %.1f / %.1f us = %.2f x, cpu %.1f / %.1f us = %.2f x\n", name, xr, yr,
                        xr / yr, xc, yc, xc / yc);
        }
    }
    std::map<std::string, std::map<std::string, Times>> results;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
