/*
 * Finds a removable partition, mounts it and hands back the folder under which callers reach its
 * files. The panel build runs blkid, parses the output into partitions, picks one by file-system
 * type and listing order, clears the mount point, mounts the pick and takes the mount table as
 * proof. The other build runs no command and only checks a configured folder. A search that finds
 * or mounts nothing ends in an empty string, so callers need a single test. No result is kept
 * between calls; each call searches again.
 */
#include "core/findau.h"

#include "platform/commandrunner.h"
#include "platform/devicepaths.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace removabledisk {

namespace {

// mount on ntfs-3g often needs more than a second; a command still running after this is ended.
constexpr int kCommandTimeoutMs = 10000;

// Reads one NAME="value" field at `pos`; false when the line does not go on with one.
bool NextField(const QByteArray& line, int& pos, QByteArray* name, QByteArray* value)
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    const int eq = line.indexOf('=', pos);
    // The first test covers both a missing '=' (indexOf gives -1) and an empty name; the second
    // keeps line[eq + 1] inside the array.
    if (eq <= pos || eq + 1 >= line.size() || line[eq + 1] != '"')
        return false;
    *name = line.mid(pos, eq - pos);
    value->clear();
    // The value begins behind the opening quote, hence eq + 2. For TYPE="vfat" read from position
    // 0, eq is 4, the value starts at 6, the closing quote is at 10 and pos ends at 11.
    int i = eq + 2;
    for (; i < line.size() && line[i] != '"'; ++i) {
        // A backslash makes the next character literal, so an escaped quote does not end the value
        // early.
        if (line[i] == '\\' && i + 1 < line.size())
            ++i;
        value->append(line[i]);
    }
    if (i >= line.size())
        return false;  // no closing quote
    pos = i + 1;
    return true;
}

bool IsSystemType(const QString& type) { return type == QLatin1String("ext4"); }

bool IsRemovableType(const QString& type)
{
    return type == QLatin1String("vfat") || type == QLatin1String("ntfs") || type == QLatin1String("exfat");
}

// Lines of the mount table as device and mount point; an empty list when it cannot be read.
bool ReadMountTable(QList<QPair<QString, QString>>* mounts)
{
    const QString path = platform::mountTablePath();
    if (path.isEmpty())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Cleared only once the table is open. After a failed read the list still holds its earlier
    // rows, so callers must stop on false.
    mounts->clear();
    for (const QByteArray& line : f.readAll().split('\n')) {
        // simplified() turns runs of blanks and tabs into one space, so fields 0 and 1 are the
        // device and the mount point. The empty piece after the last newline has one field and is
        // skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2)
            mounts->append({QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1])});
    }
    return true;
}

}  // namespace

QList<Partition> ParseListing(const QByteArray& blkidOutput)
{
    QList<Partition> out;
    for (const QByteArray& raw : blkidOutput.split('\n')) {
        const QByteArray line = raw.trimmed();
        const int colon = line.indexOf(':');
        if (line.isEmpty() || colon <= 0)
            continue;
        Partition p;
        p.device = QString::fromUtf8(line.left(colon));
        int pos = colon + 1;
        QByteArray name;
        QByteArray value;
        // The whole field name is compared, so SEC_TYPE or PTTYPE is stepped over. A line without
        // TYPE still yields a partition, with an empty type.
        while (NextField(line, pos, &name, &value)) {
            if (name == "TYPE") {
                p.type = QString::fromUtf8(value);
                break;
            }
        }
        out.append(p);
    }
    return out;
}

bool PlainPath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("..")))
        return false;
    for (const QChar c : path) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
            || u == '.' || u == '/' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QString ChoosePartition(const QList<Partition>& listing)
{
    // Replaced at each ext4 row, so the listing order matters: a removable partition that comes
    // before the first ext4 row is passed over.
    QString systemDisk;
    for (const Partition& p : listing) {
        if (!p.device.startsWith(QLatin1String("/dev/")) || !PlainPath(p.device)) {
            qDebug() << "FindAU: a device name with other characters is left alone";
            continue;
        }
        if (IsSystemType(p.type)) {
            QString disk = p.device;
            // Cutting the trailing digits leaves the part shared by all partitions of the disk:
            // /dev/mmcblk0p2 becomes /dev/mmcblk0p, which /dev/mmcblk0p1 contains and /dev/sda1
            // does not.
            while (!disk.isEmpty() && disk.back().isDigit())
                disk.chop(1);
            if (!disk.isEmpty())
                systemDisk = disk;
        } else if (IsRemovableType(p.type) && !systemDisk.isEmpty() && !p.device.contains(systemDisk)) {
            return p.device;
        }
    }
    return QString();
}

QString MountFirstRemovable(const QString& mountPoint)
{
    if (!PlainPath(mountPoint))
        return QString();
    platform::CommandRunner& run = platform::runner();
    const platform::CommandResult listing = run.run(QStringLiteral("blkid"), {}, kCommandTimeoutMs);
    if (listing.output.trimmed().isEmpty())
        return QString();
    // The choice is made before anything is unmounted, so a search without a result leaves the
    // mount point as it was.
    const QString device = ChoosePartition(ParseListing(listing.output));
    if (device.isEmpty())
        return QString();

    // Free the mount point of everything stacked on it.
    QList<QPair<QString, QString>> mounts;
    if (!ReadMountTable(&mounts))
        return QString();
    // One umount takes off only the topmost mount, so it runs once for each table row of this
    // mount point: three rows, three calls.
    for (const auto& m : mounts) {
        if (m.second == mountPoint)
            run.run(QStringLiteral("umount"), {mountPoint}, kCommandTimeoutMs);
    }

    run.run(QStringLiteral("mount"), {device, mountPoint}, kCommandTimeoutMs);

    // Only the mount table says whether it worked: the partition must be listed on the mount
    // point itself (not on a folder below it).
    if (!ReadMountTable(&mounts))
        return QString();
    for (const auto& m : mounts) {
        if (m.first == device && m.second == mountPoint) {
            qDebug() << "FindAU: USB disk mounted at" << mountPoint;
            return mountPoint;
        }
    }
    qDebug() << "FindAU: the USB disk did not mount";
    return QString();
}

}  // namespace removabledisk

QString FindAU()
{
#ifdef CLEARMOULD_PANEL
    return removabledisk::MountFirstRemovable(QStringLiteral("/mnt"));
#else
    const QString dir = platform::usbStandInDir();
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return QString();
    // Made absolute, so a relative setting still leads to the same folder if the working directory
    // changes later.
    return QFileInfo(dir).absoluteFilePath();
#endif
}
