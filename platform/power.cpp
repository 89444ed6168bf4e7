/*
 * Passes the power and clock actions to the shared command runner and turns exit codes into
 * success flags. A pause sleeps on the calling thread unless a hook takes it over.
 */
#include "platform/power.h"

#include "platform/commandrunner.h"

#include <QThread>

namespace platform::power {

namespace {
std::function<void(int)> gPauseHook;
}

void Reboot() { runner().reboot(); }
void PowerOff() { runner().powerOff(); }
void SyncDisks() { runner().run(QStringLiteral("sync"), {}, 30000); }

bool SetClock(const QDateTime& time)
{
    const CommandResult date = runner().run(QStringLiteral("date"),
                                            {QStringLiteral("-s"), time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))}, 3000);
    // hwclock copies the system time, so date must come first; it runs even when date failed.
    const CommandResult hw = runner().run(QStringLiteral("hwclock"), {QStringLiteral("--systohc")}, 3000);
    return date.exitCode == 0 && hw.exitCode == 0;
}

bool TouchCalibrate(int points)
{
    return runner().run(QStringLiteral("./tsc"), {QString::number(points)}, -1).exitCode == 0;
}

void Pause(int ms)
{
    if (gPauseHook) {
        gPauseHook(ms);
        return;
    }
    // A negative value cast to ulong would become an enormous sleep.
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

void setPauseHook(std::function<void(int)> hook) { gPauseHook = std::move(hook); }

}  // namespace platform::power
