/*
 * Answers where a device or file is, with fixed paths or environment variables chosen at compile
 * time by CLEARMOULD_PANEL. Nothing is cached, so a changed variable counts from the next call.
 */
#include "platform/devicepaths.h"

#include <QDir>

namespace platform {

namespace {
QString env(const char* name) { return qEnvironmentVariable(name); }
}  // namespace

QString serialDevicePath(int index)
{
#ifdef CLEARMOULD_PANEL
    // Tests for being set, not for holding text: an empty CLEARMOULD_SERIAL gives "no IO board"
    // instead of /dev/ttyS<n>.
    if (qEnvironmentVariableIsSet("CLEARMOULD_SERIAL"))
        return env("CLEARMOULD_SERIAL");
    return QStringLiteral("/dev/ttyS%1").arg(index);
#else
    Q_UNUSED(index);
    return env("CLEARMOULD_SERIAL");
#endif
}

QString ledDevicePath()
{
#ifdef CLEARMOULD_PANEL
    return QStringLiteral("/dev/led");
#else
    return env("CLEARMOULD_LED");
#endif
}

QString simulatedCamerasDir() { return env("CLEARMOULD_CAMERAS"); }

QString commandLogPath()
{
    const QString p = env("CLEARMOULD_COMMAND_LOG");
    if (!p.isEmpty())
        return p;
    // Resolved against the current directory at the time of the call.
    return QDir::current().absoluteFilePath(QStringLiteral("RECORD/LOG/commands.log"));
}

QString mountTablePath()
{
#ifdef CLEARMOULD_PANEL
    return QStringLiteral("/proc/mounts");
#else
    return env("CLEARMOULD_MOUNTS");
#endif
}

QString usbStandInDir()
{
#ifdef CLEARMOULD_PANEL
    return QString();
#else
    return env("CLEARMOULD_USB");
#endif
}

}  // namespace platform
