// make-program-dir DIR: lays out a complete program directory for the station in DIR: the factory
// databases (./paraGroup/default/PARAM.db and SN.db, RECORDNULL.db, ResStatisticsNULL.db), PARAM.db,
// SN.db and RECORD.db copied from them, sysadd.txt, the screen pictures in ./images/, and the
// simulated system the development build reads instead of the machine's own (./sim-root: two
// network cards, a host name and hosts file, wpa_supplicant's folder). Files already in DIR are
// kept, so it can be run over an existing directory to complete it.
#include "core/factorydb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Writes `text` to `path` below `root` unless it is there already.
bool WriteIfMissing(const QDir& root, const QString& path, const QByteArray& text)
{
    const QString file = root.filePath(path);
    if (QFileInfo::exists(file))
        return true;
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The development build's system: what /proc, /sys/class/net and /etc hold on a panel with two
// wired cards. The addresses are documentation ranges, reached by nothing.
bool MakeSimRoot(const QDir& dir)
{
    const QDir root(dir.filePath(QStringLiteral("sim-root")));
    const QByteArray dev =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
        "    lo:   48213     512    0    0    0     0          0         0    48213     512    0    0    0     0       0          0\n"
        "  eth0: 18234567  120034    0    0    0     0          0       214  4567890   40211    0    0    0     0       0          0\n"
        "  eth1:       0       0    0    0    0     0          0         0        0       0    0    0    0     0       0          0\n";
    return WriteIfMissing(root, QStringLiteral("proc/net/dev"), dev) &&
           WriteIfMissing(root, QStringLiteral("proc/net/if_inet4"),
                          "lo 127.0.0.1 255.0.0.0\neth0 192.0.2.20 255.255.255.0\neth1 198.51.100.7 255.255.255.0\n") &&
           WriteIfMissing(root, QStringLiteral("sys/class/net/eth0/address"), "02:00:5e:10:00:20\n") &&
           WriteIfMissing(root, QStringLiteral("sys/class/net/eth1/address"), "02:00:5e:10:00:21\n") &&
           WriteIfMissing(root, QStringLiteral("etc/hostname"), "clearmould-sim\n") &&
           WriteIfMissing(root, QStringLiteral("etc/hosts"),
                          "127.0.0.1\tlocalhost\n127.0.1.1\tclearmould-sim\n\n# IPv6\n::1\tlocalhost ip6-localhost ip6-loopback\n") &&
           QDir().mkpath(root.filePath(QStringLiteral("etc/wpa_supplicant"))) && QDir().mkpath(root.filePath(QStringLiteral("mnt")));
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
        err << "usage: make-program-dir DIR\n";
        return 2;
    }
    // The pictures the build draws lie in images/ beside this tool (the build folder).
    const QString images = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("images"));
    QString why;
    if (!factorydb::MakeProgramDir(args[1], QFileInfo(images).isDir() ? images : QString(), &why)) {
        err << "make-program-dir: " << why << "\n";
        return 1;
    }
    if (!MakeSimRoot(QDir(args[1]))) {
        err << "make-program-dir: cannot lay out the simulated system in " << QDir(args[1]).filePath("sim-root") << "\n";
        return 1;
    }
    if (!QFileInfo(images).isDir())
        err << "make-program-dir: no screen pictures beside the tool (" << images << "), none copied\n";
    return 0;
}
