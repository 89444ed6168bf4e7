/*
 * A dialog of seven pages that share one area: each page button leads to a slot that fetches what
 * the page needs and shows it through hideshow, while paintEvent draws the labels of the current
 * page. Product and reminder lists are asked for through gpNet and come back later by way of
 * TakeReply. Server settings live in a small SQLite database, opened and closed for each action;
 * Wi-Fi settings live in a text file. The port page has no widgets: a timer fills the interface
 * maps and paintEvent draws them.
 */
#include "network/othernetwidget.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "network/cnt_net.h"
#include "network/netinfo.h"
#include "platform/commandrunner.h"
#include "platform/fileops.h"
#include "platform/systempaths.h"
#include "support/imagegeometry.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/kitfont.h"

#include <cjson/cJSON.h>
#include <glog/logging.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPainter>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

// The path is relative, so it is looked up from the program's working directory.
const QString kSysconfDb = QStringLiteral("./cnt_net/sysconf.db");
// A connection of its own: the default one is for whoever else opens a database without a name.
const QString kSysconfConnection = QStringLiteral("othernet_sysconf");

// All measures of the dialog in pixels for one screen size. L() fills its two tables by position,
// so a new member needs its value at the same place in both.
struct Layout {
    QSize dialog;
    int pageX, pageY, pageStep;
    QSize pageButton;
    QPoint returnAt, confirmAt;
    QSize answerButton;
    int rowY, rowStep, rowH;
    int labelX, labelW;
    int fieldX, fieldW;
    int getX, getW;
    QSize table;
    int addressW, portLabelX, portLabelW, portX, portW;
    int lampX, rateX;
    int font;
};

const Layout& L(bool small)
{
    static const Layout s{QSize(700, 500), 10, 10, 55, QSize(100, 50), QPoint(350, 430), QPoint(505, 430), QSize(140, 60),
                          10, 50, 40, 150, 200, 300, 200, 550, 150, QSize(500, 400), 375, 540, 150, 600, 75, 250, 350, 20};
    static const Layout l{QSize(1800, 950), 40, 40, 100, QSize(200, 80), QPoint(1250, 800), QPoint(1520, 800), QSize(220, 100),
                          50, 90, 50, 300, 300, 550, 300, 900, 300, QSize(1400, 700), 750, 1080, 300, 1200, 150, 500, 600, 30};
    return small ? s : l;
}

using Json = std::unique_ptr<cJSON, void (*)(cJSON*)>;

// The parsed tree is freed with the returned pointer. cJSON copies the strings it needs, so the
// UTF-8 buffer may end with this function. A body that does not parse gives a null pointer, which
// ResultArray accepts.
Json ParseReply(const QString& body)
{
    const QByteArray utf8 = body.toUtf8();
    return Json(cJSON_ParseWithLength(utf8.constData(), size_t(utf8.size())), cJSON_Delete);
}

const cJSON* ResultArray(const cJSON* root)
{
    // The returned array is part of the tree of `root`: the caller must keep the Json object alive
    // while using it.
    const cJSON* result = root ? cJSON_GetObjectItemCaseSensitive(root, "result") : nullptr;
    return cJSON_IsArray(result) ? result : nullptr;
}

// Callers check cJSON_IsString first, as other items carry no text in valuestring.
QString Utf8(const cJSON* item) { return QString::fromUtf8(item->valuestring); }

// The server database's connection, opened (a failure is logged; its queries then find nothing).
QSqlDatabase OpenSysconf()
{
    // The connection is registered once and found again by name; `false` keeps Qt from opening it
    // before the file name is set.
    QSqlDatabase db = QSqlDatabase::contains(kSysconfConnection)
                          ? QSqlDatabase::database(kSysconfConnection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kSysconfConnection);
    // Opened afresh for each action and closed after it: a file replaced meanwhile (a restored
    // group, an update) is read as it is now, never through a handle of the old one.
    db.close();
    // SQLite can make an empty database for a path that does not exist, so both callers test for
    // the file before they come here.
    db.setDatabaseName(kSysconfDb);
    if (!db.open())
        LOG(INFO) << "Error: Failed to connect database." << db.lastError().text().toStdString();
    return db;
}

