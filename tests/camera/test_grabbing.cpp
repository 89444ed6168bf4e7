// Frame grabbing: the served pictures arrive in the newest-frame buffer under the frame lock, per
// maker, in gray and colour.
#include "tests/camera/camerafixture.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

class Grabbing : public CameraTest, public ::testing::WithParamInterface<const char*> {};

}  // namespace

TEST_P(Grabbing, ServedPicturesReachTheBufferAndLivePngSwitchesTheScene)
{
    const QString f = cams.add("a", GetParam(), "SN0000001", 1280, 1024, false, 100);
    SimCameras::picture(f + "/scene.png", QColor(60, 60, 60), 1280, 1024);
    Detect();
    CameraCore* c = Open(0);
    ASSERT_TRUE(host.opened[0]);
    QElapsedTimer t;
    t.start();
    const qint64 startedAt = CameraClockMs();
    ASSERT_EQ(c->CameraStart(), 1);
    ASSERT_TRUE(WaitFrames(0, 1, 3000));
    {
        QMutexLocker l(pMutex[0]);
        EXPECT_TRUE(isImageFill[0]);
        if (std::string(GetParam()) != "hikvision") {  // Hikvision frames do not come through the loop
            EXPECT_GE(gFrameTime[0] - startedAt, 290);
        }
        EXPECT_LE(gFrameTime[0], CameraClockMs());
    }
    QByteArray frame = Take(c);
    ASSERT_EQ(frame.size(), gImageLen);
    EXPECT_EQ(uchar(frame[0]), 60);
    EXPECT_EQ(uchar(frame[gImageLen / 2 + 7]), 60);
    EXPECT_EQ(uchar(frame[gImageLen - 1]), 60);

    // A new picture renamed into place becomes the scene.
    SimCameras::picture(f + "/next.png", QColor(200, 200, 200), 1280, 1024);
    ASSERT_TRUE(QFile::rename(f + "/next.png", f + "/live.png"));
    EXPECT_TRUE(testsupport::waitFor([&] { return uchar(Take(c)[100]) == 200; }, 3000));
    // The cycle takes each frame at most once: a new one raises the flag again (a uEye camera on a
    // still scene reports no new frame).
    if (std::string(GetParam()) == "ueye")
        return;
    const quint64 seq = Frames(0);
    ASSERT_TRUE(WaitFrames(0, seq + 1, 3000));
    QMutexLocker l(pMutex[0]);
    EXPECT_TRUE(isImageFill[0]);
}

TEST_P(Grabbing, AnUnpluggedCameraStopsDeliveringAndNothingCrashes)
{
    cams.add("a", GetParam(), "SN0000001", 1280, 1024, false, 100, {{"noise", true}});
    Detect();
    CameraCore* c = Open(0);
    ASSERT_TRUE(host.opened[0]);
    c->CameraStart();
    ASSERT_TRUE(WaitFrames(0, 2, 3000));
    cams.unplug("a", true);
    // The frames in flight are delivered, then none comes any more.
    quint64 last = ~0ull;
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            const quint64 n = Frames(0);
            const bool still = n == last;
            last = n;
            QThread::msleep(300);
            return still;
        },
        10000));
    const quint64 lost = Frames(0);
    if (std::string(GetParam()) == "mindvision" || std::string(GetParam()) == "hikvision") {
        EXPECT_TRUE(testsupport::waitFor([&] { return host.faults.load() >= 1; }, 2000));  // loss callbacks
    }
    c->CameraStop();
    c->CameraClose();
    EXPECT_FALSE(host.opened[0]);
    // Back on the bus: a fresh open brings the frames again.
    cams.unplug("a", false);
    c->CameraOpen();
    ASSERT_TRUE(host.opened[0]);
    c->CameraStart();
    EXPECT_TRUE(WaitFrames(0, lost + 2, 10000));
}

INSTANTIATE_TEST_SUITE_P(Makers, Grabbing, ::testing::Values("daheng", "ueye", "mindvision", "hikvision"));

