// One resize step of the calibration window, shown offscreen, next to a bare Qt window of the same
// size and layout: a main window with a menu, a table of the grid's texts on the left and a plain
// widget filling the rest. A step changes the size by a few pixels and runs the events until the
// window is painted again, as dragging the window's edge does. After the runs the ratio of each
// pair is printed.
#include "CalGrid.h"
#include "Settings.h"
#include "TForm2.h"
#include "TGraphImage.h"
#include "ToolFont.h"
#include "Unitx.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int StepPixels = 3;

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
    GraphWindow()
    {
        InitProgramPaths(dir.path() + QStringLiteral("/velmira"));
        GridLines = DefaultGridLines;
        form = std::make_unique<TForm2>();
        form->show();
        QApplication::processEvents();
    }
    QTemporaryDir dir;
    std::unique_ptr<TForm2> form;
};

// The anchor: what Qt alone costs for a window of this shape.
struct BareWindow
{
    explicit BareWindow(const QSize& size)
    {
        window.menuBar()->addMenu(QStringLiteral("Data"))->addAction(QStringLiteral("Save"));
        auto* central = new QWidget(&window);
        auto* layout = new QHBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        window.setCentralWidget(central);

        const CalGrid grid(DefaultGridLines);
        model.setRowCount(grid.DataRows());
        model.setColumnCount(CalGrid::ColumnCount - 1);
        for (int row = 1; row <= grid.DataRows(); ++row) {
            for (int col = CalGrid::IdealColumn; col < CalGrid::ColumnCount; ++col)
                model.setItem(row - 1, col - 1, new QStandardItem(grid.Cell(col, row)));
        }
        // The grid's geometry, so that neither table shows a scroll bar.
        auto* table = new QTableView(central);
        table->setFont(CourierNewBold(16));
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
void ResizeSteps(benchmark::State& state, QWidget& window, QWidget& right)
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
    GraphWindow window;
    ResizeSteps(state, *window.form, *window.form->img);
}
BENCHMARK(BM_GraphWindowResize)->Unit(benchmark::kMicrosecond);

void BM_BareWindowResize(benchmark::State& state)
{
    GraphWindow graph; // only for its size
    const QSize size = graph.form->size();
    graph.form.reset();
    BareWindow window(size);
    ResizeSteps(state, window.window, *window.right);
}
BENCHMARK(BM_BareWindowResize)->Unit(benchmark::kMicrosecond);

// Prints the console report and then velmira against its anchor from the same run, from the mean of
// the repetitions.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            Sum& sum = sums[run.run_name.function_name];
            sum.real += run.GetAdjustedRealTime();
            sum.cpu += run.GetAdjustedCPUTime();
            ++sum.runs;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        PrintRatio("BM_GraphWindowResize", "BM_BareWindowResize");
    }

private:
    struct Sum
    {
        double real = 0;
        double cpu = 0;
        int runs = 0;
    };
    void PrintRatio(const std::string& tool, const std::string& anchor)
    {
        const auto a = sums.find(tool);
        const auto b = sums.find(anchor);
        if (a == sums.end() || b == sums.end() || a->second.runs == 0 || b->second.runs == 0)
            return;
        const Sum& x = a->second;
        const Sum& y = b->second;
        std::printf("%s / %s (mean of %d and %d runs): wall %.1f / %.1f us = %.2f x, cpu %.1f / %.1f us = "
                    "%.2f x\n",
                    tool.c_str(), anchor.c_str(), x.runs, y.runs, x.real / x.runs, y.real / y.runs,
                    (x.real / x.runs) / (y.real / y.runs), x.cpu / x.runs, y.cpu / y.runs,
                    (x.cpu / x.runs) / (y.cpu / y.runs));
    }
    std::map<std::string, Sum> sums;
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
