// Start-up of the whole station on a 1920 x 1080 virtual X screen with 1, 4 and 8 simulated
// 1280 x 960 grey cameras (and the IO board simulator): the time from starting build/clearmould
// to the start-up record "The system is ready ..." (the window appears right after it) and to the
// first painted frame (every cell of the grid shows its camera's live picture on the X screen,
// polled about every 0.2 s), and the resident memory of the station then (rss) and at its peak
// (hwm), in MB.
//
//   cmake -S . -B build-bench -G Ninja -DCLEARMOULD_BENCH=ON
//   cmake --build build-bench --target bench-startup clearmould make-program-dir make-sim-cameras ioboard-sim grab-screen
//   build-bench/bench-startup
#include "tests/e2e/xstation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

qint64 StatusKb(qint64 pid, const char* key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void Startup(benchmark::State& state)
{
    const int cameras = int(state.range(0));
    xstation::Display display(QSize(1920, 1080));
    if (!display.ok()) {
        state.SkipWithError(display.error().toStdString().c_str());
        return;
    }
    double readyMs = 0, paintedMs = 0, rssMb = 0, hwmMb = 0;
    int painted = 0;
    for (auto _ : state) {
        xstation::Station station(display, cameras, QSize(1280, 960));
        QElapsedTimer t;
        t.start();
        if (!station.Start()) {
            state.SkipWithError("the station does not start");
            break;
        }
        xstation::WaitFor([&] { return station.Ready(); }, 60000);
        const double ready = double(t.elapsed());
        const QVector<QRect> cells = xstation::Cells(cameras, display.size());
        const bool shown = xstation::WaitFor(
            [&] {
                const QImage shot = display.Grab();
                for (const QRect& cell : cells)
                    if (!xstation::ShowsPicture(shot, cell))
                        return false;
                return !shot.isNull();
            },
            30000);
        const double first = double(t.elapsed());
        state.SetIterationTime(first / 1000.0);
        readyMs += ready;
        if (shown) {
            paintedMs += first;
            ++painted;
        }
        rssMb += double(StatusKb(station.pid(), "VmRSS:")) / 1024.0;
        hwmMb += double(StatusKb(station.pid(), "VmHWM:")) / 1024.0;
    }
    const double n = double(state.iterations());
    state.counters["ready_ms"] = readyMs / n;
    // 0 when no frame was painted within 30 s.
    state.counters["first_frame_ms"] = painted ? paintedMs / painted : 0;
    state.counters["rss_MB"] = rssMb / n;
    state.counters["hwm_MB"] = hwmMb / n;
}

BENCHMARK(Startup)->ArgName("cameras")->Arg(1)->Arg(4)->Arg(8)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
