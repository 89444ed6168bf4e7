#pragma once
// Small helpers shared by the makers' stand-ins.
#include "sdk/simbus.h"

#include <QString>

namespace simcam {

inline QString hex(unsigned v) { return QStringLiteral("0x%1").arg(v, 8, 16, QLatin1Char('0')).toUpper().replace("0X", "0x"); }

// Journals `entry` for the camera (with " !code" appended when code is not 0) and returns code.
inline int logged(CamId id, const QString& entry, int code)
{
    SimBus::instance().journal(id, code ? entry + QStringLiteral(" !%1").arg(code) : entry);
    return code;
}

// An injected failure for `function` (or "function:detail"), 0 when none.
inline int injected(const QString& function, const QString& detail = QString())
{
    SimBus& bus = SimBus::instance();
    if (!detail.isEmpty())
        if (int e = bus.failure(function + ':' + detail))
            return e;
    return bus.failure(function);
}

}  // namespace simcam