// Reads the value of `key` from info_sysconf; nullopt without a row.
std::optional<QString> SysconfValue(QSqlDatabase& db, const char* key)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select 值 from info_sysconf where 信息名称=?"));
    q.addBindValue(QString::fromLatin1(key));
    if (!q.exec() || !q.next())
        return std::nullopt;
    return q.value(0).toString();
}

bool Forbidden(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f; }

}  // namespace

// ---- Plain parts

namespace othernet {

// "eth0: flags=4163<UP,RUNNING>  mtu 1500" splits at the colon into the name and the flags, giving
// eth0 true. An alias line such as "eth0:1: flags=..." has three pieces and is skipped. An
// interface that is not listed has no entry, which paintEvent reads as not running.
QMap<QString, bool> ParseIfconfigRunning(const QByteArray& output)
{
    QMap<QString, bool> running;
    for (const QString& line : QString::fromLatin1(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.contains(QLatin1String("mtu")))
            continue;
        const QStringList pieces = line.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (pieces.size() == 2 && pieces[0] != QLatin1String("lo"))
            running[pieces[0]] = pieces[1].contains(QLatin1String("RUNNING"));
    }
    return running;
}

bool ValidWifi(const QString& name, const QString& passPhrase)
{
    // toLatin1 replaces what it cannot express, so converting back and comparing finds such names.
    // One character is one byte here, which makes 32 the limit in characters too.
    const QByteArray n = name.toLatin1();
    if (name.isEmpty() || n.size() > 32 || QString::fromLatin1(n) != name)
        return false;
    for (QChar c : name)
        if (Forbidden(c))
            return false;
    // The limits are those of a WPA passphrase: 7 characters are refused, 8 and 63 pass, 64 are
    // refused.
    if (passPhrase.size() < 8 || passPhrase.size() > 63)
        return false;
    for (QChar c : passPhrase)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || Forbidden(c))
            return false;
    return true;
}

QByteArray WifiEntry(const QString& name, const QString& passPhrase)
{
    // Both values go between quotes without escaping, so they must have passed ValidWifi. SlotWifi
    // finds them again by the ssid=" and psk=" parts; a change of this form must be made there as
    // well.
    return "network={\r\n\tssid=\"" + name.toLatin1() + "\"\r\n\tpsk=\"" + passPhrase.toLatin1() +
           "\"\r\n\tproto=RSN\r\n}\r\n";
}

}  // namespace othernet

// ---- The dialog

