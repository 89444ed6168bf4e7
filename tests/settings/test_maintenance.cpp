// The maintenance actions of the advanced page on the station's program directory and a folder that
// stands in for the USB disk: parameter-group backup, restore and deletion with the names they
// refuse, software update, factory reset and data export, and the record page over three days.
// Commands and restarts go to the recorder; pauses return at once.
#include "tests/settings/settingsfixture.h"

#include "core/messagetable.h"
#include "platform/commandrunner.h"
#include "platform/power.h"
#include "platform/systempaths.h"
#include "settings/maintenance.h"
#include "settings/paramgroups.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "tests/widgets/kitfixture.h"
#include "widgets/colorbutton.h"
#include "widgets/dialogseam.h"
#include "widgets/edit.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QTemporaryDir>

#include "platform/clock.h"

using settingstest::SettingsTest;

// Lists and texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// googletest finds PrintTo by argument-dependent lookup, so both overloads stand in the global
// namespace beside Qt's types. Inside the unnamed namespace below they would not be found.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(" | ").toStdString() << ']'; }

namespace {

// Expected texts come from the same table and language as the screen's, so the tests hold in
// whichever language gLan selects. A text with a placeholder must still be completed with arg()
// before it is compared.
QString Msg(int id) { return gaLanStr[id][gLan]; }

// Relative paths of every file below `dir`, with their contents, sorted.
QStringList Listing(const QString& dir, const QStringList& leaveOut = {})
{
    // Only files are listed. An empty folder leaves no trace here, so a test that cares about a
    // folder has to check it separately.
    QStringList out;
    const QDir base(QDir(dir).absolutePath());
    QDirIterator it(base.absolutePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = base.relativeFilePath(it.filePath());
        bool skip = false;
        // The entries are plain string prefixes, not folder names: "RECORD" leaves out everything
        // below RECORD and would also leave out a file called RECORD.db.
        for (const QString& l : leaveOut)
            skip = skip || relative.startsWith(l);
        if (skip)
            continue;
        QFile f(it.filePath());
        f.open(QIODevice::ReadOnly);
        // The content goes in as a hash, so one entry reads like "PARAM.db = 1234". Two equal
        // listings therefore mean the same names with the same contents, and a failure message
        // stays short even for binary files.
        out << relative + QStringLiteral(" = ") + QString::number(qHash(f.readAll()));
    }
    // QDirIterator promises no order, so without the sort two equal trees could compare as
    // different.
    out.sort();
    return out;
}

QByteArray Read(const QString& path)
{
    // A missing file gives "<missing>" and not an empty array, so a comparison can tell a file
    // that is absent from one that is there but empty.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Fixture that swaps the process-wide hooks for harmless ones: commands are recorded, pauses
// return, the mount point is a temporary folder and dialogs are answered without a user. Whatever
// SetUp replaces, TearDown must put back, because these are globals that later tests share.
class Maintenance : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(usb.isValid());
        auto recorder = std::make_unique<platform::MemoryRunner>();
        // The raw pointer is taken before ownership moves to setRunner. After the move the
        // unique_ptr is empty, and this pointer is the only way for a test to read the recorded
        // lines.
        commands = recorder.get();
        previousRunner = platform::setRunner(std::move(recorder));
        platform::power::setPauseHook([](int) {});
        savedPaths = platform::systemPaths();
        // Starts from a copy of the paths in force, so that the fields not set below keep their
        // values.
        platform::SystemPaths p = savedPaths;
        p.work = QDir::currentPath();
        p.mountPoint = usb.path();
        platform::setSystemPaths(p);
        qputenv("CLEARMOULD_USB", usb.path().toLocal8Bit());
        // Dialogs take queued answers first and fall back on the automatic one. Both the queue and
        // the log of asked questions are emptied, since a leftover from another test would shift
        // the answers or make asked() true too early.
        dialogseam::clearQueue();
        dialogseam::answered().clear();
        dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
        savedDNum = gDNum;
        work = QDir(QDir::currentPath());
        // A fresh group root for each test.
        QDir("paraGroup").removeRecursively();
        // Each file of the default group gets its own text, so a test can tell from the content
        // alone which file was copied to which place.
        QDir().mkpath("paraGroup/default");
        testsupport::writeFile("paraGroup/default/PARAM.db", "factory parameters");
        testsupport::writeFile("paraGroup/default/SN.db", "factory serials");
        testsupport::writeFile("paraGroup/default/20clearsh.tar.gz", "factory archive");
        testsupport::writeFile("paraGroup/default/cammer11/template0.bmp", "factory template");
        // The list must be read again after the group root has been rebuilt, or the combo box
        // would still show the groups of the previous test.
        screen()->ParaGroupUpdateList();
    }
    void TearDown() override
    {
        dialogseam::setAutoAnswer(dialogseam::Answer::None);
        dialogseam::clearQueue();
        qunsetenv("CLEARMOULD_USB");
        platform::setSystemPaths(savedPaths);
        platform::power::setPauseHook({});
        // This hands the recorder back as a temporary that is destroyed at once, so `commands`
        // dangles from here on.
        platform::setRunner(std::move(previousRunner));
        gDNum = savedDNum;
        // A restore closes the main window's databases before it copies over them.
        for (QSqlDatabase* db : {&gpWin->dbT, &gpWin->dbIn, &gpWin->dbRecord})
            if (!db->isOpen())
                db->open();
        // The tests write job templates into camera folders of the program directory. They are
        // removed so that the next test does not find them and back them up as its own.
        for (const QString& c : paragroups::CameraFolders(8))
            QDir(c).removeRecursively();
        SettingsTest::TearDown();
    }

