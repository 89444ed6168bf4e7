// Interface information over a simulated tree with two cards: the link's card map, MAC map and
// host name, and the parsers of the interface table and the route table.
#include "network/cnt_net.h"
#include "network/netinfo.h"
#include "tests/network/netfixture.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using nettest::Card;
using nettest::FakeNetTree;
using nettest::ScriptedNet;

namespace {

// One link serves the whole file, is built at the first call and is never deleted. Its constructor
// already reads the interfaces, so a test has to set up its tree and its scripted commands before
// calling this, or the first construction would ask the real system.
CNT_Net* Link()
{
    // The switch is off (no PARAM.db): the link reads the interfaces all the same.
    static CNT_Net* link = new CNT_Net;
    return link;
}

}  // namespace

TEST(NetInfo, TwoCardsGiveAddressesMasksTheGatewayOfTheRouteDeviceAndMacs)
{
    FakeNetTree tree;
    ScriptedNet net;
    CNT_Net* link = Link();
    net.mem->lines.clear();  // what a first construction asked
    const QMap<QString, QStringList> cards = link->getNewNetCardInfo();
    // The route names eth0, so only that card gets the gateway, and eth1 keeps 0.0.0.0.
    EXPECT_EQ(cards, (QMap<QString, QStringList>{{"eth0", {"192.168.1.20", "255.255.255.0", "192.168.1.1"}},
                                                 {"eth1", {"10.0.0.7", "255.0.0.0", "0.0.0.0"}}}));
    // One reading of the cards runs exactly one command. Addresses and masks are had without
    // starting any other.
    EXPECT_EQ(net.mem->lines, QStringList{"ip route show"});
    EXPECT_EQ(Link()->getNetMac(),
              (QMap<QString, QString>{{"eth0", "00:1a:2b:3c:4d:5e"}, {"eth1", "00:1a:2b:3c:4d:5f"}}));
}