OtherNetWidget::OtherNetWidget(QWidget* parent) : ChooseBox(parent)
{
    // Set before any widget is placed, because RowRect picks its table by it.
    small_ = SmallLayout();
    const Layout& g = L(small_);
    // Earlier size limits are lifted first, so that they cannot clamp the geometry set next;
    // setFixedSize then pins the size again.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(gShowW / 2 - g.dialog.width() / 2, gShowH / 2 - g.dialog.height() / 2, g.dialog.width(), g.dialog.height());
    setFixedSize(g.dialog);
    const QFont font = KitFont(g.font);
    setFont(font);

    noButton->setText(OptionalMessageText(58));
    noButton->setGeometry(QRect(g.returnAt, g.answerButton));
    yesButton->setText(OptionalMessageText(121));
    yesButton->setGeometry(QRect(g.confirmAt, g.answerButton));

    auto check = [&](int text, int row) {
        auto* c = new CheckBox(this, OptionalMessageText(text));
        c->setFont(font);
        c->setGeometry(RowRect(row, g.labelX, g.labelW));
        return c;
    };
    auto edit = [&](int type, int row) {
        auto* e = new Edit(type, this, 1);
        e->setFont(font);
        e->setGeometry(RowRect(row, g.fieldX, g.fieldW));
        return e;
    };
    auto button = [&](int text, int row, int x, int w) {
        auto* b = new ColorButton(OptionalMessageText(text), this, 3);
        b->setFont(font);
        b->setGeometry(RowRect(row, x, w));
        return b;
    };

    // Widgets of different pages lie on the same rows, such as the two check boxes on row 0. They
    // do not collide because hideshow shows one page's widgets at a time.
    smsCheck = check(429, 0);
    techNameEdit = edit(6, 1);
    techPhoneEdit = edit(5, 2);
    ngVideoCheck = check(430, 0);
    productCombo = new ComboBox(this);
    productCombo->setFont(font);
    productCombo->setGeometry(RowRect(0, g.fieldX, g.fieldW));
    productCombo->setItemHeight(g.rowH);
    // The drop-down list is 100 pixels wider than its field, leaving room for longer product
    // names.
    productCombo->view()->setMinimumWidth(g.fieldW + 100);
    getProductButton = button(433, 0, g.getX, g.getW);
    operatorEdit = edit(6, 1);
    cavityEdit = edit(5, 2);
    capacityEdit = edit(5, 3);
    batchEdit = edit(5, 4);
    resetStatisticsButton = button(438, 5, g.labelX, g.labelW);
    wifiNameEdit = edit(6, 0);
    wifiPasswordEdit = edit(6, 1);
    wifiPasswordEdit->setEchoMode(QLineEdit::Password);  // a secret is not shown to whoever stands by
    updateWifiButton = button(444, 2, g.labelX, g.labelW);
    // The address editors are taller than a row: centred on theirs, in line with the port fields.
    infoServerEdit = new EditIP(OptionalMessageText(450), this);
    fileServerEdit = new EditIP(OptionalMessageText(451), this);
    for (int row : {0, 1}) {
        EditIP* e = row == 0 ? infoServerEdit : fileServerEdit;
        const QRect r = RowRect(row, g.labelX, g.addressW);
        e->setGeometry(r.x(), r.center().y() - e->height() / 2, r.width(), e->height());
    }
    infoPortEdit = edit(5, 0);
    infoPortEdit->setGeometry(RowRect(0, g.portX, g.portW));
    filePortEdit = edit(5, 1);
    filePortEdit->setGeometry(RowRect(1, g.portX, g.portW));
    updateServerButton = button(453, 2, g.labelX, g.labelW);

    // The five columns must keep the order of the `columns` table in cnt_reset_remind, which fills
    // them by index.
    remindModel = new QStandardItemModel(0, 5, this);
    remindModel->setHorizontalHeaderLabels({QStringLiteral("操作者"), QStringLiteral("创建时间"), QStringLiteral("提醒时间"),
                                            QStringLiteral("持续时间(min)"), QStringLiteral("提醒事项名称")});
    remindTable = new QTableView(this);
    remindTable->setModel(remindModel);
    remindTable->setGeometry(QRect(QPoint(g.labelX, g.rowY), g.table));
    remindTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    remindTable->horizontalHeader()->setFont(KitFont(small_ ? 12 : 20));
    remindTable->verticalHeader()->setFont(KitFont(small_ ? 12 : 20));
    // The widths add up to 1100 pixels and hold for both layouts, so the small table, 500 wide,
    // scrolls sideways.
    const int widths[5] = {150, 200, 200, 150, 400};
    for (int c = 0; c < 5; ++c)
        remindTable->setColumnWidth(c, widths[c]);

    // The timer is made here but not started; SlotStartChk does that when the port page is opened.
    chkTimer = new QTimer(this);
    connect(chkTimer, &QTimer::timeout, this, &OtherNetWidget::SlotTimerChk);

    // Texts and buttons are paired by index, which also sets the place: in the small layout button
    // 6 sits at 10 + 6 x 55 = 340 and ends at 390, above the answer buttons at 430.
    const int pages[7] = {425, 426, 431, 443, 449, 456, 525};
    ColorButton** buttons[7] = {&notifyButton, &ngVideoButton, &deviceButton, &wifiButton, &serverButton, &remindButton, &netPortButton};
    for (int k = 0; k < 7; ++k) {
        *buttons[k] = new ColorButton(OptionalMessageText(pages[k]), this, 3);
        (*buttons[k])->setFont(KitFont(small_ ? 14 : 22));
        (*buttons[k])->setGeometry(QRect(QPoint(g.pageX, g.pageY + k * g.pageStep), g.pageButton));
    }
    connect(notifyButton, &QPushButton::clicked, this, &OtherNetWidget::SlotTel);
    connect(ngVideoButton, &QPushButton::clicked, this, &OtherNetWidget::SlotNgVideo);
    connect(deviceButton, &QPushButton::clicked, this, &OtherNetWidget::SlotStatistics);
    connect(wifiButton, &QPushButton::clicked, this, &OtherNetWidget::SlotWifi);
    connect(serverButton, &QPushButton::clicked, this, &OtherNetWidget::SlotServer);
    connect(remindButton, &QPushButton::clicked, this, &OtherNetWidget::SlotRemind);
    connect(netPortButton, &QPushButton::clicked, this, &OtherNetWidget::SlotStartChk);
    connect(getProductButton, &QPushButton::clicked, this, &OtherNetWidget::SlotGetProductName);
    connect(resetStatisticsButton, &QPushButton::clicked, this, &OtherNetWidget::SlotResetStatistics);
    connect(updateWifiButton, &QPushButton::clicked, this, &OtherNetWidget::SlotUpdateWifi);
    connect(updateServerButton, &QPushButton::clicked, this, &OtherNetWidget::SlotUpdateServer);

    // Runs after all widgets exist, since PageWidgets hands out their pointers. Until a page
    // button is pressed, no page's widgets are shown.
    for (int p = PAGE_NOTIFY; p <= PAGE_NETPORT; ++p)
        for (QWidget* w : PageWidgets(p))
            w->hide();
    // The link hands over the network client's replies on the GUI thread, from its socket's reader.
    if (gpNet)
        connect(gpNet, &CNT_Net::SignalReply, this, &OtherNetWidget::TakeReply);
    hide();
}

