#pragma once
// A simulated interface tree for the network tests: <root>/proc/net/dev, the development build's
// address list <root>/proc/net/if_inet4, <root>/sys/class/net/<card>/address and <root>/etc, all in
// a temporary folder installed as the system paths for the life of the object. The standard tree
// has two cards, eth0 (with the default route) and eth1, besides the loopback interface.
#include "platform/commandrunner.h"
#include "platform/systempaths.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace nettest {

struct Card {
    QString name, mac, address, netmask;  // empty address: listed in /proc/net/dev only
    qint64 rx = 0;
};

inline QList<Card> TwoCards()
{
    return {{"eth0", "00:1a:2b:3c:4d:5e", "192.168.1.20", "255.255.255.0", 123456789},
            {"eth1", "00:1a:2b:3c:4d:5f", "10.0.0.7", "255.0.0.0", 5120}};
}

class FakeNetTree {
public:
    explicit FakeNetTree(const QList<Card>& cards = TwoCards())
    {
        platform::setSystemPaths(platform::SystemPaths::Below(dir.path(), QDir::currentPath()));
        QDir().mkpath(paths().etc);
        QDir().mkpath(paths().wpaDir);
        setCards(cards);
    }
    ~FakeNetTree() { platform::resetSystemPaths(); }

    const platform::SystemPaths& paths() const { return platform::systemPaths(); }

    // Rewrites the interface table, the address list and the MAC files for `cards` (with "lo").
    void setCards(const QList<Card>& cards)
    {
        QByteArray dev = "Inter-|   Receive                                                |  Transmit\n"
                         " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
                         "drop fifo colls carrier compressed\n";
        dev += Line("lo", 4242);
        QByteArray inet4 = "lo 127.0.0.1 255.0.0.0\n";
        for (const Card& c : cards) {
            dev += Line(c.name, c.rx);
            if (!c.address.isEmpty())
                inet4 += (c.name + " " + c.address + " " + c.netmask + "\n").toLatin1();
            if (!c.mac.isEmpty())
                testsupport::writeFile(QDir(paths().sysClassNet).filePath(c.name + "/address"), c.mac.toLatin1() + "\n");
        }
        testsupport::writeFile(QDir(paths().proc).filePath("net/dev"), dev);
        testsupport::writeFile(QDir(paths().proc).filePath("net/if_inet4"), inet4);
    }

    // One line as the kernel prints it ("%6s:%8llu" and the other columns): a count of eight
    // digits or more leaves no blank after the colon.
    static QByteArray Line(const QString& name, qint64 rx)
    {
        return QStringLiteral("%1:%2     100    0    0    0     0          0         0     4096      10    0    0    0     0       0          0\n")
            .arg(name, 6)
            .arg(rx, 8)
            .toLatin1();
    }

    QTemporaryDir dir;
};

// Installs a runner that answers "ip route show" with `route` and each ping by `ping(target)`,
// recording every command; the previous runner comes back at the end of the object.
class ScriptedNet {
public:
    ScriptedNet()
    {
        auto r = std::make_unique<platform::MemoryRunner>();
        mem = r.get();
        mem->script = [this](const QString& program, const QStringList& args) {
            platform::CommandResult out;
            if (program == "ip")
                out.output = route;
            else if (program == "ping" && !args.isEmpty() && ping)
                out.output = ping(args.first());
            else if (program == "ifconfig")
                out.output = ifconfig;
            return out;
        };
        previous = platform::setRunner(std::move(r));
    }
    ~ScriptedNet() { platform::setRunner(std::move(previous)); }

    static QByteArray Reply(const QString& target, const QString& time)
    {
        return QStringLiteral("PING %1 (%1) 56(84) bytes of data.\n"
                              "64 bytes from %1: icmp_seq=1 ttl=64 time=%2 ms\n\n"
                              "--- %1 ping statistics ---\n"
                              "2 packets transmitted, 2 received, 0% packet loss, time 1001ms\n")
            .arg(target, time)
            .toLatin1();
    }
    static QByteArray NoReply(const QString& target)
    {
        return QStringLiteral("PING %1 (%1) 56(84) bytes of data.\n\n--- %1 ping statistics ---\n"
                              "2 packets transmitted, 0 received, 100% packet loss, time 1024ms\n")
            .arg(target)
            .toLatin1();
    }

    QByteArray route = "default via 192.168.1.1 dev eth0 proto static \n192.168.1.0/24 dev eth0 proto kernel scope link src 192.168.1.20 \n";
    std::function<QByteArray(const QString&)> ping;
    QByteArray ifconfig;
    platform::MemoryRunner* mem = nullptr;

private:
    std::unique_ptr<platform::CommandRunner> previous;
};

}  // namespace nettest
