// The network page of the settings screen over a simulated interface tree with two cards: what it
// shows, what editing stores in the link's working copy, the link switch and link card, the files a
// commit writes from it, and the connection test's verdicts for scripted replies.
#include "tests/settings/settingsfixture.h"

#include "core/messagetable.h"
#include "network/cnt_net.h"
#include "network/othernetwidget.h"
#include "settings/netconfig.h"
#include "settings/netpage.h"
#include "tests/network/netfixture.h"
#include "tests/testsupport.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"

#include <QSettings>
#include <QSignalSpy>

#include <cstring>

using settingstest::SettingsTest;
using nettest::FakeNetTree;
using nettest::ScriptedNet;

namespace {

// Drives the network page through the real settings screen while a fake interface tree and a
// scripted net stand in for the system. SetUp builds those two first, then the link, publishes the
// link through gpNet and lets enter() open the screen on the page. The tests change widgets and
// compare netCard (addresses in force), editNetCard (the working copy) and gpWParaBak, whose
// cntNetUseName names the link card. SaveNetParam is the last step of that path: it returns 0 when
// the two card lists agree and NET_CARDS_CHANGED when they differ.
class NetPage : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // A card file left by an earlier test would break the check that nothing was written, so
        // it goes before anything else is set up.
        QFile::remove("cnt_net/netplan_prejson.txt");
        tree = std::make_unique<FakeNetTree>();
        testsupport::writeFile(QDir(tree->paths().etc).filePath("hostname"), "mould-07\n");
        net = std::make_unique<ScriptedNet>();
        link = std::make_unique<CNT_Net>();
        gpNet = link.get();
        // The common starting state, set before the screen opens and loads it: no password use,
        // link switched on, eth0 as link card. Tests rely on it for the ticked card box and the
        // six visible link controls.
        gpWPara->isPswUsed = 0;
        gpWPara->cntNet = 1;
        std::strcpy(gpWPara->cntNetUseName, "eth0");
        enter();
    }
    void TearDown() override
    {
        // The base teardown runs while gpNet still points to a live link. The pointer is cleared
        // before the link is destroyed, and the scripted net and the tree go last, the reverse of
        // SetUp.
        SettingsTest::TearDown();
        gpNet = nullptr;
        link.reset();
        net.reset();
        tree.reset();
    }
    // Opens the settings as "System Param" does and goes to the network page.
    void enter()
    {
        // Closing first lets a test call this again after swapping the cards, so that the screen
        // is opened afresh.
        close();
        gpWin->SlotSystemPara();
        ASSERT_TRUE(screen()->isVisible());
        // The level is raised after the screen has opened and before the page change, so that the
        // maintenance check does not hold up SlotToNetwork.
        gpWin->accessLevel = ACCESS_ADVANCED;
        screen()->SlotToNetwork();
        ASSERT_EQ(screen()->page, PAGE_NETWORK);
    }
    QStringList fields() const
    {
        // Address, mask, gateway: the same order as the three entries of a card list, so the
        // result compares directly with kEth0 or with an entry of editNetCard.
        return {screen()->ipEdit->getTextIP(), screen()->maskEdit->getTextIP(), screen()->gatewayEdit->getTextIP()};
    }
    // Types `text` into part `k` of an address editor, as the keypad does.
    static void type(EditIP* e, int k, const QString& text) { e->ipFields[k]->setText(text); }
    int shownLinkControls() const
    {
        // isVisibleTo ignores whether the screen itself is on display, but a control hidden by the
        // link switch or by another page being current is not counted.
        int n = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{screen()->hostNameEdit, screen()->useCardCheck,
                                                          screen()->testConnectionButton, screen()->videoTypeCombo,
                                                          screen()->fpsCombo, screen()->otherNetButton})
            n += w->isVisibleTo(screen());
        return n;
    }

    // Declared in the order they are built; members are destroyed in reverse, so the link would
    // still go before the net and the tree.
    std::unique_ptr<FakeNetTree> tree;
    std::unique_ptr<ScriptedNet> net;
    std::unique_ptr<CNT_Net> link;
};

const QStringList kEth0{"192.168.1.20", "255.255.255.0", "192.168.1.1"};
// The zero gateway matters: the typing test fills it in part by part.
const QStringList kEth1{"10.0.0.7", "255.0.0.0", "0.0.0.0"};

}  // namespace

