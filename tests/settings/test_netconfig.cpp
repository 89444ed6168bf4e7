// The network page's files for the commit: netplan_prejson.txt, ls_hostname and ls_hosts byte for
// byte, the change bits, the refused addresses and host names, and registermac.txt with the copies
// into the system's folder after a commit.
#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "network/cnt_net.h"
#include "settings/netconfig.h"
#include "tests/network/netfixture.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

using namespace netconfig;
using testsupport::readFile;

namespace {

// Each card's list holds address, netmask and gateway in this order, so index 2 is the gateway in
// the tests below. The MACs are kept in a map of their own.
NetCard TwoCards()
{
    NetCard n;
    n.cards = {{"eth0", {"192.168.1.20", "255.255.255.0", "192.168.1.1"}}, {"eth1", {"10.0.0.7", "255.0.0.0", "0.0.0.0"}}};
    n.macs = {{"eth0", "00:1a:2b:3c:4d:5e"}, {"eth1", "00:1a:2b:3c:4d:5f"}};
    n.hostName = "mould-07";
    return n;
}

// The two address lines stand before the first comment line, which is the part that a host name
// change replaces.
const QByteArray kDebianHosts = "127.0.0.1\tlocalhost\n127.0.1.1\tmould-07\n\n"
                                "# The following lines are desirable for IPv6 capable hosts\n"
                                "::1     localhost ip6-localhost ip6-loopback\n";

// The edited values start equal to those in force, both for the cards and for the parameter
// records. A test changes one thing, and the returned bits must name just that.
class NetFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Also called from inside the table tests to undo the previous case. It resets the values
        // but not the folder: files written by an earlier case are still there.
        inForce = TwoCards();
        edit = inForce;
        live.cntNet = editCopy.cntNet = 1;
        std::strcpy(live.cntNetUseName, "eth0");
        std::strcpy(editCopy.cntNetUseName, "eth0");
    }
    // The argument is the content of the system's hosts file; nullopt means that it could not be
    // read. The result is the set of change bits.
    int save(const std::optional<QByteArray>& hosts = kDebianHosts)
    {
        return SaveNetFiles(edit, inForce, editCopy, live, dir.path(), hosts);
    }
    QString file(const char* name) const { return QDir(dir.path()).filePath(name); }
    QStringList written() const { return QDir(dir.path()).entryList(QDir::Files); }

    // Inside the program directory: the files are written only there.
    QTemporaryDir dir{QDir::current().filePath("cnt_net-XXXXXX")};
    NetCard inForce, edit;
    WizardPara live, editCopy;
};

}  // namespace

