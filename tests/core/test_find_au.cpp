// The USB disk finder on fake block-device listings and a fake mount table: which partition is
// mounted, what runs (always a program with its arguments), and what counts as success.
#include "core/findau.h"
#include "platform/commandrunner.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A runner that plays blkid, mount and umount on a mount table in a file.
class FakeDisks {
public:
    // Each instance raises the shared counter, so the first uses mounts-1, the next mounts-2, and
    // no case reads a table left by an earlier one.
    FakeDisks(QByteArray listing, QByteArray table, bool mountWorks)
        : table_(QDir::current().absoluteFilePath(QStringLiteral("mounts-%1").arg(++serial_)))
    {
        // Null and empty differ here: a null table writes no file, leaving the variable below
        // pointing at a missing path, while an empty one would give a readable table without
        // mounts.
        if (!table.isNull())
            testsupport::writeFile(table_, table);
        qputenv("CLEARMOULD_MOUNTS", table_.toLocal8Bit());
        auto* r = new platform::MemoryRunner;
        runner_ = r;
        // The script captures this for append(), so the runner must not be used after the object
        // is gone. The listing is captured by value and outlives the constructor's argument.
        r->script = [this, listing, mountWorks](const QString& program, const QStringList& args) {
            platform::CommandResult out;
            if (program == QLatin1String("blkid"))
                out.output = listing;
            else if (program == QLatin1String("mount") && mountWorks && args.size() == 2)
                append(args[0] + QLatin1Char(' ') + args[1] + QLatin1String(" vfat rw 0 0\n"));
            // A mount that works and one that fails return the same default result; only the
            // appended table line tells them apart, so success has to be read from the table. An
            // umount is merely recorded and its line stays in the file.
            return out;
        };
        previous_ = platform::setRunner(std::unique_ptr<platform::CommandRunner>(r));
    }
    ~FakeDisks()
    {
        // Putting the previous runner back first drops the one whose script points into this
        // object, before the members go.
        platform::setRunner(std::move(previous_));
        qunsetenv("CLEARMOULD_MOUNTS");
    }
    QStringList commands() const { return runner_->lines; }

private:
    void append(const QString& line)
    {
        QFile f(table_);
        if (f.open(QIODevice::Append))
            f.write(line.toUtf8());
    }
    static inline int serial_ = 0;
    QString table_;
    platform::MemoryRunner* runner_ = nullptr;
    std::unique_ptr<platform::CommandRunner> previous_;
};

// Neither line is mounted on /mnt, so the cases using this table unchanged expect no umount.
const QByteArray kProcMounts = "proc /proc proc rw 0 0\n/dev/sda2 / ext4 rw 0 0\n";

// One row: what blkid prints, the starting mount table, whether mount succeeds, then the expected
// return value and the exact commands in order.
struct Case {
    const char* name;
    QByteArray listing;
    QByteArray table;  // null: the mount table cannot be read
    bool mountWorks;
    QString result;
    QStringList commands;
};

}  // namespace

