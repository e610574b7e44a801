// Load of a ".sav" file: the 60 lines of a saved default grid next to a file that is one line of
// 50 MB, which must not cost the window its memory or its time. peak_kB is how far the resident
// memory rose above where it stood before the load.
#include "SavFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr int CellsPerRow = 4;
constexpr int DefaultGridLines = 15;

long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Starts a new peak at the present resident size (Linux 4.0 and later).
void resetPeak()
{
    malloc_trim(0);
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

void BM_LoadSav(benchmark::State& state, const QByteArray& content)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("in.sav"));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    file.close();
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        const long before = statusKb("VmRSS:");
        state.ResumeTiming();
        try {
            benchmark::DoNotOptimize(loadSavFile(name, DefaultGridLines * CellsPerRow));
        } catch (...) {
            // The huge line is refused; the cost until then is what counts.
        }
        state.PauseTiming();
        peak = std::max(peak, statusKb("VmHWM:") - before);
        state.ResumeTiming();
    }
    state.counters["peak_kB"] = static_cast<double>(peak);
}

QByteArray defaultGridFile()
{
    QByteArray text = "0.0\r\n";
    for (int i = 1; i < DefaultGridLines * CellsPerRow - CellsPerRow; ++i)
        text += "\r\n";
    return text + "34.1\r\n1023\r\n1023\r\n1023\r\n";
}

BENCHMARK_CAPTURE(BM_LoadSav, default_grid, defaultGridFile())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadSav, one_50MB_line, QByteArray(50 * 1024 * 1024, '1'))
    ->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
