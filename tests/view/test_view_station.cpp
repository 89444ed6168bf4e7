// The camera views inside the station's main window (no cameras, four views): a press wakes the
// menu bar, picks a camera out of the grid and stores the touched image point; a drag pans a zoomed
// live view; on the template source the pointer goes to the ROI editor; and a paint reads the
// window's layout, zoom and cycle state.
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "run/cycleports.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "tests/widgets/kitfixture.h"
#include "view/cammerwidget.h"
#include "view/viewrender.h"
#include "widgets/indexbutton.h"

#include <QMouseEvent>
#include <QMutexLocker>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Only counts what the view forwards to it and leaves the view alone, so a test can tell whether a
// pointer event reached the editor at all.
struct CountingEditor : ViewPointerEditor {
    int presses = 0, moves = 0, releases = 0;
    void Press(CammerWidget&, QMouseEvent*) override { ++presses; }
    void Move(CammerWidget&, QMouseEvent*) override { ++moves; }
    void Release(CammerWidget&, QMouseEvent*) override { ++releases; }
};

// The main window is built once and shared by the whole suite. Setup and teardown bring back the
// grid and the source, so a test has to undo the rest itself: zoom, zoom buttons, timers and skip
// state.
class ViewStation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::ensureMainWindow(); }
    void SetUp() override
    {
        gSource = SOURCE_NONE;
        // The template source test leaves VIEW_REVIEW behind and TearDown does not touch it, so
        // the state is set before each test.
        gpWin->viewState = VIEW_LIVE;
        // With the bar hidden, a test's first press would be spent on waking it.
        gpWin->indexButton->show();
        Grid();
    }
    void TearDown() override
    {
        // The editor is a local of the test while the views live on, so a pointer left here would
        // dangle.
        for (CammerWidget* v : gpWin->cammerWidget)
            if (v)
                v->pointerEditor = nullptr;
        gSource = SOURCE_NONE;
        Grid();
    }
    static void Grid()
    {
        // Camera indices run from 0 to numCamera - 1; numCamera itself means that no camera is
        // shown alone, which gives the grid.
        gpWin->shownCamera = numCamera;
        gpWin->ChangeCammer();
    }
    static CammerWidget* View(int slot) { return gpWin->cammerWidget[slot]; }
};

}  // namespace