TEST_F(CameraTest, ColourStationsGetRgb32Frames)
{
    gisColor = 1;
    struct Row {
        const char* maker;
        bool sensorColor;
        QRgb want;  // what a red scene gives
    } rows[] = {
        {"hikvision", true, qRgb(255, 0, 0)},
        {"mindvision", true, qRgb(255, 0, 0)},
        {"hikvision", false, qRgb(77, 77, 77)},  // mono sensor: its grey widened
        {"mindvision", false, qRgb(77, 77, 77)},
        {"daheng", true, qRgb(77, 77, 77)},      // Daheng and uEye deliver grey only
        {"ueye", false, qRgb(77, 77, 77)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.maker) + (r.sensorColor ? " colour" : " mono"));
        simcam::SimBus::instance().reset();
        host.opened[0] = false;
        gFrameSeq[0] = 0;
        QJsonObject extra;
        extra.insert("model", r.sensorColor ? "SIM-C" : "SIM-M");
        const QString f = cams.add("a", r.maker, "SN0000001", 1280, 1024, r.sensorColor, 100, extra);
        SimCameras::picture(f + "/red.png", QColor(255, 0, 0), 1280, 1024);
        Detect();
        ASSERT_EQ(gColorLen, 4 * gImageLen);
        CameraCore* c = Open(0);
        ASSERT_TRUE(host.opened[0]);
        c->CameraStart();
        ASSERT_TRUE(WaitFrames(0, 1, 3000));
        const QByteArray frame = Take(c);
        const QRgb* px = reinterpret_cast<const QRgb*>(frame.constData());
        EXPECT_EQ(px[0], r.want);
        EXPECT_EQ(px[gImageLen - 1], r.want);
        cores.clear();
    }
    gisColor = 0;
}

TEST_F(CameraTest, FramesOfAnotherSizeAreDropped)
{
    // The camera's own user set gives another size than the one the station was sized for.
    cams.add("a", "hikvision", "HK0000001", 1280, 1024, false, 100, {{"userSet", QJsonObject{{"Width", 640}, {"Height", 480}}}});
    Detect();
    ASSERT_EQ(gImageW, 640);
    gImageW = 1280;  // as if the station had found the camera at full size
    gImageH = 1024;
    DeriveImageGeometry();
    CameraCore* c = Open(0);
    ASSERT_TRUE(host.opened[0]);
    c->CameraStart();
    QThread::msleep(500);
    EXPECT_EQ(Frames(0), 0u);
    QMutexLocker l(pMutex[0]);
    EXPECT_FALSE(isImageFill[0]);
}

TEST_F(CameraTest, IncompleteDahengFramesAreDropped)
{
    cams.add("a", "daheng", "DH0000001", 640, 480, false, 100);
    Detect();
    CameraCore* c = Open(0);
    simcam::SimBus::instance().failNext("GXGetImage:status", 1, 1000000);
    c->CameraStart();
    QThread::msleep(500);
    EXPECT_EQ(Frames(0), 0u);
    simcam::SimBus::instance().failNext("GXGetImage:status", 1, 0);
}

TEST_F(CameraTest, UeyeReportsOnlyFramesThatDiffer)
{
    // A perfectly still scene gives one frame; sensor noise makes every frame new.
    for (bool noise : {false, true}) {
        SCOPED_TRACE(noise ? "noise" : "still");
        simcam::SimBus::instance().reset();
        host.opened[0] = false;
        gFrameSeq[0] = 0;
        cams.add("a", "ueye", "4102000001", 1280, 1024, false, 100, {{"noise", noise}});
        Detect();
        CameraCore* c = Open(0);
        c->CameraStart();
        ASSERT_TRUE(WaitFrames(0, 1, 3000));
        if (noise) {
            EXPECT_TRUE(WaitFrames(0, 4, 10000));
        } else {
            QThread::msleep(400);
            EXPECT_EQ(Frames(0), 1u);
        }
        cores.clear();
    }
}

TEST_F(CameraTest, DahengContrastIsAppliedUnderTheFrameLock)
{
    const QString f = cams.add("a", "daheng", "DH0000001", 640, 480, false, 100);
    SimCameras::picture(f + "/s.png", QColor(178, 178, 178), 640, 480);
    Detect();
    CameraCore* c = Open(0);
    {
        QMutexLocker l(pMutex[0]);
        gContrast[0] = 100;  // doubles the distance from mid-grey in the stand-in
    }
    c->CameraStart();
    EXPECT_TRUE(testsupport::waitFor([&] { return uchar(Take(c)[10]) == 228; }, 3000));
}
