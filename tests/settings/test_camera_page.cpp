// The camera page on a station with three simulated MindVision cameras: each change reaches the
// camera at once (the camera's journal of SDK calls), leaving without a commit puts the camera back
// on the values in force, and the camera switch, the defaults, the mirrors and the one-shot
// automatic exposure act on the camera being tuned only.
#include "tests/settings/settingsfixture.h"

#include "camera/camera_api.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "sdk/mindvision.h"
#include "sdk/simbus.h"
#include "tests/testsupport.h"
#include "tests/widgets/kitfixture.h"
#include "view/cammerwidget.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"
#include "tests/camera/simcameras.h"
#include "widgets/edit.h"

#include <QDir>
#include <QMutexLocker>
#include <QTest>
#include <QTimer>

using namespace settings;
using settingstest::SettingsTest;

namespace {

const QStringList kSerials{"MV0001", "MV0002", "MV0003"};

// Three simulated MindVision cameras showing a flat grey scene, kept for the whole program.
void AddCameras()
{
    static SimCameras* cameras = new SimCameras;
    for (int i = 0; i < 3; ++i) {
        const QString f = cameras->add(QStringLiteral("cam%1").arg(i + 1), "mindvision", kSerials[i], 640, 480, false, 25);
        SimCameras::picture(f + "/scene.png", QColor(120, 120, 120), 640, 480);
    }
}

class CameraPage : public SettingsTest {
protected:
    static void SetUpTestSuite()
    {
        // The station is built once, on three MindVision cameras showing a grey scene; a repeated run
        // opens its cameras again.
        if (gpWin) {
            for (int i = 0; i < 3; ++i)
                if (!gpWin->cameraOpened[i]) {
                    gpWin->cammerWidget[i]->CameraOpen();
                    gpWin->cammerWidget[i]->CameraStart();
                }
            return;
        }
        AddCameras();
        kit::ensureMainWindow();
        dialogseam::clearQueue();  // the question of a station without cameras was not asked
    }
    static void TearDownTestSuite()
    {
        // The grab loops end before the process does.
        for (int i = 0; i < 8; ++i)
            if (gpWin->cammerWidget[i] && gpWin->cameraOpened[i]) {
                gpWin->cammerWidget[i]->CameraStop();
                gpWin->cammerWidget[i]->CameraClose();
            }
    }
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_EQ(gCameraID, MAKER_MINDVISION);
        ASSERT_EQ(numCamera, 3);
        for (int i = 0; i < 3; ++i) {
            gpWPara->exposeTime[i] = 20 + i;
            gpWPara->adjustPlus[i] = 30;
            gpWPara->hMirror[i] = 0;
        }
        gpWPara->autoExposure = 0;
        simcam::SimBus::instance().clearJournal();
    }
    // The journal of camera `i` (0..2) since the last clearing.
    static QStringList Journal(int i) { return simcam::SimBus::instance().journalFor(kSerials[i]); }
    static QString LastExposure(int i)
    {
        QString last;
        for (const QString& line : Journal(i))
            if (line.startsWith("CameraSetExposureTime"))
                last = line;
        return last;
    }
    static QString Exposure(int ms) { return QStringLiteral("CameraSetExposureTime %1").arg(ms * 1000); }
    static mindvision::CameraHandle Handle(int i) { return gpWin->cammerWidget[i]->mindHandle; }
};

}  // namespace

TEST_F(CameraPage, AChangeReachesTheCameraAtOnceAndLeavingPutsTheLiveValueBack)
{
    open();
    EXPECT_EQ(LastExposure(0), Exposure(20)) << "opening applies camera 1's settings";
    screen()->cameraPageButton->click();
    simcam::SimBus::instance().clearJournal();

    kit::click(screen()->exposeBox->addFiveButton);
    EXPECT_EQ(gpWParaBak->exposeTime[0], 25);
    EXPECT_EQ(gpWPara->exposeTime[0], 20) << "the values in force wait for a commit";
    EXPECT_EQ(LastExposure(0), Exposure(25));
    screen()->gainBox->setValue(40);
    EXPECT_EQ(gpWParaBak->adjustPlus[0], 40);
    EXPECT_TRUE(Journal(0).filter("CameraSetAnalogGain").size() == 1);
    EXPECT_TRUE(Journal(1).isEmpty()) << "only the camera being tuned";

    simcam::SimBus::instance().clearJournal();
    close();
    EXPECT_EQ(LastExposure(0), Exposure(20)) << "left without a commit: the value in force again";
    EXPECT_EQ(Journal(0).filter("CameraSetAnalogGain").size(), 1);
    EXPECT_TRUE(Journal(1).isEmpty()) << "a camera that was not changed is left alone";
}