// The session id tells which request a reply belongs to; replies to other sessions pass by without
// effect.
void OtherNetWidget::TakeReply(int sessionId, const QString& body)
{
    if (sessionId == SESSION_GET_PRODUCT)
        cnt_reset_product(body);
    else if (sessionId == SESSION_GET_REMIND_LIST)
        cnt_reset_remind(body);
}

OtherNetWidget::~OtherNetWidget()
{
    // Qt wants no handle on a connection left when it is removed. The temporary handle used for
    // closing ends with its own statement, before removeDatabase runs.
    if (QSqlDatabase::contains(kSysconfConnection)) {
        QSqlDatabase::database(kSysconfConnection, false).close();
        QSqlDatabase::removeDatabase(kSysconfConnection);
    }
}

QRect OtherNetWidget::RowRect(int row, int x, int width) const
{
    // In the small layout row 2 starts at 10 + 2 x 50 = 110 and is 40 high. Widgets and painted
    // labels both take their place from here, which keeps them in line.
    const Layout& g = L(small_);
    return QRect(x, g.rowY + row * g.rowStep, width, g.rowH);
}

// The one list of which widget belongs to which page; the constructor and hideshow both go by it.
// A new page widget missing here would never be hidden and would show on every page. PAGE_NETPORT
// falls to the default because it is painted.
QList<QWidget*> OtherNetWidget::PageWidgets(int p) const
{
    switch (p) {
    case PAGE_NOTIFY: return {smsCheck, techNameEdit, techPhoneEdit};
    case PAGE_NGVIDEO: return {ngVideoCheck};
    case PAGE_DEVICE: return {productCombo, getProductButton, operatorEdit, cavityEdit, capacityEdit, batchEdit, resetStatisticsButton};
    case PAGE_WIFI: return {wifiNameEdit, wifiPasswordEdit, updateWifiButton};
    case PAGE_SERVER: return {infoServerEdit, fileServerEdit, infoPortEdit, filePortEdit, updateServerButton};
    case PAGE_REMIND: return {remindTable};
    default: return {};
    }
}

void OtherNetWidget::hideshow(int p)
{
    // A number outside the known pages leaves the current page as it is and just repaints.
    // PAGE_NONE is accepted and hides everything.
    if (p < PAGE_NONE || p > PAGE_NETPORT) {
        update();
        return;
    }
    for (int k = PAGE_NOTIFY; k <= PAGE_NETPORT; ++k)
        for (QWidget* w : PageWidgets(k))
            w->hide();
    for (QWidget* w : PageWidgets(p))
        w->show();
    // paintEvent and cnt_reset_remind decide by this value, so it has to change together with the
    // widgets.
    page = p;
    update();
}

// ---- Pages and requests

