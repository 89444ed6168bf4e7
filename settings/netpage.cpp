// The network page of the settings screen: the cards and their addresses edited in the link's
// working copy, the link switch and the link card, the connection test, and the page's files for
// the commit. Nothing here changes the system or the running link: the commit does, through the
// files SaveNetParam writes.
#include "settings/netpage.h"

#include "core/access.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "network/cnt_net.h"
#include "network/netinfo.h"
#include "network/othernetwidget.h"
#include "platform/commandrunner.h"
#include "platform/fileops.h"
#include "platform/systempaths.h"
#include "settings/netconfig.h"
#include "settings/wizardparawidget.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A text into a 100-byte field of the record: at most 99 bytes and the NUL, never past the field.
void StoreLatin1(char (&field)[WP_TEXT], const QString& text)
{
    const QByteArray bytes = text.toLatin1().left(WP_TEXT - 1);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, bytes.constData(), bytes.size());
}

// UTF-8 into a 100-byte field: at most 99 bytes, cut before a character that would not fit whole.
void StoreUtf8(char (&field)[WP_TEXT], const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > WP_TEXT - 1) {
        int n = WP_TEXT - 1;
        while (n > 0 && (uchar(bytes[n]) & 0xC0) == 0x80)
            --n;  // bytes[n] continues a character: cut before that character starts
        bytes.truncate(n);
    }
    std::memset(field, 0, sizeof field);
    std::memcpy(field, bytes.constData(), bytes.size());
}

// A typed number as the record takes it: leading blanks and a sign, digits up to the first other
// character, 0 without digits.
int Decimal(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    const long long v = std::strtoll(bytes.constData(), nullptr, 10);
    return int(qBound(static_cast<long long>(INT_MIN), v, static_cast<long long>(INT_MAX)));
}

// Stores `text` into the card's entry `entry` of the working copy, as the three modify slots do.
void StoreCardEntry(const ComboBox* combo, int entry, const QString& text)
{
    if (!gpNet || !combo)
        return;
    const QString name = combo->currentText();
    // Wireless cards are set up by their own configuration, never by these fields.
    if (name.contains(QLatin1String("wlan")))
        return;
    auto it = gpNet->editNetCard.cards.find(name);
    if (it == gpNet->editNetCard.cards.end() || it->size() != 3)
        return;
    (*it)[entry] = text;
}

}  // namespace

namespace netpage {

bool PingAnswered(const QByteArray& output)
{
    const QString text = QString::fromLatin1(netinfo::UpToNul(output));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const int at = line.indexOf(QLatin1String("time="));
        if (at < 0)
            continue;
        QString number = line.mid(at + 5);
        number.chop(3);
        if (number.toDouble() != 0)
            return true;
    }
    return false;
}

QString InternetProbeAddress()
{
    const QSettings settings(accesslevel::SettingsFile(), QSettings::IniFormat);
    return settings.value(QStringLiteral("net/internetProbeAddress")).toString().trimmed();
}

QString ConnectionTest(bool clientAlive)
{
    platform::CommandRunner& run = platform::runner();
    const platform::CommandResult route = run.run(QStringLiteral("ip"), {QStringLiteral("route"), QStringLiteral("show")}, 30000);
    // ParseRoute takes only a dotted IPv4 gateway, so the word handed to ping is never an option.
    const QString gateway = netinfo::ParseRoute(QString::fromLatin1(route.output), 2).gateway;
    if (gateway.isEmpty())
        return OptionalMessageText(419);

    const bool lan = PingAnswered(run.run(QStringLiteral("ping"), {gateway, QStringLiteral("-w"), QStringLiteral("2")}, 30000).output);
    const QString probe = InternetProbeAddress();
    bool internet = false;
    if (netinfo::IsIPv4(probe))
        internet = PingAnswered(run.run(QStringLiteral("ping"), {probe, QStringLiteral("-w"), QStringLiteral("3")}, 30000).output);
    return OptionalMessageText(lan ? 420 : 421) + QLatin1Char(',') + OptionalMessageText(internet ? 422 : 423) + QLatin1Char(',') +
           OptionalMessageText(clientAlive ? 439 : 440);
}

}  // namespace netpage

// ---- The page's slots

void WizardParaWidget::InitCntNetWidget()
{
    cardCombo->clear();
    // The names first: the first item shown already fills the fields, which write into the map.
    if (gpNet)
        cardCombo->addItems(gpNet->editNetCard.cards.keys());
    SlotCmbCard(cardCombo->currentIndex());
    hostNameEdit->setText(gpNet ? gpNet->editNetCard.hostName : QString());
    if (gpWParaBak) {
        videoTypeCombo->setCurrentIndex(qBound(0, gpWParaBak->cntNetVideoType, videoTypeCombo->count() - 1));
        fpsCombo->setCurrentIndex(qBound(0, gpWParaBak->cntNetFps, fpsCombo->count() - 1));
    }
}

