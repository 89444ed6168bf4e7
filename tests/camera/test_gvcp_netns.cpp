// GigE re-addressing on real sockets, between the station's GVCP client and the simulated camera
// (build/gvcp-sim-camera) in network namespaces the test makes: the station at 10.77.1.5/24 on st0,
// the camera at 192.168.50.20/24 on cam0 (another subnet), and 10.77.1.77 on cam0 as an address in
// use that its kernel answers ARP for. Packets are checked byte for byte in the camera's log.
#include "camera/cameraip.h"
#include "camera/gevdiscovery.h"
#include "camera/gigegate.h"
#include "tests/camera/netns.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <vector>

namespace {

const char* const kCameraMac = "02:00:4d:00:00:01";

std::uint32_t Ip(const char* text) { return ntohl(inet_addr(text)); }

class GvcpNetns : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = gvcp::timing();
        QString why;
        if (!net.Make({"10.77.1.5/24"}, {"192.168.50.20/24", "10.77.1.77/24"}, &why))
            GTEST_SKIP() << why.toStdString();
        gigegate::AllowInterfaces({"st0"});
    }
    void TearDown() override
    {
        gigegate::AllowInterfaces({});
        cameraip::SetRandomSource(nullptr);
        gvcp::timing() = saved;
    }
    bool Camera(QStringList extra = {})
    {
        return net.StartCamera(QStringList{"--ip", "192.168.50.20", "--mask", "255.255.255.0", "--mac", kCameraMac} + extra,
                               QDir::current().absoluteFilePath(QStringLiteral("camera-%1.log").arg(++logs)));
    }
    // The cameras one discovery on st0 lists.
    std::vector<gvcp::gvcp_discovery_ack_s> Discover(CGevDiscovery& d, int expected)
    {
        d.SendDiscovery();
        std::vector<gvcp::gvcp_discovery_ack_s> list(250);
        int n = 0;
        testsupport::waitFor([&] { return (n = d.GetDiscoveryList(list.data())) >= expected; }, 5000);
        list.resize(size_t(n));
        return list;
    }
    static QString Hex(const std::uint8_t* p, int n) { return QString::fromLatin1(QByteArray((const char*)p, n).toHex()); }

    TestNetwork net;
    gvcp::Timing saved;
    int logs = 0;
};

TEST_F(GvcpNetns, DiscoveryFindsTheCameraInAnotherSubnet)
{
    ASSERT_TRUE(Camera({"--junk"}));
    net.InStation([&] {
        CGevDiscovery discovery("F622", Ip("10.77.1.5"));
        const std::vector<gvcp::gvcp_discovery_ack_s> list = Discover(discovery, 1);
        ASSERT_EQ(list.size(), 1u);
        // The request as the camera received it, and its answer as the station stored it.
        ASSERT_TRUE(testsupport::waitFor([&] { return !net.Lines("tx").isEmpty(); }, 5000));
        EXPECT_EQ(net.Received(), QStringList{"4211000200000001"});
        EXPECT_EQ(Hex(list[0].raw, 256), net.Lines("tx").value(0));
        EXPECT_EQ(Hex(list[0].mac(), 6), "02004d000001");
        EXPECT_EQ(list[0].ipValue(), Ip("192.168.50.20"));
        EXPECT_EQ(list[0].maskValue(), Ip("255.255.255.0"));
        // The camera's short, oversized, malformed and foreign-port datagrams were ignored and counted.
        ASSERT_TRUE(testsupport::waitFor([&] { return discovery.Counts().Ignored() == 4; }, 5000));
        EXPECT_EQ(discovery.Counts().shortPackets, 1u);
        EXPECT_EQ(discovery.Counts().oversized, 1u);
        EXPECT_EQ(discovery.Counts().malformed, 1u);
        EXPECT_EQ(discovery.Counts().foreignPort, 1u);
        EXPECT_EQ(discovery.Counts().accepted, 1u);
    });
}

TEST_F(GvcpNetns, ArpTellsAnAddressInUseFromAFreeOne)
{
    net.InStation([&] {
        IpInterfaceRecord st0;
        CIpConfig config;
        ASSERT_EQ(config.DeviceEnumeInit(), 1);
        st0 = config.interfaces[0];
        EXPECT_STREQ(st0.name, "st0");
        unsigned sender = 0;
        std::memcpy(&sender, st0.ip, 4);
        EXPECT_EQ(arpping(inet_addr("10.77.1.77"), sender, st0.mac, "st0"), 0);
        EXPECT_EQ(arpping(inet_addr("10.77.1.78"), sender, st0.mac, "st0"), 1);
        EXPECT_EQ(arpping(inet_addr("10.77.1.77"), sender, st0.mac, "lo"), -1);  // not allowed
    });
}