    // Opens the advanced page (the screen commits through the slots under test).
    void openAdvanced()
    {
        open();
        gpWin->accessLevel = ACCESS_ADVANCED;
        screen()->SlotToAdvance();
    }
    void chooseGroup(const QString& name)
    {
        // An unknown name makes findText return -1, which clears the selection. A misspelt group
        // thus shows up as a refused restore or delete and not as work on the wrong group.
        screen()->groupCombo->setCurrentIndex(screen()->groupCombo->findText(name));
    }
    // Looks through all questions and messages since the log was last cleared. Tests that run an
    // action twice clear the log in between, or the first run would answer for the second.
    bool asked(int id) const { return dialogseam::answered().contains(Msg(id)); }

    QTemporaryDir usb;
    // Not owned: the recorder belongs to the platform layer from SetUp until TearDown.
    platform::MemoryRunner* commands = nullptr;
    std::unique_ptr<platform::CommandRunner> previousRunner;
    platform::SystemPaths savedPaths;
    int savedDNum = 0;
    QDir work;
};

}  // namespace

// ---- Group names

TEST(GroupNames, RefusedNamesNeverBecomeAPath)
{
    // The order of the checks shows in the results. Exactly "." and ".." are DotName; any other
    // leading dot is Hidden, so "../x" is reported as Hidden although it also holds a slash. Dots
    // further in, as in "a..b", are allowed. The length limit counts UTF-8 bytes: U+6A21 takes
    // three, so 85 of them fit and 86 do not.
    const struct {
        QString name;
        paragroups::NameFault fault;
    } cases[] = {
        {"", paragroups::NameFault::Empty},
        {".", paragroups::NameFault::DotName},
        {"..", paragroups::NameFault::DotName},
        {"../x", paragroups::NameFault::Hidden},
        {".hidden", paragroups::NameFault::Hidden},
        {"a/b", paragroups::NameFault::Slash},
        {"/etc", paragroups::NameFault::Slash},
        {"a\\b", paragroups::NameFault::Slash},
        {"line\nbreak", paragroups::NameFault::Control},
        {"cr\r", paragroups::NameFault::Control},
        {"tab\t", paragroups::NameFault::Control},
        {QString("nul") + QChar(0) + "x", paragroups::NameFault::Control},
        {QString(256, 'a'), paragroups::NameFault::TooLong},
        {QString(86, QChar(0x6A21)), paragroups::NameFault::TooLong},  // 258 bytes in UTF-8
        {QString(255, 'a'), paragroups::NameFault::None},
        {QString(85, QChar(0x6A21)), paragroups::NameFault::None},     // 255 bytes
        {"Mould A-17 (2024)", paragroups::NameFault::None},
        {"模具 7", paragroups::NameFault::None},
        {"a..b", paragroups::NameFault::None},
    };
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("groups/x"));
    const QString groups = QDir(root.path()).filePath("groups");
    for (const auto& c : cases) {
        EXPECT_EQ(paragroups::CheckName(c.name), c.fault) << c.name.toStdString();
        if (c.fault != paragroups::NameFault::None) {
            // A refused name must also be turned down by the lookup itself, so that a caller which
            // skips CheckName still gets no path.
            EXPECT_TRUE(paragroups::ExistingGroup(groups, c.name).isEmpty()) << c.name.toStdString();
        }
    }
    // "../x" would resolve to a real folder beside the group root.
    EXPECT_TRUE(QDir(root.path()).mkpath("x"));
    EXPECT_TRUE(paragroups::ExistingGroup(groups, "../x").isEmpty());
    // The counterpart to the refusal above: the plain name "x" does resolve, to the folder inside
    // the root and as an absolute path.
    EXPECT_EQ(paragroups::ExistingGroup(groups, "x"), QDir(groups).absoluteFilePath("x"));
}

