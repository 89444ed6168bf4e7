/*
 * Turns edited card addresses and a host name into text files in a given folder, then carries the
 * host files on to the system's folder. SaveNetFiles compares the working copy with the values in
 * force, has NetplanJson and HostsText build the texts, and reports through its result bits what
 * changed. ApplyCommittedNetwork belongs after it, because it reads back the host files left on
 * disk. CheckNetworkEdits applies the same address and name tests without writing, so a caller can
 * refuse an edit first. No state is kept between calls: data passes through the arguments and the
 * files.
 */
#include "settings/netconfig.h"

#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "network/cnt_net.h"
#include "network/netinfo.h"
#include "platform/fileops.h"
#include "platform/systempaths.h"

#include <cjson/cJSON.h>
#include <glog/logging.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstring>
#include <memory>

namespace netconfig {

namespace {

// The file is readable by all but writable by its owner alone. A failure is logged here, so
// callers need only the result: SaveNetFiles then leaves the change bit unset, while
// ApplyCommittedNetwork carries on.
bool Write(const QString& path, const QByteArray& data)
{
    QString error;
    if (platform::files::AtomicWrite(path, data, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ReadGroup | QFileDevice::ReadOther,
                                     &error))
        return true;
    LOG(WARNING) << "network files: " << path.toStdString() << " not written: " << error.toStdString();
    return false;
}

}  // namespace

QByteArray NetplanJson(const NetCard& edit, const NetCard& inForce)
{
    // The array and each card are attached to root, so its deleter frees the whole tree on return.
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_CreateObject(), cJSON_Delete);
    cJSON* list = cJSON_AddArrayToObject(root.get(), "netcard_info");
    for (auto it = edit.cards.constBegin(); it != edit.cards.constEnd(); ++it) {
        if (it.value().size() != 3)
            continue;
        cJSON* card = cJSON_CreateObject();
        cJSON_AddStringToObject(card, "name", it.key().toLatin1().constData());
        cJSON_AddStringToObject(card, "mac", inForce.macs.value(it.key()).toLatin1().constData());
        cJSON_AddStringToObject(card, "address", it.value()[0].toLatin1().constData());
        cJSON_AddStringToObject(card, "netmask", it.value()[1].toLatin1().constData());
        cJSON_AddStringToObject(card, "gateway", it.value()[2].toLatin1().constData());
        cJSON_AddItemToArray(list, card);
    }
    // The printed text is a separate allocation: it is copied into the byte array, then freed. If
    // printing fails, the result is empty.
    char* text = cJSON_Print(root.get());
    const QByteArray out(text ? text : "");
    cJSON_free(text);
    return out;
}

QByteArray HostsText(const QString& host, const QByteArray& systemHosts)
{
    QList<QByteArray> pieces = netinfo::UpToNul(systemHosts).split('\n');
    // Only a '#' in the first column counts. Without such a line first stays -1, and with one at
    // the top it is 0; either way nothing is dropped and the whole old text follows the new lines.
    int first = -1;
    for (int i = 0; i < pieces.size(); ++i)
        if (!pieces[i].isEmpty() && pieces[i].startsWith('#')) {
            first = i;
            break;
        }
    bool keepLocalhost = false;
    if (first > 0) {
        static const QRegularExpression blank(QStringLiteral("\\s+"));
        for (int i = 0; i < first; ++i) {
            const QStringList words = QString::fromLatin1(pieces[i]).split(blank, Qt::SkipEmptyParts);
            if (words.size() > 1 && words[0] == QLatin1String("127.0.0.1") && words.mid(1).contains(QLatin1String("localhost")))
                keepLocalhost = true;
        }
        pieces = pieces.mid(first);
    }
    const QByteArray name = host.toLatin1();
    QByteArray out = "127.0.1.1\t" + name + "\n" + "127.0.0.1\t" + name + (keepLocalhost ? " localhost" : "") + "\n" + "\n\n";
    for (const QByteArray& p : pieces)
        out += p + "\n";
    return out;
}

bool ValidHostName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    // One end character, up to 61 inner ones and the other end character make the 63 maximum.
    // Splitting keeps empty parts, so "a..b" and "host." fail here.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    for (const QString& part : name.split(QLatin1Char('.')))
        if (!label.match(part).hasMatch())
            return false;
    return true;
}

QString CheckNetworkEdits(const NetCard& edit, const NetCard& inForce)
{
    for (auto it = edit.cards.constBegin(); it != edit.cards.constEnd(); ++it) {
        const QStringList& v = it.value();
        // A card that is not in force yields an empty list, which differs from its three entries,
        // so a new card is checked too.
        if (v.size() != 3 || inForce.cards.value(it.key()) == v)
            continue;
        if (!netinfo::IsIPv4(v[0]) || !netinfo::IsNetmask(v[1]) || !netinfo::IsIPv4(v[2]))
            return OptionalMessageText(1150).arg(it.key());
    }
    if (edit.hostName != inForce.hostName && !ValidHostName(edit.hostName))
        return OptionalMessageText(1151);
    return {};
}