TEST_F(CameraPage, SwitchingCyclesTheCamerasAndAppliesEachOnesStoredValues)
{
    gpWPara->exposeTime[1] = 0;  // out of range: shown and stored as 1
    open();
    screen()->cameraPageButton->click();
    QList<int> order{screen()->cameraIndex};
    for (int k = 0; k < 3; ++k) {
        screen()->switchCameraButton->click();
        order << screen()->cameraIndex;
        EXPECT_EQ(gpWin->shownCamera, screen()->cameraIndex) << "that camera alone behind the screen";
    }
    EXPECT_EQ(order, QList<int>({0, 1, 2, 0}));
    EXPECT_EQ(gpWParaBak->exposeTime[1], 1);
    EXPECT_TRUE(Journal(1).contains(Exposure(1)));
    EXPECT_TRUE(Journal(2).contains(Exposure(22)));

    // A mirror of camera 2 changes camera 2 only.
    screen()->factoryParamCheck->setValue(1);
    screen()->DoChangePage();
    screen()->switchCameraButton->click();
    simcam::SimBus::instance().clearJournal();
    kit::click(screen()->hMirrorCheck, QPoint(8, screen()->hMirrorCheck->height() / 2));  // on its box
    EXPECT_EQ(gpWParaBak->hMirror[1], 1);
    EXPECT_EQ(gpWParaBak->hMirror[0] + gpWParaBak->hMirror[2], 0);
    EXPECT_EQ(Journal(1), QStringList{"CameraSetMirror 0 true"});
    EXPECT_TRUE(Journal(0).isEmpty());
    EXPECT_TRUE(Journal(2).isEmpty());

    // With one camera in use the switch does nothing.
    numCamera = 1;
    screen()->switchCameraButton->click();
    numCamera = 3;
    EXPECT_EQ(screen()->cameraIndex, 1);
    close();
    EXPECT_TRUE(Journal(1).contains("CameraSetMirror 0 false")) << "the mirror in force is put back";
}

TEST_F(CameraPage, OneShotAutoExposureStoresWhatTheCameraFoundWithinTheBoxRanges)
{
    struct Case {
        double foundMicroseconds;
        int foundGain;  // the camera's own analog gain
        int exposure, gain;
    } cases[] = {{250000, 32, 100, 32}, {500, 20, 1, 20}, {37900, 80, 37, 64}};
    open();
    screen()->cameraPageButton->click();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.foundMicroseconds);
        simcam::SimBus::instance().clearJournal();
        screen()->autoExposeButton->click();
        EXPECT_TRUE(screen()->autoExposeTimer->isActive());
        EXPECT_EQ(screen()->autoExposeTimer->interval(), 2000);
        EXPECT_EQ(Journal(0), QStringList({"CameraSetAeState 1", "CameraSetAeTarget 120", "CameraSetAeExposureRange 0 100000",
                                           "CameraSetAntiFlick 1"}));
        // The camera's automatic exposure settles.
        mindvision::CameraSetExposureTime(Handle(0), c.foundMicroseconds);
        mindvision::CameraSetAnalogGain(Handle(0), c.foundGain);
        simcam::SimBus::instance().clearJournal();
        screen()->SlotAutoExposeTimeTimeout();
        EXPECT_FALSE(screen()->autoExposeTimer->isActive());
        EXPECT_EQ(Journal(0).value(0), "CameraSetAeState 0");
        EXPECT_EQ(gpWParaBak->exposeTime[0], c.exposure);
        EXPECT_EQ(gpWParaBak->adjustPlus[0], c.gain);
        EXPECT_EQ(screen()->exposeBox->value(), c.exposure);
        EXPECT_EQ(screen()->gainBox->value(), c.gain);
        EXPECT_EQ(LastExposure(0), Exposure(c.exposure)) << "back on a fixed exposure of the value shown";
    }
}

