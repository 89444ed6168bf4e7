// Camera loss and restart with simulated cameras: the loss is recorded once, the machine held,
// the cameras closed and the operator warned; the restart brings them back when all are listed
// again, for every maker, and a camera that is not back is a new loss. The freshness queries the
// inspection cycle relies on never call a lost camera's picture fresh.
#include "tests/camera/camerafixture.h"

#include "camera/cameraloss.h"
#include "core/messagetable.h"
#include "run/controlport.h"
#include "run/iothread.h"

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
        int seconds = 0;  // checks since the pull
        while (!gisLost && seconds <= kStallSeconds + 2) {  // + 2: a late frame on a loaded machine
            CameraStallSecond();
            ++seconds;
        }
        ASSERT_EQ(gisLost, 1);
        EXPECT_GT(seconds, kStallSeconds) << "not before " << kStallSeconds << " silent seconds";
        EXPECT_EQ(host.records, QStringList{LostRecord(1, 1)});
        EXPECT_FALSE(host.opened[0] || host.opened[1]);
        EXPECT_GT(CameraLossPass(), 0);
        EXPECT_EQ(gisLost, 1) << "one camera short";
        cams.unplug("a", false);
        quint64 before[8];
        Seqs(before);
        CameraLossPass();
        EXPECT_EQ(gisLost, 0);
        EXPECT_EQ(host.records.value(host.records.size() - 1), "Camera Restart");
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
    EXPECT_EQ(host.warnings.value(host.warnings.size() - 1), gaLanStr[39][gLan]);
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
    EXPECT_EQ(host.records.value(host.records.size() - 1), "Camera Restart");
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
    EXPECT_EQ(host.records.value(host.records.size() - 1), "Camera Restart");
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
    EXPECT_EQ(host.records.value(host.records.size() - 1), "Camera Restart");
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
    EXPECT_EQ(host.records.value(host.records.size() - 1), "Camera Restart");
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