TEST_F(Maintenance, BackupRefusesBadNamesWithoutTouchingTheDisk)
{
    openAdvanced();
    const QStringList before = Listing("paraGroup");
    // The automatic answer is Yes throughout, so if a name got past the check, the backup would go
    // ahead and the listing below would change.
    for (const QString& name : {QString(""), QString("../x"), QString("a/b"), QString(".."), QString("bad\nname")}) {
        dialogseam::answered().clear();
        screen()->groupNameEdit->setText(name);
        screen()->SlotParaGroupBackup();
        ASSERT_EQ(dialogseam::answered().size(), 1) << name.toStdString();
        // An empty name has its own message, 282; the other refused names share 1250. The size
        // check before it makes sure that no further question, such as the one about saving, was
        // reached.
        EXPECT_EQ(dialogseam::answered().first(), Msg(name.isEmpty() ? 282 : 1250)) << name.toStdString();
    }
    EXPECT_EQ(Listing("paraGroup"), before);
    // Seen from paraGroup, "../x" is the folder x in the program directory, which lies outside the
    // listing compared above.
    EXPECT_FALSE(QFileInfo::exists("x"));
    EXPECT_TRUE(commands->lines.isEmpty());
}

// ---- Backup, restore, delete

TEST_F(Maintenance, BackupRestoreDeleteRoundTrip)
{
    // Two detections, so cammer11 and cammer12 belong to a group and cammer13 does not. The third
    // folder is there to show that backup and restore both leave it alone.
    gDNum = 2;
    testsupport::writeFile("cammer11/template0.bmp", "job template 1-1");
    testsupport::writeFile("cammer12/ignorepoint.bmp", "job mask 1-2");
    testsupport::writeFile("cammer13/template0.bmp", "detection 3, not part of a two-detection group");
    openAdvanced();
    screen()->groupNameEdit->setText("Mould-B");
    screen()->SlotParaGroupBackup();
    const QByteArray param = Read("PARAM.db");  // as the backup's commit left it

    // The group holds PARAM.db and the camera folders of detections 1 and 2 only.
    EXPECT_EQ(Listing("paraGroup/Mould-B"),
              (QStringList{"PARAM.db = " + QString::number(qHash(param)),
                           "cammer11/template0.bmp = " + QString::number(qHash(QByteArray("job template 1-1"))),
                           "cammer12/ignorepoint.bmp = " + QString::number(qHash(QByteArray("job mask 1-2")))}));
    // In name order after "default", and the current group in the record and in sysadd.txt.
    ASSERT_EQ(screen()->groupCombo->count(), 2);
    // Capital M (77) sorts before small d (100), so the new group takes position 0 and "default"
    // moves to 1. The index checks below depend on this order.
    EXPECT_EQ(screen()->groupCombo->itemText(0), "Mould-B");
    EXPECT_EQ(gpWPara->paraGroupIndex, 0);
    EXPECT_EQ(gpWParaBak->paraGroupIndex, 0);
    EXPECT_EQ(Read("sysadd.txt").trimmed(), "0");
    EXPECT_EQ(screen()->groupNameEdit->text(), "Mould-B");

    // The job changes; restoring the group brings the saved folders back and restarts.
    QDir("cammer11").removeRecursively();
    // Three kinds of change are set up: a template replaced by a later one, a stray file that the
    // group does not hold, and a foreign script inside the group folder. The restore has to
    // overwrite the first, remove the second and ignore the third.
    testsupport::writeFile("cammer11/template0.bmp", "a later template");
    testsupport::writeFile("cammer12/stray.bmp", "left by a later job");
    testsupport::writeFile("paraGroup/Mould-B/update.sh", "reboot");
    chooseGroup("Mould-B");
    screen()->SlotParaGroupRestore();
    EXPECT_TRUE(asked(285));
    EXPECT_EQ(Read("cammer11/template0.bmp"), "job template 1-1");
    EXPECT_EQ(Read("cammer12/ignorepoint.bmp"), "job mask 1-2");
    // The stray file is gone because a restore replaces the camera folder as a whole. Merging the
    // saved files into it would leave parts of two jobs mixed.
    EXPECT_FALSE(QFileInfo::exists("cammer12/stray.bmp"));
    EXPECT_EQ(Read("PARAM.db"), param);
    EXPECT_FALSE(QFileInfo::exists("update.sh")) << "only the group's own files come back";
    EXPECT_EQ(Read("cammer13/template0.bmp"), "detection 3, not part of a two-detection group");
    // Only the last command is checked. value() is used because it returns an empty string for
    // index -1, so a run without commands fails the comparison and does not read outside the list.
    EXPECT_EQ(commands->lines.value(commands->lines.size() - 1), "reboot");
    // The restore wrote its record before the databases were closed.
    ASSERT_TRUE(gpWin->dbRecord.open());
    QSqlQuery q(gpWin->dbRecord);
    ASSERT_TRUE(q.exec("SELECT remarks FROM RECORD"));
    QStringList remarks;
    while (q.next())
        remarks << q.value(0).toString();
    EXPECT_TRUE(remarks.contains(Msg(286).arg("Mould-B")));

    // Deleting removes exactly that group.
    chooseGroup("Mould-B");
    // Mould-B stood at position 0, so once it is deleted "default" moves up to 0, and the name
    // field follows the group that is left.
    screen()->SlotParaGroupDelete();
    EXPECT_FALSE(QFileInfo::exists("paraGroup/Mould-B"));
    EXPECT_TRUE(QFileInfo::exists("paraGroup/default/20clearsh.tar.gz"));
    ASSERT_EQ(screen()->groupCombo->count(), 1);
    EXPECT_EQ(screen()->groupCombo->itemText(0), "default");
    EXPECT_EQ(screen()->groupNameEdit->text(), "default");
}

