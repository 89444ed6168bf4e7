#pragma once
// What the panel PC's network interfaces look like: names and received bytes from the kernel's
// interface table (<proc>/net/dev), MAC addresses from <sys/class/net>/<name>/address, IPv4
// addresses and netmasks from the system's address list, the default gateway from "ip route show"
// (through the command runner). Everything is read through the paths seam, so the development
// build and the tests read a simulated tree and never the machine's own network.
//
// The parsers are plain functions over the texts, so the link, the network page, the connection
// test and the port-state page share one reading of each text.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace netinfo {

// The text up to its first NUL byte (system files are read as the kernel's C strings).
QByteArray UpToNul(QByteArray text);

// One interface line of /proc/net/dev: its name and its received byte count.
struct DevLine {
    QString name;
    qint64 rxBytes = 0;
};
// Every interface line of /proc/net/dev in file order ("lo" included; callers leave it out). Read
// line by line, so a count that fills its column and leaves no blank after the colon still counts.
QList<DevLine> ParseProcNetDev(const QByteArray& text);
// The text of <proc>/net/dev up to its first NUL byte; empty when it cannot be read.
QByteArray ReadProcNetDev();

// The gateway route of "ip route show": the first word containing "via" that is followed by at
// least `wordsAfter` more words gives the gateway (the next word) and the device (the third word
// after it, when there is one). Words are separated by any white space, so a line end never
// sticks to a word. A gateway that is not a dotted IPv4 address is no gateway: it goes to ping as
// an argument and must not be taken for an option.
struct Route {
    QString gateway;  // empty: none found
    QString device;
};
Route ParseRoute(const QString& output, int wordsAfter);

// A dotted IPv4 address in canonical form (four numbers 0..255, no leading zeros beyond "0").
bool IsIPv4(const QString& text);
// A netmask: IPv4, and its ones are contiguous from the top.
bool IsNetmask(const QString& text);

// One IPv4 address of an interface.
struct Ipv4Entry {
    QString name, address, netmask;
};
// The system's IPv4 address list. The panel asks the kernel (getifaddrs); the development build
// reads the simulated list <proc>/net/if_inet4 (lines "name address netmask"; a missing file is an
// empty list). nullopt: the list could not be taken.
std::optional<QList<Ipv4Entry>> InterfaceAddresses();

// The MAC text of <sys/class/net>/<name>/address with its line feeds removed; nullopt when the
// file cannot be read or the name is not one plain file name.
std::optional<QString> ReadMac(const QString& name);

// The host name: the panel's own (QHostInfo); the development build's simulated <etc>/hostname
// (first line) when it exists, so a committed name is what the station shows afterwards.
QString HostName();

}  // namespace netinfo
