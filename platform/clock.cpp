#include "platform/clock.h"

namespace platform {

namespace {
std::function<QDateTime()> gSource;

// Development build: CLEARMOULD_CLOCK="yyyy-MM-ddTHH:mm:ss" sets the station's clock at start, and
// it runs on from there, so a whole-station test can pick its day (and its midnight).
qint64 StartOffsetMs()
{
#ifndef CLEARMOULD_PANEL
    static const qint64 offset = [] {
        const QString text = qEnvironmentVariable("CLEARMOULD_CLOCK");
        const QDateTime start = QDateTime::fromString(text, Qt::ISODate);
        return start.isValid() ? QDateTime::currentDateTime().msecsTo(start) : qint64(0);
    }();
    return offset;
#else
    return 0;
#endif
}
}  // namespace

QDateTime now()
{
    if (gSource)
        return gSource();
    const qint64 offset = StartOffsetMs();
    return offset ? QDateTime::currentDateTime().addMSecs(offset) : QDateTime::currentDateTime();
}

void setClockForTest(std::function<QDateTime()> source) { gSource = std::move(source); }

}  // namespace platform
