// The alarm actions of the ROI tool panel in the whole station (the main window in this process,
// two simulated cameras in group 0, build/ioboard-sim as the board): a camera whose picture froze
// raises the alarm; "Re-detected" keeps it while that camera gives no new frame and releases it on
// a fresh one; after a re-detection the panel moves to a camera that still fails; "Don't Detect"
// and "Add As Temp" ask for the password and the opened safety door where the settings say so,
// refuse on a camera that passed, and release the alarm through a re-detection that skips the
// camera; a camera that gives no picture is never taken as a template.
#include "tests/run/simstation.h"

#include "camera/cameracore.h"
#include "camera/cameraloss.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "run/controlport.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "tests/widgets/kitfixture.h"
#include "view/cammerwidget.h"
#include "view/drawroiwidget.h"
#include "view/templatefiles.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"
#include "widgets/passwordbox.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString M(int id) { return gaLanStr[id][gLan]; }

QStringList Records() { return testsupport::recordRemarks(gpWin->dbRecord); }

class AlarmPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(station.Start(QStringLiteral("MVALM"), 25, 200));
        cams = station.cams;
        sim = station.board;
        dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
        new MoJuWizard;
        gpWin->show();
        (void)QTest::qWaitForWindowExposed(gpWin);
    }
    static void TearDownTestSuite()
    {
        station.Stop();
        sim = nullptr;
    }
    void SetUp() override
    {
        panel = gpWin->drawROIWidget;
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(testsupport::waitFor([] { return gpControlIO->LinkHealthy(); }, 10000)) << "the board answers";
        ASSERT_EQ(numCamera, 2);
        for (const char* name : {"cam1", "cam2"}) {
            Freeze(name, false);
            cams->unplug(name, false);
        }
        gpWPara->isPswUsed = 0;
        gpWPara->pswNoDetect = 0;
        gpWPara->pswAddTemplate = 0;
        gpWPara->doorOpenToClear = 0;
        gpWPara->redetectTimes = 0;
        gpWPara->detectDelay[0][1] = 0;
        gpWin->accessLevel = ACCESS_UNLOGGED;
        dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
        dialogseam::answered().clear();
        sim->Send("inputs 000");
        // Both cameras deliver again before the next test raises its alarm.
        ASSERT_TRUE(testsupport::waitFor([] { return !CameraLost(0) && !CameraLost(1); }, 10000));
        QTest::qWait(200);
        gpWin->StartDetect(2);
        for (int c = 0; c < 2; ++c)
            gpWin->cammerWidget[c]->noCheck[1] = false;
    }
    void TearDown() override
    {
        if (panel->isVisible() && gpWin->viewState == VIEW_ALARM) {
            for (const char* name : {"cam1", "cam2"})
                Freeze(name, false);
            gpWin->shownCamera = numCamera;
            panel->SlotNoCheckCur();
            testsupport::waitFor([] { return gpWin->viewState != VIEW_ALARM; }, 3000);
        }
    }
    static void Freeze(const char* name, bool on)
    {
        const QString marker = cams->folder(name) + "/frozen";
        if (on)
            testsupport::writeFile(marker, "1");
        else
            QFile::remove(marker);
    }
    // The mould detection triggered with the named cameras frozen: the alarm, the grid, the panel.
    void RaiseAlarm(std::initializer_list<const char*> frozen)
    {
        for (const char* name : frozen)
            Freeze(name, true);
        QTest::qWait(150);  // the frames in hand are older than the trigger
        sim->Send("in 3 1");
        ASSERT_TRUE(testsupport::waitFor([] { return gpWin->viewState == VIEW_ALARM; }, 5000)) << "the alarm";
        sim->Send("in 3 0");
        ASSERT_TRUE(panel->isVisible());
        ASSERT_EQ(gSource, SOURCE_LIVE);
        ASSERT_EQ(gpWin->shownCamera, numCamera);
        ASSERT_EQ(gpWin->groupView[0], VIEW_ALARM);
        ASSERT_EQ(gpWin->resultState[1][1], RESULT_NG);
    }
    static void Show(int camera) { gpWin->drawROIWidget->cameraCombo->setCurrentIndex(camera); }
    static bool Released(int ms = 5000)
    {
        return testsupport::waitFor([] { return gpWin->viewState != VIEW_ALARM && gpWin->groupView[0] != VIEW_ALARM; }, ms);
    }
    // Pictures in the archive of camera c, detection d (NG or OK).
    static int Pictures(int c, int d, bool ok)
    {
        return int(gpWin->imageDir[c][d][ok ? 1 : 0].entryList({"*.jpg"}, QDir::Files).size());
    }

    DrawROIWidget* panel = nullptr;
    static SimCameras* cams;
    static SimProcess* sim;
    static SimStation station;
};

