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

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

QDateTime gNow;

void setNow(const QString& text) { gNow = QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss"); }

// Every row of table RECORD in `file`, as "time|level|text".
QStringList recordsIn(const QString& file)
{
    QStringList rows;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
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
    for (const QString& row : recordsIn(file))
        r << row.section('|', 2);
    return r;
}

}  // namespace

class Records : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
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
        new MoJuWizard;
    }
    static void TearDownTestSuite() { platform::setClockForTest({}); }
    void SetUp() override
    {
        gLan = LANG_EN;
        gpWin->accessLevel = ACCESS_UNLOGGED;
    }
};

TEST_F(Records, StartUpArchivesTheEarlierDayBeforeTheReadyRecord)
{
    EXPECT_EQ(remarks("RECORD/2024-03-17.db"), QStringList{"yesterday"});
    const QStringList live = remarks("RECORD.db");
    ASSERT_FALSE(live.isEmpty());
    EXPECT_TRUE(live.first().startsWith("The system is ready, there is ")) << live.first().toStdString();
    EXPECT_EQ(gpWin->recordDate, "2024-03-18");
    EXPECT_EQ(testsupport::readFile("time.txt"), "2024-03-18");
    EXPECT_TRUE(gpWin->dateCheckTimer && gpWin->dateCheckTimer->isActive());
    EXPECT_EQ(gpWin->dateCheckTimer->interval(), 60000);
}

TEST_F(Records, ARecordHoldsTimeLevelAndTextUnchanged)
{
    gpWin->ClearRecord();
    setNow("2024-03-18 13:05:09");
    gpWin->accessLevel = ACCESS_PRIMARY;
    const QString tricky = "O'Neil said \"stop\"; DROP TABLE RECORD; --";
    gpWin->InsertRecord(tricky);
    gLan = LANG_ZH_CN;
    gpWin->accessLevel = ACCESS_ADVANCED;
    gpWin->InsertRecord("two");
    gLan = LANG_EN;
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
    gpWin->SlotCheckDate();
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
    EXPECT_EQ(remarks("RECORD/2024-03-20.db"), QStringList({"earlier", "later"}));
    EXPECT_TRUE(recordsIn("RECORD.db").isEmpty());
}

TEST_F(Records, ADamagedDateNeverNamesAFileOutsideTheArchive)
{
    const QStringList before = QDir("RECORD").entryList(QDir::Files);
    gpWin->recordDate = "../../evil";
    gpWin->InsertRecord("kept");
    setNow("2024-03-22 07:00:00");
    gpWin->SlotCheckDate();
    EXPECT_FALSE(QFile::exists("evil.db"));
    EXPECT_FALSE(QFile::exists("../evil.db"));
    QStringList added = QDir("RECORD").entryList(QDir::Files);
    for (const QString& f : before)
        added.removeAll(f);
    ASSERT_EQ(added.size(), 1) << added.join(",").toStdString();
    EXPECT_TRUE(records::IsPlainDate(added.first().chopped(3))) << added.first().toStdString();
    EXPECT_TRUE(remarks("RECORD/" + added.first()).contains("kept"));
    EXPECT_EQ(gpWin->recordDate, "2024-03-22");

    const std::pair<const char*, bool> dates[] = {{"2024-03-18", true}, {"2024-02-29", true}, {"2023-02-29", false},
                                                  {"2024-3-18", false},  {"2024-03-18 ", false}, {"../x", false},
                                                  {"", false},           {"2024-03-18/x", false}};
    for (const auto& [text, plain] : dates)
        EXPECT_EQ(records::IsPlainDate(text), plain) << text;
}

TEST_F(Records, RunCountersInCountTxt)
{
    ASSERT_TRUE(testsupport::writeFile("count.txt", "5 1 100000001 3"));
    gpWin->CountRead();
    EXPECT_EQ(gAllNum[0], 5);
    EXPECT_EQ(gFailNum[0], 1);
    EXPECT_EQ(gAllNum[1], 0);
    EXPECT_EQ(gFailNum[1], 3);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(gAllNum[i] + gFailNum[i], 0) << i;

    ASSERT_TRUE(testsupport::writeFile("count.txt", "-4 x 100000000"));
    gpWin->CountRead();
    EXPECT_EQ(gAllNum[0], 0);
    EXPECT_EQ(gFailNum[0], 0);
    EXPECT_EQ(gAllNum[1], 100000000);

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
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    EXPECT_TRUE(testsupport::waitFor([] { return remarks("RECORD.db").contains("from the IO thread"); }, 5000));
}