// The whole repair: the camera outside the subnet is discovered, 10.77.1.77 is found in use, and
// the camera is moved to 10.77.1.78 with the interface's mask and no gateway.
TEST_F(GvcpNetns, RepairMovesTheCameraIntoTheSubnet)
{
    ASSERT_TRUE(Camera());
    std::vector<unsigned> draws{0, 0, 0, 67, 0, 0, 0, 68};
    size_t next = 0;
    cameraip::SetRandomSource([&] { return draws[next++ % draws.size()]; });
    net.InStation([&] {
        EXPECT_EQ(RepairAllCameraIP(), 1);
        ASSERT_EQ(net.Lines("forceip"), QStringList{"10.77.1.78 255.255.255.0 0.0.0.0 0 1"});
        const QStringList rx = net.Received();
        ASSERT_EQ(rx.size(), 2);
        EXPECT_EQ(rx[0], "4211000200000001");
        const QString force = rx[1];
        ASSERT_EQ(force.size(), 128);
        EXPECT_EQ(force.left(12), "4211f0080038");
        EXPECT_EQ(force.mid(16), "02004d000001" "0a4d014e" "ffffff00" "00000000" "0001" + QString(72, '0'));
        // The camera now answers from inside the subnet and stays there.
        EXPECT_EQ(RepairAllCameraIP(), 0);
        ASSERT_EQ(net.Lines("forceip").size(), 1);
    });
}

TEST_F(GvcpNetns, ForceIpFollowsTheCamerasAnswers)
{
    gvcp::timing().ackReceptions = 3;
    gvcp::timing().receiveWaitMs = 50;
    struct Case {
        const char* name;
        QStringList options;
        int result;
        int sends;
    } cases[] = {
        {"refused", {"--status", "32774"}, 0, 1},
        {"answers to another request only", {"--wrong-id", "-1"}, 0, 4},
        {"first command lost", {"--drop", "1"}, 1, 2},
        {"junk before the answer", {"--junk"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net.StopCamera();
        ASSERT_TRUE(Camera(c.options));
        net.InStation([&] {
            CGevForceIp force(Ip("10.77.1.5"));
            const unsigned char mac[6] = {0x02, 0x00, 0x4d, 0x00, 0x00, 0x01}, ip[4] = {10, 77, 1, 90},
                                mask[4] = {255, 255, 255, 0}, gw[4] = {0, 0, 0, 0};
            EXPECT_EQ(force.GevSetForceIpCustom(mac, ip, mask, gw, 0, 1, 1), c.result);
            EXPECT_EQ(net.Received().size(), c.sends);
            if (c.options.contains("--junk"))
                EXPECT_EQ(force.Counts().Ignored(), 2u);
        });
    }
}

// Without its interface on the list the development build sends nothing: the only datagram the
// camera ever receives is the discovery made afterwards with the interface allowed.
TEST_F(GvcpNetns, NothingLeavesAnInterfaceThatIsNotAllowed)
{
    ASSERT_TRUE(Camera());
    gigegate::AllowInterfaces({});
    net.InStation([&] {
        EXPECT_FALSE(gigegate::Open());
        EXPECT_EQ(RepairAllCameraIP(), 0);
        gigegate::AllowInterfaces({"cam0", "eth0"});
        EXPECT_EQ(RepairAllCameraIP(), -1);  // st0 is not on the list: no usable interface
        gigegate::AllowInterfaces({"st0"});
        CGevDiscovery discovery("F622", Ip("10.77.1.5"));
        EXPECT_EQ(Discover(discovery, 1).size(), 1u);
    });
    EXPECT_EQ(net.Received(), QStringList{"4211000200000001"});
}

TEST(GvcpNetnsAlone, OnlyLoopbackMeansNoUsableInterface)
{
    TestNetwork net;
    QString why;
    if (!net.Make({}, {}, &why))
        GTEST_SKIP() << why.toStdString();
    gigegate::AllowInterfaces({"lo"});
    net.InStation([] { EXPECT_EQ(RepairAllCameraIP(), -1); });
    gigegate::AllowInterfaces({});
}

}  // namespace
