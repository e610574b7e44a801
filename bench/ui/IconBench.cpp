// The window icon at the sizes a window manager asks for (16 to 128 pixels): drawn from the SVG, as
// the program once did; decoded from PNGs of each size, as it did next; and taken from the bare
// pixels the build renders, as it does now. Each run makes the icon anew, as a start does.
#include "ToolIcon.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void takeEverySize(const QIcon& icon)
{
    for (const int size : ToolIconSizes) {
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        benchmark::DoNotOptimize(pixmap.cacheKey());
    }
}

void BM_IconFromSvg(benchmark::State& state)
{
    for (auto _ : state)
        takeEverySize(QIcon(QStringLiteral(VELMIRA_ICON_SVG)));
}
BENCHMARK(BM_IconFromSvg)->Unit(benchmark::kMicrosecond);

void BM_IconFromPngs(benchmark::State& state)
{
    // The same pixels as PNG files, written once outside the timing.
    QTemporaryDir folder;
    const QIcon built = makeToolIcon();
    for (const int size : ToolIconSizes)
        built.pixmap(QSize(size, size)).save(folder.filePath(QStringLiteral("velmira-%1.png").arg(size)));
    for (auto _ : state) {
        QIcon icon;
        for (const int size : ToolIconSizes)
            icon.addFile(folder.filePath(QStringLiteral("velmira-%1.png").arg(size)), QSize(size, size));
        takeEverySize(icon);
    }
}
BENCHMARK(BM_IconFromPngs)->Unit(benchmark::kMicrosecond);

void BM_IconFromPixels(benchmark::State& state)
{
    for (auto _ : state)
        takeEverySize(makeToolIcon());
}
BENCHMARK(BM_IconFromPixels)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