TEST(FindAU, FakeListings)
{
    const QString blkid = QStringLiteral("blkid");
    // The rows fix the choice by listing order, not by name: with sda1 ext4, sdc1 exfat and sdb1
    // vfat, sdc1 is mounted. A vfat sda2 beside an ext4 sda1 is passed over as part of the system
    // disk. In the second row sda1 is taken although the table names sda2 as the root, so the
    // listing decides which disk is the system's.
    const QList<Case> cases = {
        {"system disk then a FAT stick",
         "/dev/sda1: UUID=\"a1\" TYPE=\"ext4\" PARTUUID=\"p1\"\n/dev/sdb1: LABEL=\"STICK\" UUID=\"B1\" TYPE=\"vfat\"\n",
         kProcMounts, true, "/mnt", {blkid, "mount /dev/sdb1 /mnt"}},
        {"FAT before the system disk is skipped, NTFS after it is taken",
         "/dev/mmcblk0p1: TYPE=\"vfat\"\n/dev/mmcblk0p2: TYPE=\"ext4\"\n/dev/sda1: TYPE=\"ntfs\"\n", kProcMounts, true,
         "/mnt", {blkid, "mount /dev/sda1 /mnt"}},
        {"only the system disk: nothing is unmounted or mounted",
         "/dev/sda1: TYPE=\"ext4\"\n/dev/sda2: TYPE=\"vfat\"\n/dev/sda3: TYPE=\"swap\"\n", kProcMounts, true, "",
         {blkid}},
        {"two sticks: the first listed", "/dev/sda1: TYPE=\"ext4\"\n/dev/sdc1: TYPE=\"exfat\"\n/dev/sdb1: TYPE=\"vfat\"\n",
         kProcMounts, true, "/mnt", {blkid, "mount /dev/sdc1 /mnt"}},
        {"two mounts stacked on /mnt are both freed first", "/dev/sda1: TYPE=\"ext4\"\n/dev/sdb1: TYPE=\"vfat\"\n",
         kProcMounts + "/dev/sdc1 /mnt vfat rw 0 0\n/dev/sdd1 /mnt vfat rw 0 0\n/dev/sde1 /mnt/x vfat rw 0 0\n", true, "/mnt",
         {blkid, "umount /mnt", "umount /mnt", "mount /dev/sdb1 /mnt"}},
        {"a file system mount cannot handle", "/dev/sda1: TYPE=\"ext4\"\n/dev/sdb1: TYPE=\"ntfs\"\n", kProcMounts, false, "",
         {blkid, "mount /dev/sdb1 /mnt"}},
        {"the stick already mounted below /mnt is not a mount on /mnt",
         "/dev/sda1: TYPE=\"ext4\"\n/dev/sdb1: TYPE=\"vfat\"\n", kProcMounts + "/dev/sdb1 /mnt/usb vfat rw 0 0\n", false, "",
         {blkid, "mount /dev/sdb1 /mnt"}},
        {"blkid prints nothing", "", kProcMounts, true, "", {blkid}},
        {"no mount table", "/dev/sda1: TYPE=\"ext4\"\n/dev/sdb1: TYPE=\"vfat\"\n", QByteArray(), true, "", {blkid}},
        {"labels that spell out a type are only labels",
         "/dev/sda1: TYPE=\"ext4\"\n/dev/sdb1: LABEL=\"x TYPE=\\\"vfat\\\"\" TYPE=\"crypto_LUKS\"\n"
         "/dev/sdc1: LABEL=\"TYPE=\\\"ext4\\\"\" TYPE=\"vfat\"\n",
         kProcMounts, true, "/mnt", {blkid, "mount /dev/sdc1 /mnt"}},
        {"a device name with shell characters is never mounted",
         "/dev/sda1: TYPE=\"ext4\"\n/dev/sdb1$(reboot): TYPE=\"vfat\"\n/dev/sd`id`1: TYPE=\"vfat\"\n"
         "/dev/sdb 1: TYPE=\"vfat\"\n/dev/../tmp/img: TYPE=\"vfat\"\n",
         kProcMounts, true, "", {blkid}},
        {"a refused name does not hide the next stick",
         "/dev/sda1: TYPE=\"ext4\"\n/dev/sdb1;reboot: TYPE=\"vfat\"\n/dev/sdc1: TYPE=\"vfat\"\n", kProcMounts, true, "/mnt",
         {blkid, "mount /dev/sdc1 /mnt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew in each round, so the command log starts empty and the runner and environment
        // are restored before the next case.
        FakeDisks disks(c.listing, c.table, c.mountWorks);
        EXPECT_EQ(removabledisk::MountFirstRemovable(), c.result);
        // Comparing the whole list also catches extra, missing or reordered commands, such as a
        // third umount for the entry on /mnt/x.
        EXPECT_EQ(disks.commands(), c.commands);
    }
}

TEST(FindAU, MountPointMustBePlain)
{
    // This listing holds a stick that could be mounted, so an empty result can only come from the
    // mount point given.
    FakeDisks disks("/dev/sda1: TYPE=\"ext4\"\n/dev/sdb1: TYPE=\"vfat\"\n", kProcMounts, true);
    EXPECT_EQ(removabledisk::MountFirstRemovable(QStringLiteral("/mnt x")), QString());
    EXPECT_EQ(removabledisk::MountFirstRemovable(QStringLiteral("/mnt;reboot")), QString());
    // Not even blkid has run: the mount point is checked before any command.
    EXPECT_TRUE(disks.commands().isEmpty());
}

TEST(FindAU, DevelopmentBuildReadsTheStandInFolderAndRunsNothing)
{
    // The fake disks offer a mountable stick, so the empty log at the end shows that FindAU never
    // turned to them.
    FakeDisks disks("/dev/sda1: TYPE=\"ext4\"\n/dev/sdb1: TYPE=\"vfat\"\n", kProcMounts, true);
    qunsetenv("CLEARMOULD_USB");
    EXPECT_EQ(FindAU(), QString());
    qputenv("CLEARMOULD_USB", "no-such-usb");
    EXPECT_EQ(FindAU(), QString());
    // The folder is created only after the missing name was tried. The variable holds a relative
    // name, while the result is expected as an absolute path under the current directory.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("usb-disk")));
    qputenv("CLEARMOULD_USB", "usb-disk");
    EXPECT_EQ(FindAU(), QDir::current().absoluteFilePath(QStringLiteral("usb-disk")));
    qunsetenv("CLEARMOULD_USB");
    EXPECT_TRUE(disks.commands().isEmpty());
}
