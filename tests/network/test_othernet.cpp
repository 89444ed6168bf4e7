// The dialog of other network settings on the station's main window: its pages, the network
// client's product and reminder replies, the requests, the statistics reset, the Wi-Fi entry (both
// files byte for byte, mode 0600), the server database, the port-state page, and pictures of every
// page at both layouts.
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "network/cnt_net.h"
#include "network/othernetwidget.h"
#include "support/imagegeometry.h"
#include "tests/network/netfixture.h"
#include "tests/testsupport.h"
#include "tests/widgets/kitfixture.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"
#include "widgets/edit.h"
#include "widgets/kitfont.h"

#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <ctime>

using nettest::Card;
using nettest::FakeNetTree;
using nettest::ScriptedNet;
using testsupport::readFile;

namespace {

// The dialog belongs to the main window, which is built once and shared by the whole suite, so
// texts and table rows survive from one test to the next. The simulated system and the link are
// made anew for each test and published through gpNet.
class OtherNet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::ensureMainWindow(); }
    void SetUp() override
    {
        ASSERT_TRUE(gpWin && gpWin->otherNetWidget);
        d = gpWin->otherNetWidget;
        // Tests change the parameters in place, so the whole structure is copied here and written
        // back in TearDown.
        saved = *gpWPara;
        tree = std::make_unique<FakeNetTree>();
        // The tree has to stand before the link, whose constructor reads the interfaces.
        link = std::make_unique<CNT_Net>();
        gpNet = link.get();
        dialogseam::clearQueue();
    }
    void TearDown() override
    {
        // Closing stops the timer of the port page, which could otherwise fire into the next test.
        d->SlotCloseWgt();
        d->hide();
        dialogseam::clearQueue();
        // Cleared before the link is destroyed, so the global never points to a deleted object.
        gpNet = nullptr;
        link.reset();
        tree.reset();
        *gpWPara = saved;
    }
    // The combo's entries from top to bottom, so a comparison covers their order too.
    QStringList products() const
    {
        QStringList out;
        for (int i = 0; i < d->productCombo->count(); ++i)
            out << d->productCombo->itemText(i);
        return out;
    }
    // Builds the server database anew with rows for the given keys only, which lets a test leave
    // out a setting on purpose. A key that is not in the table of values below would be stored
    // with an empty value.
    void sysconf(const QStringList& keys)
    {
        QDir().mkpath("cnt_net");
        QFile::remove("cnt_net/sysconf.db");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "sysconf-fixture");
            db.setDatabaseName("cnt_net/sysconf.db");
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("CREATE TABLE info_sysconf (值 TEXT, 信息名称 TEXT)"));
            const QMap<QString, QString> values{{"serverip_info", "10.1.2.3"}, {"serverip_file", "10.1.2.4"},
                                                {"serverport_info", "8080"}, {"serverport_file", "21"}};
            for (const QString& k : keys) {
                // The table has the value column first and the name column second, so the value is
                // bound before the key.
                q.prepare("INSERT INTO info_sysconf VALUES (?, ?)");
                q.addBindValue(values[k]);
                q.addBindValue(k);
                ASSERT_TRUE(q.exec());
            }
            // The database is closed and its handles leave the scope before the connection is
            // removed. Qt requires this order, and it also lets the next call use the same
            // connection name again.
            db.close();
        }
        QSqlDatabase::removeDatabase("sysconf-fixture");
    }
    // Reads the table back over a connection of its own, so it shows what is in the file and not
    // what the dialog has in its fields. A file that cannot be opened gives an empty map.
    QMap<QString, QString> stored()
    {
        QMap<QString, QString> out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "sysconf-read");
            db.setDatabaseName("cnt_net/sysconf.db");
            db.open();
            QSqlQuery q("SELECT 信息名称, 值 FROM info_sysconf", db);
            while (q.next())
                out[q.value(0).toString()] = q.value(1).toString();
            db.close();
        }
        QSqlDatabase::removeDatabase("sysconf-read");
        return out;
    }

    OtherNetWidget* d = nullptr;
    WizardPara saved;
    std::unique_ptr<FakeNetTree> tree;
    // Declared after the tree and so destroyed before it, the same order TearDown keeps.
    std::unique_ptr<CNT_Net> link;
};

