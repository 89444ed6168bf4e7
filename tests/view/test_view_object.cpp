// The camera view object: what a complete and a half-built view hold, the buffers of the detections
// in use only, the editor controls' fixed places on both screens, the alarm blink, and a camera
// that did not open below the count.
#include "tests/view/viewfixture.h"

#include "engine/cammerrecongnize.h"
#include "tests/testsupport.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/slider.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace {

class ViewObject : public ViewTest {};

bool allZero(const unsigned char* p, int n)
{
    return std::all_of(p, p + n, [](unsigned char v) { return v == 0; });
}

}  // namespace

TEST_F(ViewObject, SlotZeroIsBuiltWholeForTheDetectionsInUse)
{
    SetUpStation(160, 120, false, 4, 2);
    CammerWidget& v = View(0);
    ASSERT_TRUE(v.IsComplete());
    EXPECT_EQ(numCamera, 1);  // no camera opened: nothing counted
    EXPECT_EQ(v.cameraGroup, 0);
    for (const unsigned char* b : {v.liveImage, v.workImage, v.failImage, v.alarmMap, v.showImage, v.showRGBA})
        EXPECT_NE(b, nullptr);
    EXPECT_TRUE(allZero(v.showImage, gColorLen));
    EXPECT_EQ(v.monoImage, nullptr);  // grey station
    // The display image is the RGB32 picture over showRGBA, without a copy.
    EXPECT_EQ(v.showQImage.constBits(), v.showRGBA);
    EXPECT_EQ(v.showQImage.size(), QSize(160, 120));
    EXPECT_EQ(v.showQImage.format(), QImage::Format_RGB32);
    ASSERT_NE(v.activeSet, nullptr);
    ASSERT_NE(v.editSet, nullptr);
    ASSERT_NE(v.recognizer, nullptr);

    // Templates, ignore maps and the recent NG ring exist for detections 0 and 1 only.
    for (int d = 0; d < 8; ++d) {
        SCOPED_TRACE(d);
        const bool used = d < 2;
        EXPECT_EQ(v.templateImage[d][0] != nullptr, used);
        EXPECT_EQ(v.templateImage[d][3] != nullptr, used);
        EXPECT_EQ(v.templateImage[d][4], nullptr);  // beyond the template count
        EXPECT_EQ(v.ignoreMap[d] != nullptr, used);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(v.recentNgImage[d][i] != nullptr, used);
        if (used) {
            EXPECT_EQ(v.templateCount[d], 1);
            EXPECT_TRUE(allZero(v.recentNgImage[d][2], gColorLen));
        }
        EXPECT_EQ(v.recentNgCount[d], 0);
        EXPECT_FALSE(v.noCheck[d]);
        EXPECT_FALSE(v.reTrainPending[d]);
    }
    EXPECT_EQ(v.resultOk, 1);
    EXPECT_EQ(v.alarmBlink, 0);
    EXPECT_EQ(v.selectedRoi, -1);
    EXPECT_EQ(v.lastSelectedRoi, -1);
    EXPECT_EQ(v.grabHandle, -1);
    EXPECT_EQ(v.moveMode, MOVE_ONE);
    EXPECT_EQ(v.pointerMode, POINTER_IDLE);
    ASSERT_NE(v.alarmBlinkTimer, nullptr);
    EXPECT_FALSE(v.alarmBlinkTimer->isActive());
    EXPECT_FALSE(v.isVisible());
    EXPECT_TRUE(v.hasMouseTracking());
}

TEST_F(ViewObject, ASlotWhoseCameraDidNotOpenStopsAfterTheOpenUntilTheStationCompletesIt)
{
    CammerWidget& v = View(3);
    EXPECT_FALSE(v.IsComplete());
    EXPECT_EQ(v.cameraGroup, 1);
    EXPECT_NE(v.liveImage, nullptr);
    EXPECT_NE(v.showImage, nullptr);
    EXPECT_EQ(v.workImage, nullptr);
    EXPECT_EQ(v.activeSet, nullptr);
    EXPECT_EQ(v.alarmBlinkTimer, nullptr);
    EXPECT_EQ(v.minWHSlider, nullptr);
    // Painting a half-built view touches none of what it lacks.
    gSource = SOURCE_LIVE;
    numCamera = 4;
    Paint(v, Scene(v));

    v.BuildComplete();
    EXPECT_TRUE(v.IsComplete());
    EXPECT_NE(v.alarmBlinkTimer, nullptr);
    EXPECT_NE(v.recognizer, nullptr);
}