int SaveNetFiles(NetCard& edit, const NetCard& inForce, const WizardPara& editCopy, const WizardPara& live,
                 const QString& cntNetDir, const std::optional<QByteArray>& systemHosts)
{
    const QDir dir(cntNetDir);
    // Bits add up: cards and host name both written gives 1 + 4 = 5.
    int result = 0;
    if (edit.cards != inForce.cards) {
        // Cards whose values are not addresses are refused by the commit before it gets here; a
        // file for the system's network set-up is never written from them all the same.
        bool sound = true;
        for (auto it = edit.cards.constBegin(); it != edit.cards.constEnd(); ++it)
            if (it.value().size() == 3 && inForce.cards.value(it.key()) != it.value() &&
                (!netinfo::IsIPv4(it.value()[0]) || !netinfo::IsNetmask(it.value()[1]) || !netinfo::IsIPv4(it.value()[2])))
                sound = false;
        // One bad edited card holds back the whole file, including the sound cards; the steps
        // below still run.
        if (!sound)
            LOG(WARNING) << "network files: a card address is not IPv4; netplan_prejson.txt not written";
        else if (Write(dir.filePath(QStringLiteral("netplan_prejson.txt")), NetplanJson(edit, inForce)))
            result |= NET_CARDS_CHANGED;
    }
    if (editCopy.cntNet != live.cntNet)
        result |= NET_LINK_TOGGLED;
    if (edit.hostName != inForce.hostName) {
        if (!ValidHostName(edit.hostName)) {
            LOG(WARNING) << "network files: the host name is not valid; ls_hostname and ls_hosts not written";
        } else {
            // A system file that was read but is empty counts as a value and is used as it is.
            // Only nullopt falls back to ls_hosts, and if that cannot be opened either, the text
            // is built from nothing.
            std::optional<QByteArray> hosts = systemHosts;
            if (!hosts) {
                // As a failed copy of the system file would: the previous ls_hosts is used.
                QFile old(dir.filePath(QStringLiteral("ls_hosts")));
                hosts = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray();
            }
            // The second file is attempted only after the first succeeds, and the bit needs both.
            if (Write(dir.filePath(QStringLiteral("ls_hostname")), edit.hostName.toLatin1()) &&
                Write(dir.filePath(QStringLiteral("ls_hosts")), HostsText(edit.hostName, *hosts)))
                result |= NET_HOST_CHANGED;
        }
    }
    // This comes after the host comparison, which needs the edited name. With the link off,
    // differences in the link settings are not reported.
    if (editCopy.cntNet == 0) {
        edit.hostName = inForce.hostName;
    } else if (std::strncmp(editCopy.cntNetUseName, live.cntNetUseName, sizeof editCopy.cntNetUseName) != 0 ||
               editCopy.cntNetVideoType != live.cntNetVideoType || editCopy.cntNetFps != live.cntNetFps ||
               editCopy.cntNetNgVideo != live.cntNetNgVideo) {
        result |= NET_LINK_SETTINGS_CHANGED;
    }
    return result;
}

std::optional<QByteArray> RegisterMacText(const QByteArray& old, const NetCard& inForce,
                                          const std::function<std::optional<QString>(const QString&)>& macOf)
{
    QMap<QString, QString> entries;
    for (const QByteArray& line : old.split('\n')) {
        // A line must split into exactly two parts, so "a=b=c" is dropped. If a key occurs twice,
        // the later line wins.
        const QStringList parts = QString::fromUtf8(line).split(QLatin1Char('='));
        if (parts.size() == 2)
            entries[parts[0]] = parts[1];
    }
    for (auto it = inForce.cards.constBegin(); it != inForce.cards.constEnd(); ++it) {
        if (it.value().size() < 3)
            continue;
        // Keyed by the MAC that macOf returns, not by the card's name. Old lines for other MACs
        // stay in the map and are written out again.
        if (const auto mac = macOf(it.key()))
            entries[*mac] = it.value()[0] + QLatin1Char(';') + it.value()[1] + QLatin1Char(';') + it.value()[2];
    }
    if (entries.isEmpty())
        return std::nullopt;
    QByteArray out;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        out += (it.key() + QLatin1Char('=') + it.value()).toUtf8() + '\n';
    return out;
}

void ApplyCommittedNetwork(const NetCard& inForce)
{
    const QString registerMac = QStringLiteral("./cnt_net/registermac.txt");
    // A file that cannot be opened counts as empty. The inner block closes it before Write
    // replaces it.
    QByteArray old;
    {
        QFile f(registerMac);
        if (f.open(QIODevice::ReadOnly))
            old = f.readAll();
    }
    if (const auto text = RegisterMacText(old, inForce, netinfo::ReadMac))
        Write(registerMac, *text);

    const QDir etc(platform::systemPaths().etc);
    for (const auto& [from, to] : {std::pair{QStringLiteral("ls_hostname"), QStringLiteral("hostname")},
                                   std::pair{QStringLiteral("ls_hosts"), QStringLiteral("hosts")}}) {
        QFile source(QStringLiteral("./cnt_net/") + from);
        if (!source.open(QIODevice::ReadOnly))
            continue;  // nothing written for it yet: the system's file stays
        // The result is not checked, so a failed hostname copy does not stop the hosts copy.
        Write(etc.filePath(to), source.readAll());
    }
}

}  // namespace netconfig