TEST_F(Maintenance, BackupOverAnExistingNameAnsweredNoChangesNothing)
{
    testsupport::writeFile("cammer11/template0.bmp", "new template");
    openAdvanced();
    const QStringList before = Listing("paraGroup");
    screen()->groupNameEdit->setText("default");
    // The single queued Yes is used up by the first question, so the backup starts. From then on
    // the automatic No answers, and the run reaches the overwrite question and stops there.
    dialogseam::queueAnswer(dialogseam::Answer::Yes);  // 283: back up
    dialogseam::setAutoAnswer(dialogseam::Answer::No); // the commit's questions and 284
    screen()->SlotParaGroupBackup();
    EXPECT_TRUE(asked(284));
    EXPECT_EQ(Listing("paraGroup"), before);
    // Names that differ only in case are other groups.
    dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
    dialogseam::answered().clear();
    screen()->groupNameEdit->setText("Default");
    screen()->SlotParaGroupBackup();
    // "Default" does not count as the existing "default", so no overwrite question comes up. The
    // two reads that follow show two separate folders, each with its own template.
    EXPECT_FALSE(asked(284));
    EXPECT_EQ(Read("paraGroup/Default/cammer11/template0.bmp"), "new template");
    EXPECT_EQ(Read("paraGroup/default/cammer11/template0.bmp"), "factory template");
}

TEST_F(Maintenance, RestoringDefaultBringsItsSerialsAndFactoryArchive)
{
    gDNum = 2;
    openAdvanced();
    chooseGroup("default");
    screen()->SlotParaGroupRestore();
    // SN.db and the archive come back for the default group, whereas an ordinary group brings
    // PARAM.db and its camera folders.
    EXPECT_EQ(Read("SN.db"), "factory serials");
    EXPECT_EQ(Read("20clearsh.tar.gz"), "factory archive");
    EXPECT_EQ(Read("PARAM.db"), "factory parameters");
    EXPECT_EQ(Read("cammer11/template0.bmp"), "factory template");
    // The whole list is compared, so the restart must be the one and only command of a restore.
    EXPECT_EQ(commands->lines, QStringList{"reboot"});
}

// With no group chosen (an empty list, or an index the list no longer has) nothing is restored or
// deleted: the group root itself is never taken for a group.
TEST_F(Maintenance, RestoreAndDeleteRefuseWhenNoGroupIsChosen)
{
    testsupport::writeFile("cammer11/template0.bmp", "job template");
    openAdvanced();
    // paraGroup is left out because the cases below alter it on purpose; it is compared on its own
    // in each round. What remains must stay the same through all four rounds.
    const QStringList workBefore = Listing(".", {"RECORD", "sim-root", "paraGroup"});
    // The cases run in order on one screen and build on each other: after "empty list" the default
    // group is gone for the rest of the test.
    struct Case {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"no current item", [&] { screen()->groupCombo->setCurrentIndex(-1); }},
        {"empty list", [&] { QDir("paraGroup").removeRecursively(); QDir().mkpath("paraGroup"); screen()->ParaGroupUpdateList(); }},
        {"a group gone from the disk", [&] {
             // The list is filled while the folder exists and the folder is removed afterwards,
             // which leaves an entry in the combo box that points at nothing.
             testsupport::writeFile("paraGroup/gone/PARAM.db", "x");
             screen()->ParaGroupUpdateList();
             chooseGroup("gone");
             QDir("paraGroup/gone").removeRecursively();
         }},
        {"a group without PARAM.db", [&] {
             QDir().mkpath("paraGroup/partial/cammer11");
             screen()->ParaGroupUpdateList();
             chooseGroup("partial");
         }},
    };
    for (const Case& c : cases) {
        c.arrange();
        const QStringList groups = Listing("paraGroup");
        dialogseam::answered().clear();
        screen()->SlotParaGroupRestore();
        const bool partial = QString(c.what) == "a group without PARAM.db";
        // Comparing the complete log proves that the refusal comes before any confirmation. A
        // group lacking PARAM.db gets a message with its name, the other cases the general one.
        EXPECT_EQ(dialogseam::answered(), QStringList{partial ? Msg(1252).arg("partial") : Msg(1251)}) << c.what;
        // The partial group is a real folder that is really chosen, so the refusal to delete does
        // not apply to it and only the restore is tried.
        if (!partial) {
            dialogseam::answered().clear();
            screen()->SlotParaGroupDelete();
            EXPECT_EQ(dialogseam::answered(), QStringList{Msg(1251)}) << c.what;
        }
        EXPECT_EQ(Listing("paraGroup"), groups) << c.what;
        // With no files left in it, paraGroup gives an empty listing whether it exists or not.
        // This check catches a delete that took the group root for a group.
        EXPECT_TRUE(QFileInfo(work.filePath("paraGroup")).isDir()) << c.what;
        EXPECT_EQ(Listing(".", {"RECORD", "sim-root", "paraGroup"}), workBefore) << c.what;
    }
    EXPECT_EQ(Read("cammer11/template0.bmp"), "job template");
    EXPECT_TRUE(commands->lines.isEmpty());
}

