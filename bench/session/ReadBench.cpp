// How long "Read ADC values" takes for one calibration point at the default number of samples,
// next to what it is made of: that many current transactions, each timed alone in the same run.
// A read should cost no more than its transactions; anything above is overhead of the averaging.
#include "AdcReader.h"
#include "DeviceSession.h"
#include "Settings.h"
#include "VirtualDevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// The median current transaction of this run; 0 when that case was filtered out.
double gTransactionMs = 0.0;

// One virtual meter with a reference current flowing and one session for the whole run.
struct Bench
{
    Bench()
    {
        ReferenceCurrent reference;
        reference.amps = 12.0;
        reference.noise = 2;
        device.setReference(reference);
        device.start();
        settings.fileName = dir.filePath(QStringLiteral("velmira.ini"));
        QFile ini(settings.fileName);
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[init]\r\nAutoOpen=0\r\nport=" + QByteArray::fromStdString(device.slavePath()) +
                      "\r\n");
        ini.close();
        session.openPort();
    }

    VirtualDevice device;
    QTemporaryDir dir;
    Settings settings;
    DeviceSession session{settings};
};

Bench& theBench()
{
    static Bench bench;
    return bench;
}

template <typename Step> double medianMs(benchmark::State& state, Step step)
{
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        times.push_back(took.count() * 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_CurrentTransaction(benchmark::State& state)
{
    Bench& bench = theBench();
    gTransactionMs = medianMs(state, [&] {
        if (!bench.session.currents())
            state.SkipWithError("no current record");
    });
    state.counters["median_ms"] = gTransactionMs;
}
BENCHMARK(BM_CurrentTransaction)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_ReadAdcValues(benchmark::State& state)
{
    Bench& bench = theBench();
    AdcReader reader(bench.session);
    const double median = medianMs(state, [&] {
        if (reader.read(DefaultSamples).outcome != AdcReader::Outcome::Read)
            state.SkipWithError("read failed");
    });
    state.counters["samples"] = DefaultSamples;
    state.counters["median_ms"] = median;
    if (gTransactionMs > 0.0) {
        state.counters["anchor_ms"] = DefaultSamples * gTransactionMs;
        state.counters["vs_anchor_pct"] = (median / (DefaultSamples * gTransactionMs) - 1.0) * 100.0;
    }
}
BENCHMARK(BM_ReadAdcValues)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