TEST_F(NetPage, ShowsTheCardsOfTheSystemAndTheLinkCard)
{
    ASSERT_EQ(screen()->cardCombo->count(), 2);
    EXPECT_EQ(screen()->cardCombo->itemText(0), "eth0");
    EXPECT_EQ(screen()->cardCombo->itemText(1), "eth1");
    EXPECT_EQ(fields(), kEth0);
    EXPECT_EQ(screen()->cardMac, "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(screen()->hostNameEdit->text(), "mould-07");
    EXPECT_TRUE(screen()->useCardCheck->value());

    // One index change refills the address fields, the MAC and the tick. The tick compares the
    // card shown with the link card's name, so it is off for eth1 and returns with eth0.
    screen()->cardCombo->setCurrentIndex(1);
    EXPECT_EQ(fields(), kEth1);
    EXPECT_EQ(screen()->cardMac, "00:1a:2b:3c:4d:5f");
    EXPECT_FALSE(screen()->useCardCheck->value());
    screen()->cardCombo->setCurrentIndex(0);
    EXPECT_TRUE(screen()->useCardCheck->value());
    // Choosing and filling leave the working copy as it was, and the link card too.
    EXPECT_EQ(gpNet->editNetCard.cards, gpNet->netCard.cards);
    EXPECT_STREQ(gpWParaBak->cntNetUseName, "eth0");
    EXPECT_EQ(screen()->SaveNetParam(), 0);
}

TEST_F(NetPage, PressingTheLinkCardBoxStoresTheCardShownOrNull)
{
    screen()->cardCombo->setCurrentIndex(1);
    // The first press stores the name of the card shown; the second stores the word "null", not an
    // empty name.
    kit::click(screen()->useCardCheck);
    EXPECT_TRUE(screen()->useCardCheck->value());
    EXPECT_STREQ(gpWParaBak->cntNetUseName, "eth1");
    kit::click(screen()->useCardCheck);
    EXPECT_STREQ(gpWParaBak->cntNetUseName, "null");
    // A card chosen afterwards only sets the tick.
    std::strcpy(gpWParaBak->cntNetUseName, "eth0");
    // The second press left "null", so the name was put back by hand just before. Going from index
    // 1 to 0 is a real change, which the combo needs in order to signal.
    screen()->cardCombo->setCurrentIndex(0);
    EXPECT_TRUE(screen()->useCardCheck->value());
    EXPECT_STREQ(gpWParaBak->cntNetUseName, "eth0");
}

TEST_F(NetPage, TypedAddressesGoToTheCardShownAndReachTheCardFile)
{
    screen()->cardCombo->setCurrentIndex(1);
    type(screen()->gatewayEdit, 3, "254");
    type(screen()->gatewayEdit, 0, "10");
    EXPECT_EQ(gpNet->editNetCard.cards["eth1"], (QStringList{"10.0.0.7", "255.0.0.0", "10.0.0.254"}));
    EXPECT_EQ(gpNet->editNetCard.cards["eth0"], kEth0);
    EXPECT_EQ(screen()->SaveNetParam(), netconfig::NET_CARDS_CHANGED);
    const QByteArray json = testsupport::readFile("cnt_net/netplan_prejson.txt");
    // The text sought includes the tab after the colon, so this also pins the layout of the file.
    EXPECT_TRUE(json.contains("\"gateway\":\t\"10.0.0.254\"")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"name\":\t\"eth0\"")) << "every card of the working copy";
}

TEST_F(NetPage, WirelessCardsAndShortListsStoreNothing)
{
    // The cards are replaced after SetUp has already opened the screen, hence the second enter().
    tree->setCards({{"wlan0", "aa:bb:cc:00:00:01", "172.16.0.5", "255.255.0.0", 1}, {"eth0", "00:1a:2b:3c:4d:5e", "192.168.1.20", "255.255.255.0", 1}});
    enter();
    // eth0 as a list of two entries, in force and in the working copy alike.
    gpNet->netCard.cards["eth0"].removeLast();
    gpNet->editNetCard.cards = gpNet->netCard.cards;
    // The lists were changed behind the page's back, so it has to be refilled. Cards are then
    // looked up by name, which keeps the test independent of their order in the combo.
    screen()->InitCntNetWidget();
    screen()->cardCombo->setCurrentIndex(screen()->cardCombo->findText("wlan0"));
    EXPECT_EQ(fields(), (QStringList{"172.16.0.5", "255.255.0.0", "0.0.0.0"}));
    type(screen()->ipEdit, 3, "99");
    EXPECT_EQ(screen()->ipEdit->getTextIP(), "172.16.0.99");
    // A card without three entries keeps the fields as they stood and stores nothing either.
    screen()->cardCombo->setCurrentIndex(screen()->cardCombo->findText("eth0"));
    EXPECT_EQ(screen()->ipEdit->getTextIP(), "172.16.0.99");
    type(screen()->ipEdit, 3, "42");
    // Both edits would show up here. With the lists still equal the commit has nothing to report
    // and writes no card file.
    EXPECT_EQ(gpNet->editNetCard.cards, gpNet->netCard.cards);
    EXPECT_EQ(screen()->SaveNetParam(), 0);
    EXPECT_FALSE(QFile::exists("cnt_net/netplan_prejson.txt"));
}