TEST_F(ViewObject, EditorControlsAreMadeHiddenAtTheirPlacesOnBothScreens)
{
    struct Case {
        int screenW, screenH;
        QRect moveUp, moveRight, moveAll, cavity0, cavity7;
    } cases[] = {
        {1024, 768, {380, 733, 50, 30}, {545, 733, 50, 30}, {600, 733, 70, 30}, {600, 733, 50, 30}, {985, 733, 50, 30}},
        {1920, 1080, {300, 1000, 200, 75}, {930, 1000, 200, 75}, {1140, 1000, 220, 75}, {450, 35, 120, 75}, {1535, 35, 120, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenW);
        SetUpStation(160, 120, false, 3, 2, c.screenW, c.screenH);
        CammerWidget& v = View(0);
        EXPECT_EQ(v.moveUpButton->geometry(), c.moveUp);
        EXPECT_EQ(v.moveRightButton->geometry(), c.moveRight);
        EXPECT_EQ(v.moveAllButton->geometry(), c.moveAll);
        EXPECT_EQ(v.cavityCheck[0]->geometry(), c.cavity0);
        EXPECT_EQ(v.cavityCheck[7]->geometry(), c.cavity7);
        EXPECT_EQ(v.moveUpButton->text(), QStringLiteral("Move U"));
        EXPECT_EQ(v.moveRightButton->text(), QStringLiteral("Move R"));
        EXPECT_EQ(v.cavityCheck[7]->text(), QStringLiteral("8#"));
        EXPECT_EQ(v.nextRoiButton->text(), QStringLiteral("ROI Switch"));
        EXPECT_EQ(v.funcLabel->text(), QStringLiteral("Func"));
        EXPECT_EQ(v.funcLabel->font().pixelSize(), c.screenW > 1024 ? 30 : 16);
        EXPECT_EQ(v.outNCombo->count(), 4);
        EXPECT_EQ(v.outNCombo->itemData(3).toInt(), 3);
        EXPECT_EQ(v.minWHSlider->value(), 10);  // asked for 25, held at its maximum
        EXPECT_EQ(v.areaSlider->maximum(), 1000);
        for (QWidget* w : v.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(w->isHidden()) << w->metaObject()->className();
    }
}

TEST_F(ViewObject, AlarmBlinksWhileTheVerdictIsNgAndStopsOnTheFirstTickAfterOk)
{
    CammerWidget& v = View(0);
    struct Case {
        int resultOk, blinkBefore, blinkAfter;
        bool running;
    } cases[] = {{0, 0, 1, true}, {0, 1, 0, true}, {1, 1, 0, false}, {1, 0, 0, false}};
    for (const Case& c : cases) {
        v.resultOk = static_cast<unsigned char>(c.resultOk);
        v.alarmBlink = c.blinkBefore;
        v.alarmBlinkTimer->start(1000);
        v.TimerShowAlarm();
        EXPECT_EQ(v.alarmBlink, c.blinkAfter) << c.resultOk << c.blinkBefore;
        EXPECT_EQ(v.alarmBlinkTimer->isActive(), c.running) << c.resultOk << c.blinkBefore;
    }
    // The timer drives it.
    v.resultOk = 0;
    v.alarmBlink = 0;
    v.alarmBlinkTimer->start(5);
    EXPECT_TRUE(testsupport::waitFor([&] { return v.alarmBlink == 1; }, 2000));
    v.resultOk = 1;
    EXPECT_TRUE(testsupport::waitFor([&] { return !v.alarmBlinkTimer->isActive(); }, 2000));
    EXPECT_EQ(v.alarmBlink, 0);
}

TEST_F(ViewObject, ACameraThatDidNotOpenBelowTheCountIsShownAsLostAndJudgedNg)
{
    gCameraID = MAKER_DAHENG;  // cameras found, slot 1 did not open
    CammerWidget& v = View(1);
    numCamera = 2;
    v.BuildComplete();
    EXPECT_EQ(v.resultOk, 0);
    EXPECT_TRUE(v.ShownAsLost());
    gSource = SOURCE_LIVE;
    EXPECT_TRUE(StationScene(v).lost);
    ViewScene s = Scene(v);
    s.lost = true;
    const QImage shot = Paint(v, s);
    EXPECT_EQ(shot.pixel(2, v.height() / 2), qRgb(255, 0, 0));  // the red frame
    // Beyond the count nothing is shown as lost.
    numCamera = 1;
    EXPECT_FALSE(v.ShownAsLost());
    // A station without cameras has nothing to lose.
    numCamera = 2;
    gCameraID = MAKER_NONE;
    EXPECT_FALSE(v.ShownAsLost());
}
