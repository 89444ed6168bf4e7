// The file operations refuse every target outside the station's folders, however the path is
// spelled, and do their copies, removals and replacements completely.
#include "platform/fileops.h"
#include "platform/power.h"
#include "platform/commandrunner.h"
#include "platform/systempaths.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A program directory and a system root of their own, with a folder outside both.
class FileOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here also skips the test body. Without a valid folder, filePath() gives
        // an empty string and the paths below would no longer lie under base.
        ASSERT_TRUE(base.isValid());
        work = base.filePath("work");
        outside = base.filePath("outside");
        QDir().mkpath(work);
        QDir().mkpath(outside);
        paths = SystemPaths::Below(base.filePath("sys"), work);
        QDir().mkpath(paths.etc);
        QDir().mkpath(paths.mountPoint);
        // The paths are set for the whole process, so this has to come before the first file
        // operation of a test.
        setSystemPaths(paths);
    }
    // Runs after a failed assertion too, so a later test never inherits paths into this test's
    // folder, which is deleted with the fixture.
    void TearDown() override { resetSystemPaths(); }

    QTemporaryDir base;
    QString work, outside;
    SystemPaths paths;
};

}  // namespace

TEST_F(FileOps, TargetsOutsideTheRootsAreRefusedHoweverSpelled)
{
    // By its text a path through this link lies under work, but on disk it leads to outside.
    ASSERT_TRUE(QFile::link(outside, work + "/escape"));
    // The rows mix plain text tricks with real links. From work/cammer11, two ".." steps reach
    // base, so "/outside" then names the outer folder. base itself is refused because containing
    // the roots is not being inside them.
    struct Case {
        QString path;
        bool inside;
    } cases[] = {
        {work, true},
        {work + "/paraGroup/new/PARAM.db", true},  // not there yet
        {work + "//cammer11/", true},
        {paths.etc + "/hosts", true},
        {paths.mountPoint + "/2024-01-01_10.00.00", true},
        {paths.proc + "/mounts", false},           // read, never written
        {outside + "/x", false},
        {work + "/../outside/x", false},
        {work + "/cammer11/../../outside", false},
        {work + "/escape/x", false},                // a link out of the program directory
        {work + "/escape", false},
        {base.path(), false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(files::Inside(c.path), c.inside);
    }
    QString error;
    EXPECT_FALSE(files::AtomicWrite(work + "/escape/evil", "x", QFileDevice::ReadOwner | QFileDevice::WriteOwner, &error));
    EXPECT_TRUE(error.contains("outside")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(outside + "/evil"));
    // Read as text this path is work itself; followed through the link it is base, the parent of
    // everything here. Either reading has to be refused.
    EXPECT_FALSE(files::RemoveTree(work + "/escape/.."));
    EXPECT_TRUE(QDir(outside).exists());
}

TEST_F(FileOps, CopyTreeCopiesEverythingAndSkipsLinks)
{
    const QString from = work + "/cammer11";
    testsupport::writeFile(from + "/template0.bmp", "t0");
    testsupport::writeFile(from + "/sub/ignorepoint.bmp", "ip");
    testsupport::writeFile(from + "/.hidden", "h");
    testsupport::writeFile(outside + "/secret", "s");
    // Following the link would carry the content of a file outside the roots into the export.
    ASSERT_TRUE(QFile::link(outside + "/secret", from + "/link"));
    const QString to = paths.mountPoint + "/export/cammer11";
    // An older file already at the target shows that the copy overwrites.
    testsupport::writeFile(to + "/template0.bmp", "old");

    QString error;
    ASSERT_TRUE(files::CopyTree(from, to, &error)) << error.toStdString();
    EXPECT_EQ(testsupport::readFile(to + "/template0.bmp"), "t0");
    EXPECT_EQ(testsupport::readFile(to + "/sub/ignorepoint.bmp"), "ip");
    EXPECT_EQ(testsupport::readFile(to + "/.hidden"), "h");
    EXPECT_FALSE(QFileInfo::exists(to + "/link"));

    // The target lies within its own source, so the copy would meet its own output.
    EXPECT_FALSE(files::CopyTree(work, work + "/inner")) << "a folder is not copied into itself";
    // The source is allowed here, so the refusal comes from the target alone, and not even an
    // empty folder may be left there.
    EXPECT_FALSE(files::CopyTree(from, outside + "/copy"));
    EXPECT_FALSE(QFileInfo::exists(outside + "/copy"));
}

TEST_F(FileOps, RemovalsKeepTheRootsAndWhatTheyDoNotName)
{
    testsupport::writeFile(work + "/originalimage/cammer11/a.bmp", "a");
    testsupport::writeFile(work + "/originalimage/cammer11/sub/b.bmp", "b");
    testsupport::writeFile(work + "/originalimage/cammer12/c.bmp", "c");
    ASSERT_TRUE(files::RemoveChildren(work + "/originalimage/cammer11"));
    EXPECT_TRUE(QDir(work + "/originalimage/cammer11").exists());
    // NoDotAndDotDot is needed, as "." and ".." would otherwise count as entries.
    EXPECT_TRUE(QDir(work + "/originalimage/cammer11").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFile::exists(work + "/originalimage/cammer12/c.bmp"));

    ASSERT_TRUE(files::RemoveTree(work + "/originalimage"));
    EXPECT_FALSE(QFileInfo::exists(work + "/originalimage"));
    EXPECT_TRUE(files::RemoveTree(work + "/never-there")) << "nothing to remove is no failure";

    // The roots themselves pass Inside(), yet may not be removed, with or without a trailing
    // slash.
    for (const QString& root : {work, work + "/", paths.etc, paths.mountPoint}) {
        SCOPED_TRACE(root.toStdString());
        EXPECT_FALSE(files::RemoveTree(root));
    }
    EXPECT_TRUE(QDir(work).exists());
}

TEST_F(FileOps, AtomicWriteReplacesWholeAndKeepsSecretsPrivate)
{
    const QString conf = paths.wpaDir + "/wpa_supplicant.conf";
    ASSERT_TRUE(files::AtomicWrite(conf, "old"));
    // The file already exists from the write before, so the narrower permissions must also take
    // effect on a replacement.
    ASSERT_TRUE(files::AtomicWrite(conf, "network={psk=\"x\"}", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(testsupport::readFile(conf), "network={psk=\"x\"}");
    // The mask drops Qt's 0x0700 bits for the current user. Owner read and write give 0x6000; a
    // group read bit would add 0x0040 and fail.
    EXPECT_EQ(QFile::permissions(conf) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner) << "owner, group and others";
    // Hidden files are counted so that a leftover with a leading dot shows up as well.
    EXPECT_EQ(QDir(paths.wpaDir).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left";

    ASSERT_TRUE(files::CopyFile(conf, work + "/cnt_net/copy.conf"));
    EXPECT_FALSE(files::CopyFile(conf, work + "/cnt_net/copy.conf", false)) << "an existing target is kept";
    EXPECT_FALSE(files::CopyFile(work + "/cnt_net", work + "/x")) << "a folder is not a file";
}

TEST(Power, ActionsGoThroughTheRunnerWithTheirExactArguments)
{
    auto recorder = std::make_unique<MemoryRunner>();
    // The runner is handed over on the next line; this pointer is good only until the previous
    // runner is put back.
    MemoryRunner* r = recorder.get();
    auto previous = setRunner(std::move(recorder));
    QList<int> pauses;
    power::setPauseHook([&](int ms) { pauses << ms; });

    EXPECT_TRUE(power::SetClock(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))));
    EXPECT_TRUE(power::TouchCalibrate(9));
    power::SyncDisks();
    power::Pause(500);
    power::Reboot();
    power::PowerOff();
    // SetClock gives the first two lines, date before hwclock. Pause adds none: its 500 reaches
    // only the hook.
    EXPECT_EQ(r->lines, QStringList({"date -s \"2024-03-05 07:08:09\"", "hwclock --systohc", "./tsc 9", "sync", "reboot",
                                     "poweroff"}));
    EXPECT_EQ(pauses, QList<int>{500});

    // Only hwclock exits with 1 while date succeeds, so the false below must come from the second
    // command.
    r->script = [](const QString& program, const QStringList&) {
        return CommandResult{program == "hwclock" ? 1 : 0, {}};
    };
    EXPECT_FALSE(power::SetClock(QDateTime::currentDateTime())) << "a failed hardware clock is reported";

    // The hook refers to the local list pauses, so it has to go before the test returns.
    power::setPauseHook({});
    setRunner(std::move(previous));
}