TEST_F(NetPage, TheLinkSwitchShowsAndHidesTheSixLinkControlsAtOnce)
{
    EXPECT_EQ(shownLinkControls(), 6);
    // The switch acts at once, without a call to DoChangePage.
    screen()->cntNetCheck->setValue(0);
    EXPECT_FALSE(screen()->linkControlsShown);
    EXPECT_EQ(shownLinkControls(), 0);
    screen()->cntNetCheck->setValue(1);
    EXPECT_EQ(shownLinkControls(), 6);

    // Loading on another page follows the switch but shows none of them.
    close();
    gpWPara->cntNet = 0;
    open();
    EXPECT_FALSE(screen()->linkControlsShown);
    close();
    gpWPara->cntNet = 1;
    open();
    // The flag and what is visible are separate: the flag follows the switch on loading, while the
    // system page still shows none of the six.
    EXPECT_TRUE(screen()->linkControlsShown);
    EXPECT_EQ(screen()->page, PAGE_SYSTEM);
    EXPECT_EQ(shownLinkControls(), 0);
}

TEST_F(NetPage, AddressesChangedBySystemAfterOpeningAreADifferenceAtTheCommit)
{
    close();
    // The first look at the cards gives eth0 the address ending in .20 in both lists. Going to the
    // network page after the swap refreshes only netCard to .30, so the lists differ although
    // nobody typed anything.
    gpWin->SlotSystemPara();
    tree->setCards({{"eth0", "00:1a:2b:3c:4d:5e", "192.168.1.30", "255.255.255.0", 1},
                    {"eth1", "00:1a:2b:3c:4d:5f", "10.0.0.7", "255.0.0.0", 1}});
    gpWin->accessLevel = ACCESS_ADVANCED;
    screen()->SlotToNetwork();
    EXPECT_EQ(gpNet->netCard.cards["eth0"][0], "192.168.1.30");
    EXPECT_EQ(gpNet->editNetCard.cards["eth0"][0], "192.168.1.20");
    EXPECT_EQ(screen()->SaveNetParam(), netconfig::NET_CARDS_CHANGED);
}