SimCameras* AlarmPanel::cams = nullptr;
SimProcess* AlarmPanel::sim = nullptr;
SimStation AlarmPanel::station;

}  // namespace

TEST_F(AlarmPanel, ReDetectionHoldsOnAStaleFrameAndReleasesOnAFreshOne)
{
    RaiseAlarm({"cam2"});
    if (!kit::shotsDir().isEmpty()) {
        QDir().mkpath(kit::shotsDir());
        EXPECT_TRUE(gpWin->grab().save(QDir(kit::shotsDir()).filePath("roi-alarm-station-en.png")));
    }
    // Camera 2 still frozen: judged again, NG again, the alarm stands and the panel stays.
    panel->reCheckButton->click();
    EXPECT_EQ(gpWin->resultState[1][1], RESULT_RECHECK);
    ASSERT_TRUE(testsupport::waitFor([] { return gpWin->resultState[1][1] == RESULT_NG; }, 5000));
    EXPECT_EQ(gpWin->viewState, VIEW_ALARM);
    EXPECT_EQ(gpWin->groupView[0], VIEW_ALARM);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(gpWin->cammerWidget[1]->resultOk, 0);
    EXPECT_TRUE(dialogseam::answered().isEmpty()) << "no question for a re-detection";

    // A fresh picture passes: the alarm is released, the panel closes, and the NG picture, stamped
    // with the release, goes to the archive.
    const int ng = Pictures(1, 1, false);
    Freeze("cam2", false);
    panel->reCheckButton->click();
    ASSERT_TRUE(Released());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(gSource, SOURCE_NONE);
    EXPECT_TRUE(testsupport::waitFor([&] { return Pictures(1, 1, false) > ng; }, 5000));
}

TEST_F(AlarmPanel, AfterAReDetectionThePanelMovesToACameraThatStillFails)
{
    RaiseAlarm({"cam1", "cam2"});
    Show(0);
    ASSERT_EQ(gpWin->shownCamera, 0);
    Freeze("cam1", false);
    panel->reCheckButton->click();
    ASSERT_TRUE(testsupport::waitFor([] { return gpWin->shownCamera == 1; }, 5000)) << "on to camera 2";
    EXPECT_EQ(panel->cameraCombo->currentIndex(), 1);
    EXPECT_EQ(gpWin->cammerWidget[0]->resultOk, 1);
    EXPECT_EQ(gpWin->cammerWidget[1]->resultOk, 0);
    EXPECT_EQ(gpWin->viewState, VIEW_ALARM);
}

TEST_F(AlarmPanel, DontDetectAsksForThePasswordAndTheOpenedDoorAndSkipsTheAlarmCamera)
{
    RaiseAlarm({"cam2"});
    // The password refused: nothing changes.
    gpWPara->pswNoDetect = 1;
    gpWPara->isPswUsed = 1;
    {
        kit::WhenShown refuse(gpPasswordBox, [] { gpPasswordBox->reject(); });
        panel->noDetectButton->click();
        EXPECT_EQ(refuse.shown, 1);
    }
    EXPECT_EQ(gpWin->resultState[1][1], RESULT_NG);
    EXPECT_EQ(gpWin->viewState, VIEW_ALARM);
    // Logged in, but the safety door has not been opened since the trigger.
    gpWin->accessLevel = ACCESS_PRIMARY;
    gpWPara->doorOpenToClear = 1;
    gisSafeDoorOpen = false;
    panel->noDetectButton->click();
    EXPECT_EQ(dialogseam::answered(), QStringList{M(195)});
    EXPECT_EQ(gpWin->resultState[1][1], RESULT_NG);
    // The door opened; camera 1 passed: switch to the alarm camera first.
    gisSafeDoorOpen = true;
    Show(0);
    dialogseam::answered().clear();
    panel->noDetectButton->click();
    EXPECT_EQ(dialogseam::answered(), QStringList{M(107)});
    EXPECT_FALSE(gpWin->cammerWidget[0]->noCheck[1]);
    // Answered No: nothing.
    Show(1);
    dialogseam::answered().clear();
    dialogseam::queueAnswer(dialogseam::Answer::No);
    panel->noDetectButton->click();
    EXPECT_EQ(dialogseam::answered(), QStringList{M(105).arg(2)});
    EXPECT_FALSE(gpWin->cammerWidget[1]->noCheck[1]);
    EXPECT_EQ(gpWin->viewState, VIEW_ALARM);
    // Yes: camera 2 is skipped, camera 1 judged again on a fresh frame, the alarm released.
    panel->noDetectButton->click();
    EXPECT_TRUE(gpWin->cammerWidget[1]->noCheck[1]);
    EXPECT_EQ(gpWin->resultState[1][1], RESULT_NO_DETECT);
    EXPECT_TRUE(Records().contains(M(106).arg(2)));
    ASSERT_TRUE(Released());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(gSource, SOURCE_NONE);
}

