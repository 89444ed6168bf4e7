// Opening PARAM.db, RECORD.db and SN.db: a missing or damaged file is replaced by its factory copy
// after an English warning (the damaged file kept, a damaged factory copy made anew), a file that
// another program holds locked is waited for and never replaced, and the main window asks for one
// reboot.
#include "core/factorydb.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/globals.h"
#include "core/stationdb.h"
#include "core/wizardpara.h"
#include "platform/commandrunner.h"
#include "run/controlport.h"
#include "tests/testsupport.h"
#include "widgets/dialogseam.h"
#include "widgets/warnbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Compared as a whole with the recorded answer, so the blanks and line breaks count. The checks
// below expect it for SN.db as well as PARAM.db; only the RECORD table has its own text.
const QString kParamMessage = "System parameter file error, please \r\n restore parameter group \r\n or contact supplier";
const QString kRecordMessage = "Database failed to open, please restart!";

// Runs a test part in a fresh folder of its own, as the program directory.
class InFolder {
public:
    // The station files are named relative to the working directory, so changing that directory is
    // enough to give a test its own set. The random name ensures an empty folder, and the folder
    // stays on disk afterwards.
    InFolder()
    {
        const QString dir = QDir::current().filePath("case-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(dir);
        back_ = QDir::currentPath();
        ok = QDir::setCurrent(dir);
    }
    // Going back matters for loops: each new folder is then created beside the last one and not
    // inside it.
    ~InFolder() { QDir::setCurrent(back_); }
    // A constructor cannot use the ASSERT macros, because they return from the function, so the
    // result is left here for the test to check.
    bool ok = false;

private:
    QString back_;
};

// Runs the statements on a connection with a random name, so it cannot collide with one already
// open. After the first failure the remaining statements are skipped and the result is false.
bool runSql(const QString& file, const QStringList& statements)
{
    const QString name = QUuid::createUuid().toString();
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        ok = db.open();
        for (const QString& s : statements)
            ok = ok && QSqlQuery(db).exec(s);
        db.close();
    }
    // The block above has ended, so the database handle and its queries are gone, as
    // removeDatabase requires.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

using Entry = stationdb::StationFile (*)();

// The good file of an entry, with enough rows that it spans several pages.
bool makeGood(const stationdb::StationFile& e)
{
    // The factory routine is pointed at the station's own file here, not at the factory copy.
    if (!e.makeFactory(e.file))
        return false;
    if (e.table != "RECORD")
        return true;
    // 300 rows of 400 characters come to at least 120000 bytes, many times 4096, so cutting or
    // overwriting one part leaves others whole. One transaction around them saves a disk write per
    // row.
    QStringList rows{"BEGIN"};
    for (int i = 0; i < 300; ++i)
        rows << QString("INSERT INTO RECORD VALUES ('08.00.00', 'Unlogged', '%1')").arg(QString(400, QChar('a' + i % 26)));
    return runSql(e.file, rows << "COMMIT");
}

void overwrite(const QString& file, qint64 at, const QByteArray& bytes)
{
    QFile f(file);
    // ReadWrite keeps the existing content, while WriteOnly alone would empty the file before the
    // bytes are placed.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(at);
    f.write(bytes);
}

// The function apply brings the station's file into the state to be tested, starting from a folder
// where it does not exist. With locked set, the file itself is good and the test holds a lock on
// it during the opening.
struct Damage {
    const char* name;
    std::function<void(const stationdb::StationFile&)> apply;
    bool locked = false;
};

const Damage kDamages[] = {
    {"missing", [](const stationdb::StationFile&) {}},
    {"empty", [](const stationdb::StationFile& e) { ASSERT_TRUE(testsupport::writeFile(e.file, "")); }},
    {"random bytes",
     [](const stationdb::StationFile& e) { ASSERT_TRUE(testsupport::writeFile(e.file, QByteArray(8192, '\x5a') + "garbage")); }},
    {"truncated with a good header",
     [](const stationdb::StationFile& e) {
         ASSERT_TRUE(makeGood(e));
         QFile f(e.file);
         ASSERT_GT(f.size(), 4096);
         // Halves the file and rounds down to a multiple of 4096, but never below one such block:
         // 20480 bytes become 10240 and then 8192. The start of the file survives, so reading the
         // header alone would not reveal the damage.
         ASSERT_TRUE(f.resize(qMax<qint64>(4096, f.size() / 2 / 4096 * 4096)));
     }},
    {"damaged data under a good schema",
     [](const stationdb::StationFile& e) {
         ASSERT_TRUE(makeGood(e));
         const qint64 size = QFileInfo(e.file).size();
         overwrite(e.file, size - 4096, QByteArray(4096, '\x5a'));  // the last page, schema untouched
     }},
    {"table missing",
     [](const stationdb::StationFile& e) { ASSERT_TRUE(runSql(e.file, {"CREATE TABLE something (a)"})); }},
    {"locked", [](const stationdb::StationFile& e) { ASSERT_TRUE(makeGood(e)); }, true},
};

class StationDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
        dialogseam::answered().clear();
        if (!gpWarnBox)
            gpWarnBox = new WarnBox;
        gLan = LANG_ZH_CN;  // the warning is English whatever the language
        // The locked cases run into this limit every time, so it is kept short; TearDown sets it
        // to 30 seconds.
        stationdb::setBusyWaitMs(300);
    }
    void TearDown() override
    {
        gLan = 0;
        stationdb::setBusyWaitMs(30000);
    }
    // The file under a connection of the test's own, apart from the main window's.
    static stationdb::StationFile own(stationdb::StationFile e)
    {
        // The entry is a copy, so only this test sees the changed connection name. Removing it
        // later cannot close a connection that a main window built in the same program still uses.
        e.connection += "-test";
        return e;
    }
    static void drop(QSqlDatabase& db, const QString& connection)
    {
        // The caller's handle must be emptied first, because a connection should not be removed
        // while a handle refers to it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }
};

}  // namespace

