// Camera loss and restart with simulated cameras: the loss is recorded once, the machine held,
// the cameras closed and the operator warned; the restart brings them back when all are listed
// again, for every maker, and a camera that is not back is a new loss. The freshness queries the
// inspection cycle relies on never call a lost camera's picture fresh.
#include "tests/camera/camerafixture.h"

#include "camera/cameraloss.h"
#include "core/messagetable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace {

class Loss : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        host.record.captureSpeed = 12;
    }
    // `n` cameras of `maker` in folders a, b, c ..., each serving a flat picture, opened and started.
    void Station(const char* maker, int n, int used = -1, const QJsonObject& extra = QJsonObject())
    {
        // uEye stations work at 1280 x 1024.
        const int w = std::string(maker) == "ueye" ? 1280 : 640, h = std::string(maker) == "ueye" ? 1024 : 480;
        for (int i = 0; i < n; ++i) {
            const QString name(QChar('a' + i));
            const QString f = cams.add(name, maker, QString("SN%1").arg(i + 1, 7, 10, QChar('0')), w, h, false,
                                       50, extra);
            SimCameras::picture(f + "/scene.png", QColor(90, 90, 90), w, h);
        }
        Detect();
        ASSERT_EQ(gFindCamera, n);
        numCamera = used < 0 ? n : used;
        for (int s = 0; s < numCamera; ++s) {
            Open(s);
            ASSERT_TRUE(host.opened[s]) << s;
            ASSERT_EQ(cores.back()->CameraStart(), 1);
        }
        for (int s = 0; s < numCamera; ++s)
            ASSERT_TRUE(WaitFrames(s, 1, 3000)) << s;
    }
    int Count(const QString& record) const { return int(host.records.count(record)); }
    static QString LostRecord(int n, int camera) { return gaLanStr[332][gLan].arg(n).arg(camera); }
    bool AllOpen() const
    {
        for (int s = 0; s < numCamera; ++s)
            if (!host.opened[s])
                return false;
        return true;
    }
    bool AllFlowing(const quint64* since, int frames = 2) const
    {
        for (int s = 0; s < numCamera; ++s)
            if (Frames(s) < since[s] + quint64(frames))
                return false;
        return true;
    }
    void Seqs(quint64* out) const
    {
        for (int s = 0; s < 8; ++s)
            out[s] = Frames(s);
    }
    // Camera "a" of a two-camera station is pulled: the frame check finds it after the stall
    // period, the restart waits for it, and once it is back its frames flow again.
    void StallFoundAndRecountedBack()
    {
        // The frame check's starting point, then one camera pulled.
        CameraStallSecond();
        cams.unplug("a", true);
        QThread::msleep(150);  // frames already in flight are delivered
        CameraStallSecond();
        for (int i = 0; i <= kStallSeconds + 2 && !gisLost; ++i) {  // + 2: a late frame on a loaded machine
            EXPECT_TRUE(host.records.isEmpty()) << "not before " << kStallSeconds << " silent seconds";
            CameraStallSecond();
        }
        ASSERT_EQ(gisLost, 1);
        EXPECT_EQ(host.records, QStringList{LostRecord(1, 1)});
        EXPECT_FALSE(host.opened[0] || host.opened[1]);
        EXPECT_GT(CameraLossPass(), 0);
        EXPECT_EQ(gisLost, 1) << "one camera short";
        cams.unplug("a", false);
        quint64 before[8];
        Seqs(before);
        CameraLossPass();
        EXPECT_EQ(gisLost, 0);
        EXPECT_EQ(host.records.last(), "Camera Restart");
        EXPECT_TRUE(testsupport::waitFor([&] { return AllFlowing(before); }, 3000));
        EXPECT_EQ(host.stalls[0], 0);
    }
};

}  // namespace

