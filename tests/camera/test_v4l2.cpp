// The V4L2 path: the real FFmpeg code fed by lavfi sources and a stalling FIFO instead of a device.
#include "tests/camera/camerafixture.h"

#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

class V4l2 : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        host.record.contrast[0] = host.record.contrast[1] = 150;
        host.record.gamma[0] = host.record.gamma[1] = 40;
        host.record.sharp[0] = host.record.sharp[1] = 0;
        testsupport::writeFile("input.txt", "N: Name=\"USB Camera\"\nN: Name=\"HD Camera\"\n");
        qputenv("CLEARMOULD_INPUT_DEVICES", "input.txt");
        qputenv("CLEARMOULD_V4L2_FORMAT", "lavfi");
    }
    // Whether every byte of the rectangle of a gray frame is 0.
    static bool Black(const QByteArray& f, int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (f[y * gImageW + x] != 0)
                    return false;
        return true;
    }
    static double Mean(const QByteArray& f, int x0, int y0, int x1, int y1)
    {
        double s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                s += uchar(f[y * gImageW + x]);
        return s / ((x1 - x0) * (y1 - y0));
    }
};

}  // namespace

TEST_F(V4l2, SmallerFramesAreCentredOnBlackThroughTheFilterGraph)
{
    qputenv("CLEARMOULD_V4L2_URL", "testsrc2=size=640x480:rate=30");
    Detect();
    ASSERT_EQ(gCameraID, MAKER_V4L2);
    CameraCore* c = Open(0);
    ASSERT_TRUE(host.opened[0]);
    EXPECT_STREQ(c->filterText, "eq=contrast=1.000000:gamma=1.684000,unsharp=5:5:0.000000");
    EXPECT_NE(c->filterGraph, nullptr);
    ASSERT_EQ(c->CameraStart(), 1);
    ASSERT_TRUE(WaitFrames(0, 2, 5000));
    const QByteArray f = Take(c);
    ASSERT_EQ(f.size(), 960 * 540);
    EXPECT_TRUE(Black(f, 0, 0, 160, 540));
    EXPECT_TRUE(Black(f, 800, 0, 960, 540));
    EXPECT_TRUE(Black(f, 0, 0, 960, 30));
    EXPECT_TRUE(Black(f, 0, 510, 960, 540));
    EXPECT_GT(Mean(f, 160, 30, 800, 510), 20.0);
}

TEST_F(V4l2, LargerFramesAreScaledDownToFit)
{
    qputenv("CLEARMOULD_V4L2_URL", "testsrc2=size=1280x720:rate=30");
    Detect();
    CameraCore* c = Open(0);
    ASSERT_TRUE(host.opened[0]);
    ASSERT_EQ(c->CameraStart(), 1);
    ASSERT_TRUE(WaitFrames(0, 2, 5000));
    const QByteArray f = Take(c);
    // The whole canvas carries the picture: no black bands at the edges.
    EXPECT_FALSE(Black(f, 0, 0, 8, 540));
    EXPECT_FALSE(Black(f, 952, 0, 960, 540));
}

TEST_F(V4l2, ColourStationsGetTheFilteredPictureAsRgb32)
{
    gisColor = 1;
    qputenv("CLEARMOULD_V4L2_URL", "testsrc2=size=640x480:rate=30");
    Detect();
    CameraCore* c = Open(0);
    ASSERT_EQ(c->CameraStart(), 1);
    ASSERT_TRUE(WaitFrames(0, 2, 5000));
    const QByteArray f = Take(c);
    ASSERT_EQ(f.size(), 4 * 960 * 540);
    const QRgb* px = reinterpret_cast<const QRgb*>(f.constData());
    EXPECT_EQ(px[0], qRgb(0, 0, 0));
    const QRgb mid = px[270 * 960 + 480];
    EXPECT_EQ(qRed(mid), qGreen(mid));  // the graph delivers gray
    EXPECT_EQ(qGreen(mid), qBlue(mid));
    gisColor = 0;
}

TEST_F(V4l2, ASlotWhoseDeviceIsMissingTriesTheNextIndexes)
{
    // Devices 0 and 2 exist, 1 does not: slot 1 takes device 2 (from gFindCamera on).
    qputenv("CLEARMOULD_V4L2_URL0", "testsrc2=size=320x240:rate=30");
    qputenv("CLEARMOULD_V4L2_URL2", "testsrc2=size=160x120:rate=30");
    Detect();
    ASSERT_EQ(gFindCamera, 2);
    Open(0);
    CameraCore* c1 = Open(1);
    qunsetenv("CLEARMOULD_V4L2_URL0");
    qunsetenv("CLEARMOULD_V4L2_URL2");
    ASSERT_TRUE(host.opened[1]);
    ASSERT_EQ(c1->CameraStart(), 1);
    ASSERT_TRUE(WaitFrames(1, 2, 5000));
    const QByteArray f = Take(c1);
    EXPECT_TRUE(Black(f, 0, 0, 400, 540));  // 160 wide, centred
    EXPECT_FALSE(Black(f, 400, 210, 560, 330));
}

TEST_F(V4l2, AStalledDeviceNeitherHoldsTheFrameLockNorBlocksTheClose)
{
    // A FIFO plays the device: frames while the test writes, then silence with the writer still
    // there (a stall). The read end is handed over as an FFmpeg pipe.
    const QByteArray fifo = QDir::current().absoluteFilePath("camera.fifo").toLocal8Bit();
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    const int readFd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readFd, 0);
    const int writeFd = ::open(fifo.constData(), O_WRONLY);
    ASSERT_GE(writeFd, 0);
    std::atomic<int> written{0};
    std::thread writer([&] {
        const QByteArray frame(64 * 48, char(120));
        for (int i = 0; i < 40; ++i)
            if (::write(writeFd, frame.constData(), size_t(frame.size())) == frame.size())
                ++written;
    });
    qputenv("CLEARMOULD_V4L2_FORMAT", "rawvideo");
    qputenv("CLEARMOULD_V4L2_URL0", QByteArray("pipe:") + QByteArray::number(readFd));
    qputenv("CLEARMOULD_V4L2_OPTIONS", "pixel_format=gray|video_size=64x48|probesize=32|analyzeduration=0");
    gCameraID = MAKER_V4L2;
    gFindCamera = 1;
    gImageW = 960;
    gImageH = 540;
    DeriveImageGeometry();
    CameraCore* c = Open(0);
    qunsetenv("CLEARMOULD_V4L2_URL0");
    ASSERT_TRUE(host.opened[0]);
    ASSERT_EQ(c->CameraStart(), 1);
    ASSERT_TRUE(WaitFrames(0, 1, 5000));
    const QByteArray first = Take(c);
    EXPECT_GT(uchar(first[270 * 960 + 480]), 100);  // the 64 x 48 grey patch, centred (gamma applied)
    EXPECT_EQ(uchar(first[270 * 960 + 400]), 0);
    writer.join();
    // Wait until the frames stopped coming: the device is silent now.
    quint64 last = ~0ull;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            const quint64 n = Frames(0);
            const bool still = n == last;
            last = n;
            QThread::msleep(150);
            return still;
        },
        5000));
    EXPECT_EQ(written.load(), 40);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(pMutex[0]->tryLock(20)) << "the frame lock is held while the device is silent";
        pMutex[0]->unlock();
        QThread::msleep(20);
    }
    // The close does not wait for a device that says nothing: the read gives up at its deadline
    // (the bound here only tells a hang from a slow machine).
    QElapsedTimer t;
    t.start();
    c->CameraStop();
    c->CameraClose();
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_FALSE(host.opened[0]);
    ::close(writeFd);
}
