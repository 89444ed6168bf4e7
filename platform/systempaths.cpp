/*
 * Decides which folders the station uses as its system folders and keeps that choice for the
 * process. The first systemPaths() call builds the default, unless setSystemPaths() stored another
 * set before it; a mutex guards the stored value in each of the functions that touch it.
 */
#include "platform/systempaths.h"

#include <QDir>
#include <QMutex>

#include <optional>

namespace platform {

namespace {
QMutex gPathsMutex;
std::optional<SystemPaths> gPaths;

SystemPaths BuildDefault()
{
    const QString work = QDir::currentPath();
#ifdef CLEARMOULD_PANEL
    SystemPaths p;
    p.work = work;
    p.etc = QStringLiteral("/etc");
    p.wpaDir = QStringLiteral("/etc/wpa_supplicant");
    p.sysClassNet = QStringLiteral("/sys/class/net");
    p.proc = QStringLiteral("/proc");
    p.mountPoint = QStringLiteral("/mnt");
    return p;
#else
    QString root = qEnvironmentVariable("CLEARMOULD_SYSROOT");
    if (root.isEmpty())
        root = QDir(work).filePath(QStringLiteral("sim-root"));
    // Made absolute first, since a relative root would point elsewhere once the working directory
    // changed.
    SystemPaths p = SystemPaths::Below(QDir(root).absolutePath(), work);
    // The folder that stands in for the USB disk is where the disk is "mounted", so the file
    // operations may write the export there.
    const QString usb = qEnvironmentVariable("CLEARMOULD_USB");
    if (!usb.isEmpty())
        p.mountPoint = QDir(usb).absolutePath();
    return p;
#endif
}
}  // namespace

SystemPaths SystemPaths::Below(const QString& root, const QString& work)
{
    const QDir r(root);
    SystemPaths p;
    p.work = QDir(work).absolutePath();
    p.etc = r.filePath(QStringLiteral("etc"));
    p.wpaDir = r.filePath(QStringLiteral("etc/wpa_supplicant"));
    p.sysClassNet = r.filePath(QStringLiteral("sys/class/net"));
    p.proc = r.filePath(QStringLiteral("proc"));
    p.mountPoint = r.filePath(QStringLiteral("mnt"));
    return p;
}

const SystemPaths& systemPaths()
{
    QMutexLocker lock(&gPathsMutex);
    if (!gPaths)
        gPaths = BuildDefault();
    return *gPaths;
}

void setSystemPaths(const SystemPaths& paths)
{
    QMutexLocker lock(&gPathsMutex);
    gPaths = paths;
}

void resetSystemPaths()
{
    QMutexLocker lock(&gPathsMutex);
    // Emptying the value makes the next systemPaths() call run BuildDefault() again, which rereads
    // the working directory and, in the development build, the environment variables.
    gPaths.reset();
}

}  // namespace platform