namespace {

// The word published to the IO thread (what reaches the board), not the port's pending word.
int Published()
{
    QMutexLocker lock(pMutexIO);
    return gDataOut;
}

// One row of the loss table: which maker, how the loss is noticed, whether the first reopen fails.
struct LossRow {
    const char* maker;
    bool stall;       // found by the frame check (else by the fault flag)
    bool reopenFails;  // the camera is listed again but does not open the first time
};

std::string RowName(const ::testing::TestParamInfo<LossRow>& i)
{
    return std::string(i.param.maker) + (i.param.stall ? "_stall" : "_fault") +
           (i.param.reopenFails ? "_reopenFails" : "_reopens");
}

class LossTable : public Loss, public ::testing::WithParamInterface<LossRow> {
protected:
    void SetUp() override
    {
        Loss::SetUp();
        qunsetenv("CLEARMOULD_SERIAL");  // the port without a board: the published word is read here
        port = std::make_unique<ControlPort>();
        gpControlIO = port.get();
    }
    void TearDown() override
    {
        Loss::TearDown();
        gpControlIO = nullptr;
        port.reset();
    }
    bool Maker(const char* m) const { return std::string(GetParam().maker) == m; }
    // Two cameras of the row's maker, running. MindVision and Hikvision cameras for a stall row
    // run in trigger mode: after one pulse they stay silent, connected and listed.
    void Start()
    {
        const LossRow& row = GetParam();
        const bool triggered = row.stall && (Maker("mindvision") || Maker("gige"));
        host.record.externalTrigger = triggered ? 1 : 0;
        if (Maker("v4l2")) {
            testsupport::writeFile("input.txt", "N: Name=\"USB Camera\"\nN: Name=\"HD Camera\"\n");
            qputenv("CLEARMOULD_INPUT_DEVICES", "input.txt");
            qputenv("CLEARMOULD_V4L2_FORMAT", "lavfi");
            // A stalling source: one second of frames from every open.
            qputenv("CLEARMOULD_V4L2_URL", row.stall ? "testsrc2=size=320x240:rate=30:duration=1"
                                                      : "testsrc2=size=320x240:rate=30");
            Detect();
            ASSERT_EQ(gCameraID, MAKER_V4L2);
            numCamera = 2;
            for (int s = 0; s < 2; ++s) {
                Open(s);
                ASSERT_TRUE(host.opened[s]);
                ASSERT_EQ(cores.back()->CameraStart(), 1);
            }
            for (int s = 0; s < 2; ++s)
                ASSERT_TRUE(WaitFrames(s, 1, 5000)) << s;
        } else if (triggered) {
            for (int i = 0; i < 2; ++i) {
                const QString f = cams.add(QString(QChar('a' + i)), row.maker, QString("SN%1").arg(i + 1, 7, 10, QChar('0')),
                                           640, 480, false, 50);
                SimCameras::picture(f + "/scene.png", QColor(90, 90, 90), 640, 480);
            }
            Detect();
            numCamera = 2;
            for (int s = 0; s < 2; ++s) {
                Open(s);
                ASSERT_TRUE(host.opened[s]);
                ASSERT_EQ(cores.back()->CameraStart(), 1);
                simcam::SimBus::instance().trigger(QString("SN%1").arg(s + 1, 7, 10, QChar('0')));
                ASSERT_TRUE(WaitFrames(s, 1, 5000)) << s;
            }
        } else {
            Station(row.maker, 2, -1, Maker("ueye") ? QJsonObject{{"noise", true}} : QJsonObject());
        }
        host.record.externalTrigger = 0;  // the frame check looks at them
    }
    // Frames of the slot stopped coming (none for 200 ms).
    bool Silent(int slot)
    {
        quint64 last = ~0ull;
        return testsupport::waitFor(
            [&] {
                const quint64 n = Frames(slot);
                const bool still = n == last;
                last = n;
                QThread::msleep(200);
                return still;
            },
            8000);
    }
    // Makes the first reopen of slot 0 fail although the camera is listed.
    void FailNextOpen()
    {
        if (Maker("v4l2"))
            qputenv("CLEARMOULD_V4L2_URL", "nosuchfilter");
        else if (Maker("daheng"))
            simcam::SimBus::instance().failNext("GXOpenDeviceByIndex", -8);
        else if (Maker("ueye"))
            simcam::SimBus::instance().failNext("is_InitCamera", -1);
        else if (Maker("mindvision"))
            simcam::SimBus::instance().failNext("CameraInit", -5);
        else
            simcam::SimBus::instance().failNext("MV_CC_OpenDevice", int(0x80000003));
    }
    void Unplug(bool out)
    {
        if (Maker("v4l2"))
            testsupport::writeFile("input.txt", out ? "N: Name=\"HD Camera\"\n" : "N: Name=\"USB Camera\"\nN: Name=\"HD Camera\"\n");
        else
            cams.unplug("a", out);
    }
    void OpenAgain()
    {
        if (Maker("v4l2"))
            qputenv("CLEARMOULD_V4L2_URL", "testsrc2=size=320x240:rate=30");
    }
    // Loss records of the n-th loss (named by the first camera checked, or by the highest one that
    // failed to reopen).
    int Losses(int n) const
    {
        return int(host.records.count(LostRecord(n, 1)) + host.records.count(LostRecord(n, 2)));
    }
    // The state of a loss in force: counted and recorded, flagged, warned, held, cameras closed.
    void ExpectLost(int count)
    {
        EXPECT_EQ(gLost, count);
        for (int n = 1; n <= count; ++n)
            EXPECT_EQ(Losses(n), 1) << n << ": " << host.records.join(" | ").toStdString();
        EXPECT_EQ(gisLost, 1);
        EXPECT_TRUE(AnyCameraLost());
        EXPECT_TRUE(host.warningShown);
        EXPECT_EQ(host.warnings.value(host.warnings.size() - 1), gaLanStr[39][gLan]);
        EXPECT_EQ(Published() & 1, 1) << "output 0 held on the board's word";
        EXPECT_FALSE(host.opened[0] || host.opened[1]);
        EXPECT_FALSE(CameraFresh(0, 0) || CameraFresh(1, 0));
    }

    std::unique_ptr<ControlPort> port;
};

}  // namespace

