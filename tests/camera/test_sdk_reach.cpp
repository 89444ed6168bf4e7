// Re-addressing through the camera SDK: Hikvision GigE cameras of the stand-in outside the subnet of
// the interface they hang on get the first free address near their old host number (pings answered
// by a scripted command runner), the interface's mask and the gateway .254; cameras inside are left
// alone; a ping that cannot tell moves nothing; and the maker probe opens a camera only once it was
// moved.
#include "camera/ensuredevicereach.h"
#include "camera/gigegate.h"
#include "platform/commandrunner.h"
#include "tests/camera/camerafixture.h"
#include "tests/camera/netns.h"

#include <arpa/inet.h>

namespace {

std::uint32_t Ip(const char* text) { return ntohl(inet_addr(text)); }

class SdkReach : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        auto runner = std::make_unique<platform::MemoryRunner>();
        runner->script = [this](const QString& program, const QStringList& args) {
            platform::CommandResult r;
            if (program != "ping" || args.size() != 3 || args[1] != "-w" || args[2] != "1")
                return r;
            pinged << args[0];
            if (unknown) {
                r.exitCode = 2;
            } else if (used.contains(args[0])) {
                r.output = "64 bytes from " + args[0].toUtf8() + ": icmp_seq=1 ttl=64 time=0.2 ms\n";
            } else {
                r.exitCode = 1;
                r.output = "1 packets transmitted, 0 received, 100% packet loss\n";
            }
            return r;
        };
        previous = platform::setRunner(std::move(runner));
        Interfaces({{"eth1", "192.168.1.5", "255.255.255.0"}});
    }
    void TearDown() override
    {
        platform::setRunner(std::move(previous));
        ensurereach::SetNetInfoSource(nullptr);
        CameraTest::TearDown();
    }
    struct Card {
        const char* name;
        const char* ip;
        const char* mask;
    };
    void Interfaces(std::vector<Card> cards)
    {
        ensurereach::SetNetInfoSource([cards](_ALL_NET_INFO* info) {
            for (const Card& c : cards) {
                _ALL_NET_INFO_ITEM& item = info->info[info->count++];
                std::strncpy(item.name, c.name, sizeof item.name - 1);
                item.address = Ip(c.ip);
                item.mask = Ip(c.mask);
            }
            return 0;
        });
    }
    // A GigE camera at `ip` cabled to the panel interface `hostIp`/`hostMask`.
    void Camera(const char* name, const char* serial, const char* ip, const char* mask, const char* hostIp,
                const char* hostMask)
    {
        cams.add(name, "gige", serial, 1440, 1080, false, 30,
                 {{"ip", ip}, {"mask", mask}, {"hostIp", hostIp}, {"hostMask", hostMask}});
    }
    QStringList ForceIps(const QString& serial)
    {
        return simcam::SimBus::instance().journalFor(serial).filter("MV_GIGE_ForceIpEx");
    }
    // Whether the camera opens now.
    static bool Opens()
    {
        using namespace hikvision;
        MV_CC_DEVICE_INFO_LIST list;
        if (MV_CC_EnumDevices(MV_GIGE_DEVICE, &list) != MV_OK || list.nDeviceNum == 0)
            return false;
        void* h = nullptr;
        MV_CC_CreateHandle(&h, list.pDeviceInfo[0]);
        const bool ok = MV_CC_OpenDevice(h, MV_ACCESS_EXCLUSIVE, 0) == MV_OK;
        MV_CC_DestroyHandle(h);
        return ok;
    }

    std::unique_ptr<platform::CommandRunner> previous;
    QStringList pinged;
    QStringList used;
    bool unknown = false;
};