TEST_F(CameraPage, LeavingDuringAnAutoExposureEndsItOnTheValueInForce)
{
    open();
    screen()->cameraPageButton->click();
    screen()->autoExposeButton->click();
    mindvision::CameraSetExposureTime(Handle(0), 90000);
    simcam::SimBus::instance().clearJournal();
    close();
    EXPECT_FALSE(screen()->autoExposeTimer->isActive());
    EXPECT_TRUE(Journal(0).contains("CameraSetAeState 0"));
    EXPECT_EQ(LastExposure(0), Exposure(20));
    EXPECT_EQ(gpWParaBak->exposeTime[0], 20) << "nothing was read back";
}

TEST_F(CameraPage, OtherMakersAndClosedCamerasGetNoAutoExposureCalls)
{
    open();
    screen()->cameraPageButton->click();
    simcam::SimBus::instance().clearJournal();
    const int maker = gCameraID;
    gCameraID = MAKER_UEYE;  // the button only runs its timer for other makers
    screen()->autoExposeButton->click();
    EXPECT_TRUE(screen()->autoExposeTimer->isActive());
    screen()->SlotAutoExposeTimeTimeout();
    gCameraID = maker;
    EXPECT_TRUE(Journal(0).isEmpty());
    EXPECT_EQ(gpWParaBak->exposeTime[0], 20);

    gpWin->cameraOpened[0] = false;  // a camera that is not open is never called
    screen()->autoExposeButton->click();
    screen()->SlotAutoExposeTimeTimeout();
    gpWin->cameraOpened[0] = true;
    EXPECT_TRUE(Journal(0).isEmpty());
}

TEST_F(CameraPage, RestoringTheDefaultsAsksFirstAndReloadsWhatTheCameraHas)
{
    open();
    screen()->cameraPageButton->click();
    simcam::SimBus::instance().clearJournal();
    const WizardPara before = *gpWParaBak;
    dialogseam::queueAnswer(dialogseam::Answer::No);
    screen()->restoreCameraButton->click();
    EXPECT_TRUE(Journal(0).isEmpty()) << "declined: no call";
    EXPECT_TRUE(*gpWParaBak == before);

    dialogseam::queueAnswer(dialogseam::Answer::Yes);
    screen()->restoreCameraButton->click();
    EXPECT_EQ(dialogseam::answered().value(dialogseam::answered().size() - 1), gaLanStr[527][gLan]);
    EXPECT_TRUE(Journal(0).contains("CameraLoadParameter 255"));
    // The camera's factory exposure (10 ms in the stand-in) is what the page shows and applies.
    EXPECT_EQ(gpWParaBak->exposeTime[0], 10);
    EXPECT_EQ(screen()->exposeBox->value(), 10);
    EXPECT_EQ(LastExposure(0), Exposure(10));
    // The capture speed is applied to every camera again; no other camera loses its settings.
    EXPECT_TRUE(Journal(1).filter("CameraLoadParameter").isEmpty());
    EXPECT_TRUE(Journal(1).filter("CameraSetExposureTime").isEmpty());
}

TEST_F(CameraPage, ScreenshotOfSimpleDisplayOverTheLiveCamera)
{
    KIT_SHOTS_OR_SKIP();
    open();
    screen()->cameraPageButton->click();
    screen()->showModeButton->click();
    ASSERT_TRUE(testsupport::waitFor([] { return gpWin->cammerWidget[0]->isVisible(); }, 3000));
    const auto frames = [] {
        QMutexLocker lock(pMutex[0]);
        return gFrameSeq[0];
    };
    const quint64 seen = frames();
    ASSERT_TRUE(testsupport::waitFor([&] { return frames() >= seen + 3; }, 5000)) << "the live picture runs";
    kit::shot(gpWin, QStringLiteral("settings-%1-camera-simple-display").arg(kit::layoutName()));
    screen()->showModeButton->click();
    kit::shot(gpWin, QStringLiteral("settings-%1-camera-full-display").arg(kit::layoutName()));
}