void OtherNetWidget::SlotTel() { hideshow(PAGE_NOTIFY); }
void OtherNetWidget::SlotNgVideo() { hideshow(PAGE_NGVIDEO); }

void OtherNetWidget::SlotStatistics()
{
    // The request does not wait for its answer: the page opens with the names it already has, and
    // cnt_reset_product refreshes them when the reply comes.
    SlotGetProductName();
    hideshow(PAGE_DEVICE);
}

void OtherNetWidget::SlotRemind()
{
    // The reply is taken while this page is visible; one that arrives after a change to another
    // page is dropped in cnt_reset_remind.
    SlotGetRemindList();
    hideshow(PAGE_REMIND);
}

void OtherNetWidget::SlotGetProductName()
{
    // Without an enabled link, an open server and a living client nothing is sent, and the list
    // keeps its present entries.
    if (gpWPara && gpWPara->cntNet && gpNet && gpNet->serverOpen && gpNet->clientAlive)
        gpNet->CNT_SendGetProduct();
}

void OtherNetWidget::SlotGetRemindList()
{
    if (gpWPara && gpWPara->cntNet && gpNet && gpNet->serverOpen && gpNet->clientAlive)
        gpNet->CNT_SendGetRemindList();
}

void OtherNetWidget::cnt_reset_product(const QString& body)
{
    const Json root = ParseReply(body);
    const cJSON* result = ResultArray(root.get());
    if (!result)
        return;
    // The names are gathered before the combo box is touched, so a reply refused halfway leaves it
    // unchanged.
    QStringList names;
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, result)
    {
        const cJSON* name = cJSON_IsObject(entry) ? cJSON_GetObjectItemCaseSensitive(entry, "product_name") : nullptr;
        if (!cJSON_IsString(name))
            return;  // one entry without a name: the whole reply is ignored
        names << Utf8(name);
    }
    // The current product is kept and moved to the front, even if the reply no longer has it. With
    // B selected, a reply of A, B, C gives B, A, C; removing B from the names first avoids listing
    // it twice.
    if (productCombo->count() > 0) {
        const QString current = productCombo->currentText();
        names.removeOne(current);
        productCombo->clear();
        productCombo->addItem(current);
    }
    productCombo->addItems(names);
    // Index 0 is the product that was selected before, so a refresh does not change the choice.
    if (productCombo->count() > 0)
        productCombo->setCurrentIndex(0);
    update();
}

void OtherNetWidget::cnt_reset_remind(const QString& body)
{
    const Json root = ParseReply(body);
    const cJSON* result = ResultArray(root.get());
    if (!result)
        return;
    const bool onPage = isVisible() && page == PAGE_REMIND;
    if (onPage && cJSON_GetArraySize(result) > 0) {
        remindModel->removeRows(0, remindModel->rowCount());
        QFont cellFont(QString::fromLatin1(kKitFontFamily));
        cellFont.setPixelSize(15);
        int row = 0;
        const cJSON* entry = nullptr;
        cJSON_ArrayForEach(entry, result)
        {
            // The row is added before its members are checked: an incomplete entry stays as the
            // last row with the cells read so far, and the entries after it are not shown.
            remindModel->insertRow(row);
            auto put = [&](int column, const QString& text) {
                auto* item = new QStandardItem(text);
                item->setFont(cellFont);
                item->setTextAlignment(Qt::AlignCenter);
                // The model takes ownership of the item and deletes it when the row is removed.
                remindModel->setItem(row, column, item);
            };
            // The five columns in order; a member missing (or of another type) ends the list there.
            enum Kind { TEXT, TIME, COUNT };
            static const struct {
                const char* key;
                Kind kind;
            } columns[5] = {{"operator", TEXT}, {"create_utc", TIME}, {"notify_utc", TIME}, {"duration", COUNT}, {"reminder_name", TEXT}};
            bool complete = true;
            for (int column = 0; column < 5 && complete; ++column) {
                // An entry that is no object gives a null pointer here, which both type checks
                // below answer with false.
                const cJSON* v = cJSON_IsObject(entry) ? cJSON_GetObjectItemCaseSensitive(entry, columns[column].key) : nullptr;
                if (columns[column].kind == TEXT ? !cJSON_IsString(v) : !cJSON_IsNumber(v)) {
                    complete = false;
                    break;
                }
                // Times are milliseconds since 1970 in UTC, shown in local time: 1700000000000 is
                // 23-11-14 22:13:20 UTC before the shift. Numbers lose their fraction, so a
                // duration of 30.9 shows as 30.
                if (columns[column].kind == TEXT)
                    put(column, Utf8(v));
                else if (columns[column].kind == TIME)
                    put(column, QDateTime::fromMSecsSinceEpoch(qint64(v->valuedouble)).toLocalTime().toString(QStringLiteral("yy-MM-dd hh:mm:ss")));
                else
                    put(column, QString::number(qint64(v->valuedouble)));
            }
            if (!complete)
                break;
            ++row;
        }
    }
    if (onPage)
        remindTable->update();
}