TEST_F(NetPage, ConnectionTestVerdicts)
{
    // Written after SetUp has opened the screen, so the test button has to pick up the address
    // later than that.
    QSettings(QStringLiteral("station.ini"), QSettings::IniFormat).setValue("net/internetProbeAddress", "203.0.113.9");
    // `want` is the whole result text and `commands` the exact run of commands in order, so an
    // extra ping fails a case as surely as a missing one.
    struct Case {
        const char* what;
        QByteArray route;
        QByteArray lan, internet;
        bool client;
        QString want;
        QStringList commands;
    };
    // Expected texts come from the message table in the current language, so the test does not
    // depend on which one is set.
    const QString lanOk = gaLanStr[420][gLan], lanNg = gaLanStr[421][gLan], netOk = gaLanStr[422][gLan],
                  netNg = gaLanStr[423][gLan], srvOk = gaLanStr[439][gLan], srvNg = gaLanStr[440][gLan];
    const QStringList all{"ip route show", "ping 192.168.1.1 -w 2", "ping 203.0.113.9 -w 3"};
    // A full verdict joins three texts with commas: gateway, internet, client. The last three
    // routes give no usable gateway, so text 419 stands alone, nothing is pinged and the connected
    // client is not mentioned.
    const QList<Case> cases = {
        {"gateway answers, internet not, client connected", "default via 192.168.1.1 dev eth0 proto static \n",
         ScriptedNet::Reply("192.168.1.1", "0.412"), ScriptedNet::NoReply("203.0.113.9"), true,
         lanOk + "," + netNg + "," + srvOk, all},
        {"everything answers, no client", "default via 192.168.1.1 dev eth0\n", ScriptedNet::Reply("192.168.1.1", "1.05"),
         ScriptedNet::Reply("203.0.113.9", "23.1"), false, lanOk + "," + netOk + "," + srvNg, all},
        {"a time of exactly 0 is no answer", "default via 192.168.1.1 dev eth0\n", ScriptedNet::Reply("192.168.1.1", "0"),
         ScriptedNet::Reply("203.0.113.9", "0.000"), false, lanNg + "," + netNg + "," + srvNg, all},
        {"via followed by one word only", "default via 192.168.1.1", {}, {}, true, gaLanStr[419][gLan], {"ip route show"}},
        {"no route at all", "", {}, {}, true, gaLanStr[419][gLan], {"ip route show"}},
        {"a gateway word that is no address is never pinged", "default via -f eth0 x\n", {}, {}, true,
         gaLanStr[419][gLan], {"ip route show"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net->route = c.route;
        // The reply function refers to this case by reference, so it is replaced on each pass
        // before the button is pressed.
        net->ping = [&](const QString& target) { return target == "192.168.1.1" ? c.lan : c.internet; };
        // The command log and the client flag carry over between cases and must be set anew before
        // the press.
        net->mem->lines.clear();
        link->clientAlive = c.client;
        screen()->testConnectionButton->click();
        EXPECT_EQ(screen()->pingResult, c.want);
        EXPECT_EQ(net->mem->lines, c.commands);
    }
    link->clientAlive = false;
}

TEST_F(NetPage, EachPressMarksBusyThenReplacesTheWholeText)
{
    // The verdict test writes this key to the same settings file, so it is removed here to make
    // the result independent of test order.
    QSettings(QStringLiteral("station.ini"), QSettings::IniFormat).remove("net/internetProbeAddress");
    net->mem->lines.clear();
    screen()->pingResult = "LAN OK,Internet NG,Server NG*";
    QString seenWhileRunning;
    // The ping runs inside SlotCheckPing, which makes this the place to catch the interim text:
    // the old text with one more star, so "*" has become "**".
    net->ping = [&](const QString& target) {
        seenWhileRunning = screen()->pingResult;
        return ScriptedNet::Reply(target, "0.5");
    };
    screen()->SlotCheckPing();
    EXPECT_EQ(seenWhileRunning, "LAN OK,Internet NG,Server NG**");
    EXPECT_EQ(screen()->pingResult, gaLanStr[420][gLan] + "," + gaLanStr[423][gLan] + "," + gaLanStr[440][gLan])
        << "no probe address set: no internet ping";
    EXPECT_EQ(net->mem->lines, (QStringList{"ip route show", "ping 192.168.1.1 -w 2"}));
    // The text stays across page changes.
    screen()->SlotToCommon();
    gpWin->accessLevel = ACCESS_ADVANCED;
    screen()->SlotToNetwork();
    EXPECT_EQ(screen()->pingResult, gaLanStr[420][gLan] + "," + gaLanStr[423][gLan] + "," + gaLanStr[440][gLan]);
}

TEST(PingReplies, LinesWithTimeCount)
{
    // A line counts only with "time=" followed by a number other than zero. The summary line has
    // numbers but no "time=", and "time=abc" yields no number.
    EXPECT_TRUE(netpage::PingAnswered("64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.412 ms\n"));
    EXPECT_FALSE(netpage::PingAnswered("rtt min/avg/max/mdev = 0.412/0.412/0.412/0.000 ms\n"));
    EXPECT_FALSE(netpage::PingAnswered("64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0 ms\n"));
    EXPECT_FALSE(netpage::PingAnswered("time=abc ms\n"));
    EXPECT_FALSE(netpage::PingAnswered(""));
}

TEST_F(NetPage, PicturesOfTheNetworkPageWithItsCardsAtBothLayouts)
{
    KIT_SHOTS_OR_SKIP();
    testsupport::writeFile("cnt_net/u2rj45name.txt", "eth0");
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{1920, 1080}}) {
        // Size first, then the pads and a new screen, so that each picture comes from a screen
        // built for its own layout.
        kit::setScreen(w, h);
        kit::ensurePads();
        gpWPara->factoryParam = 1;
        *gpWParaBak = *gpWPara;
        // Both working copies are brought level with the values in force, so the picture shows no
        // pending edits.
        gpNet->editNetCard = gpNet->netCard;
        WizardParaWidget s(gpWin);
        s.show();
        s.page = PAGE_NETWORK;
        s.DoChangePage();
        s.pingResult = gaLanStr[420][gLan] + "," + gaLanStr[423][gLan] + "," + gaLanStr[439][gLan];
        s.update();
        settingstest::ShotOnScreen(&s, QStringLiteral("netpage-cards-%1x%2").arg(w).arg(h));
        s.hide();
    }
    // Puts back the small layout for the tests that follow.
    kit::setScreen(1024, 768);
}

