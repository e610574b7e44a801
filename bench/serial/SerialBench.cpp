// How long a status transaction takes against the virtual meter, next to the floor the link is built
// around (a burst shows 100 ms after its last byte, then the wait sees it in its next 100 ms pass),
// and what an open but idle port costs in CPU.
#include "ComLink.h"
#include "Settings.h"
#include "VirtualDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr double FloorMs = 200.0;
constexpr int IdleSeconds = 10;
constexpr std::uint8_t StatusLength = 23;

// One virtual meter and one open link for the whole run.
struct Bench
{
    Bench()
    {
        device.Start();
        IniFileName = dir.filePath(QStringLiteral("velmira.ini"));
        QFile ini(IniFileName);
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[init]\r\nport=" + QByteArray::fromStdString(device.SlavePath()) + "\r\n");
        ini.close();
        link.OpenComPort();
    }

    TVirtualDevice device;
    QTemporaryDir dir;
    TComLink link;
};

Bench& TheBench()
{
    static Bench bench;
    return bench;
}

// On-CPU nanoseconds of the receive thread, found by the name Qt gives it.
double ReceiveThreadCpuSeconds()
{
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "TReadThread")
            continue;
        QFile schedstat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            return schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return 0.0;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_StatusTransaction(benchmark::State& state)
{
    Bench& bench = TheBench();
    if (!bench.link.portOpen()) {
        state.SkipWithError("the virtual meter's port did not open");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench.link.SendCommand(QByteArray(1, '\x05'), StatusLength);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        times.push_back(took.count() * 1000.0);
        if (bench.link.RxCount() != StatusLength) {
            state.SkipWithError("incomplete status reply");
            return;
        }
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["floor_ms"] = FloorMs;
    state.counters["vs_floor_pct"] = (median / FloorMs - 1.0) * 100.0;
}
BENCHMARK(BM_StatusTransaction)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The main thread sits in its event loop as the tool does between commands; the process's CPU time
// then is the receive thread's polling plus the virtual meter's idle loop.
void BM_IdlePortCpu(benchmark::State& state)
{
    Bench& bench = TheBench();
    const TReadThread* thread = bench.link.readThread();
    const std::uint64_t passesBefore = thread ? thread->Passes() : 0;
    double idleSeconds = 0.0;
    for (auto _ : state) {
        const double before = CpuSeconds();
        const double threadBefore = ReceiveThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        QEventLoop loop;
        QTimer::singleShot(IdleSeconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(wall.count());
        idleSeconds += wall.count();
        state.counters["process_cpu_pct"] = (CpuSeconds() - before) / wall.count() * 100.0;
        state.counters["rx_thread_cpu_pct"] =
            (ReceiveThreadCpuSeconds() - threadBefore) / wall.count() * 100.0;
    }
    state.counters["thread_passes_per_s"] =
        thread ? double(thread->Passes() - passesBefore) / idleSeconds : 0.0;
}
BENCHMARK(BM_IdlePortCpu)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheBench().link.FormDestroy();
    return 0;
}