void OtherNetWidget::SlotResetStatistics()
{
    if (!gpChooseBox)
        return;
    gpChooseBox->setText(OptionalMessageText(447));
    // 1 is the one result taken as consent; with any other nothing is deleted.
    if (gpChooseBox->exec() != 1)
        return;
    // A file that is not there makes remove() return false, which is ignored, as the aim is
    // reached already.
    QFile::remove(QStringLiteral("./cnt_net/data/Statistics"));
    QFile::remove(QStringLiteral("./cnt_net/data/ManualStop"));
    // Removed in the program itself, never by a shell line.
    for (const char* dir : {"./cnt_net/cnt_alarmimage", "./cnt_net/cnt_tempimage", "./cnt_net/cnt_fail"})
        if (QFileInfo::exists(QString::fromLatin1(dir)))
            platform::files::RemoveTree(QString::fromLatin1(dir));
    // The link starts its statistics anew after the files are gone, so it cannot meet the old
    // ones.
    if (gpNet) {
        gpNet->InitStatistics();
        gpNet->InitManualStop();
    }
}

// ---- Wi-Fi

void OtherNetWidget::SlotWifi()
{
    // Reads back the entry in the form WifiEntry writes. If the file has several entries, the last
    // name and the last passphrase found stand.
    QString name, pass;
    QFile f(QDir(platform::systemPaths().wpaDir).filePath(QStringLiteral("wlanpwd.conf")));
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The greedy group runs to the last quote of the line, so ssid="Hall 3" gives Hall 3. The
        // line end is stripped before matching.
        static const QRegularExpression ssid(QStringLiteral("^.*ssid=\"(.*)\".*$"));
        static const QRegularExpression psk(QStringLiteral("^.*psk=\"(.*)\".*$"));
        while (!f.atEnd()) {
            const QString line = QString::fromLatin1(f.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
            if (const auto m = ssid.match(line); m.hasMatch())
                name = m.captured(1);
            if (const auto m = psk.match(line); m.hasMatch())
                pass = m.captured(1);
        }
    }
    // Values that were not found leave the editors as they are, so a missing file does not wipe
    // what was typed.
    if (!name.isEmpty())
        wifiNameEdit->setText(name);
    if (!pass.isEmpty())
        wifiPasswordEdit->setText(pass);
    hideshow(PAGE_WIFI);
}

void OtherNetWidget::SlotUpdateWifi()
{
    if (!gpChooseBox)
        return;
    gpChooseBox->setText(OptionalMessageText(448));
    if (gpChooseBox->exec() != 1)
        return;
    const QString name = wifiNameEdit->text(), pass = wifiPasswordEdit->text();
    // A quote or line break typed into the entry would change its structure.
    if (!othernet::ValidWifi(name, pass)) {
        if (gpWarnBox) {
            gpWarnBox->setText(OptionalMessageText(1152));
            gpWarnBox->exec();
        }
        return;
    }
    const QByteArray entry = othernet::WifiEntry(name, pass);
    // The entry holds the passphrase in plain text, so both copies are readable and writable by
    // their owner alone.
    const auto secret = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QString error;
    // The program's own copy is written first, and a failure there ends the action before the
    // system's file is touched. If the second write fails, the own copy stays and the failure is
    // logged.
    if (!platform::files::AtomicWrite(QStringLiteral("./cnt_net/wlanpwd.conf"), entry, secret, &error)) {
        LOG(WARNING) << "Wi-Fi entry not written: " << error.toStdString();
        return;
    }
    if (!platform::files::AtomicWrite(QDir(platform::systemPaths().wpaDir).filePath(QStringLiteral("wlanpwd.conf")), entry,
                                      secret, &error))
        LOG(WARNING) << "Wi-Fi entry not copied to the system: " << error.toStdString();
}

