// A whole 35-point calibration run at Settle=0 and 8 samples a point, against its floor: the 280
// current transactions it is made of, each timed alone in the same run. What the run adds (the
// source's commands, the error queries, the switch-off) should stay within 2 % of that floor.
#include "AdcReader.h"
#include "CalibrationRun.h"
#include "DeviceSession.h"
#include "GuardianLink.h"
#include "ReferenceSource.h"
#include "Settings.h"
#include "VirtualDevice.h"
#include "VirtualSource.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <numeric>
#include <vector>

namespace {

// The plan in BM_WholeRun turns these into rows 1 to 35 at 0 to 34 A, one ampere apart.
constexpr int Points = 35;
constexpr int Samples = 8;

double gTransactionMs = 0.0; // the mean current transaction of this run; 0 when that case was filtered out

// Member order matters: the session is given the settings and the source's callback reaches into
// the device, so both are declared ahead of their users and destroyed after them.
struct Bench
{
    // The meter's port name goes only into the ini file, not into the settings object, so the file
    // has to be written and closed before the session opens its port.
    Bench()
    {
        device.setReference(ReferenceCurrent{});
        device.start();
        source.openLink();
        source.start();
        settings.fileName = dir.filePath(QStringLiteral("velmira.ini"));
        QFile ini(settings.fileName);
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[init]\r\nAutoOpen=0\r\nport=" + QByteArray::fromStdString(device.slavePath()) +
                      "\r\n");
        ini.close();
        session.openPort();
        sourceSettings.port = QString::fromStdString(source.slavePath());
        // A settling wait would count in the run but not in the floor, and so spoil the ratio.
        sourceSettings.settleMs = 0;
    }

    VirtualDevice device;
    // Closes the loop between the two virtual instruments: an output current from the source
    // becomes the meter's reference. Only amps is changed, the other reference fields keep their
    // values.
    VirtualSource source{[this](double amps) {
        device.changeReference([amps](ReferenceCurrent& reference) { reference.amps = amps; });
    }};
    QTemporaryDir dir;
    Settings settings;
    DeviceSession session{settings};
    SourceSettings sourceSettings;
};

// Built on the first call, which comes from a benchmark and so after main has made the application
// object.
Bench& theBench()
{
    static Bench bench;
    return bench;
}

// Takes the mean rather than the median because the floor multiplies it by 280, and a sum of many
// transactions grows with their mean, slow ones included.
void BM_CurrentTransaction(benchmark::State& state)
{
    Bench& bench = theBench();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!bench.session.currents())
            state.SkipWithError("no current record");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        times.push_back(took.count() * 1000.0);
    }
    gTransactionMs = std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
    state.counters["mean_ms"] = gTransactionMs;
}
// Registered ahead of BM_WholeRun, which needs the mean this case leaves in gTransactionMs.
BENCHMARK(BM_CurrentTransaction)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(80);

void BM_WholeRun(benchmark::State& state)
{
    Bench& bench = theBench();
    CalibrationPlan plan;
    for (int amps = 0; amps < Points; ++amps)
        plan.push_back({amps + 1, double(amps)});
    // Connecting happens once, ahead of the timed loop, so its cost is not in run_ms.
    ReferenceSource source(bench.sourceSettings);
    if (!source.connect()) {
        state.SkipWithError(qPrintable(source.lastError()));
        return;
    }
    AdcReader reader(bench.session);
    CalibrationRun run(source, reader, {Samples, DefaultMaxSpread, 0});
    double totalMs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (run.run(plan) != CalibrationRun::Outcome::Finished)
            state.SkipWithError(qPrintable(run.failure()));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        totalMs += took.count() * 1000.0;
    }
    const double runMs = totalMs / double(state.iterations());
    state.counters["run_ms"] = runMs;
    // Without a transaction time there is no floor to divide by. With a mean of 2 ms the floor is
    // 35 * 8 * 2 = 560 ms, and a run of 571.2 ms gives vs_floor 1.02.
    if (gTransactionMs > 0.0) {
        const double floorMs = Points * Samples * gTransactionMs;
        state.counters["floor_ms"] = floorMs;
        state.counters["vs_floor"] = runMs / floorMs;
    }
}
// One iteration is already a whole run of 35 points.
BENCHMARK(BM_WholeRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The run starts its guardian; the benchmark does not live beside it.
    GuardianLink::setProgram(QStringLiteral(VELMIRA_GUARDIAN_PROGRAM));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