TEST_F(Maintenance, DeletingAGroupBeforeTheCurrentOneKeepsTheIndex)
{
    testsupport::writeFile("paraGroup/alpha/PARAM.db", "a");
    testsupport::writeFile("paraGroup/beta/PARAM.db", "b");
    screen()->ParaGroupUpdateList();  // alpha, beta, default
    // Position 1 in alpha, beta, default is beta. It is set before the page opens, because opening
    // the page selects the current group in the combo box.
    gpWPara->paraGroupIndex = 1;
    openAdvanced();
    ASSERT_EQ(screen()->groupCombo->currentText(), "beta");
    chooseGroup("alpha");
    screen()->SlotParaGroupDelete();
    EXPECT_EQ(gpWPara->paraGroupIndex, 1);
    EXPECT_FALSE(QFileInfo::exists("paraGroup/alpha"));
    EXPECT_EQ(screen()->groupCombo->count(), 2);
}

// ---- Update, factory reset, export

TEST(UpdateNames, TheArchiveKindComesFromTheLastPartOfThePath)
{
    // The kind is read from the file name alone, so a folder called new.tar.gz does not count. It
    // is case-sensitive, and .tar.gz need not stand at the end: x.tar.gz.rar is taken as .tar.gz.
    // An empty result means no known kind. The target name is fixed, so blanks and quotes of the
    // chosen name are not carried over.
    const struct {
        const char* path;
        const char* target;
    } cases[] = {
        {"/mnt/app.tar.gz", "newupdate.tar.gz"},
        {"/mnt/app.tar.xz", "newupdate.tar.xz"},
        {"/mnt/app.rar", "newupdate.rar"},
        {"/mnt/x.tar.gz.rar", "newupdate.tar.gz"},
        {"/mnt/app.tar", ""},
        {"/mnt/app.TAR.GZ", ""},
        {"/mnt/new.tar.gz/app.zip", ""},
        {"/mnt/a b;'\".tar.gz", "newupdate.tar.gz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maintenance::UpdateTarget(c.path), QString(c.target)) << c.path;
}

TEST_F(Maintenance, UpdatePlacesTheChosenArchiveAndRestarts)
{
    // Blank, semicolon and both kinds of quotes would break the copy if the name were pasted
    // unquoted into a shell command.
    const QString name = QDir(usb.path()).filePath("a b;'\".tar.gz");
    testsupport::writeFile(name, "new program");
    // Stands in for the file dialog and also checks which folder the dialog would open. Canonical
    // paths are compared because the temporary folder may be reached through a symbolic link.
    maintenance::setArchiveChooser([&](QWidget*, const QString& disk) {
        EXPECT_EQ(QFileInfo(disk).canonicalFilePath(), QFileInfo(usb.path()).canonicalFilePath());
        return name;
    });
    QFile::remove("newupdate.tar.gz");
    openAdvanced();
    screen()->SlotUpdateApp();
    // The chooser captures local variables by reference, so it must be taken out before the test
    // returns.
    maintenance::setArchiveChooser({});
    EXPECT_TRUE(asked(323));
    EXPECT_EQ(Read("newupdate.tar.gz"), "new program");
    // The order matters: sync writes the new archive out to the disk before the restart can cut it
    // off.
    EXPECT_EQ(commands->lines, (QStringList{"sync", "reboot"}));
    QFile::remove("newupdate.tar.gz");
}

TEST_F(Maintenance, UpdateRefusesAnythingButAnArchiveFileOnTheDisk)
{
    QTemporaryDir elsewhere;
    testsupport::writeFile(QDir(elsewhere.path()).filePath("evil.tar.gz"), "not on the disk");
    testsupport::writeFile(QDir(usb.path()).filePath("app.tar"), "no known kind");
    QDir(usb.path()).mkpath("folder.tar.gz");
    // The link lies on the disk but leads to a file outside it, so a check of the path text alone
    // would accept it.
    QFile::link(QDir(elsewhere.path()).filePath("evil.tar.gz"), QDir(usb.path()).filePath("link.tar.gz"));
    const struct {
        // The "../" case names a file that does exist, since both temporary folders are made in
        // the same parent. It is thus refused for its place and not for being absent.
        QString chosen;
        bool refused;  // told so; otherwise the update simply ends
    } cases[] = {
        {QDir(elsewhere.path()).filePath("evil.tar.gz"), true},
        {QDir(usb.path()).filePath("../" + QFileInfo(elsewhere.path()).fileName() + "/evil.tar.gz"), true},
        {QDir(usb.path()).filePath("missing.tar.gz"), true},
        {QDir(usb.path()).filePath("folder.tar.gz"), true},
        {QDir(usb.path()).filePath("link.tar.gz"), true},
        {QDir(usb.path()).filePath("app.tar"), false},
        {QString(), false},
    };
    openAdvanced();
    for (const auto& c : cases) {
        QFile::remove("newupdate.tar.gz");
        dialogseam::answered().clear();
        maintenance::setArchiveChooser([&](QWidget*, const QString&) { return c.chosen; });
        screen()->SlotUpdateApp();
        // Two cases end without message 1256: app.tar is on the disk but of no known kind, and an
        // empty string is what a cancelled dialog returns. Neither may leave an archive behind.
        EXPECT_EQ(asked(1256), c.refused) << c.chosen.toStdString();
        EXPECT_FALSE(QFileInfo::exists("newupdate.tar.gz")) << c.chosen.toStdString();
        EXPECT_FALSE(QFileInfo::exists("newupdate.tar.xz"));
        EXPECT_FALSE(QFileInfo::exists("newupdate.rar"));
    }
    maintenance::setArchiveChooser({});
    EXPECT_TRUE(commands->lines.isEmpty());
}

TEST_F(Maintenance, NoDiskAsksUntilTheOperatorGivesUp)
{
    qunsetenv("CLEARMOULD_USB");
    bool chooserRan = false;
    maintenance::setArchiveChooser([&](QWidget*, const QString&) { chooserRan = true; return QString(); });
    dialogseam::setAutoAnswer(dialogseam::Answer::No);
    // Two queued Yes answers repeat the search for the disk and the automatic No ends it, which
    // makes three questions in all. The chooser must not open without a disk.
    dialogseam::queueAnswer(dialogseam::Answer::Yes);
    dialogseam::queueAnswer(dialogseam::Answer::Yes);
    openAdvanced();
    screen()->SlotUpdateApp();
    maintenance::setArchiveChooser({});
    EXPECT_EQ(dialogseam::answered(), (QStringList{Msg(320), Msg(320), Msg(320)}));
    EXPECT_FALSE(chooserRan);
    EXPECT_TRUE(commands->lines.isEmpty());
}

TEST_F(Maintenance, FactoryResetPlacesTheFactoryArchiveOrSaysItIsMissing)
{
    QFile::remove("newupdate.tar.gz");
    openAdvanced();
    screen()->SlotRestoreFactorySet();
    EXPECT_TRUE(dialogseam::answered().contains(Msg(551) + "?"));
    // The reset uses the same target name and the same two commands as an update: the default
    // group's archive is simply placed as the next one to install.
    EXPECT_EQ(Read("newupdate.tar.gz"), "factory archive");
    EXPECT_EQ(commands->lines, (QStringList{"sync", "reboot"}));

    // Without the default group's archive there is nothing to install: no restart.
    QFile::remove("newupdate.tar.gz");
    QFile::remove("paraGroup/default/20clearsh.tar.gz");
    // Both logs still hold the first, successful run and would hide what the second one does.
    commands->lines.clear();
    dialogseam::answered().clear();
    screen()->SlotRestoreFactorySet();
    // Entry 0 is the confirmation question again; entry 1 is the message about the missing
    // archive. value() gives an empty string if that message never came.
    EXPECT_EQ(dialogseam::answered().value(1), Msg(1258).arg("paraGroup/default/20clearsh.tar.gz"));
    EXPECT_FALSE(QFileInfo::exists("newupdate.tar.gz"));
    EXPECT_TRUE(commands->lines.isEmpty());
}

TEST_F(Maintenance, ExportCopiesTheProgramDirectoryThenEmptiesTheTestImages)
{
    // The fixture restores gDNum but not numCamera, so this test has to save and restore it
    // itself.
    const int savedCameras = numCamera;
    numCamera = 2;
    gDNum = 2;
    for (int c = 1; c <= 3; ++c)
        for (int d = 1; d <= 3; ++d)
            testsupport::writeFile(QStringLiteral("originalimage/cammer%1%2/0001.bmp").arg(c).arg(d), "test image");
    testsupport::writeFile("cnt_net/wlanpwd.conf", "psk=\"secret pass phrase\"");
    testsupport::writeFile("cnt_net/sysconf.db", "server settings");
    // Taken while all nine test images are still there. The copy is compared with this listing, so
    // an export that emptied the image folders before copying them would fail.
    const QStringList before = Listing(".", {"RECORD/LOG"});
    openAdvanced();
    screen()->SlotExportData();
    // Put back before the first ASSERT, which returns from the test at once when it fails.
    numCamera = savedCameras;

    const QStringList stamps = QDir(usb.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(stamps.size(), 1);
    EXPECT_TRUE(QDateTime::fromString(stamps[0], "yyyy-MM-dd_hh.mm.ss").isValid()) << stamps[0].toStdString();
    // The copy lies in a folder with the program directory's own name inside the time-stamped one,
    // so a second export does not mix with the first.
    const QString copy = QDir(QDir(usb.path()).filePath(stamps[0])).filePath(QFileInfo(QDir::currentPath()).fileName());
    QStringList expected = before;
    // Entries end in a content hash, hence the comparison by prefix. The pass phrase file is the
    // one difference allowed between station and copy.
    expected.removeIf([](const QString& l) { return l.startsWith("cnt_net/wlanpwd.conf"); });
    EXPECT_EQ(Listing(copy, {"RECORD/LOG"}), expected);
    EXPECT_FALSE(QFileInfo::exists(copy + "/cnt_net/wlanpwd.conf")) << "the Wi-Fi pass phrase stays on the station";
    // Cameras 1, 2 and detections 1, 2 emptied, their folders kept; the others untouched.
    for (int c = 1; c <= 3; ++c)
        for (int d = 1; d <= 3; ++d) {
            const QString folder = QStringLiteral("originalimage/cammer%1%2").arg(c).arg(d);
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
            // The image survives if either number is above 2: cammer22 is emptied, while cammer13
            // and cammer31 keep theirs.
            EXPECT_EQ(QFileInfo::exists(folder + "/0001.bmp"), c > 2 || d > 2) << folder.toStdString();
        }
    EXPECT_EQ(dialogseam::answered().last(), Msg(147));
    // sync comes before umount so that the copy is complete on the disk when it is released. The
    // expected line is built with commandLine, so it is quoted as the program quotes it.
    EXPECT_EQ(commands->lines, (QStringList{"sync", platform::commandLine("umount", {QFileInfo(usb.path()).absoluteFilePath()})}));
    QDir("originalimage").removeRecursively();
}

TEST_F(Maintenance, AFailedExportKeepsTheTestImagesAndSaysSo)
{
    testsupport::writeFile("originalimage/cammer11/0001.bmp", "test image");
    gDNum = 2;
    // Something on the disk stands where the export's folder must go.
    const QDateTime at(QDate(2024, 5, 6), QTime(7, 8, 9));
    // With the clock held at this moment the export's folder name is known beforehand,
    // 2024-05-06_07.08.09, and a plain file can be put in its way.
    platform::setClockForTest([at] { return at; });
    testsupport::writeFile(QDir(usb.path()).filePath("2024-05-06_07.08.09"), "a file, not a folder");
    openAdvanced();
    screen()->SlotExportData();
    platform::setClockForTest({});
    // The images are emptied only after a copy that succeeded, so a failed export must not cost
    // any of them.
    EXPECT_EQ(Read("originalimage/cammer11/0001.bmp"), "test image");
    ASSERT_FALSE(dialogseam::answered().isEmpty());
    // The message carries details in place of %1, so only the text before the placeholder is
    // compared.
    EXPECT_TRUE(dialogseam::answered().last().startsWith(Msg(1259).section("%1", 0, 0)));
    EXPECT_NE(dialogseam::answered().last(), Msg(147));
    QDir("originalimage").removeRecursively();
}

TEST_F(Maintenance, TheAdvancedPageButtonsRunTheActions)
{
    openAdvanced();
    for (ColorButton* b : {screen()->exportButton, screen()->updateButton, screen()->factoryResetButton,
                           screen()->groupBackupButton, screen()->groupRestoreButton, screen()->groupDeleteButton}) {
        EXPECT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
    }
    // With No as the answer the click stops at the first question. Seeing exactly that question
    // proves the button is connected, without running an export.
    dialogseam::setAutoAnswer(dialogseam::Answer::No);
    kit::click(screen()->exportButton);
    EXPECT_EQ(dialogseam::answered(), QStringList{Msg(324)});
}

// ---- Record page

namespace {

void WriteDay(const QString& path, const QStringList& times)
{
    {
        // The inner block ends the life of the connection object and the query before
        // removeDatabase is called. Qt warns that the connection is still in use if either is
        // alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "recordday");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE RECORD (recordtime TEXT, recordpassword TEXT, remarks TEXT)"));
        for (const QString& t : times) {
            q.prepare("INSERT INTO RECORD VALUES (?, ?, ?)");
            q.addBindValue(t);
            q.addBindValue("Admin");
            // Each remark names its day and time, for example "2024-03-04 at 08.10.00", so one
            // column is enough to tell which file a row came from and in what order the rows
            // stand.
            q.addBindValue(QFileInfo(path).baseName() + " at " + t);
            ASSERT_TRUE(q.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("recordday");
}

QStringList Shown(QTableView* table)
{
    QStringList out;
    QAbstractItemModel* m = table->model();
    // Column 2 is the remarks column of the table. A view that has no model yet gives an empty
    // list.
    for (int r = 0; m && r < m->rowCount(); ++r)
        out << m->index(r, 2).data().toString();
    return out;
}

}  // namespace

TEST_F(Maintenance, RecordPageListsTodayAndTwoArchivedDaysAndShowsEach)
{
    QDir("RECORD").removeRecursively();
    QDir().mkpath("RECORD");
    // The times are stored out of order, so the order seen later must come from sorting and not
    // from the order of insertion.
    WriteDay("RECORD/2024-03-04.db", {"08.10.00", "17.45.30", "09.00.00"});
    WriteDay("RECORD/2024-03-05.db", {"07.00.00"});
    gpWin->InsertRecord("today's first");
    gpWin->InsertRecord("today's second");
    openAdvanced();
    screen()->SlotToRecord();
    QListWidget* list = screen()->recordList;
    // One entry for today and one for each archived day, the newest first.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text(), "2024-03-05");
    EXPECT_EQ(list->item(2)->text(), "2024-03-04");
    EXPECT_TRUE(Shown(screen()->recordTable).contains("today's second"));

    screen()->UpdateRecord(list->item(2));
    list->setCurrentRow(2);
    screen()->UpdateRecord(list->item(2));
    // Latest time first: 17.45.30, 09.00.00, 08.10.00. The exact comparison also shows that no row
    // of another day is mixed in.
    EXPECT_EQ(Shown(screen()->recordTable),
              (QStringList{"2024-03-04 at 17.45.30", "2024-03-04 at 09.00.00", "2024-03-04 at 08.10.00"}));
    list->setCurrentRow(1);
    screen()->UpdateRecord(list->item(1));
    EXPECT_EQ(Shown(screen()->recordTable), QStringList{"2024-03-05 at 07.00.00"});
    // Back to today: a record written meanwhile is there.
    gpWin->InsertRecord("written meanwhile");
    list->setCurrentRow(0);
    // Choosing today again has to read the table afresh; rows kept from the first visit would lack
    // the new record.
    screen()->UpdateRecord(list->item(0));
    EXPECT_TRUE(Shown(screen()->recordTable).contains("written meanwhile"));

}

TEST_F(Maintenance, RecordPagePictures)
{
    // Stands first, so that a skipped run leaves the RECORD folder and the screen size as they
    // were.
    KIT_SHOTS_OR_SKIP();
    QDir("RECORD").removeRecursively();
    QDir().mkpath("RECORD");
    WriteDay("RECORD/2024-03-04.db", {"08.10.00", "17.45.30", "09.00.00"});
    WriteDay("RECORD/2024-03-05.db", {"07.00.00"});
    gpWin->InsertRecord("Modify the system parameters");
    const int savedW = gShowW, savedH = gShowH;
    for (QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        kit::setScreen(size.width(), size.height());
        kit::ensurePads();
        *gpWParaBak = *gpWPara;
        // A new widget is built for each size after the screen has been set, so its layout is made
        // for that size.
        WizardParaWidget s(gpWin);
        s.show();
        s.page = PAGE_ADVANCED;
        s.SlotToRecord();
        // Row 0 is today and row 2 the older archived day. Both numbers go into the picture's
        // name, so the shots do not overwrite each other.
        for (int row : {0, 2}) {
            s.recordList->setCurrentRow(row);
            s.UpdateRecord(s.recordList->item(row));
            settingstest::ShotOnScreen(&s, QStringLiteral("record-page-%1-day%2").arg(kit::layoutName()).arg(row));
        }
        s.hide();
    }
    kit::setScreen(savedW, savedH);
    kit::ensurePads();
}