// Builds a product reply as text: X and Y give
// {"result":[{"product_name":"X","id":0},{"product_name":"Y","id":1}]}. Names are not escaped, so
// they must hold no quotes or backslashes.
QByteArray Products(const QStringList& names)
{
    QByteArray body = "{\"result\":[";
    for (int i = 0; i < names.size(); ++i)
        body += (i ? "," : "") + QByteArray("{\"product_name\":\"") + names[i].toUtf8() + "\",\"id\":" + QByteArray::number(i) + "}";
    return body + "]}";
}

// Times are milliseconds since 1970, and the notification is set one hour, 3600000 ms, after the
// creation. A creation time of 0 therefore shows 00:00:00 and 01:00:00.
QByteArray Reminder(const char* who, qint64 created, const char* name)
{
    return QStringLiteral("{\"operator\":\"%1\",\"create_utc\":%2,\"notify_utc\":%3,\"duration\":30,\"reminder_name\":\"%4\"}")
        .arg(who)
        .arg(created)
        .arg(created + 3600000)
        .arg(name)
        .toUtf8();
}

}  // namespace

TEST_F(OtherNet, PagesShowTheirOwnWidgetsOnly)
{
    d->hideshow(OtherNetWidget::PAGE_DEVICE);
    EXPECT_EQ(d->page, OtherNetWidget::PAGE_DEVICE);
    // isVisibleTo asks whether the widget would show if the dialog did, so the pages can be
    // checked before the dialog itself is shown.
    EXPECT_TRUE(d->cavityEdit->isVisibleTo(d));
    EXPECT_FALSE(d->smsCheck->isVisibleTo(d));
    d->hideshow(OtherNetWidget::PAGE_WIFI);
    EXPECT_FALSE(d->cavityEdit->isVisibleTo(d));
    EXPECT_TRUE(d->wifiPasswordEdit->isVisibleTo(d));
    EXPECT_EQ(d->wifiPasswordEdit->echoMode(), QLineEdit::Password);
    d->hideshow(42);
    EXPECT_EQ(d->page, OtherNetWidget::PAGE_WIFI) << "a value outside the pages only repaints";
    // Shown, it keeps its own size, unlike the yes/no box it is made from.
    const QSize size = d->size();
    d->show();
    EXPECT_EQ(d->size(), size);
    EXPECT_EQ(size, SmallLayout() ? QSize(700, 500) : QSize(1800, 950));
}

