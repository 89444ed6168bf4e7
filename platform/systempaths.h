#pragma once
// Where the station finds the system files it reads and writes besides its own program directory:
// the host name and hosts files, wpa_supplicant's configuration, the network interfaces, the
// kernel tables and the USB disk's mount point.
//
// On the panel these are the real /etc, /etc/wpa_supplicant, /sys/class/net, /proc and /mnt. The
// development build keeps all of them in a folder of its own, <program directory>/sim-root (or the
// folder CLEARMOULD_SYSROOT names), so nothing it does reaches the machine it runs on; tests install
// paths below a temporary folder.
#include <QString>

namespace platform {

struct SystemPaths {
    QString work;         // the program directory (the working directory of the station)
    QString etc;          // hostname, hosts
    QString wpaDir;       // wpa_supplicant.conf
    QString sysClassNet;  // one folder per network interface (address, ...)
    QString proc;         // mounts, net/dev
    QString mountPoint;   // where the USB disk is mounted

    // Every path below `root` (root/etc, root/etc/wpa_supplicant, root/sys/class/net, root/proc,
    // root/mnt), the program directory being `work`.
    static SystemPaths Below(const QString& root, const QString& work);
};

// The paths in force: made on first use for the build (the panel's real paths, or the development
// build's sim-root), or the ones a test installed.
const SystemPaths& systemPaths();
// Installs paths (tests); resetSystemPaths() goes back to the build's default.
void setSystemPaths(const SystemPaths& paths);
void resetSystemPaths();

}  // namespace platform
