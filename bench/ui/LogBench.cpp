// What one event log line costs with the log view repainted after it, at the top and scrolled down,
// next to a bare QPlainTextEdit that keeps its lines with maximumBlockCount and appendPlainText,
// repainted the same way; and what a flood of lines leaves behind in memory.
#include "EventLog.h"
#include "LogView.h"
#include "MainWindow.h"
#include "ProgramPaths.h"
#include "RssSample.h"
#include "ToolFont.h"

#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int FloodLines = 100000;
constexpr int FloodLogLines = 5;

// Counts the paint events of a memo's text area and the height they cover: a view that scrolls its
// pixels repaints only the rows that came into sight.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QAbstractScrollArea* memo) : memo_(memo)
    {
        memo_->viewport()->installEventFilter(this);
    }
    ~PaintCounter() override { memo_->viewport()->removeEventFilter(this); }
    int paints = 0;
    qint64 paintedRows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            paintedRows += static_cast<QPaintEvent*>(event)->rect().height();
        }
        return false;
    }

private:
    QAbstractScrollArea* memo_;
};

// A receive trace line as the link writes them during a status reply.
QString traceLine(int n)
{
    return QStringLiteral("R: 00 3C 01 F4 01 E0 02 0D 00 19 40 00 00 00 00 00 00 00 00 00 00 %1").arg(n);
}

// One main window, shown offscreen, in a program directory of its own that never opens a port.
struct Window
{
    Window()
    {
        QFile ini(paths.dir + paths.name + QStringLiteral(".ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[init]\r\nAutoOpen=0\r\n");
        ini.close();
        form = std::make_unique<MainWindow>(paths);
        form->show();
        QApplication::processEvents();
    }
    QTemporaryDir dir;
    const ProgramPaths paths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')};
    std::unique_ptr<MainWindow> form;
};

Window& theWindow()
{
    static Window window;
    return window;
}

// The bare anchor: a view set up like the memo, at the memo's size.
std::unique_ptr<QPlainTextEdit> bareMemo(int logLines)
{
    auto memo = std::make_unique<QPlainTextEdit>();
    memo->setFont(courierNewBold(16));
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setReadOnly(true);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setMaximumBlockCount(logLines + 1);
    memo->resize(theWindow().form->findChild<LogView*>(QStringLiteral("logView"))->size());
    memo->show();
    QApplication::processEvents();
    return memo;
}

// Lines a technician who scrolls down to read has moved the view by: five wheel notches.
constexpr int ReaderScrolledLines = 15;

// Full log, so that every line also trims the oldest one; with the view at the top, where the new
// line shows, or scrolled down, where the view keeps the lines in sight.
void BM_AddLogRepainted(benchmark::State& state)
{
    MainWindow& form = *theWindow().form;
    auto* view = form.findChild<LogView*>(QStringLiteral("logView"));
    theEventLog().setLineLimit(int(state.range(0)));
    theEventLog().clear();
    for (int i = 0; i <= theEventLog().lineLimit(); ++i)
        addLog(traceLine(i));
    QApplication::processEvents();
    view->verticalScrollBar()->setValue(state.range(1) != 0 ? ReaderScrolledLines : 0);
    QApplication::processEvents();
    PaintCounter counter(view);
    int n = 0;
    for (auto _ : state) {
        addLog(traceLine(++n));
        view->repaint();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["paints_per_line"] = double(counter.paints) / double(state.iterations());
    state.counters["painted_px_per_line"] = double(counter.paintedRows) / double(state.iterations());
    theEventLog().clear();
}
BENCHMARK(BM_AddLogRepainted)
    ->ArgNames({"LogLines", "scrolled"})
    ->ArgsProduct({{100, 10000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_BareQtAppendRepainted(benchmark::State& state)
{
    const int logLines = int(state.range(0));
    auto memo = bareMemo(logLines);
    for (int i = 0; i <= logLines; ++i)
        memo->appendPlainText(traceLine(i));
    QApplication::processEvents();
    PaintCounter counter(memo.get());
    int n = 0;
    for (auto _ : state) {
        memo->appendPlainText(traceLine(++n));
        memo->repaint();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["paints_per_line"] = double(counter.paints) / double(state.iterations());
    state.counters["painted_px_per_line"] = double(counter.paintedRows) / double(state.iterations());
}
BENCHMARK(BM_BareQtAppendRepainted)->ArgName("LogLines")->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Adds the flood's lines with the events processed as between synchronized trace lines, and
// reports the resident memory before and after and the lines left in view.
template <typename AddLine, typename LinesShown>
void measureFlood(benchmark::State& state, AddLine addLine, LinesShown linesShown)
{
    const long before = trimmedResidentKb();
    for (int i = 0; i < FloodLines; ++i) {
        addLine(traceLine(i));
        if (i % 100 == 0)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    const long after = trimmedResidentKb();
    state.counters["rss_before_kB"] = double(before);
    state.counters["rss_after_kB"] = double(after);
    state.counters["growth_kB"] = double(after - before);
    state.counters["memo_lines"] = double(linesShown());
}

// A receive flood into a short log: nothing may stay behind but the few lines shown.
void BM_FloodMemory(benchmark::State& state)
{
    MainWindow& form = *theWindow().form;
    const auto* view = form.findChild<LogView*>(QStringLiteral("logView"));
    for (auto _ : state) {
        theEventLog().setLineLimit(FloodLogLines);
        theEventLog().clear();
        QApplication::processEvents();
        measureFlood(
            state, [](const QString& line) { addLog(line); },
            [view] { return view->toPlainText().count(QLatin1Char('\n')) + 1; });
    }
    theEventLog().clear();
    theEventLog().setLineLimit(100);
}
BENCHMARK(BM_FloodMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same flood into the bare view, as the anchor.
void BM_BareQtFloodMemory(benchmark::State& state)
{
    auto memo = bareMemo(FloodLogLines);
    for (auto _ : state)
        measureFlood(
            state, [&memo](const QString& line) { memo->appendPlainText(line); },
            [&memo] { return memo->document()->blockCount(); });
}
BENCHMARK(BM_BareQtFloodMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWindow().form.reset();
    return 0;
}