TEST_F(AlarmPanel, DontDetectForAllCamerasReleasesEveryAlarmedGroup)
{
    RaiseAlarm({"cam2"});
    ASSERT_EQ(gpWin->shownCamera, numCamera);
    dialogseam::answered().clear();
    panel->noDetectButton->click();
    EXPECT_EQ(dialogseam::answered(), QStringList{M(102)});
    ASSERT_TRUE(Released());
    EXPECT_FALSE(gpWin->cammerWidget[1]->noCheck[1]) << "all cameras: no camera marked";
    EXPECT_TRUE(Records().contains(M(103)));
}

TEST_F(AlarmPanel, AddAsTempIsGuardedAndReleasesWithTheNewTemplate)
{
    RaiseAlarm({"cam2"});
    CammerWidget* v = gpWin->cammerWidget[1];
    const int count = v->templateCount[1];
    // In the grid: switch to the alarm camera first.
    panel->addTempButton->click();
    EXPECT_EQ(dialogseam::answered(), QStringList{M(107)});
    Show(1);
    // The door rule.
    gpWPara->doorOpenToClear = 1;
    gisSafeDoorOpen = false;
    dialogseam::answered().clear();
    panel->addTempButton->click();
    EXPECT_EQ(dialogseam::answered(), QStringList{M(195)});
    gisSafeDoorOpen = true;
    // The password rule.
    gpWPara->pswAddTemplate = 1;
    gpWPara->isPswUsed = 1;
    {
        kit::WhenShown refuse(gpPasswordBox, [] { gpPasswordBox->reject(); });
        panel->addTempButton->click();
        EXPECT_EQ(refuse.shown, 1);
    }
    EXPECT_EQ(v->templateCount[1], count);
    EXPECT_EQ(gpWin->viewState, VIEW_ALARM);
    // Granted and confirmed: a new template file, the camera skipped, the alarm released.
    gpWin->accessLevel = ACCESS_PRIMARY;
    dialogseam::answered().clear();
    panel->addTempButton->click();
    EXPECT_EQ(dialogseam::answered(), QStringList{M(108)});
    ASSERT_EQ(v->templateCount[1], std::min(count + 1, gTempNum));
    EXPECT_TRUE(QFile::exists(templatefiles::TemplatePath(1, 1, count)));
    EXPECT_TRUE(v->noCheck[1]);
    EXPECT_EQ(gpWin->resultState[1][1], RESULT_ADD_TEMP);
    EXPECT_TRUE(Records().contains(M(109).arg(2)));
    ASSERT_TRUE(Released());
}

TEST_F(AlarmPanel, ALostCameraIsNeverTakenAsATemplateNorPassedByAReDetection)
{
    RaiseAlarm({"cam2"});
    cams->unplug("cam2", true);
    ASSERT_TRUE(testsupport::waitFor([] { return CameraLost(1); }, 5000));
    Show(1);
    CammerWidget* v = gpWin->cammerWidget[1];
    const int count = v->templateCount[1];
    dialogseam::answered().clear();
    panel->addTempButton->click();
    EXPECT_EQ(dialogseam::answered(), QStringList({M(108), M(1181).arg(2)}));
    EXPECT_EQ(v->templateCount[1], count);
    EXPECT_FALSE(v->noCheck[1]);
    EXPECT_EQ(gpWin->viewState, VIEW_ALARM);
    // Nor does a re-detection pass it: judged NG at once, the alarm stands.
    panel->reCheckButton->click();
    ASSERT_TRUE(testsupport::waitFor([] { return gpWin->resultState[1][1] == RESULT_NG; }, 5000));
    EXPECT_EQ(gpWin->viewState, VIEW_ALARM);
    EXPECT_EQ(v->resultOk, 0);
    cams->unplug("cam2", false);
}