TEST_F(SdkReach, ACameraOutOfReachGetsTheFirstFreeAddressNearItsOldOne)
{
    struct Case {
        const char* name;
        const char* camera;
        const char* cameraMask;
        Card card;
        QStringList used;
        QStringList pings;
        const char* forceIp;  // "" when not moved
    } cases[] = {
        {"another /24: upward from the old host number", "192.168.0.20", "255.255.255.0",
         {"eth1", "192.168.1.5", "255.255.255.0"}, {"192.168.1.20"}, {"192.168.1.20", "192.168.1.21"},
         "MV_GIGE_ForceIpEx 192.168.1.21 255.255.255.0 192.168.1.254"},
        {"host 254: then downward", "10.0.0.254", "255.255.255.0", {"eth1", "192.168.1.5", "255.255.255.0"},
         {"192.168.1.254"}, {"192.168.1.254", "192.168.1.253"}, "MV_GIGE_ForceIpEx 192.168.1.253 255.255.255.0 192.168.1.254"},
        {"a /16 interface moves a camera of another network into its /24", "10.1.2.3", "255.255.255.0",
         {"eth1", "192.168.1.5", "255.255.0.0"}, {}, {"192.168.1.3"}, "MV_GIGE_ForceIpEx 192.168.1.3 255.255.0.0 192.168.1.254"},
        {"a /25 interface: only its own hosts", "10.0.0.200", "255.255.255.0", {"eth1", "192.168.1.5", "255.255.255.128"},
         {"192.168.1.126"}, {"192.168.1.126", "192.168.1.125"}, "MV_GIGE_ForceIpEx 192.168.1.125 255.255.255.128 192.168.1.254"},
        {"host 0 starts at 1", "10.0.0.0", "255.255.255.0", {"eth1", "192.168.1.5", "255.255.255.0"}, {}, {"192.168.1.1"},
         "MV_GIGE_ForceIpEx 192.168.1.1 255.255.255.0 192.168.1.254"},
        {"inside the subnet: untouched", "192.168.1.20", "255.255.255.0", {"eth1", "192.168.1.5", "255.255.255.0"}, {}, {}, ""},
        {"inside a /16: untouched", "192.168.7.9", "255.255.0.0", {"eth1", "192.168.1.5", "255.255.0.0"}, {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simcam::SimBus::instance().reset();
        cams.remove("a");
        pinged.clear();
        used = c.used;
        Interfaces({c.card});
        Camera("a", "HK0000001", c.camera, c.cameraMask, c.card.ip, c.card.mask);
        const bool moved = *c.forceIp != 0;
        EXPECT_EQ(Opens(), !moved);
        EXPECT_EQ(EnsureDeviceReach(), 0);  // moved or accessible: none left out
        EXPECT_EQ(pinged, c.pings);
        EXPECT_EQ(ForceIps("HK0000001"), moved ? QStringList{c.forceIp} : QStringList{});
        EXPECT_TRUE(Opens());
    }
}

TEST_F(SdkReach, WhatCannotBeMovedOrOpenedIsCounted)
{
    // Ping cannot tell (not installed, or recorded in the development build): nothing moves and
    // the search ends at once.
    Camera("a", "HK0000001", "192.168.0.20", "255.255.255.0", "192.168.1.5", "255.255.255.0");
    unknown = true;
    EXPECT_EQ(EnsureDeviceReach(), 1);
    EXPECT_EQ(pinged, QStringList{"192.168.1.20"});
    EXPECT_TRUE(ForceIps("HK0000001").isEmpty());
    EXPECT_FALSE(Opens());

    // Every address answers: nothing moves.
    unknown = false;
    pinged.clear();
    for (int n = 1; n <= 254; ++n)
        used << QStringLiteral("192.168.1.%1").arg(n);
    EXPECT_EQ(EnsureDeviceReach(), 1);
    EXPECT_EQ(pinged.size(), 254);  // each host once
    EXPECT_EQ(pinged.value(0), "192.168.1.20");
    EXPECT_EQ(pinged.value(234), "192.168.1.254");
    EXPECT_EQ(pinged.value(235), "192.168.1.19");
    EXPECT_EQ(pinged.last(), "192.168.1.1");
    EXPECT_TRUE(ForceIps("HK0000001").isEmpty());

    // A camera inside the subnet that another program holds open is not accessible.
    simcam::SimBus::instance().reset();
    cams.remove("a");
    Camera("b", "HK0000002", "192.168.1.30", "255.255.255.0", "192.168.1.5", "255.255.255.0");
    const QVector<simcam::CamId> ids = simcam::SimBus::instance().enumerate("hikvision");
    ASSERT_EQ(ids.size(), 1);
    const int held = simcam::SimBus::instance().open(ids[0]);
    ASSERT_GT(held, 0);
    EXPECT_EQ(EnsureDeviceReach(), 1);
    simcam::SimBus::instance().close(held);
    EXPECT_EQ(EnsureDeviceReach(), 0);

    // The interface list cannot be read; no GigE camera at all.
    ensurereach::SetNetInfoSource([](_ALL_NET_INFO*) { return -1; });
    EXPECT_EQ(EnsureDeviceReach(), -1);
    Interfaces({{"eth1", "192.168.1.5", "255.255.255.0"}});
    simcam::SimBus::instance().reset();
    cams.remove("b");
    cams.add("u", "hikvision", "HK0000003", 1440, 1080);
    EXPECT_EQ(EnsureDeviceReach(), 0);
}

// The maker probe re-addresses first: the camera that could not be opened is found afterwards.
TEST_F(SdkReach, TheMakerProbeFindsACameraOnceItWasMoved)
{
    Camera("a", "HK0000001", "192.168.0.20", "255.255.255.0", "192.168.1.5", "255.255.255.0");
    unknown = true;
    Detect();
    EXPECT_EQ(gCameraID, MAKER_NONE);
    unknown = false;
    simcam::SimBus::instance().reset();
    Detect();
    EXPECT_EQ(gCameraID, MAKER_HIKVISION);
    EXPECT_EQ(gFindCamera, 1);
}

// In the development build a ping is recorded, never run, and so tells nothing.
TEST_F(SdkReach, ARecordedPingTellsNothing)
{
    const QString log = QDir::current().absoluteFilePath("commands-reach.log");
    auto recording = platform::setRunner(std::make_unique<platform::RecordingRunner>(log));
    EXPECT_EQ(IsFreeIp("192.168.1.77"), 0);
    platform::setRunner(std::move(recording));
    EXPECT_EQ(testsupport::readLines(log), QStringList{"ping 192.168.1.77 -w 1"});
    char text[16];
    EXPECT_STREQ(getStrIp(Ip("10.0.12.254"), text), "10.0.12.254");
}

TEST(SdkReachInterfaces, AtMost64InterfacesAreListed)
{
    TestNetwork net;
    QString why;
    if (!net.Make({}, {}, &why))
        GTEST_SKIP() << why.toStdString();
    for (int i = 1; i <= 66; ++i) {
        QProcess p;
        p.start("ip", {"-n", net.station, "addr", "add", QStringLiteral("10.0.%1.%2/32").arg(i / 200).arg(i % 200 + 1), "dev", "lo"});
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0);
    }
    net.InStation([] {
        _ALL_NET_INFO info;
        ASSERT_EQ(GetNetInfo(&info), 0);
        EXPECT_EQ(info.count, 64);  // 127.0.0.1 and the first 63 added
        EXPECT_STREQ(info.info[0].name, "lo");
        EXPECT_EQ(GetNetInfo(nullptr), -1);
    });
}

}  // namespace