TEST_F(NetFiles, NoEditWritesNothing)
{
    EXPECT_EQ(save(), 0);
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(NetFiles, OneGatewayChangedWritesEveryCardInTheCardFile)
{
    // One value of one card is changed, yet the file below lists eth0 as well: it describes the
    // complete set of cards and not the difference.
    edit.cards["eth1"][2] = "10.0.0.1";
    edit.macs.clear();  // the MACs come from the values in force
    EXPECT_EQ(save(), NET_CARDS_CHANGED);
    // A change of the cards alone must not produce the two host files.
    EXPECT_EQ(written(), QStringList{"netplan_prejson.txt"});
    const QByteArray want = "{\n"
                            "\t\"netcard_info\":\t[{\n"
                            "\t\t\t\"name\":\t\"eth0\",\n"
                            "\t\t\t\"mac\":\t\"00:1a:2b:3c:4d:5e\",\n"
                            "\t\t\t\"address\":\t\"192.168.1.20\",\n"
                            "\t\t\t\"netmask\":\t\"255.255.255.0\",\n"
                            "\t\t\t\"gateway\":\t\"192.168.1.1\"\n"
                            "\t\t}, {\n"
                            "\t\t\t\"name\":\t\"eth1\",\n"
                            "\t\t\t\"mac\":\t\"00:1a:2b:3c:4d:5f\",\n"
                            "\t\t\t\"address\":\t\"10.0.0.7\",\n"
                            "\t\t\t\"netmask\":\t\"255.0.0.0\",\n"
                            "\t\t\t\"gateway\":\t\"10.0.0.1\"\n"
                            "\t\t}]\n"
                            "}";
    EXPECT_EQ(readFile(file("netplan_prejson.txt")), want);
    // A JSON reader takes it as it is.
    QProcess python;
    // json.load raises an error on malformed input and Python then exits with a non-zero code,
    // which the last check reports together with the error text.
    python.start("/usr/bin/python3", {"-c", "import json,sys; json.load(open(sys.argv[1]))", file("netplan_prejson.txt")});
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

TEST_F(NetFiles, CardFileLeavesOutShortListsAndWritesAMissingMacEmpty)
{
    // eth2 has no gateway value and is left out as incomplete; eth3 has all three and is written.
    // eth1 loses its MAC only in the values in force, while the edit still has it. The empty "mac"
    // in the file shows which of the two is used.
    edit.cards["eth2"] = QStringList{"10.1.1.1", "255.255.0.0"};
    edit.cards["eth3"] = QStringList{"10.2.2.2", "255.255.0.0", "0.0.0.0"};
    inForce.macs.remove("eth1");
    EXPECT_EQ(save(), NET_CARDS_CHANGED);
    const QByteArray json = readFile(file("netplan_prejson.txt"));
    EXPECT_FALSE(json.contains("eth2"));
    EXPECT_TRUE(json.contains("\"name\":\t\"eth3\""));
    EXPECT_TRUE(json.contains("\"name\":\t\"eth1\",\n\t\t\t\"mac\":\t\"\",\n"));
    EXPECT_TRUE(json.endsWith("}]\n}"));
}

TEST_F(NetFiles, NoCardsGiveAnEmptyList)
{
    edit.cards.clear();
    // Removing all cards counts as a change, and the result is still a complete JSON object with
    // an empty list.
    EXPECT_EQ(save(), NET_CARDS_CHANGED);
    EXPECT_EQ(readFile(file("netplan_prejson.txt")), "{\n\t\"netcard_info\":\t[]\n}");
}

TEST_F(NetFiles, AnAddressThatIsNotIPv4IsNeverWritten)
{
    // One part of the address is empty. The refusal drops both the file and its change bit, so the
    // caller is not told of a change that was not written.
    edit.cards["eth0"][0] = "192.168..20";
    EXPECT_EQ(save() & NET_CARDS_CHANGED, 0);
    EXPECT_FALSE(QFile::exists(file("netplan_prejson.txt")));
}

TEST_F(NetFiles, HostsFilesForTheNewHostName)
{
    struct Case {
        const char* what;
        QByteArray system;
        QByteArray want;
    };
    const QList<Case> cases = {
        {"address line before the first comment is dropped", "10.0.0.5\tscanner\n# comment\n10.0.0.6\tprinter\n",
         "127.0.1.1\tpress-12\n127.0.0.1\tpress-12\n\n\n# comment\n10.0.0.6\tprinter\n\n"},
        {"no comment line: every line kept", "10.0.0.5\tscanner\n",
         "127.0.1.1\tpress-12\n127.0.0.1\tpress-12\n\n\n10.0.0.5\tscanner\n\n"},
        {"blanks before # do not make a comment line", "10.0.0.5 a\n  # indented\n10.0.0.6 b",
         "127.0.1.1\tpress-12\n127.0.0.1\tpress-12\n\n\n10.0.0.5 a\n  # indented\n10.0.0.6 b\n"},
        {"comment first: nothing dropped", "# only\n", "127.0.1.1\tpress-12\n127.0.0.1\tpress-12\n\n\n# only\n\n"},
        // Debian's layout: the localhost line goes with the old host line, its name stays.
        {"localhost keeps its address", kDebianHosts,
         "127.0.1.1\tpress-12\n127.0.0.1\tpress-12 localhost\n\n\n"
         "# The following lines are desirable for IPv6 capable hosts\n::1     localhost ip6-localhost ip6-loopback\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        edit.hostName = "press-12";
        EXPECT_EQ(save(c.system), NET_HOST_CHANGED);
        EXPECT_EQ(readFile(file("ls_hostname")), "press-12");
        EXPECT_EQ(readFile(file("ls_hosts")), c.want);
        // The link is on here, so the edited name stays. With the link switched off it is set back
        // to the one in force.
        EXPECT_EQ(edit.hostName, "press-12");
    }
}

TEST_F(NetFiles, EachChangeOfAFileWithoutCommentsAddsFourLines)
{
    // The output of each round is the input of the next. Without a comment line nothing is
    // dropped, so after the second round the lines for b2 stand above those for a1.
    QByteArray hosts = "10.0.0.5\tscanner\n";
    for (const char* name : {"a1", "b2"}) {
        edit.hostName = name;
        ASSERT_EQ(save(hosts), NET_HOST_CHANGED);
        const QByteArray next = readFile(file("ls_hosts"));
        // Four lines at the top, the whole old file below (its final line break ends one more line).
        EXPECT_EQ(next, "127.0.1.1\t" + QByteArray(name) + "\n127.0.0.1\t" + name + "\n\n\n" + hosts + "\n");
        hosts = next;
        inForce.hostName = name;
    }
}

TEST_F(NetFiles, AHostsFileBeyond8KiBIsKeptWhole)
{
    // A comment comes first so that no line is dropped, and the complete text must reappear at the
    // end of the result. At 20000 bytes it is well past 8192.
    QByteArray big = "# head\n";
    while (big.size() < 20000)
        big += "10.9.9.9\tsome-long-host-name-of-the-plant\n";
    edit.hostName = "press-12";
    ASSERT_EQ(save(big), NET_HOST_CHANGED);
    EXPECT_TRUE(readFile(file("ls_hosts")).endsWith(big + "\n"));
}

TEST_F(NetFiles, UnreadableSystemHostsUsesTheOldCopy)
{
    // This earlier copy takes the place of the system's file and is then overwritten with the
    // result, so it has to be read before the write begins.
    testsupport::writeFile(file("ls_hosts"), "# before\n");
    edit.hostName = "press-12";
    ASSERT_EQ(save(std::nullopt), NET_HOST_CHANGED);
    EXPECT_EQ(readFile(file("ls_hosts")), "127.0.1.1\tpress-12\n127.0.0.1\tpress-12\n\n\n# before\n\n");
}

TEST_F(NetFiles, LinkSwitchAndLinkSettings)
{
    // The toggle bit is set when the switch differs from the record in force. The settings bit is
    // set when a link setting differs and the link is on after the edit, so the same four changes
    // give 0 with the link off. The last case sets both.
    struct Case {
        const char* what;
        int liveNet, editNet;
        std::function<void(WizardPara&)> change;
        int want;
    };
    const QList<Case> cases = {
        {"switching on alone", 0, 1, [](WizardPara&) {}, NET_LINK_TOGGLED},
        {"switching off alone", 1, 0, [](WizardPara&) {}, NET_LINK_TOGGLED},
        {"link card, link on", 1, 1, [](WizardPara& p) { std::strcpy(p.cntNetUseName, "null"); }, NET_LINK_SETTINGS_CHANGED},
        {"video type, link on", 1, 1, [](WizardPara& p) { p.cntNetVideoType = 2; }, NET_LINK_SETTINGS_CHANGED},
        {"frame rate, link on", 1, 1, [](WizardPara& p) { p.cntNetFps = 3; }, NET_LINK_SETTINGS_CHANGED},
        {"NG video, link on", 1, 1, [](WizardPara& p) { p.cntNetNgVideo = 1; }, NET_LINK_SETTINGS_CHANGED},
        {"link settings, link off", 0, 0,
         [](WizardPara& p) {
             std::strcpy(p.cntNetUseName, "eth1");
             p.cntNetVideoType = 2;
             p.cntNetFps = 3;
             p.cntNetNgVideo = 1;
         },
         0},
        {"switching on with a new video type", 0, 1, [](WizardPara& p) { p.cntNetVideoType = 1; },
         NET_LINK_TOGGLED | NET_LINK_SETTINGS_CHANGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        live.cntNet = c.liveNet;
        editCopy.cntNet = c.editNet;
        c.change(editCopy);
        EXPECT_EQ(save(), c.want);
        // Link changes are reported by bits alone; they live in the parameter record and need none
        // of the files.
        EXPECT_TRUE(written().isEmpty());
    }
}

TEST_F(NetFiles, LinkOffWithANewHostNameWritesTheFilesButKeepsTheNameInForce)
{
    live.cntNet = 1;
    editCopy.cntNet = 0;
    edit.hostName = "press-12";
    EXPECT_EQ(save(), NET_LINK_TOGGLED | NET_HOST_CHANGED);
    EXPECT_EQ(readFile(file("ls_hostname")), "press-12");
    // Although the host files carry the new name, the edit is set back to the old one when the
    // link is switched off in the same commit.
    EXPECT_EQ(edit.hostName, "mould-07");
}

TEST_F(NetFiles, AnInvalidHostNameWritesNoHostFile)
{
    // Written as it stands, the line break in the name would add a line of its own to the hosts
    // file. The name is refused as a whole and not cut at the first bad character.
    edit.hostName = "press 12\n127.0.0.1 evil";
    EXPECT_EQ(save(), 0);
    EXPECT_TRUE(written().isEmpty());
}

TEST(NetChecks, HostNames)
{
    for (const char* good : {"a", "mould-07", "press.plant-3.local", "A1"})
        EXPECT_TRUE(ValidHostName(good)) << good;
    // A single label of 64 characters is too long. The last bad name has labels of 30 and 34,
    // which are each short enough, but with the dot it comes to 65 characters in total.
    const QString longLabel(64, 'a');
    for (const QString& bad : {QString(), QString("-a"), QString("a-"), QString("a b"), QString("a..b"), QString("a\tb"),
                               QString("a#b"), QString("ä"), longLabel, QString(30, 'a') + "." + QString(34, 'b')})
        EXPECT_FALSE(ValidHostName(bad)) << bad.toStdString();
}

TEST(NetChecks, EditsRefusedBeforeTheCommitAsks)
{
    const NetCard inForce = TwoCards();
    NetCard edit = inForce;
    EXPECT_TRUE(CheckNetworkEdits(edit, inForce).isEmpty());
    edit.cards["eth1"][1] = "255.0.255.0";
    EXPECT_EQ(CheckNetworkEdits(edit, inForce), gaLanStr[1150][gLan].arg("eth1"));
    edit = inForce;
    edit.cards["eth0"][2] = "300.1.1.1";
    EXPECT_EQ(CheckNetworkEdits(edit, inForce), gaLanStr[1150][gLan].arg("eth0"));
    edit = inForce;
    edit.hostName = "bad name";
    EXPECT_EQ(CheckNetworkEdits(edit, inForce), gaLanStr[1151][gLan]);
    // The system's own values pass as they are, even a name the check would not take.
    NetCard odd = inForce;
    odd.hostName = "odd_name";
    EXPECT_TRUE(CheckNetworkEdits(odd, odd).isEmpty());
}

TEST(RegisterMac, KeepsOtherCardsReplacesOwnLinesAndDropsBrokenOnes)
{
    const NetCard n = TwoCards();
    const QByteArray old = "00:1a:2b:3c:4d:5e=1.1.1.1;255.0.0.0;0.0.0.0\n"
                           "ff:ff:ff:00:00:01=10.5.5.5;255.255.255.0;10.5.5.1\n"
                           "no separator here\n"
                           "a=b=c\n";
    // The callback supplies a card's MAC as the system reports it. eth0's MAC matches the first
    // old line, which is replaced by the current values; eth1 gives nothing and gets no line. The
    // unknown card ff:ff:ff:00:00:01 stays, and lines without exactly one "=" are dropped.
    const auto text = RegisterMacText(old, n, [](const QString& card) -> std::optional<QString> {
        if (card == "eth0")
            return QString("00:1a:2b:3c:4d:5e");
        return std::nullopt;  // eth1's address file cannot be read
    });
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "00:1a:2b:3c:4d:5e=192.168.1.20;255.255.255.0;192.168.1.1\n"
                     "ff:ff:ff:00:00:01=10.5.5.5;255.255.255.0;10.5.5.1\n");
    // If no card's MAC can be read, the result is nullopt and not an empty text, so a caller can
    // tell "nothing to write" from an empty file.
    EXPECT_FALSE(RegisterMacText("", n, [](const QString&) { return std::nullopt; }));
}

TEST(RegisterMac, CommittedNetworkReachesTheSystemFolderOfTheSimulatedTree)
{
    nettest::FakeNetTree tree;
    testsupport::writeFile("cnt_net/ls_hostname", "press-12");
    testsupport::writeFile("cnt_net/ls_hosts", "127.0.1.1\tpress-12\n");
    // The register keeps lines of other cards, so a file left by another test would add lines to
    // the exact text expected below.
    QFile::remove("cnt_net/registermac.txt");
    ApplyCommittedNetwork(TwoCards());
    EXPECT_EQ(readFile("cnt_net/registermac.txt"), "00:1a:2b:3c:4d:5e=192.168.1.20;255.255.255.0;192.168.1.1\n"
                                                   "00:1a:2b:3c:4d:5f=10.0.0.7;255.0.0.0;0.0.0.0\n");
    // The two host files written beforehand must arrive unchanged, under the names hostname and
    // hosts without the ls_ prefix.
    EXPECT_EQ(readFile(QDir(tree.paths().etc).filePath("hostname")), "press-12");
    EXPECT_EQ(readFile(QDir(tree.paths().etc).filePath("hosts")), "127.0.1.1\tpress-12\n");
}