TEST_F(NetPage, OtherSettingsReturnLeavesTheEditCopyConfirmReadsTheFieldsBack)
{
    OtherNetWidget* d = gpWin->otherNetWidget;
    ASSERT_TRUE(d);
    ASSERT_TRUE(screen()->otherNetButton->isEnabled());
    std::strcpy(gpWParaBak->cntNetMsgTechName, "Zhang");
    std::strcpy(gpWParaBak->cntNetProName, "外壳");
    gpWParaBak->cntNetCavity = 4;
    const WizardPara before = *gpWParaBak;

    // Both passes type the same values, so the button that closes the dialog accounts for the
    // different outcome.
    auto typeAll = [d] {
        d->smsCheck->setValue(1);
        d->techNameEdit->setText("Li");
        d->techPhoneEdit->setText("13800138000");
        d->ngVideoCheck->setValue(1);
        d->operatorEdit->setText("Wang");
        d->cavityEdit->setText("12x");
        d->capacityEdit->setText("abc");
        d->batchEdit->setText("  -7");
    };
    {
        // The callback is in place before the click because the dialog is filled, checked and
        // closed while it is showing.
        kit::WhenShown shown(d, [&] {
            EXPECT_EQ(d->page, OtherNetWidget::PAGE_NOTIFY);
            EXPECT_EQ(d->techNameEdit->text(), "Zhang");
            EXPECT_EQ(d->productCombo->currentText(), "外壳");
            EXPECT_EQ(d->cavityEdit->text(), "4");
            typeAll();
            d->noButton->click();
        });
        screen()->otherNetButton->click();
        EXPECT_EQ(shown.shown, 1);
    }
    EXPECT_EQ(std::memcmp(&before, gpWParaBak, sizeof before), 0) << "Return changes nothing";
    EXPECT_FALSE(d->chkTimer->isActive());

    {
        kit::WhenShown shown(d, [&] {
            typeAll();
            d->productCombo->clear();
            d->productCombo->addItem(QString(60, QChar(0x58F3)));  // 180 bytes of UTF-8
            // The port check is started on purpose, so that closing the dialog has a running timer
            // to stop.
            d->SlotStartChk();
            d->yesButton->click();
        });
        screen()->SlotNetOthers();
        EXPECT_EQ(shown.shown, 1);
    }
    EXPECT_EQ(gpWParaBak->cntNetAlarmSms, 1);
    EXPECT_STREQ(gpWParaBak->cntNetMsgTechName, "Li");
    EXPECT_STREQ(gpWParaBak->cntNetMsgTechNum, "13800138000");
    EXPECT_EQ(gpWParaBak->cntNetNgVideo, 1);
    EXPECT_STREQ(gpWParaBak->cntNetOperator, "Wang");
    // Number fields keep the leading number: "12x" gives 12, "abc" gives 0 and "  -7" gives -7.
    EXPECT_EQ(gpWParaBak->cntNetCavity, 12);
    EXPECT_EQ(gpWParaBak->cntNetCapacity, 0);
    EXPECT_EQ(gpWParaBak->cntNetBatch, -7);
    const QByteArray product(gpWParaBak->cntNetProName);
    EXPECT_EQ(product.size(), 99) << "33 whole characters of three bytes";
    // A cut in the middle of a character would decode to a replacement character, so equality
    // shows that the 180 bytes were cut between characters.
    EXPECT_EQ(QString::fromUtf8(product), QString(33, QChar(0x58F3)));
    EXPECT_FALSE(d->chkTimer->isActive()) << "closing stops the port check";
}