// Three files, seven states and two conditions of the factory copy give 42 rounds, each in its own
// folder. The trace line names the round when a check fails.
TEST_F(StationDb, EveryDamageOfEveryFileWithTheFactoryCopyGoodOrDamaged)
{
    const std::pair<const char*, Entry> files[] = {
        {"PARAM.db", &stationdb::ParamFile}, {"RECORD.db", &stationdb::RecordFile}, {"SN.db", &stationdb::SerialFile}};
    for (const auto& [fileName, entryOf] : files) {
        for (const Damage& damage : kDamages) {
            for (bool factoryDamaged : {false, true}) {
                SCOPED_TRACE(std::string(fileName) + ", " + damage.name + (factoryDamaged ? ", factory copy damaged" : ""));
                InFolder folder;
                ASSERT_TRUE(folder.ok);
                const stationdb::StationFile e = own(entryOf());
                ASSERT_TRUE(e.makeFactory(e.factoryCopy));
                const QByteArray badFactory = QByteArray(4096, '\x33') + "not a factory copy";
                if (factoryDamaged) {
                    ASSERT_TRUE(testsupport::writeFile(e.factoryCopy, badFactory));
                }
                damage.apply(e);
                // Taken after the damage and before the opening, since these bytes are what the
                // .damaged file must hold later. Whether the file existed decides if such a copy
                // is expected at all.
                const bool existed = QFile::exists(e.file);
                const QByteArray before = testsupport::readFile(e.file);
                const QByteArray factoryBefore = testsupport::readFile(e.factoryCopy);
                dialogseam::answered().clear();

                QSqlDatabase db;
                bool opened = false;
                {
                    // The lock lives only in this block. It has to be released before the checks
                    // below, where Check must report Good and not Busy.
                    std::unique_ptr<testsupport::DatabaseLock> lock;
                    if (damage.locked) {
                        lock = std::make_unique<testsupport::DatabaseLock>(e.file);
                        ASSERT_TRUE(lock->held);
                    }
                    opened = stationdb::OpenOrRestore(db, e);
                }

                if (damage.locked) {
                    // Waited for, never replaced; the station restarts only without its settings.
                    EXPECT_EQ(opened, !e.neededToRun);
                    EXPECT_EQ(dialogseam::answered(), e.neededToRun ? QStringList{gaLanStr[1101][LANG_EN].arg(fileName)}
                                                                    : QStringList{});
                    EXPECT_EQ(testsupport::readFile(e.file), before);
                    EXPECT_FALSE(QFile::exists(e.file + ".damaged"));
                    EXPECT_EQ(testsupport::readFile(e.factoryCopy), factoryBefore);
                    EXPECT_EQ(stationdb::Check(e.file, e.table), stationdb::FileState::Good);
                } else {
                    // The result false does not mean a closed database: the restored file is open
                    // and usable, as checked below, but the caller is to restart.
                    EXPECT_FALSE(opened) << "the panel reboots after a restore";
                    EXPECT_EQ(dialogseam::answered(), QStringList{e.table == "RECORD" ? kRecordMessage : kParamMessage});
                    // A good factory copy is in place and the station's file is that copy.
                    EXPECT_EQ(stationdb::Check(e.factoryCopy, e.table), stationdb::FileState::Good);
                    // Holds in both variants: a damaged factory copy is made anew first, and the
                    // station's file is then copied from it byte for byte.
                    EXPECT_EQ(testsupport::readFile(e.file), testsupport::readFile(e.factoryCopy));
                    EXPECT_TRUE(stationdb::Usable(db, e.table));
                    if (existed) {
                        // The damaged file must survive unchanged under its new name, so its data
                        // is not lost with the restore.
                        EXPECT_EQ(testsupport::readFile(e.file + ".damaged"), before);
                    } else {
                        EXPECT_FALSE(QFile::exists(e.file + ".damaged"));
                    }
                    if (factoryDamaged) {
                        EXPECT_EQ(testsupport::readFile(e.factoryCopy + ".damaged"), badFactory);
                    }
                }
                drop(db, e.connection);
            }
        }
    }
}

