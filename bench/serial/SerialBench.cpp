// How long a status transaction takes against the virtual meter, next to the floor the link is built
// around (a burst shows 100 ms after its last byte, then the wait sees it in its next 100 ms pass),
// what an open but idle port costs in CPU next to a bare FIONREAD + 10 ms sleep loop on a
// pseudo-terminal, and how soon the receive thread ends once asked to.
#include "SerialLink.h"
#include "Settings.h"
#include "VirtualDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr double FloorMs = 200.0;
constexpr int IdleSeconds = 10;
constexpr std::uint8_t StatusLength = 23;
constexpr int AnchorSleepMs = 10;
// Long enough for a fresh receive thread to have settled into its idle wait; the stop then comes at
// a different point of a 10 ms pass in each iteration.
constexpr int SettleBeforeStopMs = 100;
constexpr int StopPhaseStepMs = 3;

// The bare loop's CPU share, measured earlier in the same run; 0 when it was filtered out.
double gAnchorCpuPct = 0.0;

// One virtual meter and one open link for the whole run.
struct Bench
{
    Bench()
    {
        device.start();
        settings.fileName = dir.filePath(QStringLiteral("velmira.ini"));
        QFile ini(settings.fileName);
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[init]\r\nport=" + QByteArray::fromStdString(device.slavePath()) + "\r\n");
        ini.close();
        link.openComPort();
    }

    VirtualDevice device;
    QTemporaryDir dir;
    Settings settings;
    SerialLink link{settings};
};

Bench& theBench()
{
    static Bench bench;
    return bench;
}

// On-CPU seconds of one thread of this process, found by its name ("ReceiveThread" is the name Qt gives
// the receive thread).
double threadCpuSeconds(const QByteArray& name)
{
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile schedstat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            return schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return 0.0;
}

double receiveThreadCpuSeconds()
{
    return threadCpuSeconds("ReceiveThread");
}

double meterThreadCpuSeconds()
{
    return threadCpuSeconds("virtual-meter");
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Handles events for ms milliseconds, as the main window's loop does between commands.
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double threadCpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_StatusTransaction(benchmark::State& state)
{
    Bench& bench = theBench();
    if (!bench.link.portOpen()) {
        state.SkipWithError("the virtual meter's port did not open");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench.link.sendCommand(QByteArray(1, '\x05'), StatusLength);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        times.push_back(took.count() * 1000.0);
        if (bench.link.receivedCount() != StatusLength) {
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

// The anchor: a bare thread that asks a pseudo-terminal for its waiting bytes and sleeps 10 ms, over
// and over, as the receive thread used to do while nothing arrived.
void BM_BareAnchorLoop(benchmark::State& state)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    double threadCpuPct = 0.0;
    double loopsPerSecond = 0.0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        double threadCpu = 0.0;
        long loops = 0;
        std::thread anchor([&] {
            pthread_setname_np(pthread_self(), "bare-anchor");
            const double start = threadCpuNow();
            while (!stop.load(std::memory_order_relaxed)) {
                int waiting = 0;
                ioctl(slave, FIONREAD, &waiting);
                benchmark::DoNotOptimize(waiting);
                std::this_thread::sleep_for(std::chrono::milliseconds(AnchorSleepMs));
                ++loops;
            }
            threadCpu = threadCpuNow() - start;
        });
        const double before = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        runEventLoop(IdleSeconds * 1000);
        stop = true;
        anchor.join();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(wall.count());
        threadCpuPct = threadCpu / wall.count() * 100.0;
        loopsPerSecond = double(loops) / wall.count();
        state.counters["process_cpu_pct"] = (cpuSeconds() - before) / wall.count() * 100.0;
    }
    gAnchorCpuPct = threadCpuPct;
    state.counters["anchor_thread_cpu_pct"] = threadCpuPct;
    state.counters["wakeups_per_s"] = loopsPerSecond;
    close(slave);
    close(master);
}
BENCHMARK(BM_BareAnchorLoop)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// The main thread sits in its event loop as the tool does between commands. The process's CPU time
// then is the receive thread, the main thread and the virtual meter, which stands in for the real
// meter and is shown on its own.
void BM_IdlePortCpu(benchmark::State& state)
{
    Bench& bench = theBench();
    if (!bench.link.portOpen())
        bench.link.openComPort();
    const ReceiveThread* thread = bench.link.receiveThread();
    const std::uint64_t passesBefore = thread ? thread->passes() : 0;
    double idleSeconds = 0.0;
    double processPct = 0.0;
    double threadPct = 0.0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        const double threadBefore = receiveThreadCpuSeconds();
        const double meterBefore = meterThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        runEventLoop(IdleSeconds * 1000);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(wall.count());
        idleSeconds += wall.count();
        processPct = (cpuSeconds() - before) / wall.count() * 100.0;
        threadPct = (receiveThreadCpuSeconds() - threadBefore) / wall.count() * 100.0;
        state.counters["process_cpu_pct"] = processPct;
        state.counters["receive_thread_cpu_pct"] = threadPct;
        state.counters["meter_thread_cpu_pct"] =
            (meterThreadCpuSeconds() - meterBefore) / wall.count() * 100.0;
    }
    state.counters["thread_passes_per_s"] =
        thread ? double(thread->passes() - passesBefore) / idleSeconds : 0.0;
    if (gAnchorCpuPct > 0.0) {
        state.counters["process_vs_anchor"] = processPct / gAnchorCpuPct;
        state.counters["receive_thread_vs_anchor"] = threadPct / gAnchorCpuPct;
    }
}
BENCHMARK(BM_IdlePortCpu)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// From "Close COM port" asking the receive thread to end until its body has ended, with the thread
// idle on an open port. The close's fixed 500 ms settle is not part of it.
void BM_StopLatency(benchmark::State& state)
{
    Bench& bench = theBench();
    std::vector<double> times;
    int iteration = 0;
    for (auto _ : state) {
        bench.link.openComPort();
        const ReceiveThread* thread = bench.link.receiveThread();
        if (!thread) {
            state.SkipWithError("the virtual meter's port did not open");
            return;
        }
        std::atomic<std::int64_t> endedNs{0};
        QObject::connect(
            thread, &QThread::finished, thread,
            [&endedNs] {
                endedNs = std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1);
            },
            Qt::DirectConnection);
        runEventLoop(SettleBeforeStopMs + StopPhaseStepMs * (iteration++ % 4));
        const std::int64_t askedNs =
            std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1);
        bench.link.closePort();
        const double took = double(endedNs.load() - askedNs) / 1e9;
        state.SetIterationTime(took);
        times.push_back(took * 1000.0);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
    bench.link.openComPort();
}
BENCHMARK(BM_StopLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theBench().link.shutDown();
    return 0;
}
