#pragma once
// The station's source of the current time, so tests can set the day without touching the clock:
// in the program through setClockForTest, for a whole station through CLEARMOULD_CLOCK (development
// build only; the station's clock starts at that time and runs on).
#include <QDateTime>
#include <functional>

namespace platform {

QDateTime now();
// Replaces the source (tests); an empty function restores the system clock.
void setClockForTest(std::function<QDateTime()> source);

}  // namespace platform