TEST_F(OtherNet, ProductRepliesKeepTheChosenNameFirst)
{
    struct Case {
        const char* what;
        QStringList before;
        QByteArray reply;
        QStringList after;
    };
    // The name on top stays there and the others follow in the order of the reply, without a
    // second copy: Y with a reply of X, Y, Z gives Y, X, Z. A faulty entry spoils the whole reply,
    // so in the fourth case even the valid X is not taken over.
    const QList<Case> cases = {
        {"chosen name listed by the client", {"Y"}, Products({"X", "Y", "Z"}), {"Y", "X", "Z"}},
        {"chosen name the client does not list", {"W"}, Products({"X", "Y", "Z"}), {"W", "X", "Y", "Z"}},
        {"empty combo", {}, Products({"X", "Y"}), {"X", "Y"}},
        {"an entry without a name", {"W"}, "{\"result\":[{\"product_name\":\"X\"},{\"id\":2}]}", {"W"}},
        {"a name that is a number", {"W"}, "{\"result\":[{\"product_name\":5}]}", {"W"}},
        {"result that is no list", {"W"}, "{\"result\":{}}", {"W"}},
        {"not JSON", {"W"}, "result: X", {"W"}},
        {"UTF-8 names", {}, Products({"外壳-A", "盖"}), {"外壳-A", "盖"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d->productCombo->clear();
        d->productCombo->addItems(c.before);
        d->cnt_reset_product(QString::fromUtf8(c.reply));
        EXPECT_EQ(products(), c.after);
        // The chosen name must also be the selected one. A combo without entries has index -1 and
        // is left out of this check.
        if (!c.after.isEmpty()) {
            EXPECT_EQ(d->productCombo->currentIndex(), 0);
        }
    }
}

TEST_F(OtherNet, TheLinksRepliesReachTheDialog)
{
    OtherNetWidget dialog(gpWin);  // made while the link exists, as the main window makes it
    // The signal is emitted by hand, so the path from the link to the dialog is tested without a
    // socket or a client.
    emit link->SignalReply(SESSION_GET_PRODUCT, QString::fromUtf8(Products({"X", "Y"})));
    EXPECT_EQ(dialog.productCombo->count(), 2);
    dialog.show();
    dialog.hideshow(OtherNetWidget::PAGE_REMIND);
    emit link->SignalReply(SESSION_GET_REMIND_LIST, QString::fromUtf8("{\"result\":[" + Reminder("Li", 0, "a") + "]}"));
    EXPECT_EQ(dialog.remindModel->rowCount(), 1);
    // The body is a valid product reply, so only the kind of message can make the dialog ignore
    // it.
    emit link->SignalReply(SESSION_RECORD, QString::fromUtf8(Products({"Z"})));
    EXPECT_EQ(dialog.productCombo->count(), 2) << "another message is not the dialog's";
    dialog.hide();
}

TEST_F(OtherNet, ReminderRepliesFillTheTableOnlyWhileItIsShown)
{
    // The table shows local time. With the zone fixed to UTC the expected texts hold on any
    // machine, and tzset makes the C library take up the changed variable.
    qputenv("TZ", "UTC");
    tzset();
    const QByteArray three = "{\"result\":[" + Reminder("Li", 0, "clean nozzle") + "," + Reminder("Wang", 1700000000000, "oil") +
                             "," + Reminder("Chen", 1700000100000, "check") + "]}";
    d->show();
    d->hideshow(OtherNetWidget::PAGE_WIFI);
    d->cnt_reset_remind(QString::fromUtf8(three));
    EXPECT_EQ(d->remindModel->rowCount(), 0) << "another page shown";

    d->hideshow(OtherNetWidget::PAGE_REMIND);
    d->cnt_reset_remind(QString::fromUtf8(three));
    ASSERT_EQ(d->remindModel->rowCount(), 3);
    EXPECT_EQ(d->remindModel->item(0, 0)->text(), "Li");
    EXPECT_EQ(d->remindModel->item(0, 1)->text(), "70-01-01 00:00:00");
    EXPECT_EQ(d->remindModel->item(0, 2)->text(), "70-01-01 01:00:00");
    EXPECT_EQ(d->remindModel->item(0, 3)->text(), "30");
    EXPECT_EQ(d->remindModel->item(0, 4)->text(), "clean nozzle");
    // 1700000000000 ms is 2023-11-14 22:13:20 in UTC, shown with a year of two digits.
    EXPECT_EQ(d->remindModel->item(1, 1)->text(), "23-11-14 22:13:20");

    d->cnt_reset_remind("{\"result\":[]}");
    EXPECT_EQ(d->remindModel->rowCount(), 3) << "an empty list leaves the rows";
    // An entry with a member missing or of another type ends the list there.
    d->cnt_reset_remind(QString::fromUtf8("{\"result\":[" + Reminder("Li", 0, "a") +
                                          ",{\"operator\":\"Wu\",\"create_utc\":\"soon\"}," + Reminder("Chen", 0, "c") + "]}"));
    // Li is complete, Wu breaks off at the creation time, which is text instead of a number, and
    // Chen after it is not read. This gives two rows.
    ASSERT_EQ(d->remindModel->rowCount(), 2);
    EXPECT_EQ(d->remindModel->item(1, 0)->text(), "Wu");
    // The broken entry leaves its row half filled: the name is set, but the cell of the creation
    // time was never made and is null.
    EXPECT_FALSE(d->remindModel->item(1, 1));
    d->cnt_reset_remind("garbage");
    EXPECT_EQ(d->remindModel->rowCount(), 2);
    // The dialog is shared, so these rows would still be in the table when the next test begins.
    d->remindModel->removeRows(0, d->remindModel->rowCount());
}

TEST_F(OtherNet, RequestsGoOutOnlyWithTheLinkInForceAndAClient)
{
    // With both kinds of message enabled and the server marked open, an empty queue below can only
    // come from the switch or the missing client.
    link->whichSend[SESSION_GET_PRODUCT] = true;
    link->whichSend[SESSION_GET_REMIND_LIST] = true;
    link->serverOpen = true;
    link->clientAlive = true;
    gpWPara->cntNet = 0;
    // The two parameter sets disagree on purpose: the dialog has to go by gpWPara, so the 1 in
    // gpWParaBak must not let a request out.
    gpWParaBak->cntNet = 1;
    d->getProductButton->click();
    d->SlotRemind();
    EXPECT_EQ(link->sendQueue.Size(), 0);
    gpWPara->cntNet = 1;
    link->clientAlive = false;
    d->SlotStatistics();
    EXPECT_EQ(link->sendQueue.Size(), 0);
    link->clientAlive = true;
    d->SlotStatistics();
    d->SlotRemind();
    // One request from the statistics slot and one from the reminder slot. The calls refused
    // earlier were dropped and are not sent later.
    EXPECT_EQ(link->sendQueue.Size(), 2);
    EXPECT_EQ(d->page, OtherNetWidget::PAGE_REMIND);
}

TEST_F(OtherNet, StatisticsResetAskedNoKeepsEverythingYesRemovesTheRecords)
{
    // Two record files and one picture in each of three folders, which are the two kinds of data
    // the reset removes.
    const QStringList files{"cnt_net/data/Statistics", "cnt_net/data/ManualStop", "cnt_net/cnt_alarmimage/a.png",
                            "cnt_net/cnt_tempimage/b.png", "cnt_net/cnt_fail/c.png"};
    for (const QString& f : files)
        testsupport::writeFile(f, "x");
    // The answer is queued before the click, because the question is asked inside the slot and the
    // click returns only after it is answered.
    dialogseam::queueAnswer(dialogseam::Answer::No);
    d->resetStatisticsButton->click();
    for (const QString& f : files)
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    dialogseam::queueAnswer(dialogseam::Answer::Yes);
    d->SlotResetStatistics();
    for (const QString& f : files)
        EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    // The picture folders go together with their contents, while the data folder itself stays and
    // only loses its files.
    for (const char* dir : {"cnt_net/cnt_alarmimage", "cnt_net/cnt_tempimage", "cnt_net/cnt_fail"})
        EXPECT_FALSE(QFileInfo::exists(dir)) << dir;
    EXPECT_TRUE(QDir("cnt_net/data").exists());
}

TEST_F(OtherNet, WifiEntryWrittenByteForByteIntoBothFilesAndShownAgain)
{
    d->SlotWifi();
    EXPECT_EQ(d->page, OtherNetWidget::PAGE_WIFI) << "no entry file: the page opens all the same";
    d->wifiNameEdit->setText("Plant-2 North");
    d->wifiPasswordEdit->setText("s3cret phrase!");
    dialogseam::queueAnswer(dialogseam::Answer::Yes);
    d->updateWifiButton->click();
    // The entry is compared as bytes, so the tabs, the CR LF line ends and the order of the lines
    // are all part of what is checked.
    const QByteArray want = "network={\r\n\tssid=\"Plant-2 North\"\r\n\tpsk=\"s3cret phrase!\"\r\n\tproto=RSN\r\n}\r\n";
    const QString system = QDir(tree->paths().wpaDir).filePath("wlanpwd.conf");
    // The same entry goes to the program's own folder and to the system's folder, which the
    // simulated tree redirects.
    for (const QString& f : {QStringLiteral("cnt_net/wlanpwd.conf"), system}) {
        EXPECT_EQ(readFile(f), want) << f.toStdString();
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Masking with the six group and other bits and expecting none of them set proves that
        // only the owner can reach the pass phrase.
        EXPECT_EQ(QFile::permissions(f) & others, QFileDevice::Permissions()) << f.toStdString() << ": mode 0600";
        EXPECT_TRUE(QFile::permissions(f) & QFileDevice::ReadOwner);
    }
    // The fields are emptied first, so the texts seen afterwards can only have come from a file.
    d->wifiNameEdit->clear();
    d->wifiPasswordEdit->clear();
    d->SlotWifi();
    EXPECT_EQ(d->wifiNameEdit->text(), "Plant-2 North");
    EXPECT_EQ(d->wifiPasswordEdit->text(), "s3cret phrase!");
    // The pass phrase is in no log.
    EXPECT_FALSE(testsupport::diagnosticLog(".").contains("s3cret")) << "pass phrase logged";
}

TEST_F(OtherNet, WifiEntryReading)
{
    const QString system = QDir(tree->paths().wpaDir).filePath("wlanpwd.conf");
    d->wifiNameEdit->setText("old");
    d->wifiPasswordEdit->setText("old-pass");
    // An unquoted psk of 64 hexadecimal digits is the key itself rather than a phrase. The name is
    // still taken from this entry, while the password field keeps its old text.
    testsupport::writeFile(system, "network={\n\tssid=\"Hall\"\n\tpsk=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n}\n");
    d->SlotWifi();
    EXPECT_EQ(d->wifiNameEdit->text(), "Hall");
    EXPECT_EQ(d->wifiPasswordEdit->text(), "old-pass") << "an unquoted key is not a pass phrase";
}

TEST_F(OtherNet, WifiEntriesThatWouldBreakTheFileAreRefused)
{
    struct Case {
        const char* name;
        const char* pass;
    };
    // A quote or a line break in a value would end it early and change the lines that follow. The
    // others are a pass phrase of five characters, below the WPA minimum of eight, one with a
    // backslash, and an empty network name.
    for (const Case& c : {Case{"Hall\"\n\tpsk=\"x", "longenough"}, Case{"Hall", "short"}, Case{"Hall", "back\\slash1"},
                          Case{"", "longenough"}, Case{"Hall", "quote\"inside"}}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.pass);
        // Removed in each round, so a file found after the slot was written by this very case.
        QFile::remove("cnt_net/wlanpwd.conf");
        d->wifiNameEdit->setText(c.name);
        d->wifiPasswordEdit->setText(c.pass);
        dialogseam::queueAnswer(dialogseam::Answer::Yes);  // the question
        dialogseam::queueAnswer(dialogseam::Answer::Yes);  // the warning
        const int asked = dialogseam::answered().size();
        d->SlotUpdateWifi();
        EXPECT_FALSE(QFile::exists("cnt_net/wlanpwd.conf"));
        // Exactly two boxes per case, the question and then the warning. The count is compared
        // with the one taken before, because the list of answered boxes grows over the rounds.
        ASSERT_EQ(dialogseam::answered().size(), asked + 2);
        EXPECT_EQ(dialogseam::answered().last(), gaLanStr[1152][gLan]);
    }
    // Answered No, nothing is written either.
    d->wifiNameEdit->setText("Hall");
    d->wifiPasswordEdit->setText("longenough");
    dialogseam::queueAnswer(dialogseam::Answer::No);
    d->SlotUpdateWifi();
    EXPECT_FALSE(QFile::exists("cnt_net/wlanpwd.conf"));
}

TEST_F(OtherNet, ServerSettingsReadAndWrittenRowByRow)
{
    // There is no row for the file port, which makes it the setting that can be neither read nor
    // stored below.
    sysconf({"serverip_info", "serverip_file", "serverport_info"});
    d->filePortEdit->setText("keep");
    d->SlotServer();
    EXPECT_EQ(d->page, OtherNetWidget::PAGE_SERVER);
    EXPECT_EQ(d->infoServerEdit->getTextIP(), "10.1.2.3");
    EXPECT_EQ(d->fileServerEdit->getTextIP(), "10.1.2.4");
    EXPECT_EQ(d->infoPortEdit->text(), "8080");
    EXPECT_EQ(d->filePortEdit->text(), "keep") << "no row: the field keeps its text";

    d->infoServerEdit->setTextIP("192.168.5.9");
    d->fileServerEdit->ipFields[2]->clear();
    d->infoPortEdit->setText("9090");
    d->filePortEdit->setText("2121");
    dialogseam::queueAnswer(dialogseam::Answer::Yes);
    d->updateServerButton->click();
    // The 2121 typed for the file port is missing here: the update changes rows that exist and
    // adds none.
    EXPECT_EQ(stored(), (QMap<QString, QString>{{"serverip_info", "192.168.5.9"}, {"serverip_file", "10.1.0.4"},
                                                {"serverport_info", "9090"}}));
    EXPECT_TRUE(link->settingsChanged);
    // The file replaced on disk (a restored group, an update): the next reading sees the new one.
    sysconf({"serverip_info"});
    d->SlotServer();
    EXPECT_EQ(d->infoServerEdit->getTextIP(), "10.1.2.3");
}

TEST_F(OtherNet, ServerUpdateMarksTheLinkEvenWithoutAChangeButNeverWithoutTheDatabase)
{
    QFile::remove("cnt_net/sysconf.db");
    dialogseam::queueAnswer(dialogseam::Answer::Yes);
    // The answer is Yes, so only the missing file can hold the update back. SQLite by default
    // creates a database it cannot find, which is why the file is looked for afterwards.
    d->SlotUpdateServer();
    EXPECT_FALSE(link->settingsChanged);
    EXPECT_FALSE(QFile::exists("cnt_net/sysconf.db")) << "the program never creates it";

    sysconf({"serverip_info", "serverip_file", "serverport_info", "serverport_file"});
    d->SlotServer();
    dialogseam::queueAnswer(dialogseam::Answer::No);
    d->SlotUpdateServer();
    EXPECT_FALSE(link->settingsChanged);
    // Nothing was edited since the page was read, yet a confirmed update marks the link as
    // changed.
    dialogseam::queueAnswer(dialogseam::Answer::Yes);
    d->SlotUpdateServer();
    EXPECT_TRUE(link->settingsChanged);
    EXPECT_EQ(stored().value("serverport_file"), "21");

    // A port outside 1..65535 is refused with a warning, nothing stored.
    link->settingsChanged = false;
    // 70000 lies above 65535, the largest port. The first queued answer confirms the update and
    // the second closes the warning.
    d->infoPortEdit->setText("70000");
    dialogseam::queueAnswer(dialogseam::Answer::Yes);
    dialogseam::queueAnswer(dialogseam::Answer::Yes);
    d->SlotUpdateServer();
    EXPECT_EQ(dialogseam::answered().last(), gaLanStr[1153][gLan]);
    // The 8080 from the fixture is still stored, and the cleared mark shows that the link was not
    // told of a change either.
    EXPECT_EQ(stored().value("serverport_info"), "8080");
    EXPECT_FALSE(link->settingsChanged);
}

TEST_F(OtherNet, PortStateLampsAndRates)
{
    // The last number of each card is its count of received bytes, from which the page works out
    // the rates.
    tree->setCards({{"eth0", "", "", "", 1000}, {"eth1", "", "", "", 50}, {"eth2", "", "", "", 70}});
    ScriptedNet net;
    // Four different cases for the lamps: eth0 is running, eth2 is up but not running, eth1 is
    // missing from the output, and eth0:1 is only a second address of eth0.
    net.ifconfig = "eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
                   "        inet 192.168.1.20  netmask 255.255.255.0\n\n"
                   "eth0:1: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n\n"
                   "eth2: flags=4099<UP,BROADCAST,MULTICAST>  mtu 1500\n\n"
                   "lo: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536\n";
    d->show();
    // Opening the page takes the first reading of the counters, which becomes the base for the
    // differences, and starts the timer.
    d->netPortButton->click();
    EXPECT_EQ(d->page, OtherNetWidget::PAGE_NETPORT);
    EXPECT_TRUE(d->chkTimer->isActive());
    EXPECT_EQ(d->chkTimer->interval(), 3000);
    EXPECT_EQ(d->portRxBytes, (QMap<QString, qint64>{{"eth0", 1000}, {"eth1", 50}, {"eth2", 70}}));
    // eth0 goes from 1000 to 31000, a difference of 30000, while the other two stand still. eth3
    // appears only now, so it has no earlier count to compare with and gets no rate.
    tree->setCards({{"eth0", "", "", "", 31000}, {"eth1", "", "", "", 50}, {"eth2", "", "", "", 70}, {"eth3", "", "", "", 5}});
    // Called directly instead of waiting three seconds for the timer.
    d->SlotTimerChk();
    EXPECT_EQ(net.mem->lines, QStringList{"ifconfig"});
    // The alias eth0:1 and the loopback are left out, and eth1 has no entry at all because
    // ifconfig did not name it.
    EXPECT_EQ(d->portRunning, (QMap<QString, bool>{{"eth0", true}, {"eth2", false}}));
    EXPECT_EQ(d->portRxDelta, (QMap<QString, qint64>{{"eth0", 30000}, {"eth1", 0}, {"eth2", 0}}));
    // What the page shows: a green lamp and the rate for eth0 only.
    const QImage page = d->grab().toImage();
    const QRect row0 = d->RowRect(0, 0, 0), row1 = d->RowRect(1, 0, 0);
    // The column of the lamps depends on the layout, and the point taken lies 20 pixels below the
    // top of the row.
    const int lampX = d->small() ? 260 : 510;
    const QColor green = page.pixelColor(lampX, row0.top() + 20), gray = page.pixelColor(lampX, row1.top() + 20);
    // The green is checked by ranges, since its exact shade at that point is not fixed here, while
    // the gray must match exactly.
    EXPECT_GT(green.green(), 200);
    EXPECT_LT(green.red(), 60);
    EXPECT_EQ(gray, QColor(Qt::gray));
    d->SlotCloseWgt();
    EXPECT_FALSE(d->chkTimer->isActive());
}

TEST(OtherNetParsers, IfconfigHeaderLines)
{
    // Empty output gives an empty map, and two lines that name the same interface give one entry.
    EXPECT_EQ(othernet::ParseIfconfigRunning(""), (QMap<QString, bool>{}));
    EXPECT_EQ(othernet::ParseIfconfigRunning("wlan0: flags=4163<UP,RUNNING>  mtu 1500\nwlan0: no mtu here RUNNING"),
              (QMap<QString, bool>{{"wlan0", true}}));
}

TEST_F(OtherNet, PicturesOfEveryPageAtBothLayouts)
{
    KIT_SHOTS_OR_SKIP();
    qputenv("TZ", "UTC");
    tzset();
    tree->setCards({{"eth0", "", "", "", 1000}, {"eth1", "", "", "", 50}, {"wlan0", "", "", "", 9}});
    ScriptedNet net;
    net.ifconfig = "eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\nwlan0: flags=4163<UP,RUNNING>  mtu 1500\n";
    sysconf({"serverip_info", "serverip_file", "serverport_info", "serverport_file"});
    // The screen size is set before the dialog is made, so each round gets a dialog built for its
    // own layout.
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{1920, 1080}}) {
        kit::setScreen(w, h);
        kit::ensurePads();
        OtherNetWidget dialog(gpWin);
        dialog.show();
        const QString size = QStringLiteral("%1x%2").arg(w).arg(h);
        // Paints the dialog at its own position onto a dark background of the full screen size, so
        // the picture also shows where it sits. The painter has its own scope because it must be
        // finished before the image is saved.
        auto shot = [&](const char* page) {
            QImage screen(gShowW, gShowH, QImage::Format_RGB32);
            screen.fill(QColor(0x10, 0x14, 0x18));
            {
                QPainter p(&screen);
                p.drawPixmap(dialog.pos(), dialog.grab());
            }
            QDir().mkpath(kit::shotsDir());
            EXPECT_TRUE(screen.save(QDir(kit::shotsDir()).filePath(QStringLiteral("othernet-%1-%2.png").arg(page, size))));
        };
        dialog.smsCheck->setValue(1);
        dialog.techNameEdit->setText("Zhang Wei");
        dialog.techPhoneEdit->setText("13800138000");
        dialog.SlotTel();
        shot("notify");
        dialog.SlotNgVideo();
        shot("ngvideo");
        dialog.cnt_reset_product(QString::fromUtf8(Products({"Housing A-17", "Cover B-2"})));
        dialog.operatorEdit->setText("Li Na");
        dialog.cavityEdit->setText("4");
        dialog.capacityEdit->setText("12000");
        dialog.batchEdit->setText("2407");
        dialog.SlotStatistics();
        shot("device");
        dialog.wifiNameEdit->setText("Plant-2 North");
        dialog.wifiPasswordEdit->setText("s3cret phrase!");
        dialog.SlotWifi();
        shot("wifi");
        dialog.SlotServer();
        shot("server");
        dialog.hideshow(OtherNetWidget::PAGE_REMIND);
        dialog.cnt_reset_remind(QString::fromUtf8("{\"result\":[" + Reminder("Li", 1700000000000, "clean nozzle") + "," +
                                                  Reminder("Wang", 1700003600000, "oil the slides") + "]}"));
        shot("remind");
        // Takes the base reading directly. The call of SlotTimerChk below then compares the
        // counters with it and fills the page before the picture is taken.
        dialog.SlotStartChk();
        tree->setCards({{"eth0", "", "", "", 31000}, {"eth1", "", "", "", 50}, {"wlan0", "", "", "", 3009}});
        dialog.SlotTimerChk();
        shot("netport");
        dialog.SlotCloseWgt();
        dialog.hide();
    }
    // The screen size is global, and without this line later tests would run with the large
    // layout.
    kit::setScreen(1024, 768);
}
