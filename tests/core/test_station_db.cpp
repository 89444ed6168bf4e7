// Opening PARAM.db, RECORD.db and SN.db: a missing or damaged file is replaced by its factory copy
// after an English warning, and the main window asks for one reboot.
#include "core/factorydb.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/globals.h"
#include "core/stationdb.h"
#include "core/wizardpara.h"
#include "platform/commandrunner.h"
#include "tests/testsupport.h"
#include "widgets/dialogseam.h"
#include "widgets/warnbox.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

const QString kParamMessage = "System parameter file error, please \r\n restore parameter group \r\n or contact supplier";

class StationDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
        dialogseam::answered().clear();
        if (!gpWarnBox)
            gpWarnBox = new WarnBox;
        gLan = LANG_ZH_CN;  // the warning is English whatever the language
    }
    void TearDown() override { gLan = 0; }
};

}  // namespace

TEST_F(StationDb, AFileThatDoesNotOpenIsReplacedByTheFactoryCopy)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"missing", [] {}},
        {"empty", [] { testsupport::writeFile("PARAM.db", ""); }},
        {"random bytes", [] { testsupport::writeFile("PARAM.db", QByteArray(4096, '\x5a') + "garbage"); }},
        {"without the table",
         [] {
             QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other");
             db.setDatabaseName("PARAM.db");
             db.open();
             QSqlQuery(db).exec("CREATE TABLE something (a)");
             db.close();
             db = QSqlDatabase();
             QSqlDatabase::removeDatabase("other");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = QDir::current().filePath(QString("case-%1").arg(&c - cases));
        QDir().mkpath(dir);
        ASSERT_TRUE(QDir::setCurrent(dir));
        c.prepare();
        const QByteArray before = testsupport::readFile("PARAM.db");
        dialogseam::answered().clear();

        QSqlDatabase db;
        EXPECT_FALSE(stationdb::OpenOrRestore(db, stationdb::ParamFile()));
        EXPECT_EQ(dialogseam::answered(), QStringList{kParamMessage});
        // The factory copy was made (it was missing) and put in place.
        ASSERT_TRUE(QFile::exists("paraGroup/default/PARAM.db"));
        EXPECT_EQ(testsupport::readFile("PARAM.db"), testsupport::readFile("paraGroup/default/PARAM.db"));
        EXPECT_TRUE(stationdb::Usable(db, "sysparam"));
        if (!before.isEmpty()) {
            EXPECT_EQ(testsupport::readFile("PARAM.db.damaged"), before);
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("dbIn");
        ASSERT_TRUE(QDir::setCurrent(".."));
    }
}

TEST_F(StationDb, AGoodFileOpensWithoutAWord)
{
    QDir().mkpath("good");
    ASSERT_TRUE(QDir::setCurrent("good"));
    ASSERT_TRUE(testsupport::makeProgramDir());
    const QByteArray before = testsupport::readFile("SN.db");
    QSqlDatabase db;
    EXPECT_TRUE(stationdb::OpenOrRestore(db, stationdb::SerialFile()));
    EXPECT_TRUE(dialogseam::answered().isEmpty());
    EXPECT_FALSE(QFile::exists("SN.db.damaged"));
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("dbT");
    ASSERT_TRUE(QDir::setCurrent(".."));
}

TEST_F(StationDb, TheMainWindowRestoresEveryFailedFileAndRebootsOnce)
{
    QDir().mkpath("station");
    ASSERT_TRUE(QDir::setCurrent("station"));
    ASSERT_TRUE(testsupport::makeProgramDir());
    ASSERT_TRUE(testsupport::writeFile("PARAM.db", "this is not a database"));
    ASSERT_TRUE(QFile::remove("RECORD.db"));
    auto* runner = new platform::MemoryRunner;
    auto previous = platform::setRunner(std::unique_ptr<platform::CommandRunner>(runner));
    dialogseam::answered().clear();

    new MoJuWizard;  // construction goes on after the reboot request

    EXPECT_EQ(runner->lines.filter("reboot"), QStringList{"reboot"});
    ASSERT_GE(dialogseam::answered().size(), 2);
    EXPECT_EQ(dialogseam::answered()[0], kParamMessage);
    EXPECT_EQ(dialogseam::answered()[1], "Database failed to open, please restart!");
    EXPECT_EQ(testsupport::readFile("PARAM.db.damaged"), "this is not a database");
    // The window runs on the restored files: factory settings loaded, the ready record written.
    ASSERT_TRUE(gpWPara);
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
    ASSERT_TRUE(QDir::setCurrent(".."));
}
