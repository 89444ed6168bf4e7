#pragma once
// Finding the USB disk for data export, software update and the statistics workbook.
#include <QByteArray>
#include <QList>
#include <QString>

// Returns the folder of the USB disk, or an empty text when there is none. On the panel this is
// "/mnt", where the first FAT, NTFS or exFAT partition that is not on the system disk was just
// mounted. The development build mounts nothing: it returns the folder named by CLEARMOULD_USB
// when that folder exists. Blocks the caller while the commands run.
QString FindAU();

namespace removabledisk {

// One partition of the block-device listing.
struct Partition {
    QString device;  // the listing's device name, e.g. "/dev/sdb1"
    QString type;    // the TYPE field, empty when the line has none
};

// The partitions of a blkid listing, in its order. Only each line's own TYPE field is read, so a
// label that spells out a type cannot pass for one.
QList<Partition> ParseListing(const QByteArray& blkidOutput);
// True for a path that can go to mount and umount as it stands: an absolute path of the characters
// A-Z a-z 0-9 _ . / - only, without "..".
bool PlainPath(const QString& path);
// The partition to mount: the first FAT, NTFS or exFAT partition listed after an ext4 partition and
// not lying on the disk of the last ext4 partition listed before it (the system disk). A device
// whose name is not a plain /dev path is never chosen. Empty: none.
QString ChoosePartition(const QList<Partition>& listing);
// The whole search on the panel: blkid, free the mount point, mount the chosen partition there and
// check the mount table (platform::mountTablePath()). Every command goes through platform::runner()
// as a program with its arguments. Returns `mountPoint` when the partition is mounted there.
QString MountFirstRemovable(const QString& mountPoint = QStringLiteral("/mnt"));

}  // namespace removabledisk