// ---- Servers

void OtherNetWidget::SlotServer()
{
    // The page opens before the database is looked for, so without one it still appears, with the
    // fields unchanged.
    hideshow(PAGE_SERVER);
    if (!QFileInfo::exists(kSysconfDb))
        return;
    QSqlDatabase db = OpenSysconf();
    // Each entry has exactly one editor, for an address or for a port; the other pointer is null,
    // and the loop chooses by that.
    struct Field {
        const char* key;
        EditIP* address;
        Edit* port;
    } fields[] = {{"serverip_info", infoServerEdit, nullptr}, {"serverip_file", fileServerEdit, nullptr},
                  {"serverport_info", nullptr, infoPortEdit}, {"serverport_file", nullptr, filePortEdit}};
    for (const Field& f : fields) {
        // A setting without a row, or a database that did not open, gives nullopt and leaves its
        // field alone.
        const std::optional<QString> value = SysconfValue(db, f.key);
        if (!value)
            continue;
        if (f.address)
            f.address->setTextIP(*value);
        else
            f.port->setText(*value);
    }
    db.close();
}

void OtherNetWidget::SlotUpdateServer()
{
    if (!gpChooseBox)
        return;
    gpChooseBox->setText(OptionalMessageText(454));
    if (gpChooseBox->exec() != 1)
        return;
    if (!QFileInfo::exists(kSysconfDb))
        return;
    // The order must match `keys` below: places 0 and 1 are addresses, 2 and 3 ports, which is why
    // the port check starts at 2.
    const QString values[4] = {infoServerEdit->getTextIP(), fileServerEdit->getTextIP(), infoPortEdit->text().trimmed(),
                               filePortEdit->text().trimmed()};
    // The client connects to what is stored here: a port outside 1..65535 is refused.
    for (int k = 2; k < 4; ++k) {
        bool ok = false;
        const int port = values[k].toInt(&ok);
        // "8080" passes; "0", "70000" and "abc" are refused. An empty field is let through and
        // stored as empty text. Both ports are checked before the database is opened, so a refusal
        // changes no setting.
        if (!values[k].isEmpty() && (!ok || port < 1 || port > 65535)) {
            if (gpWarnBox) {
                gpWarnBox->setText(OptionalMessageText(1153));
                gpWarnBox->exec();
            }
            return;
        }
    }
    QSqlDatabase db = OpenSysconf();
    const char* keys[4] = {"serverip_info", "serverip_file", "serverport_info", "serverport_file"};
    for (int k = 0; k < 4; ++k) {
        // Rows that exist are updated, missing ones are not added. If the database did not open,
        // no row is found and nothing is written.
        if (!SysconfValue(db, keys[k]))
            continue;
        // Each key is updated by itself, so a failure is logged and the remaining keys still get
        // their turn.
        QSqlQuery u(db);
        u.prepare(QStringLiteral("update info_sysconf set 值=? where 信息名称=?"));
        u.addBindValue(values[k]);
        u.addBindValue(QString::fromLatin1(keys[k]));
        if (!u.exec())
            LOG(INFO) << "server settings: " << keys[k] << " not updated: " << u.lastError().text().toStdString();
    }
    db.close();
    // Raised after the connection is closed, so whoever acts on the flag reads what has been
    // stored.
    if (gpNet)
        gpNet->settingsChanged = true;
}

// ---- Port state

void OtherNetWidget::SlotCloseWgt() { chkTimer->stop(); }

// Stores the present counts and, when `deltas` is set, the growth since the previous reading. The
// difference is taken before the old count is overwritten. An interface that has just appeared has
// no earlier count: it gets one now and a difference at the next reading.
void OtherNetWidget::ReadRxBytes(bool deltas)
{
    for (const netinfo::DevLine& d : netinfo::ParseProcNetDev(netinfo::ReadProcNetDev())) {
        if (d.name == QLatin1String("lo"))
            continue;
        if (deltas && portRxBytes.contains(d.name))
            portRxDelta[d.name] = d.rxBytes - portRxBytes[d.name];
        portRxBytes[d.name] = d.rxBytes;
    }
}