TEST_F(Loss, UnpluggingOneOfThreeMindVisionCamerasIsOneLossAndThePlugBringsAllBack)
{
    Station("mindvision", 3);
    cams.unplug("b", true);
    ASSERT_TRUE(testsupport::waitFor([&] { return host.cameraFault(); }, 3000)) << "the connection callback";
    EXPECT_TRUE(AnyCameraLost());
    EXPECT_FALSE(CameraFresh(0, 0)) << "a fault makes every picture suspect";

    EXPECT_GT(CameraLossPass(), 0) << "no inspection while lost";
    EXPECT_EQ(host.records, QStringList{LostRecord(1, 1)}) << "counted once, named by the first slot checked";
    EXPECT_EQ(gisLost, 1);
    EXPECT_GE(host.holds, 1);
    EXPECT_FALSE(host.opened[0] || host.opened[1] || host.opened[2]);
    EXPECT_TRUE(host.warningShown);
    EXPECT_EQ(host.warnings.last(), gaLanStr[39][gLan]);
    // Still short of a camera: nothing changes, the machine stays held.
    const int holds = host.holds;
    EXPECT_GT(CameraLossPass(), 0);
    EXPECT_EQ(host.records.size(), 1);
    EXPECT_GT(host.holds, holds);

    cams.unplug("b", false);
    quint64 before[8];
    Seqs(before);
    simcam::SimBus::instance().clearJournal();
    const qint64 restartedAt = CameraClockMs();
    CameraLossPass();
    EXPECT_EQ(host.records.last(), "Camera Restart");
    EXPECT_EQ(gisLost, 0);
    EXPECT_FALSE(host.cameraFault());
    EXPECT_FALSE(host.warningShown);
    EXPECT_TRUE(AllOpen());
    EXPECT_TRUE(Journal("SN0000002").contains("CameraSetFrameSpeed 12")) << "the capture speed again";
    EXPECT_EQ(CameraLossPass(), 0);
    EXPECT_TRUE(testsupport::waitFor([&] { return AllFlowing(before); }, 3000));
    for (int s = 0; s < 3; ++s)
        EXPECT_TRUE(CameraFresh(s, restartedAt)) << s;
    EXPECT_EQ(gLost, 1);
}

TEST_F(Loss, ALossWhileDetectionIsStoppedLeavesTheOutputsAlone)
{
    Station("mindvision", 1);
    host.run = DETECT_STOPPED;
    CameraCheck(0);
    EXPECT_EQ(host.records, QStringList{LostRecord(1, 1)});
    EXPECT_EQ(host.holds, 0);
    EXPECT_FALSE(host.opened[0]);
    EXPECT_TRUE(host.warningShown);
    CameraCheck(0);
    EXPECT_EQ(host.records.size(), 1) << "a loss is handled once";
}

TEST_F(Loss, ADahengCameraIsFoundByTheFrameCheckAndRecountedBack)
{
    // The restart recounts Daheng cameras too, so a Daheng station recovers like the others.
    Station("daheng", 2);
    StallFoundAndRecountedBack();
}

TEST_F(Loss, AUeyeCameraIsFoundByTheFrameCheckAndRecountedBack)
{
    Station("ueye", 2, -1, QJsonObject{{"noise", true}});  // a uEye frame is new when it differs
    StallFoundAndRecountedBack();
}

TEST_F(Loss, TheFrameCheckIgnoresCamerasInExternalTriggerMode)
{
    Station("daheng", 1);
    host.record.externalTrigger = 1;
    cams.unplug("a", true);
    for (int i = 0; i < 2 * kStallSeconds; ++i)
        CameraStallSecond();
    EXPECT_EQ(gisLost, 0);
    EXPECT_TRUE(host.records.isEmpty());
}

TEST_F(Loss, AHikvisionFaultWithTheCameraStillListedIsNoLossUntilItsHandleProvesDead)
{
    Station("gige", 1);
    // Out and back in before the station looked: the camera is listed, its handle is dead.
    cams.unplug("a", true);
    ASSERT_TRUE(testsupport::waitFor([&] { return host.cameraFault(); }, 3000)) << "the exception callback";
    cams.unplug("a", false);
    simcam::SimBus::instance().clearJournal();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(CameraLossPass(), 0);
    EXPECT_TRUE(host.records.isEmpty());
    EXPECT_TRUE(host.opened[0]) << "not closed";
    EXPECT_TRUE(host.cameraFault()) << "the flag stays";
    EXPECT_GE(host.holds, 50) << "held while the fault stands";
    EXPECT_FALSE(CameraFresh(0, 0));
    EXPECT_LE(simcam::SimBus::instance().journal().filter("MV_CC_EnumDevices").size(), 2)
        << "the list is asked at most once a second";

    // No frame for more than five seconds: lost, whatever the list says; then restarted.
    CameraStallSecond();
    for (int i = 0; i <= kStallSeconds && !gisLost; ++i)
        CameraStallSecond();
    ASSERT_EQ(gisLost, 1);
    EXPECT_EQ(host.records, QStringList{LostRecord(1, 1)});
    quint64 before[8];
    Seqs(before);
    CameraLossPass();
    EXPECT_EQ(host.records.last(), "Camera Restart");
    EXPECT_FALSE(host.cameraFault());
    EXPECT_TRUE(testsupport::waitFor([&] { return AllFlowing(before); }, 3000));
}