void WizardParaWidget::SlotCmbCard(int value)
{
    const QString name = value >= 0 && value < cardCombo->count() ? cardCombo->itemText(value) : QString();
    cardMac.clear();
    if (gpNet && gpNet->editNetCard.macs.contains(name))
        cardMac = gpNet->editNetCard.macs.value(name);
    // The MAC line is drawn before the fields change.
    repaint();
    if (gpNet) {
        const auto it = gpNet->editNetCard.cards.constFind(name);
        if (it != gpNet->editNetCard.cards.constEnd() && it->size() == 3) {
            // Read first: filling the fields passes through the modify slots, which write the
            // card's entry field by field.
            const QString address = (*it)[0], netmask = (*it)[1], gateway = (*it)[2];
            if (!address.isEmpty())
                ipEdit->setTextIP(address);
            if (!netmask.isEmpty())
                maskEdit->setTextIP(netmask);
            if (!gateway.isEmpty())
                gatewayEdit->setTextIP(gateway);
            const bool linkCard = gpWParaBak && name == QString::fromLatin1(gpWParaBak->cntNetUseName);
            useCardCheck->setValue(linkCard ? 1 : 0);
        }
    }
    update();
}

void WizardParaWidget::SlotClickCmbCard() {}

void WizardParaWidget::SlotIpTimelyModify(const QString& text) { StoreCardEntry(cardCombo, 0, text); }
void WizardParaWidget::SlotMaskTimelyModify(const QString& text) { StoreCardEntry(cardCombo, 1, text); }
void WizardParaWidget::SlotWayTimelyModify(const QString& text) { StoreCardEntry(cardCombo, 2, text); }

void WizardParaWidget::SlotCBoxIsUseCntNet(int value)
{
    linkControlsShown = value != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{hostNameEdit, useCardCheck, testConnectionButton, videoTypeCombo,
                                                      fpsCombo})
        w->setVisible(linkControlsShown && page == PAGE_NETWORK);
    if (otherNetButton)
        otherNetButton->setVisible(linkControlsShown && page == PAGE_NETWORK);
    update();
}

void WizardParaWidget::SlotCntClick() { useCardPressed = true; }

void WizardParaWidget::SlotCntName(int value)
{
    if (!useCardPressed)
        return;
    useCardPressed = false;
    if (!gpWParaBak)
        return;
    StoreLatin1(gpWParaBak->cntNetUseName, value == 0 ? QStringLiteral("null") : cardCombo->currentText());
}

void WizardParaWidget::SlotNetOthers()
{
    OtherNetWidget* d = gpWin ? gpWin->otherNetWidget : nullptr;
    if (!d || !gpWParaBak)
        return;
    WizardPara& p = *gpWParaBak;
    d->smsCheck->setValue(p.cntNetAlarmSms);
    d->techNameEdit->setText(QString::fromLatin1(p.cntNetMsgTechName));
    d->techPhoneEdit->setText(QString::fromLatin1(p.cntNetMsgTechNum));
    d->ngVideoCheck->setValue(p.cntNetNgVideo);
    d->productCombo->clear();
    d->productCombo->addItem(QString::fromUtf8(p.cntNetProName));
    d->operatorEdit->setText(QString::fromLatin1(p.cntNetOperator));
    d->cavityEdit->setText(QString::number(p.cntNetCavity));
    d->capacityEdit->setText(QString::number(p.cntNetCapacity));
    d->batchEdit->setText(QString::number(p.cntNetBatch));
    d->hideshow(OtherNetWidget::PAGE_NOTIFY);
    if (d->exec() == 1) {
        p.cntNetAlarmSms = d->smsCheck->value();
        StoreLatin1(p.cntNetMsgTechName, d->techNameEdit->text());
        StoreLatin1(p.cntNetMsgTechNum, d->techPhoneEdit->text());
        p.cntNetNgVideo = d->ngVideoCheck->value();
        StoreUtf8(p.cntNetProName, d->productCombo->currentText());
        StoreLatin1(p.cntNetOperator, d->operatorEdit->text());
        p.cntNetCavity = Decimal(d->cavityEdit->text());
        p.cntNetCapacity = Decimal(d->capacityEdit->text());
        p.cntNetBatch = Decimal(d->batchEdit->text());
    }
    d->SlotCloseWgt();
}

void WizardParaWidget::SlotCheckPing()
{
    pingResult += QLatin1Char('*');
    // The busy mark shows while the commands run (the screen waits for them).
    repaint();
    pingResult = netpage::ConnectionTest(gpNet && gpNet->clientAlive);
    update();
}

int WizardParaWidget::SaveNetParam()
{
    if (!gpNet || !gpWParaBak || !gpWPara)
        return 0;
    std::optional<QByteArray> hosts;
    QFile systemHosts(QDir(platform::systemPaths().etc).filePath(QStringLiteral("hosts")));
    if (systemHosts.open(QIODevice::ReadOnly))
        hosts = systemHosts.readAll();
    platform::files::MakePath(QStringLiteral("./cnt_net"));
    return netconfig::SaveNetFiles(gpNet->editNetCard, gpNet->netCard, *gpWParaBak, *gpWPara,
                                   QStringLiteral("./cnt_net"), hosts);
}
