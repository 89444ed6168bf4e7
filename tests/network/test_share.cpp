// Live pictures through System V shared memory: registration and descriptors, the copy at each
// tick, a client that holds the semaphore, disconnections, leftovers of an earlier start. Keys are
// made from the test's own program directory, and every object made here is removed again.
#include "tests/network/linkfixture.h"

#include "platform/clock.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cjson/cJSON.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

using linktest::Client;

namespace {

class LinkShare : public linktest::LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        para.cntNetVideoType = VIDEO_CAMERA;
        para.cntNetFps = 3;
    }
    // A BGRA test picture with a gradient, so conversion errors show.
    static std::vector<uchar> picture(int w, int h)
    {
        std::vector<uchar> p(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uchar* px = &p[(size_t(y) * w + x) * 4];
                px[0] = uchar(x), px[1] = uchar(y), px[2] = uchar(x + y), px[3] = 255;
            }
        return p;
    }
    QList<QVariantMap> descriptors(const CNT_Net& net)
    {
        QList<QVariantMap> out;
        const cJSON* item = nullptr;
        cJSON_ArrayForEach(item, net.memoryInfoList)
        {
            QVariantMap m;
            const cJSON* v = nullptr;
            cJSON_ArrayForEach(v, item) m[v->string] = v->valuedouble;
            out << m;
        }
        return out;
    }
};

int mode(int shmid)
{
    shmid_ds ds{};
    return shmctl(shmid, IPC_STAT, &ds) == 0 ? int(ds.shm_perm.mode & 0777) : -1;
}

}  // namespace

TEST_F(LinkShare, NoVideoModeSharesNothing)
{
    para.cntNetVideoType = VIDEO_NONE;
    CNT_Net& net = start();
    net.CNT_FirstInit();
    Client client(port());
    ASSERT_TRUE(served());
    net.CNT_SendMemoryInfo();
    EXPECT_FALSE(net.memoryInfoAdded);
    EXPECT_FALSE(net.timers.values().contains("send_timer"));
    EXPECT_EQ(net.sendQueue.Size(), 0);
}

TEST_F(LinkShare, CameraSharesAreRegisteredPrivatelyAndDescribed)
{
    CNT_Net& net = start();
    std::vector<uchar> a = picture(1280, 960), b = picture(641, 481);
    net.CNT_AddUseMemory(0, 1280, 960, a.data());
    net.CNT_AddUseMemory(1, 641, 481, b.data());
    net.CNT_FirstInit();
    EXPECT_TRUE(net.timers.values().contains("send_timer"));
    ASSERT_EQ(net.videoShares.size(), 2);
    const VideoShareInfo& s0 = net.videoShares[0];
    EXPECT_EQ(s0.size, 1843200);
    EXPECT_EQ(s0.fps, 20);
    EXPECT_EQ(s0.semaphore->key, cntshare::Key(".", 200, 0));
    EXPECT_EQ(shmget(cntshare::Key(".", 100, 0), 0, 0), s0.shmid);
    EXPECT_EQ(shmget(cntshare::Key(".", 100, 1), 0, 0), net.videoShares[1].shmid);
    EXPECT_EQ(semget(cntshare::Key(".", 200, 1), 0, 0), net.videoShares[1].semid);
    EXPECT_EQ(mode(s0.shmid), 0600);
    EXPECT_EQ(s0.semaphore->Value(), 1);
    // Odd sizes are shared even.
    EXPECT_EQ(net.videoShares[1].width, 640);
    EXPECT_EQ(net.videoShares[1].height, 480);
    EXPECT_EQ(net.videoShares[1].size, 640 * 480 * 3 / 2);

    // Registered again: one descriptor per share.
    net.CNT_AddUseMemory(1, 640, 480, b.data());
    const QList<QVariantMap> d = descriptors(net);
    ASSERT_EQ(d.size(), 2);
    EXPECT_EQ(d[0]["cameraid"].toInt(), 0);
    EXPECT_EQ(d[0]["shmid"].toInt(), s0.shmid);
    EXPECT_EQ(d[0]["semid"].toInt(), s0.semid);
    EXPECT_EQ(d[0]["size"].toInt(), 1843200);
    EXPECT_EQ(d[0]["width"].toInt(), 1280);
    EXPECT_EQ(d[0]["fps"].toInt(), 20);
    EXPECT_EQ(d[1]["cameraid"].toInt(), 1);

    for (const auto& [setting, fps] : {std::pair{0, 5}, {4, 25}, {9, 25}, {-1, 5}})
        EXPECT_EQ(cntshare::Fps(setting), fps) << setting;
}