void OtherNetWidget::SlotStartChk()
{
    // With the old counts and states gone, each lamp is grey and no rate is drawn until the first
    // timer tick.
    portRxBytes.clear();
    portRunning.clear();
    // The interval is tied to the division by 3 in paintEvent; change both together. The timer
    // runs until SlotCloseWgt stops it, also while another page is shown.
    chkTimer->start(3000);
    // This first reading is the base that the first tick subtracts from.
    ReadRxBytes(false);
    hideshow(PAGE_NETPORT);
}

void OtherNetWidget::SlotTimerChk()
{
    portRunning.clear();
    // Emptied on each tick so that an interface no longer in the kernel table shows no stale rate.
    // Its count stays in portRxBytes, and with it its row on the page.
    portRxDelta.clear();
    const platform::CommandResult r = platform::runner().run(QStringLiteral("ifconfig"), {}, 1000);
    portRunning = othernet::ParseIfconfigRunning(r.output);
    ReadRxBytes(true);
    update();
}

// ---- Drawing

void OtherNetWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (gpPixmapBG && !gpPixmapBG->isNull())
        p.drawPixmap(rect(), *gpPixmapBG);
    else
        p.fillRect(rect(), QColor(0xd6, 0xde, 0xe6));
    const Layout& g = L(small_);
    p.setFont(KitFont(g.font));
    p.setPen(Qt::yellow);
    // The default of -1 stands for the label column; the server page passes its own place for the
    // port labels.
    auto label = [&](int row, int text, int x = -1, int w = -1) {
        p.drawText(RowRect(row, x < 0 ? g.labelX : x, w < 0 ? g.labelW : w), Qt::AlignLeft | Qt::AlignVCenter, OptionalMessageText(text));
    };
    // Pages without a case need no painted labels beside their widgets.
    switch (page) {
    case PAGE_NOTIFY:
        label(1, 427);
        label(2, 428);
        break;
    case PAGE_DEVICE:
        label(0, 432);
        label(1, 434);
        label(2, 435);
        label(3, 436);
        label(4, 437);
        break;
    case PAGE_WIFI:
        label(0, 445);
        label(1, 446);
        break;
    case PAGE_SERVER:
        label(0, 452, g.portLabelX, g.portLabelW);
        label(1, 452, g.portLabelX, g.portLabelW);
        break;
    case PAGE_NETPORT: {
        int row = 0;
        // The map is sorted by name, so each interface keeps its row from tick to tick unless a
        // new name sorts in before it.
        for (auto it = portRxBytes.constBegin(); it != portRxBytes.constEnd(); ++it, ++row) {
            const QRect r = RowRect(row, g.labelX, g.labelW);
            p.setPen(Qt::yellow);
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, it.key());
            // An interface that ifconfig did not list counts as not running: grey lamp, no rate.
            const bool running = portRunning.value(it.key(), false);
            const QColor lamp = running ? Qt::green : Qt::gray;
            p.setPen(QPen(lamp, 4));
            p.setBrush(lamp);
            p.drawEllipse(QRect(g.lampX, r.top() + 10, 20, 20));
            p.setBrush(Qt::NoBrush);
            if (running) {
                p.setPen(Qt::yellow);
                // The difference covers one timer period of 3 seconds: growth from 1000000 to
                // 1003000 bytes shows as 1000 bytes/s, with any fraction cut off. Without a
                // difference yet the text stays empty.
                const QString rate = portRxDelta.contains(it.key())
                                         ? QStringLiteral("%1 bytes/s").arg(portRxDelta.value(it.key()) / 3)
                                         : QString();
                p.drawText(QRect(g.rateX, r.top(), g.labelW, r.height()), Qt::AlignLeft | Qt::AlignVCenter, rate);
            }
        }
        break;
    }
    default: break;
    }
}

// Calls QDialog directly and so passes over whatever ChooseBox does when it is shown.
void OtherNetWidget::showEvent(QShowEvent* event)
{
    // A plain dialog: it keeps the size and place it was built with.
    QDialog::showEvent(event);
}