TEST(NetInfo, EdgesOfTheTree)
{
    // One simulated system and what the link must report for it. A card whose MAC is empty is
    // expected in want but not in macs.
    struct Case {
        const char* what;
        QList<Card> cards;
        QByteArray route;
        QMap<QString, QStringList> want;
        QMap<QString, QString> macs;
    };
    // A card the system lists but that has no address is reported with three zero addresses
    // instead of being left out.
    const QStringList none{"0.0.0.0", "0.0.0.0", "0.0.0.0"};
    const QList<Case> cases = {
        {"loopback only", {}, "default via 192.168.1.1 dev eth0\n", {}, {}},
        {"listed without an address", {{"eth2", "00:00:00:00:00:02", "", "", 7}}, "", {{"eth2", none}},
         {{"eth2", "00:00:00:00:00:02"}}},
        // A name that holds "lo" is still a card of its own, with its MAC.
        {"wireless wlo1", {{"wlo1", "aa:bb:cc:dd:ee:ff", "172.16.0.5", "255.255.0.0", 1}}, "",
         {{"wlo1", {"172.16.0.5", "255.255.0.0", "0.0.0.0"}}}, {{"wlo1", "aa:bb:cc:dd:ee:ff"}}},
        {"route of an unknown device", {{"eth0", "", "192.168.1.20", "255.255.255.0", 1}},
         "default via 192.168.1.1 dev eth9\n", {{"eth0", {"192.168.1.20", "255.255.255.0", "0.0.0.0"}}}, {}},
        // The line ends right after the device: the device is not taken with the line break.
        {"route line without a trailing blank", {{"eth0", "", "192.168.1.20", "255.255.255.0", 1}},
         "default via 192.168.1.1 dev eth0\n10.0.0.0/8 dev eth1 scope link", {{"eth0", {"192.168.1.20", "255.255.255.0", "192.168.1.1"}}}, {}},
        {"gateway that is no address", {{"eth0", "", "192.168.1.20", "255.255.255.0", 1}},
         "default via -f dev eth0\n", {{"eth0", {"192.168.1.20", "255.255.255.0", "0.0.0.0"}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tree and the commands are replaced for each case and go away at the end of the
        // round, so no card or route carries over to the next one.
        FakeNetTree tree(c.cards);
        ScriptedNet net;
        net.route = c.route;
        EXPECT_EQ(Link()->getNewNetCardInfo(), c.want);
        EXPECT_EQ(Link()->getNetMac(), c.macs);
    }
}

TEST(NetInfo, AnUnreadableTreeGivesNoCards)
{
    FakeNetTree tree;
    ScriptedNet net;
    // Both tables have to go, so that neither can supply a card name. The result must then be
    // empty maps, not those of an earlier reading.
    QFile::remove(QDir(tree.paths().proc).filePath("net/dev"));
    QFile::remove(QDir(tree.paths().proc).filePath("net/if_inet4"));
    EXPECT_TRUE(Link()->getNewNetCardInfo().isEmpty());
    EXPECT_TRUE(Link()->getNetMac().isEmpty());
}

TEST(NetInfo, InterfaceTableReadsLongCountsAndSkipsHeaders)
{
    // Two header lines come first and must give no entry. The parser does list lo, hence three
    // lines, although the card map leaves it out. The count of eth0 is larger than 32 bits can
    // hold, whose limit is 4294967295.
    const QByteArray dev = "Inter-|   Receive\n face |bytes    packets\n" + FakeNetTree::Line("lo", 5) +
                           FakeNetTree::Line("eth0", 123456789012LL) + FakeNetTree::Line("eth1", 17);
    const QList<netinfo::DevLine> lines = netinfo::ParseProcNetDev(dev);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].name, "eth0");
    EXPECT_EQ(lines[1].rxBytes, 123456789012LL);
    EXPECT_EQ(lines[2].rxBytes, 17);
}

TEST(NetInfo, RouteWordsAfterVia)
{
    EXPECT_EQ(netinfo::ParseRoute("default via 10.0.0.1 dev eth0", 2).gateway, "10.0.0.1");
    EXPECT_EQ(netinfo::ParseRoute("default via 10.0.0.1 dev eth0", 3).device, "eth0");
    EXPECT_TRUE(netinfo::ParseRoute("default via 10.0.0.1", 2).gateway.isEmpty());
    EXPECT_TRUE(netinfo::ParseRoute("default via 10.0.0.1 dev", 3).gateway.isEmpty());
    EXPECT_TRUE(netinfo::ParseRoute("", 2).gateway.isEmpty());
}

TEST(NetInfo, AddressChecks)
{
    for (const char* good : {"0.0.0.0", "192.168.1.20", "255.255.255.255"})
        EXPECT_TRUE(netinfo::IsIPv4(good)) << good;
    // Refused are also an octet above 255, a leading zero and a trailing blank, which a looser
    // number parser would let pass.
    for (const char* bad : {"", "192.168.1", "192.168.1.256", "192.168..1", "01.2.3.4", "1.2.3.4 ", "-w", "1.2.3.4.5"})
        EXPECT_FALSE(netinfo::IsIPv4(bad)) << bad;
    EXPECT_TRUE(netinfo::IsNetmask("255.255.255.0"));
    EXPECT_TRUE(netinfo::IsNetmask("0.0.0.0"));
    // The one bits of a mask must be contiguous from the left, and here a zero octet stands
    // between two full ones.
    EXPECT_FALSE(netinfo::IsNetmask("255.0.255.0"));
}

TEST(NetInfo, HostNameOfTheSimulatedSystem)
{
    FakeNetTree tree;
    // The line break at the end of the file must not become part of the name.
    testsupport::writeFile(QDir(tree.paths().etc).filePath("hostname"), "mould-07\n");
    EXPECT_EQ(Link()->getNetHostName(), "mould-07");
}

TEST(NetInfo, AProgramDirectoryOfTheDevelopmentBuildSimulatesTwoCards)
{
    QTemporaryDir dir(QDir::current().filePath("progdir-XXXXXX"));
    QProcess tool;
    tool.start(QDir(testsupport::buildDir()).filePath("make-program-dir"), {dir.path()});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // The paths are process-wide. The assertions that can leave the test stand before this line,
    // so the reset at the end is reached whenever the paths were changed.
    platform::setSystemPaths(platform::SystemPaths::Below(QDir(dir.path()).filePath("sim-root"), dir.path()));
    ScriptedNet net;
    net.route = "default via 192.0.2.1 dev eth0\n";
    EXPECT_EQ(Link()->getNewNetCardInfo(), (QMap<QString, QStringList>{{"eth0", {"192.0.2.20", "255.255.255.0", "192.0.2.1"}},
                                                                      {"eth1", {"198.51.100.7", "255.255.255.0", "0.0.0.0"}}}));
    EXPECT_EQ(Link()->getNetMac().size(), 2);
    EXPECT_EQ(Link()->getNetHostName(), "clearmould-sim");
    platform::resetSystemPaths();
}
