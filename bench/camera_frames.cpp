// Frame hand-over with 1 to 8 simulated 5 MP cameras (2592 x 1944 sensors at 15 fps):
//  - latency from the moment the bus served a frame to the moment a cycle thread, polling every
//    3 ms as the inspection cycle does, took it from the newest-frame buffer (p50, p99, max in ms;
//    gray stations, where the frame number written into the first bytes survives the path);
//  - the longest wait of that cycle thread for a frame lock (ms), which bounds how long a grab
//    thread or the Hikvision callback held it;
//  - frames taken per second over all cameras.
// Daheng cameras come through the grab loop, Hikvision cameras through the SDK's callback thread.
//
//   cmake -B build-bench -DCLEARMOULD_BENCH=ON && cmake --build build-bench --target bench-camera-frames
//   build-bench/bench-camera-frames
#include "camera/camera_api.h"
#include "camera/cameracore.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "sdk/simbus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kSensorW = 2592;
constexpr int kSensorH = 1944;

void Run(benchmark::State& state, const char* maker, bool colour)
{
    if (!pMutex[0])
        CreateProcessMutexes();
    const int cameras = int(state.range(0));
    QTemporaryDir dir;
    QImage scene(kSensorW, kSensorH, QImage::Format_RGB888);
    for (int y = 0; y < kSensorH; ++y)
        std::memset(scene.scanLine(y), (y * 7) & 0xFF, size_t(scene.bytesPerLine()));
    for (int i = 0; i < cameras; ++i) {
        const QString f = dir.filePath(QString("cam%1").arg(i));
        QDir().mkpath(f);
        QFile json(f + "/camera.json");
        json.open(QIODevice::WriteOnly);
        json.write(QString("{\"maker\":\"%1\",\"serial\":\"BENCH%2\",\"width\":%3,\"height\":%4,\"color\":%5,"
                           "\"fps\":15,\"model\":\"BENCH-%6\"}")
                       .arg(maker)
                       .arg(i, 4, 10, QChar('0'))
                       .arg(kSensorW)
                       .arg(kSensorH)
                       .arg(colour ? "true" : "false")
                       .arg(colour ? "C" : "M")
                       .toUtf8());
        json.close();
        scene.save(f + "/scene.bmp");
    }
    qputenv("CLEARMOULD_CAMERAS", dir.path().toLocal8Bit());
    simcam::SimBus& bus = simcam::SimBus::instance();
    bus.reset();
    bus.setStampFrames(true);
    gCameraSleep = [](int) {};
    gisCut = 1;
    gisColor = colour ? 1 : 0;
    gShowW = 1280;
    gShowH = 1024;
    CheckCameraID();
    DeriveImageGeometry();
    std::vector<std::unique_ptr<CameraCore>> views;
    for (int i = 0; i < cameras; ++i) {
        views.push_back(std::make_unique<CameraCore>(i));
        views.back()->AllocateCameraBuffers();
        views.back()->CameraOpen();
        views.back()->CameraStart();
        isImageFill[i] = false;
    }
    std::vector<unsigned char> work(static_cast<size_t>(gColorLen), 0);
    const std::vector<int> ids = [&] {
        std::vector<int> v;
        for (int id : bus.enumerate(gCameraID == MAKER_DAHENG ? "daheng" : "hikvision"))
            v.push_back(id);
        return v;
    }();

    std::vector<double> latencies;
    double maxWaitMs = 0;
    qint64 taken = 0;
    QElapsedTimer total;
    for (auto _ : state) {
        total.start();
        // Steady state only: the first frames come 300 ms after the start, and each camera first
        // decodes its 5 MP picture.
        QThread::msleep(unsigned(500 + 250 * cameras));
        for (int i = 0; i < cameras; ++i)
            isImageFill[i] = false;
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < 4000) {
            for (int i = 0; i < cameras; ++i) {
                const qint64 t0 = simcam::SteadyNs();
                QMutexLocker l(pMutex[i]);
                maxWaitMs = std::max(maxWaitMs, (simcam::SteadyNs() - t0) / 1e6);
                if (!isImageFill[i])
                    continue;
                std::memcpy(work.data(), views[size_t(i)]->liveImage, size_t(gColorLen));
                isImageFill[i] = false;
                l.unlock();
                ++taken;
                if (!colour && i < int(ids.size())) {
                    quint64 seq = 0;
                    std::memcpy(&seq, work.data(), 8);
                    const qint64 served = bus.servedAt(ids[size_t(i)], seq);
                    if (served > 0)
                        latencies.push_back((simcam::SteadyNs() - served) / 1e6);
                }
            }
            QThread::msleep(3);
        }
    }
    const double seconds = 4.0 * double(state.iterations());
    views.clear();
    bus.setStampFrames(false);
    bus.reset();
    qunsetenv("CLEARMOULD_CAMERAS");

    std::sort(latencies.begin(), latencies.end());
    auto pct = [&](double p) { return latencies.empty() ? 0.0 : latencies[size_t(p * double(latencies.size() - 1))]; };
    state.counters["p50_ms"] = pct(0.5);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["max_ms"] = latencies.empty() ? 0.0 : latencies.back();
    state.counters["lock_wait_max_ms"] = maxWaitMs;
    state.counters["frames_per_s"] = double(taken) / seconds;
}

void DahengGray(benchmark::State& s) { Run(s, "daheng", false); }
void HikvisionGray(benchmark::State& s) { Run(s, "hikvision", false); }
void HikvisionColour(benchmark::State& s) { Run(s, "hikvision", true); }

}  // namespace

BENCHMARK(DahengGray)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HikvisionGray)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HikvisionColour)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    QTemporaryDir programDir;  // ./devices and the like stay out of the caller's folder
    QDir::setCurrent(programDir.path());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
