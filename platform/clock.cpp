#include "platform/clock.h"

namespace platform {

namespace {
std::function<QDateTime()> gSource;
}

QDateTime now() { return gSource ? gSource() : QDateTime::currentDateTime(); }

void setClockForTest(std::function<QDateTime()> source) { gSource = std::move(source); }

}  // namespace platform