TEST_P(LossTable, ALossIsRecordedHeldAndWarnedUntilEveryCameraIsOpenAgain)
{
    const LossRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    // The machine runs free: output 0 off on the board's word.
    port->IOSetOut(0, 0);
    port->IOFlashOut();
    ASSERT_EQ(Published() & 1, 0);

    const bool callback = Maker("mindvision") || Maker("gige");
    if (row.stall) {
        if (Maker("daheng") || Maker("ueye"))
            cams.unplug("a", true);
        ASSERT_TRUE(Silent(0));
        CameraStallSecond();  // the starting point: the silent seconds count from here
        for (int i = 0; i < kStallSeconds && !gisLost; ++i)
            CameraStallSecond();
        EXPECT_EQ(gisLost, 0) << "not at " << kStallSeconds << " silent seconds";
        CameraStallSecond();
        ASSERT_EQ(gisLost, 1) << "lost at the next";
    } else {
        // Pulled out (a V4L2 camera: gone from the input-device list), reported as a fault.
        Unplug(true);
        if (callback)
            ASSERT_TRUE(testsupport::waitFor([&] { return host.cameraFault(); }, 3000)) << "the maker's callback";
        else
            host.RaiseCameraFault();
        EXPECT_GT(CameraLossPass(), 0);
        EXPECT_GT(CameraLossPass(), 0) << "not back while one is missing";
    }
    ExpectLost(1);
    EXPECT_EQ(host.records.value(0), LostRecord(1, 1));

    // Plugged back in (or never out): listed again, so the restart reopens the cameras.
    Unplug(false);
    OpenAgain();
    if (row.reopenFails) {
        FailNextOpen();
        EXPECT_GT(CameraLossPass(), 0);
        OpenAgain();
        EXPECT_TRUE(host.records.contains("Camera Restart"));
        ExpectLost(2);
        EXPECT_TRUE(host.records.value(host.records.size() - 1) == LostRecord(2, 1) || host.records.value(host.records.size() - 1) == LostRecord(2, 2))
            << "a new loss, after the restart that failed";
    }
    // (Again) tried by the next pass: back.
    quint64 before[8];
    Seqs(before);
    const qint64 back = CameraClockMs();
    EXPECT_GT(CameraLossPass(), 0);
    EXPECT_EQ(host.records.value(host.records.size() - 1), "Camera Restart");
    EXPECT_EQ(gisLost, 0);
    EXPECT_FALSE(host.cameraFault());
    EXPECT_FALSE(host.warningShown);
    EXPECT_TRUE(AllOpen());
    EXPECT_EQ(gLost, row.reopenFails ? 2 : 1);
    EXPECT_EQ(CameraLossPass(), 0);
    EXPECT_TRUE(testsupport::waitFor([&] { return AllFlowing(before); }, 8000)) << "frames flow again";
    EXPECT_TRUE(testsupport::waitFor([&] { return CameraFresh(0, back) && CameraFresh(1, back); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(
    MakersOriginsOutcomes, LossTable,
    ::testing::Values(LossRow{"daheng", false, false}, LossRow{"daheng", false, true}, LossRow{"daheng", true, false},
                      LossRow{"daheng", true, true}, LossRow{"ueye", false, false}, LossRow{"ueye", false, true},
                      LossRow{"ueye", true, false}, LossRow{"ueye", true, true}, LossRow{"mindvision", false, false},
                      LossRow{"mindvision", false, true}, LossRow{"mindvision", true, false},
                      LossRow{"mindvision", true, true}, LossRow{"gige", false, false}, LossRow{"gige", false, true},
                      LossRow{"gige", true, false}, LossRow{"gige", true, true}, LossRow{"v4l2", false, false},
                      LossRow{"v4l2", false, true}, LossRow{"v4l2", true, false}, LossRow{"v4l2", true, true}),
    RowName);

TEST_F(Loss, TheFrameCheckTellsAStreamingCameraFromASilentOne)
{
    // A MindVision camera in trigger mode serves a frame only when pulsed: each call of the frame
    // check is one second, with a new frame in it or none, whatever the machine's load.
    cams.add("a", "mindvision", "SN0000001", 640, 480, false, 50);
    SimCameras::picture(cams.folder("a") + "/scene.png", QColor(90, 90, 90), 640, 480);
    host.record.externalTrigger = 1;
    Detect();
    numCamera = 1;
    Open(0);
    ASSERT_TRUE(host.opened[0]);
    ASSERT_EQ(cores.back()->CameraStart(), 1);
    host.record.externalTrigger = 0;
    RestartFrameCheck();
    auto second = [&](bool frame) {
        if (frame) {
            const quint64 n = Frames(0);
            simcam::SimBus::instance().trigger("SN0000001");
            ASSERT_TRUE(WaitFrames(0, n + 1, 5000));
        }
        CameraStallSecond();
    };
    // Streaming for 15 s: a frame every second.
    for (int i = 0; i < 15; ++i)
        ASSERT_NO_FATAL_FAILURE(second(true));
    EXPECT_EQ(gisLost, 0);
    EXPECT_EQ(host.stalls[0], 0);
    // Gaps of four silent seconds between frames: each frame starts the count again.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(second(true));
        for (int k = 0; k < kStallSeconds - 1; ++k)
            second(false);
    }
    ASSERT_NO_FATAL_FAILURE(second(true));
    EXPECT_EQ(gisLost, 0);
    EXPECT_TRUE(host.records.isEmpty());
    // Unplugged: no loss at five silent seconds, a loss at the sixth.
    cams.unplug("a", true);
    for (int k = 0; k < kStallSeconds; ++k)
        second(false);
    EXPECT_EQ(gisLost, 0);
    EXPECT_TRUE(host.records.isEmpty());
    second(false);
    EXPECT_EQ(gisLost, 1);
    EXPECT_EQ(host.records, QStringList{LostRecord(1, 1)});
}
