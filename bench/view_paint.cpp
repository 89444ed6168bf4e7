// Painting one camera view of a 2592 x 1944 grey camera with 20 ROIs: a repaint of an unchanged
// picture (status lines only), a repaint after a new frame (conversion, overlays, scaling), and the
// same on the alarm view with its map burnt in; shown alone at 1920 x 1080 and in a 480 x 540 cell.
//
//   cmake --build build-bench --target bench-view-paint && build-bench/bench-view-paint
#include "bench/viewbench.h"
#include "camera/cameraid.h"
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "support/imagefunctions.h"
#include "support/imagegeometry.h"
#include "view/cammerwidget.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// Built by the first call of View() and shared by the benchmarks after it. main() resets it while
// the QApplication still exists, because a widget must not outlive the application object.
std::unique_ptr<CammerWidget> gView;

CammerWidget& View()
{
    if (gView)
        return *gView;
    // The geometry is set by hand because no camera is searched for here. A grey picture takes one
    // byte per pixel, so gColorLen equals gImageLen, 5,038,848 bytes.
    gImageW = 2592;
    gImageH = 1944;
    gImageLen = qint64(gImageW) * gImageH;
    gColorLen = gImageLen;
    gisColor = 0;
    gTempNum = 2;
    gDNum = 2;
    gShowW = 1920;
    gShowH = 1080;
    gShowAW = float(gShowW) / float(gImageW);
    gShowAH = float(gShowH) / float(gImageH);
    gCameraID = MAKER_NONE;
    numCamera = 1;
    gView = std::make_unique<CammerWidget>(nullptr, 0);
    CammerSingleton& set = *gView->activeSet;
    for (int r = 0; r < 20; ++r) {
        // Five columns by four rows. ROI 7 is column 2, row 1, and spans (1060, 530) to (1460,
        // 910); the last, 19, ends at (2460, 1850), still inside the picture.
        const int x = 60 + (r % 5) * 500, y = 60 + (r / 5) * 470;
        set.roiShape[0][r] = ROI_SHAPE_RECT;
        set.roiRect[0][r] = ClustomRect(x, y, x + 400, y + 380);
        set.roiRect[0][r].setImageRect();
        set.roiFunc[0][r] = ROI_FUNC_DEFECT;
        gView->roiOk[0][r] = r % 3 ? 1 : 0;
    }
    set.roiCount[0] = 20;
    gView->resultOk = 0;
    // One pixel in 97 is marked. 2592 is not a multiple of 97, so the marks shift from row to row
    // instead of forming columns.
    for (qint64 i = 0; i < gImageLen; i += 97)
        gView->alarmMap[i] = 1;
    return *gView;
}

// The two axes scale separately: a 480 x 540 cell gives image scales of about 0.185 and 0.278, and
// cell scales of 0.25 and 0.5.
ViewScene Scene(CammerWidget& v, QSize size, int groupView)
{
    v.resize(size);
    ViewScene s;
    s.shownAlone = size.width() == gShowW;
    s.imageScaleX = float(size.width()) / float(gImageW);
    s.imageScaleY = float(size.height()) / float(gImageH);
    s.cellScaleX = float(size.width()) / float(gShowW);
    s.cellScaleY = float(size.height()) / float(gShowH);
    s.largeScreen = true;
    s.source = SOURCE_LIVE;
    s.groupView = groupView;
    return s;
}

void Paint(benchmark::State& state, bool newFrame, int groupView)
{
    CammerWidget& v = View();
    const QSize size = state.range(0) ? QSize(1920, 1080) : QSize(480, 540);
    const ViewScene s = Scene(v, size, groupView);
    v.alarmBlink = 1;
    QImage target(size, QImage::Format_RGB32);
    unsigned char level = 0;
    for (auto _ : state) {
        if (newFrame) {
            // The level changes with each pass and wraps from 255 to 0, so consecutive pictures
            // differ. ShowImageChanged() has to follow the write, since the view is told of new
            // content that way.
            std::memset(v.showImage, ++level, size_t(gColorLen));
            v.ShowImageChanged();
        }
        QPainter p(&target);
        v.Render(p, s);
    }
    // The count belongs to the shared view and is not reset here, so it is no per-iteration
    // figure.
    state.counters["conversions"] = v.pictureCache.conversions;
}

void Unchanged(benchmark::State& s) { Paint(s, false, VIEW_RESULT); }
void NewFrame(benchmark::State& s) { Paint(s, true, VIEW_RESULT); }
void NewFrameAlarm(benchmark::State& s) { Paint(s, true, VIEW_ALARM); }

// The two parts of a new frame: the conversion into showRGBA and the scaled draw.
void Convert(benchmark::State& state)
{
    CammerWidget& v = View();
    for (auto _ : state)
        Gray2RGBA(v.showImage, reinterpret_cast<std::uint32_t*>(v.showRGBA), gImageW, gImageH);
}
void Scale(benchmark::State& state)
{
    CammerWidget& v = View();
    const QSize size = state.range(0) ? QSize(1920, 1080) : QSize(480, 540);
    QImage target(size, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), v.showQImage);
    }
}

}  // namespace

BENCHMARK(Convert)->Unit(benchmark::kMillisecond);
// Argument 1 selects 1920 x 1080, argument 0 the 480 x 540 cell.
BENCHMARK(Scale)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(Unchanged)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(NewFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(NewFrameAlarm)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Qt reads the platform name while QApplication is constructed, so it must be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir programDir;
    // PrepareViewProgram() opens PARAM.db by a relative name, so the directory has to change
    // first.
    QDir::setCurrent(programDir.path());
    PrepareViewProgram();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gView.reset();
    return 0;
}
