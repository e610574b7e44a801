// The list of calibration records at 1000 records (JSON of 15 points, CSV, PDF and the tables'
// folder each) next to "ls -l" of the same folder, run as a program in the same run: the list
// should cost no more than twice that. Cold: no index yet, the summary of every JSON file is read
// (a read-only folder lists so every time). Warm: the index is there and agrees with the folder.
// DirectoryOnly is the directory alone with the JSON files' sizes and times, the floor of any
// list. ListAgainstLs runs "ls -l" and the list (cold or warm) in turn and reports both and their
// ratio, so that drift of a shared machine moves both.
#include "RecordFolder.h"
#include "RecordList.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int Records = 1000;

struct Folder
{
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/records/");
    bool filled = fillRecordFolder(path, Records);
};

Folder& folder()
{
    static Folder instance;
    return instance;
}

bool runLs(const QString& path)
{
    QProcess ls;
    ls.setStandardOutputFile(QProcess::nullDevice());
    ls.start(QStringLiteral("ls"), {QStringLiteral("-l"), path});
    return ls.waitForFinished(-1) && ls.exitCode() == 0;
}

double secondsOf(auto&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool ready(benchmark::State& state)
{
    if (!folder().filled)
        state.SkipWithError("cannot fill the records folder");
    return folder().filled;
}

void BM_LsL(benchmark::State& state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        if (!runLs(folder().path)) {
            state.SkipWithError("ls -l failed");
            return;
        }
    }
}

void BM_DirectoryOnly(benchmark::State& state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        qint64 total = 0;
        QDirIterator it(folder().path, {QStringLiteral("*.json")}, QDir::Files);
        while (it.hasNext()) {
            it.next();
            total += it.fileInfo().size() +
                     it.fileInfo().fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_ListCold(benchmark::State& state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(folder().path + recordIndexFileName());
        state.ResumeTiming();
        const auto records = listRecords(folder().path);
        if (records.size() != Records) {
            state.SkipWithError("not every record listed");
            return;
        }
    }
}

void BM_ListWarm(benchmark::State& state)
{
    if (!ready(state))
        return;
    listRecords(folder().path);
    for (auto _ : state) {
        if (listRecords(folder().path).size() != Records) {
            state.SkipWithError("not every record listed");
            return;
        }
    }
}

void BM_ListAgainstLs(benchmark::State& state, bool cold)
{
    if (!ready(state))
        return;
    listRecords(folder().path);
    double lsSeconds = 0.0, listSeconds = 0.0;
    for (auto _ : state) {
        bool ok = true;
        lsSeconds += secondsOf([&] { ok = runLs(folder().path); });
        if (cold)
            QFile::remove(folder().path + recordIndexFileName());
        std::size_t listed = 0;
        const double list = secondsOf([&] { listed = listRecords(folder().path).size(); });
        listSeconds += list;
        state.SetIterationTime(list);
        if (!ok || listed != Records) {
            state.SkipWithError("ls -l failed or not every record listed");
            return;
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ls_ms"] = lsSeconds / n * 1e3;
    state.counters["list_ms"] = listSeconds / n * 1e3;
    state.counters["list_per_ls"] = listSeconds / lsSeconds;
}

} // namespace

BENCHMARK(BM_LsL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListWarm)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListAgainstLs, cold, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListAgainstLs, warm, false)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
