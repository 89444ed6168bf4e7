/*
 * Reads the state of the network interfaces from system files, the IPv4 address list and one route
 * command, and joins it for CNT_Net. The readers fetch a text and cut it at its first NUL; the
 * parsers turn text into values and touch no file themselves. getNewNetCardInfo lays its sources
 * over each other in a fixed order: interface names first, then addresses, then the gateway, which
 * needs its card to be there already. Nothing is remembered between calls, so each call shows the
 * system as it is at that moment.
 */
#include "network/netinfo.h"

#include "network/cnt_net.h"
#include "platform/commandrunner.h"
#include "platform/systempaths.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>

#ifdef CLEARMOULD_PANEL
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#endif

namespace netinfo {

namespace {

// One plain file name: no separator, not "." or "..", nothing that could lead out of its folder.
bool PlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

}  // namespace

QByteArray UpToNul(QByteArray text)
{
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

QList<DevLine> ParseProcNetDev(const QByteArray& text)
{
    // The name is everything before the first colon, the count the first number after it: "
    // eth0:1234 5" gives eth0 and 1234. The table's heading lines have no name, colon and number
    // in that order and so drop out.
    static const QRegularExpression line(QStringLiteral("^\\s*([^\\s:]+):\\s*(\\d+)"));
    QList<DevLine> out;
    for (const QByteArray& raw : UpToNul(text).split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromLatin1(raw));
        if (!m.hasMatch())
            continue;
        bool ok = false;
        // A count too large for qint64 becomes 0, but the line is kept, so the interface is still
        // listed.
        const qint64 rx = m.captured(2).toLongLong(&ok);
        out.append({m.captured(1), ok ? rx : 0});
    }
    return out;
}

QByteArray ReadProcNetDev()
{
    QFile f(QDir(platform::systemPaths().proc).filePath(QStringLiteral("net/dev")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return UpToNul(f.readAll());
}

Route ParseRoute(const QString& output, int wordsAfter)
{
    static const QRegularExpression blank(QStringLiteral("\\s+"));
    const QStringList words = output.split(blank, Qt::SkipEmptyParts);
    for (int i = 0; i < words.size(); ++i) {
        if (!words[i].contains(QLatin1String("via")) || words.size() - 1 - i < wordsAfter)
            continue;
        Route r;
        // `wordsAfter` must be at least 1, since that check alone keeps this index in range. The
        // first fitting "via" ends the search even when its gateway is refused; the result then
        // has an empty gateway.
        if (IsIPv4(words[i + 1]))
            r.gateway = words[i + 1];
        if (i + 3 < words.size())
            r.device = words[i + 3];
        return r;
    }
    return {};
}

bool IsIPv4(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$"));
    return re.match(text).hasMatch();
}

bool IsNetmask(const QString& text)
{
    if (!IsIPv4(text))
        return false;
    const quint32 m = QHostAddress(text).toIPv4Address();
    // Contiguous ones: the inverted mask plus one is a power of two.
    const quint32 inverted = ~m;
    return (inverted & (inverted + 1)) == 0;
}

std::optional<QList<Ipv4Entry>> InterfaceAddresses()
{
    QList<Ipv4Entry> out;
#ifdef CLEARMOULD_PANEL
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs can list an interface without an address, so the pointer is tested before the
        // family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name)
            continue;
        char address[INET_ADDRSTRLEN] = {};
        char netmask[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, address, sizeof address);
        if (a->ifa_netmask)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr, netmask, sizeof netmask);
        out.append({QString::fromLatin1(a->ifa_name), QString::fromLatin1(address),
                    a->ifa_netmask ? QString::fromLatin1(netmask) : QStringLiteral("0.0.0.0")});
    }
    // The list belongs to getifaddrs and is given back here; `out` holds its own copies of the
    // strings.
    freeifaddrs(list);
#else
    QFile f(QDir(platform::systemPaths().proc).filePath(QStringLiteral("net/if_inet4")));
    if (!f.exists())
        return out;
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    static const QRegularExpression blank(QStringLiteral("\\s+"));
    for (const QByteArray& raw : UpToNul(f.readAll()).split('\n')) {
        const QStringList w = QString::fromLatin1(raw).split(blank, Qt::SkipEmptyParts);
        if (w.size() >= 3 && IsIPv4(w[1]) && IsIPv4(w[2]))
            out.append({w[0], w[1], w[2]});
    }
#endif
    return out;
}

std::optional<QString> ReadMac(const QString& name)
{
    if (!PlainName(name))
        return std::nullopt;
    QFile f(QDir(platform::systemPaths().sysClassNet).filePath(name + QStringLiteral("/address")));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromLatin1(UpToNul(f.readAll())).remove(QLatin1Char('\n'));
}

QString HostName()
{
#ifndef CLEARMOULD_PANEL
    QFile f(QDir(platform::systemPaths().etc).filePath(QStringLiteral("hostname")));
    if (f.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromLatin1(UpToNul(f.readLine())).trimmed();
        if (!name.isEmpty())
            return name;
    }
#endif
    return QHostInfo::localHostName();
}

}  // namespace netinfo

// ---- The link's interface information

QMap<QString, QStringList> CNT_Net::getNewNetCardInfo()
{
    // Each card is a list of address, netmask and gateway. Cards from the kernel table start with
    // zeros, so an interface without an IPv4 address still appears.
    const QString none = QStringLiteral("0.0.0.0");
    QMap<QString, QStringList> cards;
    for (const netinfo::DevLine& d : netinfo::ParseProcNetDev(netinfo::ReadProcNetDev()))
        if (d.name != QLatin1String("lo"))
            cards[d.name] = QStringList{none, none, none};

    const auto addresses = netinfo::InterfaceAddresses();
    // A failed address query gives an empty map rather than cards that look unconfigured.
    if (!addresses)
        return {};
    // With several addresses on one interface the last one listed stands, as the system lists them.
    for (const netinfo::Ipv4Entry& a : *addresses)
        if (a.name != QLatin1String("lo"))
            cards[a.name] = QStringList{a.address, a.netmask, none};

    const platform::CommandResult route =
        platform::runner().run(QStringLiteral("ip"), {QStringLiteral("route"), QStringLiteral("show")}, 30000);
    // The command's outcome is not looked at: without usable output the route stays empty and the
    // gateways keep 0.0.0.0.
    const netinfo::Route r = netinfo::ParseRoute(QString::fromLatin1(route.output), 3);
    // Testing contains() first matters, because operator[] on an unknown device would add a card
    // with an empty list.
    if (!r.gateway.isEmpty() && !r.device.isEmpty() && cards.contains(r.device) && cards[r.device].size() == 3)
        cards[r.device][2] = r.gateway;
    return cards;
}

QMap<QString, QString> CNT_Net::getNetMac()
{
    QMap<QString, QString> macs;
    for (const netinfo::DevLine& d : netinfo::ParseProcNetDev(netinfo::ReadProcNetDev())) {
        if (d.name == QLatin1String("lo"))
            continue;
        // An interface whose address file cannot be read is left out of the map, not listed with
        // an empty text.
        if (const auto mac = netinfo::ReadMac(d.name))
            macs[d.name] = *mac;
    }
    return macs;
}

QString CNT_Net::getNetHostName() { return netinfo::HostName(); }