TEST_F(StationDb, AFileFreedDuringTheWaitOpensUntouched)
{
    InFolder folder;
    ASSERT_TRUE(folder.ok);
    // Long enough that the release of the lock ends the wait and not the time limit.
    stationdb::setBusyWaitMs(60000);
    const stationdb::StationFile e = own(stationdb::ParamFile());
    ASSERT_TRUE(factorydb::MakeParamDb(e.file));
    const QByteArray before = testsupport::readFile(e.file);
    testsupport::DatabaseLock lock(e.file);
    ASSERT_TRUE(lock.held);
    ASSERT_EQ(stationdb::Check(e.file, e.table), stationdb::FileState::Busy);
    // A main window built by another test of this program reports its missing IO board on the
    // warning box once; that report comes first, so the box shows the wait alone.
    ASSERT_TRUE(testsupport::waitFor([] { return !gpControlIO || gpControlIO->ioLinkFault != 0; }, 10000));
    // The other program lets go as soon as the station waits (it handles events only then), and
    // the station shows that it waits.
    QString shownWhileWaiting;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The timer keeps firing after the release. Without this return a later tick would find
        // the box hidden and replace the recorded text with an empty one.
        if (!lock.held)
            return;
        // The text has to be read before the lock is released, because the notice disappears once
        // the file is free.
        shownWhileWaiting = gpWarnBox->isHidden() ? QString() : gpWarnBox->Text();
        lock.release();
    });
    poll.start(20);

    QSqlDatabase db;
    EXPECT_TRUE(stationdb::OpenOrRestore(db, e));
    EXPECT_EQ(shownWhileWaiting, gaLanStr[1100][LANG_EN].arg("PARAM.db"));
    EXPECT_TRUE(gpWarnBox->isHidden()) << "the notice goes once the file is free";
    EXPECT_TRUE(dialogseam::answered().isEmpty());
    EXPECT_TRUE(stationdb::Usable(db, e.table));
    EXPECT_EQ(testsupport::readFile(e.file), before);
    EXPECT_FALSE(QFile::exists(e.file + ".damaged"));
    drop(db, e.connection);
}