TEST_F(Loss, AHikvisionFaultThatDoesNotGoAwayIsRestartedEvenWithoutTheFrameCheck)
{
    Station("gige", 1);
    host.record.externalTrigger = 1;  // no frame check
    cams.unplug("a", true);
    ASSERT_TRUE(testsupport::waitFor([&] { return host.cameraFault(); }, 3000));
    cams.unplug("a", false);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            CameraLossPass();
            return !host.records.isEmpty();
        },
        (kStallSeconds + 3) * 1000));
    EXPECT_GE(t.elapsed(), (kStallSeconds - 1) * 1000);
    EXPECT_EQ(host.records.value(0), LostRecord(1, 1));
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            CameraLossPass();
            return host.records.contains("Camera Restart");
        },
        3000));
    EXPECT_FALSE(host.cameraFault());
    EXPECT_TRUE(host.opened[0]);
}

TEST_F(Loss, ASlotThatFailsToReopenIsANewLossAndTheRestartGoesOn)
{
    Station("mindvision", 2);
    cams.unplug("a", true);
    ASSERT_TRUE(testsupport::waitFor([&] { return host.cameraFault(); }, 3000));
    CameraLossPass();
    ASSERT_EQ(gisLost, 1);
    cams.unplug("a", false);
    simcam::SimBus::instance().failNext("CameraInit", -5);
    CameraLossPass();
    EXPECT_EQ(host.records, (QStringList{LostRecord(1, 1), "Mind Fail = -5", "Camera Restart", LostRecord(2, 1)}));
    EXPECT_EQ(gisLost, 1);
    EXPECT_FALSE(host.opened[0] || host.opened[1]);
    CameraLossPass();
    EXPECT_EQ(host.records.last(), "Camera Restart");
    EXPECT_EQ(gisLost, 0);
    EXPECT_TRUE(AllOpen());
    EXPECT_EQ(gLost, 2);
}

TEST_F(Loss, ACameraListedBeyondTheOnesInUseNeitherBlocksTheRestartNorStandsInForALostOne)
{
    Station("mindvision", 3, 2);  // three listed, two in use
    cams.unplug("a", true);
    ASSERT_TRUE(testsupport::waitFor([&] { return host.cameraFault(); }, 3000));
    CameraLossPass();
    ASSERT_EQ(gisLost, 1);
    // Two listed, as many as are in use: the spare must not take the lost camera's slot.
    for (int i = 0; i < 3; ++i)
        CameraLossPass();
    EXPECT_EQ(gisLost, 1);
    EXPECT_FALSE(host.opened[0] || host.opened[1]);
    cams.unplug("a", false);
    CameraLossPass();
    EXPECT_EQ(gisLost, 0);
    EXPECT_EQ(host.records.last(), "Camera Restart");
    ASSERT_TRUE(host.opened[0] && host.opened[1]);
    EXPECT_EQ(cores[0]->CameraSerialText(), "SN0000001");
    EXPECT_EQ(cores[1]->CameraSerialText(), "SN0000002");
}

TEST_F(Loss, AFrameFromBeforeTheLossIsNeverTakenForANewOne)
{
    Station("mindvision", 1);
    const qint64 before = CameraClockMs();
    ASSERT_TRUE(testsupport::waitFor([&] { return CameraFresh(0, before); }, 3000));
    EXPECT_GE(CameraFrameAgeMs(0), 0);
    CameraCheck(0);
    {
        QMutexLocker l(pMutex[0]);
        EXPECT_FALSE(isImageFill[0]) << "the flag of the old frame is gone";
    }
    EXPECT_TRUE(CameraLost(0));
    EXPECT_FALSE(CameraFresh(0, 0));
    const qint64 restart = CameraClockMs();
    CameraRestart();
    EXPECT_FALSE(CameraFresh(0, restart)) << "open again, but no new picture yet";
    EXPECT_TRUE(testsupport::waitFor([&] { return CameraFresh(0, restart); }, 3000));
    EXPECT_FALSE(CameraLost(0));
    EXPECT_FALSE(CameraFresh(8, 0));
    EXPECT_FALSE(CameraFresh(-1, 0));
}

TEST_F(Loss, TheRestartPeriodIsThreeSecondsUnlessATestShortensIt)
{
    qunsetenv("CLEARMOULD_CAMERA_RESTART_MS");
    EXPECT_EQ(CameraRestartPeriodMs(), 3000);
    qputenv("CLEARMOULD_CAMERA_RESTART_MS", "150");
    EXPECT_EQ(CameraRestartPeriodMs(), 150);
    qputenv("CLEARMOULD_CAMERA_RESTART_MS", "0");
    EXPECT_EQ(CameraRestartPeriodMs(), 3000);
    qputenv("CLEARMOULD_CAMERA_RESTART_MS", "junk");
    EXPECT_EQ(CameraRestartPeriodMs(), 3000);
    qunsetenv("CLEARMOULD_CAMERA_RESTART_MS");
}
