// Operation records in RECORD.db, the day change into ./RECORD/<date>.db, the run counters in
// count.txt, on one main window built in a program directory with an injected clock.
#include "core/factorydb.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/globals.h"
#include "core/records.h"
#include "platform/clock.h"
#include "platform/commandrunner.h"
#include "tests/testsupport.h"
#include "widgets/dialogseam.h"
#include "widgets/warnbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Takes the operation records of one main window, built once for the suite, through writing, the
// change of day, outages and a second thread. The injected clock reads gNow on each call, so
// setNow moves the date without waiting. A test inserts records through gpWin, calls SlotCheckDate
// or lets the retry timer work, and reads the files back with recordsIn or remarks over a separate
// connection. Window, globals and files are shared, so SetUp puts queue, date and day file back to
// an empty 2024-03-18 before each test.
QDateTime gNow;

// The text must match the pattern in full, or the clock returns an invalid date.
void setNow(const QString& text) { gNow = QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss"); }

// Every row of table RECORD in `file`, as "time|level|text".
QStringList recordsIn(const QString& file)
{
    QStringList rows;
    // A new name for each call, because addDatabase with a name in use would replace that
    // connection.
    const QString name = QUuid::createUuid().toString();
    {
        // Handle and query live in this inner block so that they are gone when the connection is
        // removed.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        // Opening a missing file would make SQLite create it. With the check first, asking about
        // an absent archive gives an empty list and leaves no file behind.
        if (QFile::exists(file) && db.open()) {
            QSqlQuery q(db);
            q.exec("SELECT recordtime, recordpassword, remarks FROM RECORD ORDER BY rowid");
            while (q.next())
                rows << q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

QStringList remarks(const QString& file)
{
    QStringList r;
    // The section runs from the third field to the end, so a text that itself contains a bar stays
    // whole.
    for (const QString& row : recordsIn(file))
        r << row.section('|', 2);
    return r;
}

}  // namespace

// One main window for the whole program, built in a program directory whose RECORD.db is left
// from the day before. What its construction did is kept for the start-up test; every other test
// starts from a fresh empty day of its own (date, clock, RECORD.db, archive, waiting records).
struct StartUp {
    QStringList archived;
    QStringList live;
    QString recordDate;
    QByteArray timeTxt;
    bool dateCheckActive = false;
    int dateCheckInterval = 0;
};
// Filled right after construction, because the first SetUp already clears the files these values
// are read from.
StartUp gStartUp;

class Records : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runner, automatic answer and clock go in before the window is built, since its
        // construction already compares dates and writes records.
        platform::setRunner(std::make_unique<platform::MemoryRunner>());
        dialogseam::setAutoAnswer(dialogseam::Answer::No);
        platform::setClockForTest([] { return gNow; });
        setNow("2024-03-18 08:00:00");
        ASSERT_TRUE(testsupport::makeProgramDir());
        // Left from the day before: archived under that day before this run's first record.
        ASSERT_TRUE(testsupport::writeFile("time.txt", "2024-03-17"));
        {
            const QString name = "seed";
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName("RECORD.db");
            ASSERT_TRUE(db.open());
            QSqlQuery(db).exec("INSERT INTO RECORD VALUES ('17.00.00', 'Unlogged', 'yesterday')");
            db.close();
        }
        QSqlDatabase::removeDatabase("seed");
        // The tests reach the window through gpWin, which the next statement already needs.
        new MoJuWizard;
        // Listed in the order of StartUp's members. Without a timer, false and 0 are stored, so
        // the start-up test fails instead of the program crashing here.
        gStartUp = {remarks("RECORD/2024-03-17.db"), remarks("RECORD.db"), gpWin->recordDate,
                    testsupport::readFile("time.txt"), gpWin->dateCheckTimer && gpWin->dateCheckTimer->isActive(),
                    gpWin->dateCheckTimer ? gpWin->dateCheckTimer->interval() : 0};
    }
    static void TearDownTestSuite() { platform::setClockForTest({}); }
    void SetUp() override
    {
        gLan = LANG_EN;
        gpWin->accessLevel = ACCESS_UNLOGGED;
        platform::setClockForTest([] { return gNow; });
        setNow("2024-03-18 08:00:00");
        // The timer stops before the queue is emptied, and `told` is cleared so that the next
        // outage is shown again.
        if (gpWin->recordQueue) {
            gpWin->recordQueue->retry.stop();
            gpWin->recordQueue->waiting.clear();
            gpWin->recordQueue->told = false;
        }
        // The window must let go of RECORD.db before the file is replaced.
        gpWin->dbRecord.close();
        QDir("RECORD").removeRecursively();
        ASSERT_TRUE(QDir().mkpath("RECORD"));
        ASSERT_TRUE(records::FreshDayFile("RECORD.db", "RECORDNULL.db"));
        // Date in memory, time.txt and clock agree, so SlotCheckDate has nothing to do until a
        // test moves the clock.
        gpWin->recordDate = "2024-03-18";
        ASSERT_TRUE(testsupport::writeFile("time.txt", "2024-03-18"));
        if (gpWarnBox)
            gpWarnBox->hide();
    }
};

TEST_F(Records, StartUpArchivesTheEarlierDayBeforeTheReadyRecord)
{
    EXPECT_EQ(gStartUp.archived, QStringList{"yesterday"});
    ASSERT_FALSE(gStartUp.live.isEmpty());
    // The ready text is the first live record, so the earlier day was moved out before this run
    // wrote anything.
    EXPECT_TRUE(gStartUp.live.first().startsWith("The system is ready, there is ")) << gStartUp.live.first().toStdString();
    EXPECT_EQ(gStartUp.recordDate, "2024-03-18");
    EXPECT_EQ(gStartUp.timeTxt, "2024-03-18");
    EXPECT_TRUE(gStartUp.dateCheckActive);
    EXPECT_EQ(gStartUp.dateCheckInterval, 60000);
}

TEST_F(Records, ARecordHoldsTimeLevelAndTextUnchanged)
{
    // Clears whatever the window has written by itself since SetUp, as the comparison below is
    // exact.
    gpWin->ClearRecord();
    setNow("2024-03-18 13:05:09");
    gpWin->accessLevel = ACCESS_PRIMARY;
    const QString tricky = "O'Neil said \"stop\"; DROP TABLE RECORD; --";
    gpWin->InsertRecord(tricky);
    // The name of the level is stored as text in the language set at that moment, so one file can
    // hold Primary and 高级 side by side.
    gLan = LANG_ZH_CN;
    gpWin->accessLevel = ACCESS_ADVANCED;
    gpWin->InsertRecord("two");
    gLan = LANG_EN;
    // This level has no name of its own and is recorded as Unlogged.
    gpWin->accessLevel = 7;
    gpWin->InsertRecord("three");
    EXPECT_EQ(recordsIn("RECORD.db"), QStringList({"13.05.09|Primary|" + tricky,
                                                  QString::fromUtf8("13.05.09|高级|two"), "13.05.09|Unlogged|three"}));
    gpWin->ClearRecord();
    EXPECT_TRUE(recordsIn("RECORD.db").isEmpty());
}

TEST_F(Records, TheDayChangeMovesTheRecordsIntoTheArchive)
{
    setNow("2024-03-18 23:59:10");
    gpWin->InsertRecord("late on the 18th");
    gpWin->SlotCheckDate();  // same day: nothing happens
    EXPECT_FALSE(QFile::exists("RECORD/2024-03-18.db"));

    setNow("2024-03-19 00:00:40");
    // Called directly instead of waiting for the timer. The archive is named after the day in
    // recordDate, not after the new date.
    gpWin->SlotCheckDate();
    EXPECT_TRUE(remarks("RECORD/2024-03-18.db").contains("late on the 18th"));
    EXPECT_TRUE(recordsIn("RECORD.db").isEmpty());
    EXPECT_EQ(testsupport::readFile("time.txt"), "2024-03-19");
    EXPECT_EQ(gpWin->recordDate, "2024-03-19");

    gpWin->InsertRecord("first of the 19th");
    EXPECT_EQ(remarks("RECORD.db"), QStringList{"first of the 19th"});
    EXPECT_FALSE(remarks("RECORD/2024-03-18.db").contains("first of the 19th"));
}

TEST_F(Records, AnArchiveThatExistsIsAppendedToNeverReplaced)
{
    setNow("2024-03-20 09:30:00");
    gpWin->recordDate = "2024-03-20";
    ASSERT_TRUE(QFile::copy("RECORDNULL.db", "RECORD/2024-03-20.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "arch");
        db.setDatabaseName("RECORD/2024-03-20.db");
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("INSERT INTO RECORD VALUES ('09.00.00', 'Unlogged', 'earlier')");
        db.close();
    }
    QSqlDatabase::removeDatabase("arch");
    gpWin->ClearRecord();
    gpWin->InsertRecord("later");

    setNow("2024-03-21 07:00:00");
    gpWin->SlotCheckDate();
    // The day's records were added behind the row the archive already held, so the older one comes
    // first.
    EXPECT_EQ(remarks("RECORD/2024-03-20.db"), QStringList({"earlier", "later"}));
    EXPECT_TRUE(recordsIn("RECORD.db").isEmpty());
}

TEST_F(Records, ADamagedDateNeverNamesAFileOutsideTheArchive)
{
    const QStringList before = QDir("RECORD").entryList(QDir::Files);
    // Put into the path as it is, this would give RECORD/../../evil.db, a file one directory above
    // the program's.
    gpWin->recordDate = "../../evil";
    gpWin->InsertRecord("kept");
    setNow("2024-03-22 07:00:00");
    gpWin->SlotCheckDate();
    EXPECT_FALSE(QFile::exists("evil.db"));
    EXPECT_FALSE(QFile::exists("../evil.db"));
    // The test does not fix which name is chosen instead. It takes what is new in the directory
    // and asks for one file that has a plain date before ".db" and holds the record.
    QStringList added = QDir("RECORD").entryList(QDir::Files);
    for (const QString& f : before)
        added.removeAll(f);
    ASSERT_EQ(added.size(), 1) << added.join(",").toStdString();
    EXPECT_TRUE(records::IsPlainDate(added.first().chopped(3))) << added.first().toStdString();
    EXPECT_TRUE(remarks("RECORD/" + added.first()).contains("kept"));
    EXPECT_EQ(gpWin->recordDate, "2024-03-22");

    // Plain means an existing date in full form with nothing around it: February 29 passes for
    // 2024 but not for 2023, and a month without its zero or a trailing blank is refused.
    const std::pair<const char*, bool> dates[] = {{"2024-03-18", true}, {"2024-02-29", true}, {"2023-02-29", false},
                                                  {"2024-3-18", false},  {"2024-03-18 ", false}, {"../x", false},
                                                  {"", false},           {"2024-03-18/x", false}};
    for (const auto& [text, plain] : dates)
        EXPECT_EQ(records::IsPlainDate(text), plain) << text;
}

TEST_F(Records, RunCountersInCountTxt)
{
    // The file holds pairs, gAllNum then gFailNum, from index 0 on. 100000001 is above the limit
    // and becomes 0, yet the 3 after it still lands in gFailNum[1]. Missing numbers give 0.
    ASSERT_TRUE(testsupport::writeFile("count.txt", "5 1 100000001 3"));
    gpWin->CountRead();
    EXPECT_EQ(gAllNum[0], 5);
    EXPECT_EQ(gFailNum[0], 1);
    EXPECT_EQ(gAllNum[1], 0);
    EXPECT_EQ(gFailNum[1], 3);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(gAllNum[i] + gFailNum[i], 0) << i;

    // A negative number and a text become 0 too, while 100000000 itself is accepted.
    ASSERT_TRUE(testsupport::writeFile("count.txt", "-4 x 100000000"));
    gpWin->CountRead();
    EXPECT_EQ(gAllNum[0], 0);
    EXPECT_EQ(gFailNum[0], 0);
    EXPECT_EQ(gAllNum[1], 100000000);

    // Values other than 0, so that the reset after the file is removed can be seen.
    for (int i = 0; i < 8; ++i) {
        gAllNum[i] = 7;
        gFailNum[i] = 2;
    }
    gpWin->CountWrite();
    EXPECT_EQ(testsupport::readFile("count.txt"), QByteArray("7 2 ").repeated(8));
    EXPECT_FALSE(QFile::exists("count.txt.tmp"));

    QFile::remove("count.txt");
    gpWin->CountRead();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(gAllNum[i] + gFailNum[i], 0) << i;
}

TEST_F(Records, RecordsAfterTheDatabasesWereClosedStillLand)
{
    // Closes the three databases; the insert below has to open RECORD.db again by itself.
    gpWin->FLushAll();
    EXPECT_FALSE(gpWin->dbRecord.isOpen());
    EXPECT_FALSE(gpWin->dbIn.isOpen());
    EXPECT_FALSE(gpWin->dbT.isOpen());
    gpWin->InsertRecord("after flush");
    EXPECT_TRUE(remarks("RECORD.db").contains("after flush"));

    // A RECORD.db that went missing is replaced by an empty day, not lost for good.
    gpWin->dbRecord.close();
    ASSERT_TRUE(QFile::remove("RECORD.db"));
    gpWin->InsertRecord("after loss");
    EXPECT_EQ(remarks("RECORD.db"), QStringList{"after loss"});
}

TEST_F(Records, ARecordFromAnotherThreadIsWrittenOnTheWindowsThread)
{
    QThread* worker = QThread::create([] { gpWin->InsertRecord("from the IO thread"); });
    worker->start();
    // This thread is blocked during the wait, so the worker's call must return without waiting for
    // the write. The record may land afterwards, hence waitFor.
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    EXPECT_TRUE(testsupport::waitFor([] { return remarks("RECORD.db").contains("from the IO thread"); }, 5000));
}

TEST_F(Records, RecordsThatCannotBeWrittenWaitAndLandInOrderWhenTheFileIsBack)
{
    setNow("2024-03-18 10:00:00");
    {
        testsupport::DatabaseLock lock("RECORD.db");  // another program holds the day's file
        ASSERT_TRUE(lock.held);
        QElapsedTimer gui;
        gui.start();
        gpWin->InsertRecord("one");
        gpWin->InsertRecord("two");
        // Far below the 5 s each record waited for a locked file before.
        EXPECT_LT(gui.elapsed(), 2500) << "the GUI thread waited " << gui.elapsed() << " ms";
        EXPECT_TRUE(gpWarnBox->isVisible());
        EXPECT_EQ(gpWarnBox->Text(), gaLanStr[1102][LANG_EN]);

        // Told once: a later failure of the same outage says nothing more.
        gpWarnBox->hide();
        // With the timer stopped, the third record arrives while two are waiting and no try is
        // due.
        gpWin->recordQueue->retry.stop();
        // Switched for this one insert. The record is written later, under English, and must still
        // say 未登录, the level's name when it was made.
        gLan = LANG_ZH_CN;
        gpWin->InsertRecord("three");
        gLan = LANG_EN;
        EXPECT_FALSE(gpWarnBox->isVisible());
        // Five minutes on, so a record stamped at the time of writing would show 10.05.00 instead
        // of 10.00.00.
        setNow("2024-03-18 10:05:00");
    }
    // Written by the next try, in order, each with the time and level it was made with (the
    // station's own records, of its IO link for one, may come between).
    auto mine = [] {
        return recordsIn("RECORD.db").filter(QRegularExpression("\\|(one|two|three)$"));
    };
    EXPECT_TRUE(testsupport::waitFor([&] { return mine().size() == 3; }, 10000));
    EXPECT_EQ(mine(), QStringList({"10.00.00|Unlogged|one", "10.00.00|Unlogged|two",
                                   QString::fromUtf8("10.00.00|未登录|three")}));
    EXPECT_FALSE(gpWin->recordQueue->retry.isActive());

    // A new outage is told again.
    {
        // Writing out the queue must have ended the first outage, or the box would stay hidden
        // here as it did for the third record.
        testsupport::DatabaseLock lock("RECORD.db");
        ASSERT_TRUE(lock.held);
        gpWin->InsertRecord("four");
        EXPECT_TRUE(gpWarnBox->isVisible());
    }
    EXPECT_TRUE(testsupport::waitFor([] { return remarks("RECORD.db").contains("four"); }, 10000));
}

TEST_F(Records, WaitingRecordsGoIntoTheirDaysFileAtTheDayChange)
{
    setNow("2024-03-18 23:59:30");
    {
        testsupport::DatabaseLock lock("RECORD.db");
        ASSERT_TRUE(lock.held);
        gpWin->InsertRecord("late on the 18th");
    }
    gpWin->recordQueue->retry.stop();  // the date check comes before the next try
    setNow("2024-03-19 00:00:20");
    // The waiting record has to reach the old day before that day is archived; otherwise it would
    // turn up among the records of the 19th.
    gpWin->SlotCheckDate();
    EXPECT_TRUE(remarks("RECORD/2024-03-18.db").contains("late on the 18th"));
    EXPECT_TRUE(recordsIn("RECORD.db").isEmpty());
}
