/*
 * Turns environment variables into the input format, device address, extra options and
 * input-device list of the V4L2 path, with panel fallbacks compiled in under CLEARMOULD_PANEL.
 */
#include "camera/v4l2config.h"

#include <QStringList>

namespace v4l2config {

QString inputFormat()
{
    const QString f = qEnvironmentVariable("CLEARMOULD_V4L2_FORMAT");
    return f.isEmpty() ? QStringLiteral("video4linux2") : f;
}

QString deviceUrl(int index)
{
    const QString own = qEnvironmentVariable(QStringLiteral("CLEARMOULD_V4L2_URL%1").arg(index).toLatin1().constData());
    if (!own.isEmpty())
        return own;
    QString all = qEnvironmentVariable("CLEARMOULD_V4L2_URL");
#ifdef CLEARMOULD_PANEL
    if (all.isEmpty())
        all = QStringLiteral("/dev/video%1");
#endif
    if (all.isEmpty())
        return QString();
    // The index goes in only where %1 stands: /dev/video%1 with index 2 gives /dev/video2, and a
    // text without the marker serves every index unchanged.
    return all.contains(QLatin1String("%1")) ? all.arg(index) : all;
}

QList<QPair<QString, QString>> inputOptions()
{
    QList<QPair<QString, QString>> out;
    const QStringList pairs = qEnvironmentVariable("CLEARMOULD_V4L2_OPTIONS").split('|', Qt::SkipEmptyParts);
    for (const QString& p : pairs) {
        const int eq = p.indexOf('=');
        // Only the first equals sign splits, so a=b=c gives key a and value b=c; an entry without
        // a key is dropped.
        if (eq > 0)
            out.append({p.left(eq), p.mid(eq + 1)});
    }
    return out;
}

QString inputDeviceList()
{
    const QString p = qEnvironmentVariable("CLEARMOULD_INPUT_DEVICES");
#ifdef CLEARMOULD_PANEL
    if (p.isEmpty())
        return QStringLiteral("/proc/bus/input/devices");
#endif
    return p;
}

}  // namespace v4l2config
