// Resident memory of the camera views: 8 simulated 2592 x 1944 grey cameras (Hikvision stand-ins, full sensor),
// 2 detections with 5 templates each (all on disk), every view built as the main window builds it,
// then a few seconds of running: each camera's newest frame taken, aligned and judged, shown and
// painted into a 1920 x 1080 grid cell. Prints the resident set after construction and after
// running (target: under 2 GB), and once more after every recent NG slot and ignore map has been
// written and both ROI sets copied whole (the most the views can come to hold).
//
//   cmake -B build-bench -DCLEARMOULD_BENCH=ON && cmake --build build-bench --target bench-view-memory
//   build-bench/bench-view-memory
#include "bench/viewbench.h"
#include "camera/camera_api.h"
#include "camera/cameraid.h"
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "engine/cammerrecongnize.h"
#include "sdk/simbus.h"
#include "support/imagegeometry.h"
#include "view/cammerwidget.h"
#include "view/templatefiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kCameras = 8;
constexpr int kSensorW = 2592;
constexpr int kSensorH = 1944;
constexpr int kDetections = 2;
constexpr int kTemplates = 5;

// A field of /proc/self/status in MiB.
double statusMiB(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void report(const char* when)
{
    std::printf("%-52s resident %7.0f MiB   peak %7.0f MiB\n", when, statusMiB("VmRSS:"), statusMiB("VmHWM:"));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir programDir;
    QDir::setCurrent(programDir.path());
    CreateProcessMutexes();
    report("start");

    // The station: PARAM.db with empty ROI tables, the parameters in force.
    PrepareViewProgram();
    gpWPara = new WizardPara;
    for (int d = 0; d < 9; ++d)
        gpWPara->detectEnable[d] = d < kDetections ? 1 : 0;
    gTempNum = kTemplates;
    gDNum = kDetections;
    gisColor = 0;
    gisCut = 0;  // the full sensor
    gShowW = 1920;
    gShowH = 1080;

    // The cameras, each serving one mould picture.
    QDir().mkpath(QStringLiteral("sim"));
    QImage scene(kSensorW, kSensorH, QImage::Format_Grayscale8);
    for (int y = 0; y < kSensorH; ++y)
        for (int x = 0; x < kSensorW; ++x)
            scene.scanLine(y)[x] = static_cast<uchar>((x / 9 + y / 7) * 13);
    for (int i = 0; i < kCameras; ++i) {
        const QString f = QStringLiteral("sim/cam%1").arg(i);
        QDir().mkpath(f);
        QFile json(f + QStringLiteral("/camera.json"));
        json.open(QIODevice::WriteOnly);
        json.write(QStringLiteral("{\"maker\":\"hikvision\",\"serial\":\"MEM%1\",\"width\":%2,\"height\":%3,"
                                  "\"color\":false,\"fps\":10}")
                       .arg(i)
                       .arg(kSensorW)
                       .arg(kSensorH)
                       .toUtf8());
        json.close();
        scene.save(f + QStringLiteral("/scene.bmp"));
    }
    qputenv("CLEARMOULD_CAMERAS", QDir(QStringLiteral("sim")).absolutePath().toLocal8Bit());
    gCameraSleep = [](int) {};
    CheckCameraID();
    DeriveImageGeometry();
    std::printf("maker %d, %d cameras of %d x %d\n", gCameraID, gFindCamera, gImageW, gImageH);

    // Templates of every camera and detection on disk, as a running station has them.
    {
        struct Files : CammerData {} files;
        files.AllocateInspectionBuffers(kDetections);
        for (int d = 0; d < kDetections; ++d)
            for (int k = 0; k < kTemplates; ++k)
                for (int y = 0; y < gImageH; ++y)
                    std::memcpy(files.templateImage[d][k] + size_t(y) * size_t(gImageW), scene.constScanLine(y), size_t(gImageW));
        for (int c = 0; c < kCameras; ++c)
            for (int d = 0; d < kDetections; ++d)
                for (int k = 0; k < kTemplates; ++k)
                    templatefiles::SaveTemplate(files, c, d, k);
    }
    report("cameras found, templates written");

    // The views, as the main window makes them: all eight slots, each opening its camera.
    numCamera = 0;
    std::vector<std::unique_ptr<CammerWidget>> views;
    QElapsedTimer built;
    built.start();
    for (int i = 0; i < 8; ++i)
        views.push_back(std::make_unique<CammerWidget>(nullptr, i));
    std::printf("%d views built in %lld ms, %d cameras open\n", int(views.size()), built.elapsed(), numCamera);
    for (auto& v : views) {
        if (!v->IsComplete())
            std::printf("view %d is not complete\n", v->camera);
        v->resize(480, 540);  // a cell of the 4 x 2 grid at 1920 x 1080
    }
    report("after construction");

    // Running: newest frame -> work image -> alignment, judging -> shown and painted.
    QImage cell(480, 540, QImage::Format_RGB32);
    QElapsedTimer run;
    run.start();
    int judged = 0;
    while (run.elapsed() < 4000) {
        for (auto& v : views) {
            const int i = v->camera;
            {
                QMutexLocker l(pMutex[i]);
                if (!isImageFill[i])
                    continue;
                std::memcpy(v->workImage, v->liveImage, size_t(gColorLen));
                isImageFill[i] = false;
            }
            const int d = judged % kDetections;
            v->recognizer->ShapeMatch(d);
            v->recognizer->Run(d);
            v->ShowPicture(v->failImage);
            QPainter p(&cell);
            ViewScene s = StationScene(*v);
            s.source = SOURCE_LIVE;
            s.groupView = VIEW_RESULT;
            s.groupDetect = d;
            v->Render(p, s);
            ++judged;
        }
        QCoreApplication::processEvents();
        QThread::msleep(3);
    }
    std::printf("%d frames judged and painted\n", judged);
    report("after 4 s of running");

    // The most the views come to hold: every recent NG slot filled, every ignore map written.
    for (auto& v : views)
        for (int d = 0; d < kDetections; ++d) {
            for (unsigned char* ng : v->recentNgImage[d])
                std::memcpy(ng, v->failImage, size_t(gColorLen));
            std::memset(v->ignoreMap[d], 0, size_t(gImageLen));
            v->ignoreMap[d][0] = 255;
        }
    report("with every recent NG slot and ignore map written");
    // The ROI screen opened and its edits committed on every camera: both sets copied whole.
    for (auto& v : views) {
        std::memcpy(static_cast<void*>(v->editSet), v->activeSet, sizeof(CammerSingleton));
        std::memcpy(static_cast<void*>(v->activeSet), v->editSet, sizeof(CammerSingleton));
    }
    report("and both ROI sets of every camera copied whole");

    const double resident = statusMiB("VmHWM:");
    std::printf("peak resident %.0f MiB (%.2f GiB, %.2f GB) for %d cameras\n", resident, resident / 1024.0,
                resident * 1048576.0 / 1e9, kCameras);
    views.clear();
    simcam::SimBus::instance().reset();
    return 0;
}
