#pragma once
// The station's power and clock actions and its pauses, each over the one command runner
// (platform/commandrunner.h): recorded in the development build and in tests, performed only by the
// panel build. Pauses go through one hook so that tests do not wait out the seconds a panel waits
// before a restart.
#include <QDateTime>

#include <functional>

namespace platform::power {

// Restart and power-off (the runner's; on a panel they do not return).
void Reboot();
void PowerOff();
// Flushes the file systems ("sync").
void SyncDisks();
// Sets the system clock ("date" "-s" "yyyy-MM-dd hh:mm:ss"), then the hardware clock ("hwclock"
// "--systohc"), each waited for up to 3000 ms. True when both ended with exit code 0.
bool SetClock(const QDateTime& time);
// Runs the touch-screen calibration tool "./tsc" with the number of points (4, 9 or 25) as its one
// argument, in the program directory, and waits for it. True when it ended with exit code 0.
bool TouchCalibrate(int points);

// Pauses the caller for `ms` milliseconds (the hook's way, when a test installed one).
void Pause(int ms);
// Replaces the pause (tests: record it and return at once); an empty function restores sleeping.
void setPauseHook(std::function<void(int ms)> hook);

}  // namespace platform::power