TEST_F(ViewStation, APressInTheGridShowsThatCameraAloneOnceTheMenuBarIsUp)
{
    ASSERT_EQ(numCamera, 4);
    IndexButton* bar = gpWin->indexButton;
    // The menu bar is down: the first press only brings it back, for two minutes.
    bar->hide();
    QTest::mousePress(View(2), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(View(2), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->hideTimer->isActive());
    EXPECT_EQ(bar->hideTimer->interval(), 120000);
    // Still the grid value: waking the bar used up the press.
    EXPECT_EQ(gpWin->shownCamera, 4);
    // With the bar up the press picks the camera.
    QTest::mousePress(View(2), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(View(2), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(gpWin->shownCamera, 2);
    EXPECT_EQ(View(2)->size(), QSize(gShowW, gShowH));
    EXPECT_FALSE(View(0)->isVisible());
    // A view beyond the count never picks itself.
    gpWin->shownCamera = numCamera;
    // Slot 5 lies beyond the four cameras, so it is shown by hand to be able to receive a press.
    View(5)->show();
    QTest::mousePress(View(5), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(gpWin->shownCamera, numCamera);
    View(5)->hide();
}

TEST_F(ViewStation, APressOnTheViewShownAloneStoresTheTouchedImagePointAndPixel)
{
    gpWin->shownCamera = 1;
    gpWin->ChangeCammer();
    CammerWidget* v = View(1);
    // With the picture black, a touched value of 77 can only come from the one pixel each case
    // marks and later clears.
    std::memset(v->showImage, 0, size_t(gColorLen));
    struct Case {
        double scale, offX, offY;
        QPoint at;
    } cases[] = {{1.0, 0, 0, {100, 50}}, {1.0, 0, 0, {gShowW - 1, gShowH - 1}}, {2.0, -300, -120, {400, 300}}};
    for (const Case& c : cases) {
        gpWin->zoomScale = c.scale;
        gpWin->zoomOffsetX = c.offX;
        gpWin->zoomOffsetY = c.offY;
        // Undoes pan and zoom, then scales screen to image. In the third case x is (400 + 300) / 2
        // = 350 screen pixels, so ix is gImageW * 350 / gShowW. In the second case gShowW - 1
        // yields less than gImageW, so truncation keeps the last screen pixel inside the image.
        const int ix = int(gImageW * (c.at.x() - c.offX) / (gShowW * c.scale));
        const int iy = int(gImageH * (c.at.y() - c.offY) / (gShowH * c.scale));
        v->showImage[iy * gImageW + ix] = 77;
        QTest::mousePress(v, Qt::LeftButton, {}, c.at);
        QTest::mouseRelease(v, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(gpWin->touchImageX, ix) << c.scale;
        EXPECT_EQ(gpWin->touchImageY, iy) << c.scale;
        EXPECT_EQ(gpWin->touchPixel, 77) << c.scale;
        // The press is also kept in widget pixels, without zoom or pan taken out.
        EXPECT_EQ(gpWin->panLastX, c.at.x());
        EXPECT_EQ(gpWin->panLastY, c.at.y());
        v->showImage[iy * gImageW + ix] = 0;
    }
    gpWin->MScale(0);
}

TEST_F(ViewStation, DraggingPansTheZoomedLiveViewWithTheZoomButtonsOut)
{
    gpWin->shownCamera = 0;
    gpWin->ChangeCammer();
    CammerWidget* v = View(0);
    // The first two rows pan; each of the other three breaks one condition: the source, the zoom
    // buttons at 2, or a scale above 1.
    struct Case {
        int source, buttons;
        double scale;
        bool pans;
    } cases[] = {{SOURCE_LIVE, 2, 2.0, true},  {SOURCE_NONE, 2, 2.0, true}, {SOURCE_TEMPLATE, 2, 2.0, false},
                 {SOURCE_LIVE, 1, 2.0, false}, {SOURCE_LIVE, 2, 1.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " " << c.buttons << " " << c.scale);
        gSource = c.source;
        gpWin->zoomButtons = c.buttons;
        gpWin->zoomScale = c.scale;
        gpWin->zoomOffsetX = gpWin->zoomOffsetY = 0;
        QTest::mousePress(v, Qt::LeftButton, {}, QPoint(300, 300));
        QTest::mouseMove(v, QPoint(340, 290));
        QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(340, 290));
        // The offset follows the pointer in screen pixels and is not divided by the scale: 300 to
        // 340 gives 40 even at scale 2.
        EXPECT_EQ(gpWin->zoomOffsetX, c.pans ? 40.0 : 0.0);
        EXPECT_EQ(gpWin->zoomOffsetY, c.pans ? -10.0 : 0.0);
    }
    gpWin->zoomButtons = 0;
    gpWin->MScale(0);
}

TEST_F(ViewStation, OnTheTemplateSourceTheRoiEditorTakesThePointer)
{
    gpWin->shownCamera = 0;
    gpWin->ChangeCammer();
    gpWin->viewState = VIEW_REVIEW;  // the ROI screen
    CammerWidget* v = View(0);
    CountingEditor editor;
    v->pointerEditor = &editor;
    // The editor is already attached here, so this press shows that the source decides, not the
    // mere presence of an editor.
    gSource = SOURCE_LIVE;
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(editor.presses + editor.releases, 0);
    gSource = SOURCE_TEMPLATE;
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(v, QPoint(260, 240));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(260, 240));
    EXPECT_EQ(editor.presses, 1);
    // A lower bound, so that extra move events do not fail the test.
    EXPECT_GE(editor.moves, 1);
    EXPECT_EQ(editor.releases, 1);
}

TEST_F(ViewStation, APaintReadsTheWindowsLayoutZoomAndCycleState)
{
    gpWin->shownCamera = 0;
    gpWin->ChangeCammer();
    gpWin->zoomScale = 3.0;
    gpWin->zoomOffsetX = -10;
    gpWin->editDetect = 1;
    gpWin->skipDetect = true;
    gpWin->skipCount = 4;
    gpWin->groupView[0] = VIEW_RESULT;
    gpWin->fps[0] = 9;
    // The second detection's delay of group 0 runs down.
    struct Delay : CycleTimer {
        // A flag in place of a real timer: no time passes, and the countdown values set below stay
        // as they are.
        bool on = false;
        void start(int) override { on = true; }
        void stop() override { on = false; }
        bool isActive() const override { return on; }
    } idle, running;
    // The window keeps raw pointers, so its own timers must be back before the two local ones go
    // out of scope.
    CycleTimer* const kept[2] = {gpWin->delayTimer[0][0], gpWin->delayTimer[0][1]};
    gpWin->delayTimer[0][0] = &idle;
    gpWin->delayTimer[0][1] = &running;
    // A decoy: taking the first countdown without asking its timer would report 9.0 instead of
    // 1.7.
    gpWin->delayCountdown[0][0] = 9.0f;
    gpWin->delayCountdown[0][1] = 1.7f;
    running.start(100);
    const ViewScene s = StationScene(*View(0));
    // The scene holds its own value, so stopping the timer now does not change the 1.7 checked
    // below.
    running.stop();
    EXPECT_TRUE(s.shownAlone);
    EXPECT_EQ(s.zoomScale, 3.0);
    EXPECT_EQ(s.zoomOffsetX, -10.0);
    EXPECT_FLOAT_EQ(s.imageScaleX, gpWin->imageScaleX);
    EXPECT_FLOAT_EQ(s.cellScaleX, 1.0f);
    EXPECT_EQ(s.editDetect, 1);
    EXPECT_TRUE(s.skipDetect);
    EXPECT_EQ(s.skipCount, 4);
    EXPECT_EQ(s.groupView, VIEW_RESULT);
    EXPECT_EQ(s.fps, 9);
    EXPECT_FLOAT_EQ(float(s.delayRemaining), 1.7f);
    EXPECT_FALSE(StationScene(*View(1)).shownAlone);
    // The countdown still holds 1.7 here; the result is 0 because neither timer is active.
    EXPECT_EQ(StationScene(*View(0)).delayRemaining, 0.0);  // no delay running
    gpWin->delayTimer[0][0] = kept[0];
    gpWin->delayTimer[0][1] = kept[1];
    gpWin->delayCountdown[0][0] = gpWin->delayCountdown[0][1] = 0;
    gpWin->skipDetect = false;
    gpWin->skipCount = 0;
    gpWin->editDetect = 0;
    gpWin->groupView[0] = VIEW_LIVE;
    gpWin->MScale(0);
}

TEST_F(ViewStation, ANewFrameBecomesThePictureOfItsViewOnTheLiveSourceOnly)
{
    CammerWidget* v = View(1);
    // Plays the camera side: the frame is written and flagged under the view's mutex, which is
    // released on return so that the window can take the frame.
    auto deliver = [&](unsigned char level) {
        QMutexLocker lock(pMutex[1]);
        std::memset(v->liveImage, level, size_t(gColorLen));
        isImageFill[1] = true;
    };
    // SOURCE_NONE counts as live here too.
    for (int source : {SOURCE_NONE, SOURCE_LIVE}) {
        gSource = source;
        // A different grey for each source, so the second wait cannot be satisfied by the first
        // frame.
        const unsigned char level = static_cast<unsigned char>(40 + source);
        deliver(level);
        // The picture is taken over some time after delivery, hence the polling. Checking the
        // first and last byte shows that the copy spans the full gColorLen.
        EXPECT_TRUE(testsupport::waitFor([&] { return v->showImage[0] == level && v->showImage[gColorLen - 1] == level; }, 3000))
            << source;
    }
    // The ROI screen shows a template: the frame is taken, the picture stays.
    gSource = SOURCE_TEMPLATE;
    deliver(99);
    // Waiting for the cleared flag proves the frame was handled; without it, an unchanged picture
    // could just mean that nothing had happened yet.
    EXPECT_TRUE(testsupport::waitFor([&] { return !isImageFill[1]; }, 3000));
    // 41 is 40 + SOURCE_LIVE, the last frame delivered in the loop; 99 would mean the template had
    // been overwritten.
    EXPECT_EQ(v->showImage[0], 41);
}