TEST_F(LinkShare, EachTickCopiesTheStampedPictureAsI420)
{
    CNT_Net& net = start();
    std::vector<uchar> pic = picture(320, 240);
    net.CNT_AddUseMemory(0, 320, 240, pic.data());
    net.CNT_FirstInit();
    EXPECT_EQ(net.sendQueue.Size(), 0) << "no descriptor before a client connects";
    Client client(port());
    ASSERT_TRUE(client.waitFrames(1));
    EXPECT_EQ(client.frames[0].first, SESSION_MEMORY_INFO);
    ASSERT_TRUE(testsupport::waitFor([&] { return net.picturesCopied.load() >= 2; }, 3000));
    // The shared frame is the I420 form of the view's buffer, time stamp included.
    const int shmid = net.videoShares[0].shmid;
    const void* seg = shmat(shmid, nullptr, SHM_RDONLY);
    ASSERT_NE(seg, reinterpret_cast<void*>(-1));
    CNT_Semaphore sem(net.videoShares[0].semaphore->key);
    ASSERT_GE(sem.get_sem(), 0);
    ASSERT_TRUE(sem.P_sem(1000));
    cv::Mat yuv;
    cv::cvtColor(cv::Mat(240, 320, CV_8UC4, pic.data()), yuv, cv::COLOR_BGRA2YUV_I420);
    const bool same = std::memcmp(seg, yuv.data, 320 * 240 * 3 / 2) == 0;
    sem.V_sem();
    shmdt(seg);
    EXPECT_TRUE(same);
    // The stamp is drawn in green in the bottom band.
    bool green = false;
    for (int y = 140; y < 240 && !green; ++y)
        for (int x = 0; x < 320 && !green; ++x) {
            const uchar* px = &pic[(size_t(y) * 320 + x) * 4];
            green = px[1] == 255 && px[0] == 0 && px[2] == 0;
        }
    EXPECT_TRUE(green);
}

TEST_F(LinkShare, AHeldSemaphoreSkipsFramesWithoutStallingAndDisconnectsFreeIt)
{
    CNT_Net& net = start();
    std::vector<uchar> pic = picture(320, 240);
    net.CNT_AddUseMemory(0, 320, 240, pic.data());
    net.CNT_FirstInit();
    auto client = std::make_unique<Client>(port());
    ASSERT_TRUE(client->waitFrames(1));
    // The client takes the picture and never gives it back.
    CNT_Semaphore held(net.videoShares[0].semaphore->key);
    ASSERT_GE(held.get_sem(), 0);
    sembuf take{0, -1, 0};
    ASSERT_EQ(semop(held.semid, &take, 1), 0);
    const qint64 skipped = net.picturesSkipped.load();
    QElapsedTimer t;
    t.start();
    // Three ticks of 50 ms, each giving up after its 5 ms wait: the bound is generous for a loaded
    // machine, and still far below ticks that wait for the client to give the picture back.
    ASSERT_TRUE(testsupport::waitFor([&] { return net.picturesSkipped.load() >= skipped + 3; }, 10000));
    EXPECT_LT(t.elapsed(), 2500) << "the ticks go on at their pace";
    // Two disconnections leave it at 1, not above.
    client.reset();
    ASSERT_TRUE(testsupport::waitFor([&] { return net.clientsGone.load() == 1; }, 3000));
    EXPECT_EQ(held.Value(), 1);
    Client again(port());
    ASSERT_TRUE(served(2));
    again.socket.disconnectFromHost();
    ASSERT_TRUE(testsupport::waitFor([&] { return net.clientsGone.load() == 2; }, 3000));
    EXPECT_EQ(held.Value(), 1);
}

