// Painting of a camera view: which overlays are burnt into the picture and where, which ROIs are
// drawn on which source and in which colour, NG boxes and distance marks, boxes from damaged data,
// views of slots not in use, repaints that convert only what changed, and the texts of the view.
#include "tests/view/viewfixture.h"

#include "core/records.h"

#include <cstring>

namespace {

const QRgb kGrey = qRgb(100, 100, 100);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kCyan = qRgb(0, 255, 255);
const QRgb kMagenta = qRgb(255, 0, 255);

class ViewRender : public ViewTest {
protected:
    void SetUp() override
    {
        SetUpStation(160, 120);
        v = &View(0);
        std::memset(v->showImage, 100, size_t(gColorLen));
        // Detection 0: a failed defect ROI, a passed defect ROI, a position ROI.
        CammerSingleton& set = *v->activeSet;
        Rect(set, v->activeMask, 0, 0, ROI_FUNC_DEFECT, 20, 20, 59, 59);
        Rect(set, v->activeMask, 0, 1, ROI_FUNC_DEFECT, 80, 20, 119, 59);
        Rect(set, v->activeMask, 0, 2, ROI_FUNC_POSITION, 20, 80, 59, 109);
        std::memcpy(static_cast<void*>(v->editSet), v->activeSet, sizeof(CammerSingleton));
        v->resultOk = 0;
        v->roiOk[0][0] = 0;
        v->roiOk[0][1] = 1;
        v->roiOk[0][2] = 1;
    }
    ViewScene LiveScene(int view) const
    {
        ViewScene s = Scene(*v);
        s.source = SOURCE_LIVE;
        s.groupView = view;
        return s;
    }
    QRgb PixelAt(const QImage& img, int x, int y) const { return img.pixel(At(*v, x, y)) & 0xFFFFFF; }
    // Some pixel of the colour within a few pixels of where image point (x, y) lands.
    bool ColourNear(const QImage& img, double x, double y, QRgb colour) const
    {
        const int cx = int(x * v->width() / gImageW), cy = int(y * v->height() / gImageH);
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const QPoint p(cx + dx, cy + dy);
                if (img.rect().contains(p) && (img.pixel(p) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    return true;
            }
        return false;
    }
    CammerWidget* v = nullptr;
};

}  // namespace

TEST_F(ViewRender, OverlaysAreBurntIntoTheBoxesOfTheirRoisOnly)
{
    v->alarmMap[30 * 160 + 30] = 1;   // inside the failed ROI 0
    v->alarmMap[30 * 160 + 90] = 1;   // inside the passed ROI 1
    v->alarmMap[100 * 160 + 140] = 1; // outside every ROI
    v->ignoreMap[0][25 * 160 + 25] = 255;
    v->ignoreMap[0][100 * 160 + 140] = 255;

    struct Case {
        const char* what;
        int source, view, blink;
        bool testShown;
        int selected;
        QRgb at30, at90, outside, ignored;
    } cases[] = {
        {"alarm, blink on", SOURCE_LIVE, VIEW_ALARM, 1, false, -1, kRed, kGrey, kGrey, kGrey},
        {"alarm, blink off", SOURCE_LIVE, VIEW_ALARM, 0, false, -1, kGrey, kGrey, kGrey, kGrey},
        {"alarm view without the live source", SOURCE_NONE, VIEW_ALARM, 1, false, -1, kGrey, kGrey, kGrey, kGrey},
        {"result view", SOURCE_LIVE, VIEW_RESULT, 1, false, -1, kGrey, kGrey, kGrey, kGrey},
        {"template: ignore points", SOURCE_TEMPLATE, VIEW_REVIEW, 1, false, -1, kGrey, kGrey, kGrey, kCyan},
        {"template: preview of ROI 1", SOURCE_TEMPLATE, VIEW_REVIEW, 0, true, 1, kGrey, kCyan, kGrey, kCyan},
        {"preview waits for a selection", SOURCE_TEMPLATE, VIEW_REVIEW, 0, true, -1, kGrey, kGrey, kGrey, kCyan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v->alarmBlink = c.blink;
        v->testShown = c.testShown;
        v->selectedRoi = c.selected;
        ViewScene s = LiveScene(c.view);
        s.source = c.source;
        const QImage img = Paint(*v, s);
        EXPECT_EQ(PixelAt(img, 30, 30), c.at30 & 0xFFFFFF);
        EXPECT_EQ(PixelAt(img, 90, 30), c.at90 & 0xFFFFFF);
        EXPECT_EQ(PixelAt(img, 140, 100), c.outside & 0xFFFFFF);
        EXPECT_EQ(PixelAt(img, 25, 25), c.ignored & 0xFFFFFF);
        // The shared frame (showRGBA) carries the overlays of this paint.
        EXPECT_EQ(reinterpret_cast<const quint32*>(v->showRGBA)[30 * 160 + 30], 0xFF000000u | c.at30);
    }
}

TEST_F(ViewRender, BoxesFromDamagedDataAreClampedBeforeAnyPixelIsTouched)
{
    CammerSingleton& set = *v->activeSet;
    set.roiRect[0][0].imageBox = ImageBox{-100000, -5, 1 << 30, 1 << 30};
    set.roiPolygon[0][1].n = 1 << 30;  // not the ROI's shape, but a garbage count must not matter
    set.roiCount[0] = 1000;            // read as 50
    std::memset(v->alarmMap, 1, size_t(gImageLen));
    RoiDetail& det = v->roiDetail[0][0];
    det.count() = 5000;
    for (int k = 1; k < 100; ++k) {
        det.box(k)[0] = -70000;
        det.box(k)[1] = -1;
        det.box(k)[2] = 1 << 30;
        det.box(k)[3] = 99999;
    }
    v->alarmBlink = 1;
    const QImage img = Paint(*v, LiveScene(VIEW_ALARM));
    EXPECT_EQ(PixelAt(img, 0, 0), kRed & 0xFFFFFF);
    EXPECT_EQ(PixelAt(img, 159, 119), kRed & 0xFFFFFF);
}

TEST_F(ViewRender, WhichRoisAreDrawnAndInWhichColour)
{
    const QRgb darkBlue = qRgb(0, 0, 128), green = qRgb(0, 255, 0);
    struct Case {
        const char* what;
        int source, view, showRoiLive, selected, moveMode;
        QRgb roi0, roi1, position;  // 0: not drawn
    } cases[] = {
        {"live without real-time ROIs", SOURCE_LIVE, VIEW_LIVE, 0, -1, MOVE_ONE, 0, 0, 0},
        {"live with real-time ROIs", SOURCE_LIVE, VIEW_LIVE, 1, -1, MOVE_ONE, darkBlue, darkBlue, 0},
        {"result", SOURCE_NONE, VIEW_RESULT, 0, -1, MOVE_ONE, kRed, green, 0},
        {"alarm on the live source", SOURCE_LIVE, VIEW_ALARM, 0, -1, MOVE_ONE, kRed, green, 0},
        {"alarm without the live source", SOURCE_NONE, VIEW_ALARM, 0, -1, MOVE_ONE, 0, 0, 0},
        {"review of the live source", SOURCE_LIVE, VIEW_REVIEW, 1, -1, MOVE_ONE, 0, 0, 0},
        {"template, nothing selected", SOURCE_TEMPLATE, VIEW_REVIEW, 0, -1, MOVE_ONE, kRed, green, green},
        {"template, ROI 1 selected", SOURCE_TEMPLATE, VIEW_REVIEW, 0, 1, MOVE_ONE, 0, green, 0},
        {"template, ROI 1 selected, all moved", SOURCE_TEMPLATE, VIEW_REVIEW, 0, 1, MOVE_ALL, kRed, green, green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v->selectedRoi = c.selected;
        v->moveMode = c.moveMode;
        ViewScene s = LiveScene(c.view);
        s.source = c.source;
        s.showRoiLive = c.showRoiLive;
        const QImage img = Paint(*v, s);
        // Middle of each ROI's left edge.
        const struct {
            double x, y;
            QRgb colour;
        } edges[] = {{20, 40, c.roi0}, {80, 40, c.roi1}, {20, 95, c.position}};
        for (const auto& e : edges) {
            if (e.colour)
                EXPECT_TRUE(ColourNear(img, e.x, e.y, e.colour)) << e.x << "," << e.y;
            else
                for (QRgb any : {darkBlue, green, kRed})
                    EXPECT_FALSE(ColourNear(img, e.x, e.y, any)) << e.x << "," << e.y;
        }
    }
}

TEST_F(ViewRender, NgBoxesAndMeasuredPointsAreDrawnInImagePixels)
{
    RoiDetail& det = v->roiDetail[0][0];
    det.count() = 1;
    det.box(1)[0] = 30;
    det.box(1)[1] = 30;
    det.box(1)[2] = 41;  // one past the region
    det.box(1)[3] = 41;
    CammerSingleton& set = *v->activeSet;
    Rect(set, v->activeMask, 0, 3, ROI_FUNC_DISTANCE, 100, 80, 150, 110);
    v->roiOk[0][3] = 1;
    v->roiDetail[0][3].measCount() = 2;
    v->roiDetail[0][3].measPt(0)[0] = 110;
    v->roiDetail[0][3].measPt(0)[1] = 95;
    v->roiDetail[0][3].measPt(1)[0] = 140;
    v->roiDetail[0][3].measPt(1)[1] = 95;

    const QImage alarm = Paint(*v, LiveScene(VIEW_ALARM));
    EXPECT_TRUE(ColourNear(alarm, 30, 35, kRed));   // left side of the box
    EXPECT_TRUE(ColourNear(alarm, 41, 35, kRed));   // right side, just past pixel 40
    EXPECT_FALSE(ColourNear(alarm, 35, 35, kRed));  // inside: an outline
    EXPECT_TRUE(ColourNear(alarm, 110.5, 95.5, kCyan));
    EXPECT_TRUE(ColourNear(alarm, 125, 95.5, kCyan));  // the line between the points
    EXPECT_TRUE(ColourNear(alarm, 140.5, 95.5, kCyan));

    // The same verdict shown as a result draws no NG boxes.
    const QImage result = Paint(*v, LiveScene(VIEW_RESULT));
    EXPECT_FALSE(ColourNear(result, 30, 35, kRed));
}

TEST_F(ViewRender, AViewNotInUsePaintsOnlyTheRecordAndRecentNgSources)
{
    CammerWidget& spare = View(2);
    spare.BuildComplete();
    std::memset(spare.showImage, 100, size_t(gColorLen));
    numCamera = 2;
    RecordBrowse record;
    record.recordImage = QImage(160, 120, QImage::Format_RGB32);
    record.recordImage.fill(qRgb(10, 200, 30));
    record.recordCount = 4;
    record.recordIndex = 1;
    struct Case {
        int source;
        QRgb centre;
    } cases[] = {{SOURCE_LIVE, kMagenta},
                 {SOURCE_TEMPLATE, kMagenta},
                 {SOURCE_NONE, kMagenta},
                 {SOURCE_OK_RECORD, qRgb(10, 200, 30)},
                 {SOURCE_NG_RECORD, qRgb(10, 200, 30)},
                 {SOURCE_RECENT_NG, kGrey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ViewScene s = Scene(spare);
        s.source = c.source;
        s.record = &record;
        EXPECT_EQ(Paint(spare, s).pixel(spare.width() / 2, spare.height() / 2) & 0xFFFFFF, c.centre & 0xFFFFFF);
    }
    // Without pictures found the record source draws no picture, only its line.
    record.recordCount = 0;
    ViewScene s = Scene(spare);
    s.source = SOURCE_NG_RECORD;
    s.record = &record;
    EXPECT_EQ(Paint(spare, s).pixel(spare.width() / 2, spare.height() / 2) & 0xFFFFFF, kMagenta & 0xFFFFFF);
}

TEST_F(ViewRender, ARepaintConvertsThePictureOnlyWhenItOrItsOverlaysChanged)
{
    v->alarmMap[30 * 160 + 30] = 1;
    ViewScene s = LiveScene(VIEW_ALARM);
    const int start = v->pictureCache.conversions;
    auto paints = [&] {
        Paint(*v, s);
        return v->pictureCache.conversions - start;
    };
    EXPECT_EQ(paints(), 1);
    EXPECT_EQ(paints(), 1);  // nothing changed: the scaled picture is drawn again
    s.delayRemaining = 1.5;  // status lines only
    s.fps = 12;
    EXPECT_EQ(paints(), 1);
    v->ShowImageChanged();
    EXPECT_EQ(paints(), 2);
    std::memset(v->showImage, 180, size_t(gColorLen));  // a new frame nobody announced
    EXPECT_EQ(paints(), 3);
    v->alarmBlink = 1;
    EXPECT_EQ(paints(), 4);
    v->roiOk[0][1] = 0;
    EXPECT_EQ(paints(), 5);
    // A new judgement of the same picture: the alarm map under a failed ROI changed.
    v->alarmMap[40 * 160 + 40] = 1;
    EXPECT_EQ(paints(), 6);
    v->alarmMap[100 * 160 + 150] = 1;  // outside every ROI: nothing to show
    EXPECT_EQ(paints(), 6);
    s.zoomScale = 2.0;
    EXPECT_EQ(paints(), 7);
    v->resize(512, 384);
    EXPECT_EQ(paints(), 8);
    EXPECT_EQ(paints(), 8);

    // The template source: ignore points and a second preview of the same ROI.
    s.source = SOURCE_TEMPLATE;
    s.groupView = VIEW_REVIEW;
    v->selectedRoi = 1;
    v->testShown = true;
    EXPECT_EQ(paints(), 9);
    v->ignoreMap[0][30 * 160 + 30] = 255;
    EXPECT_EQ(paints(), 10);
    v->alarmMap[50 * 160 + 100] = 1;  // the preview of ROI 1 found more
    EXPECT_EQ(paints(), 11);
    EXPECT_EQ(paints(), 11);
}

TEST_F(ViewRender, ThePictureFollowsThePanAndZoomOfTheViewShownAlone)
{
    std::memset(v->showImage, 0, size_t(gColorLen));
    v->showImage[60 * 160 + 80] = 255;  // one white pixel at the image centre
    v->ShowImageChanged();
    ViewScene s = LiveScene(VIEW_LIVE);
    s.zoomScale = 2.0;
    s.zoomOffsetX = -512;  // the image centre at the view centre
    s.zoomOffsetY = -384;
    const QImage zoomed = Paint(*v, s);
    const QPoint centre = At(*v, 80, 60);
    EXPECT_EQ(zoomed.pixel(QPoint(2 * centre.x() - 512, 2 * centre.y() - 384)) & 0xFFFFFF, 0xFFFFFFu);
    // In a grid cell the same view is not zoomed.
    s.shownAlone = false;
    EXPECT_EQ(Paint(*v, s).pixel(centre) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ViewRender, TextsOfTheView)
{
    gLan = LANG_EN;
    const struct {
        int sysFun, d;
        const char* name;
    } names[] = {{SYSFUN_STANDARD, 0, "Prod"},     {SYSFUN_AUTO_PARTS, 1, "Mold"}, {SYSFUN_TWO_COLOR, 3, "Right mold"},
                 {SYSFUN_TURNTABLE, 0, "Left prod"}, {SYSFUN_MULTI_DET, 2, "3rd"},  {SYSFUN_MULTI_DET, 7, "8th"}};
    for (const auto& n : names)
        EXPECT_EQ(viewtext::DetectionName(n.sysFun, n.d), QString::fromLatin1(n.name)) << n.sysFun << n.d;

    const struct {
        double t;
        const char* shown;
    } delays[] = {{0, ""}, {0.02, ""}, {0.021, "0.021"}, {0.1, "0.1"}, {1.0, "1"}, {12.34, "12.3"}, {9.96, "9.96"}};
    for (const auto& d : delays)
        EXPECT_EQ(viewtext::Countdown(d.t), QString::fromLatin1(d.shown)) << d.t;

    EXPECT_EQ(viewtext::RoiLabel(0, 10, "100", "7"), QStringLiteral("1: 100 / 7 "));
    EXPECT_EQ(viewtext::RoiLabel(10, 11, "100", "7"), QStringLiteral("11: 7"));
}

TEST_F(ViewRender, TheStationSceneWithoutAMainWindowFollowsTheViewAndTheSettings)
{
    gSource = SOURCE_TEMPLATE;
    gFailNum[0] = 3;
    gAllNum[0] = 40;
    record->showRoiLive = 1;
    record->minimumArea = 77;
    v->resize(512, 384);
    const ViewScene s = StationScene(*v);
    EXPECT_EQ(s.source, SOURCE_TEMPLATE);
    EXPECT_FLOAT_EQ(s.imageScaleX, 512.0f / 160.0f);
    EXPECT_FLOAT_EQ(s.cellScaleY, 384.0f / 768.0f);
    EXPECT_EQ(s.failNum, 3);
    EXPECT_EQ(s.allNum, 40);
    EXPECT_EQ(s.showRoiLive, 1);
    EXPECT_EQ(s.minimumArea, 77);
    EXPECT_FALSE(s.lost);
    gFailNum[0] = 0;
    gAllNum[0] = 0;
}