TEST_F(StationDb, EachDamagedFileIsKeptUnderANewNumber)
{
    InFolder folder;
    ASSERT_TRUE(folder.ok);
    const stationdb::StationFile e = own(stationdb::ParamFile());
    const QByteArray damages[] = {"first damage", "second damage", "third damage"};
    // No factory copy is prepared in this folder, so one has to be made during the first restore.
    // Each round then overwrites the restored file with new damage.
    for (const QByteArray& bytes : damages) {
        ASSERT_TRUE(testsupport::writeFile(e.file, bytes));
        QSqlDatabase db;
        EXPECT_FALSE(stationdb::OpenOrRestore(db, e));
        EXPECT_TRUE(stationdb::Usable(db, e.table));
        // Frees the connection name, which the next round uses again.
        drop(db, e.connection);
    }
    // The first copy carries no number and counting starts at 2. Comparing the contents shows that
    // no later copy replaced an earlier one.
    EXPECT_EQ(testsupport::readFile("PARAM.db.damaged"), damages[0]);
    EXPECT_EQ(testsupport::readFile("PARAM.db.damaged.2"), damages[1]);
    EXPECT_EQ(testsupport::readFile("PARAM.db.damaged.3"), damages[2]);
}

TEST_F(StationDb, AGoodFileOpensWithoutAWord)
{
    InFolder folder;
    ASSERT_TRUE(folder.ok);
    ASSERT_TRUE(testsupport::makeProgramDir());
    for (Entry entryOf : {&stationdb::ParamFile, &stationdb::RecordFile, &stationdb::SerialFile}) {
        const stationdb::StationFile e = own(entryOf());
        const QByteArray before = testsupport::readFile(e.file);
        QSqlDatabase db;
        EXPECT_TRUE(stationdb::OpenOrRestore(db, e)) << e.file.toStdString();
        EXPECT_TRUE(stationdb::Usable(db, e.table));
        EXPECT_EQ(db.connectionName(), e.connection);
        // Opening must not change a single byte of a good file.
        EXPECT_EQ(testsupport::readFile(e.file), before);
        EXPECT_FALSE(QFile::exists(e.file + ".damaged"));
        drop(db, e.connection);
    }
    EXPECT_TRUE(dialogseam::answered().isEmpty());
}

TEST_F(StationDb, TheMainWindowRestoresEveryFailedFileAndRebootsOnce)
{
    InFolder folder;
    ASSERT_TRUE(folder.ok);
    ASSERT_TRUE(testsupport::makeProgramDir());
    // One file is damaged and one is missing, so two separate restores happen during one start,
    // while SN.db stays good.
    ASSERT_TRUE(testsupport::writeFile("PARAM.db", "this is not a database"));
    ASSERT_TRUE(QFile::remove("RECORD.db"));
    // Ownership passes to setRunner, and the plain pointer is kept only to read the recorded
    // commands. It must not be used once the previous runner is put back at the end.
    auto* runner = new platform::MemoryRunner;
    auto previous = platform::setRunner(std::unique_ptr<platform::CommandRunner>(runner));
    dialogseam::answered().clear();

    new MoJuWizard;  // construction goes on after the reboot request

    // The filter returns every recorded line that contains the word, so a second request or a
    // differently written one would make the comparison fail.
    EXPECT_EQ(runner->lines.filter("reboot"), QStringList{"reboot"});
    // At least two, because the window may ask further questions; the first two must be the
    // restores, PARAM.db before RECORD.db.
    ASSERT_GE(dialogseam::answered().size(), 2);
    EXPECT_EQ(dialogseam::answered()[0], kParamMessage);
    EXPECT_EQ(dialogseam::answered()[1], kRecordMessage);
    EXPECT_EQ(testsupport::readFile("PARAM.db.damaged"), "this is not a database");
    // The window runs on the restored files: factory settings loaded, the ready record written.
    ASSERT_TRUE(gpWPara);
    // SetUp chose another language, so finding English here shows that the setting came from the
    // restored file.
    EXPECT_EQ(gLan, LANG_EN);
    EXPECT_EQ(gpWPara->useLog, 1);
    // (The camera-less station's question about the serial binding may write records before it.)
    QSqlQuery q(gpWin->dbRecord);
    ASSERT_TRUE(q.exec("SELECT remarks FROM RECORD"));
    bool ready = false;
    while (q.next())
        ready = ready || q.value(0).toString().startsWith("The system is ready");
    EXPECT_TRUE(ready);
    platform::setRunner(std::move(previous));
}