TEST_F(LinkShare, ALeftoverSegmentTooSmallIsMadeAgain)
{
    const int key = cntshare::Key(".", 100, 3);
    const int old = shmget(key, 1000, IPC_CREAT | 0666);
    ASSERT_GE(old, 0);
    CNT_Net& net = start();
    std::vector<uchar> pic = picture(64, 48);
    net.CNT_AddUseMemory(3, 64, 48, pic.data());
    const VideoShareInfo& s = net.videoShares[3];
    EXPECT_GE(s.shmid, 0);
    EXPECT_NE(s.shmid, old);
    shmid_ds ds{};
    ASSERT_EQ(shmctl(s.shmid, IPC_STAT, &ds), 0);
    EXPECT_GE(ds.shm_segsz, size_t(64 * 48 * 3 / 2));
    EXPECT_EQ(mode(s.shmid), 0600);
    // A bigger leftover is used as it is, made private.
    link.reset();
    const int big = shmget(key, 100000, IPC_CREAT | 0666);
    ASSERT_GE(big, 0);
    CNT_Net& again = start();
    again.CNT_AddUseMemory(3, 64, 48, pic.data());
    EXPECT_EQ(again.videoShares[3].shmid, big);
    EXPECT_EQ(mode(big), 0600);
}

TEST_F(LinkShare, StampsOfSuccessiveSecondsAreNeverDrawnOverEachOther)
{
    CNT_Net& net = start();
    const std::vector<uchar> original = picture(320, 240);
    std::vector<uchar> view = original;
    net.CNT_AddUseMemory(0, 320, 240, view.data());
    net.clientAlive = true;
    net.memoryInfoSent = true;
    const auto stampedOnce = [&](const std::vector<uchar>& base, const char* at) {
        std::vector<uchar> out = base;
        QImage image(out.data(), 320, 240, 320 * 4, QImage::Format_RGB32);
        QPainter painter(&image);
        QFont font("wqy-microhei");
        font.setPixelSize(50);
        painter.setPen(Qt::green);
        painter.setFont(font);
        painter.drawText(QRect(0, 140, 320, 100), Qt::AlignRight | Qt::AlignVCenter,
                         QDateTime::fromString(at, "yyyy-MM-dd hh:mm:ss").toString("yyyy-MM-dd hh:mm:ss "));
        return out;
    };
    platform::setClockForTest([] { return QDateTime::fromString("2024-05-06 07:08:01", "yyyy-MM-dd hh:mm:ss"); });
    net.FrameTick();
    EXPECT_EQ(view, stampedOnce(original, "2024-05-06 07:08:01"));
    // The view did not rebuild its picture: the next second's stamp replaces the last one.
    platform::setClockForTest([] { return QDateTime::fromString("2024-05-06 07:08:59", "yyyy-MM-dd hh:mm:ss"); });
    net.FrameTick();
    EXPECT_EQ(view, stampedOnce(original, "2024-05-06 07:08:59"));
    // The view rebuilt it (a new picture): that picture is stamped.
    std::vector<uchar> next = picture(320, 240);
    for (uchar& b : next)
        b = uchar(255 - b);
    view = next;
    net.FrameTick();
    EXPECT_EQ(view, stampedOnce(next, "2024-05-06 07:08:59"));
    platform::setClockForTest({});
    EXPECT_EQ(net.picturesCopied.load(), 3);
}
