// Parameter storage: PARAM.db rows with their defaults and range resets, saving, texts, sysadd.txt
// and the camera serial binding of SN.db, through the record's own entry points on the named
// connections "dbIn" and "dbT".
#include "core/factorydb.h"
#include "core/iowiring.h"
#include "core/messagetable.h"
#include "core/paramstore.h"
#include "core/passwordhash.h"
#include "core/wizardpara.h"
#include "tests/testsupport.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>
#include <gtest/gtest.h>

namespace {

class ParamStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        close();
        QFile::remove("PARAM.db");
        QFile::remove("SN.db");
        QFile::remove("sysadd.txt");
        QFile::remove("name.txt");
        // Made once, copied for every case.
        static const bool made = factorydb::MakeParamDb("factory-PARAM.db") && factorydb::MakeSnDb("factory-SN.db");
        ASSERT_TRUE(made);
        ASSERT_TRUE(QFile::copy("factory-PARAM.db", "PARAM.db"));
        ASSERT_TRUE(QFile::copy("factory-SN.db", "SN.db"));
        param = QSqlDatabase::addDatabase("QSQLITE", "dbIn");
        param.setDatabaseName("PARAM.db");
        ASSERT_TRUE(param.open());
        sn = QSqlDatabase::addDatabase("QSQLITE", "dbT");
        sn.setDatabaseName("SN.db");
        ASSERT_TRUE(sn.open());
        gLan = LANG_EN;
        std::memset(gSerialNB, 0, sizeof gSerialNB);
    }
    void TearDown() override
    {
        close();
        gLan = 0;
    }
    void close()
    {
        param = QSqlDatabase();
        sn = QSqlDatabase();
        QSqlDatabase::removeDatabase("dbIn");
        QSqlDatabase::removeDatabase("dbT");
    }

    static QString row(QSqlDatabase db, const QString& key, bool* found = nullptr)
    {
        QSqlQuery q(db);
        q.prepare("SELECT value FROM sysparam WHERE name = ?");
        q.addBindValue(key);
        const bool ok = q.exec() && q.next();
        if (found)
            *found = ok;
        return ok ? q.value(0).toString() : QString();
    }
    static void setRow(QSqlDatabase db, const QString& key, const QString& value)
    {
        QSqlQuery q(db);
        q.prepare("INSERT OR REPLACE INTO sysparam (name, value) VALUES (?, ?)");
        q.addBindValue(key);
        q.addBindValue(value);
        ASSERT_TRUE(q.exec());
    }
    static void dropRow(QSqlDatabase db, const QString& key)
    {
        QSqlQuery q(db);
        q.prepare("DELETE FROM sysparam WHERE name = ?");
        q.addBindValue(key);
        ASSERT_TRUE(q.exec());
    }
    // Replaces the number at `pos` of a number row.
    void setNumber(const QString& key, int pos, const QString& value)
    {
        QStringList n = row(param, key).split(' ');
        ASSERT_LT(pos, n.size()) << key.toStdString();
        n[pos] = value;
        setRow(param, key, n.join(' '));
    }
    WizardPara load()
    {
        WizardPara p;
        p.LoadDatafromFile();
        return p;
    }

    QSqlDatabase param;
    QSqlDatabase sn;
};

using Field = std::function<int(const WizardPara&)>;

// Rows as readable text, one "key=value" a line, for comparisons that show what differs.
std::string text(const QVector<QPair<QString, QString>>& rows)
{
    QString t;
    for (const auto& r : rows)
        t += r.first + "=" + r.second + "\n";
    return t.toStdString();
}

struct RangeCase {
    const char* key;
    int pos;
    const char* stored;
    Field field;
    int expected;
};

}  // namespace

TEST_F(ParamStore, FactoryFileHoldsTheSaveOrderAndLoadsWithoutResets)
{
    QSqlQuery q(param);
    ASSERT_TRUE(q.exec("SELECT name FROM sysparam ORDER BY rowid"));
    QStringList keys;
    while (q.next())
        keys << q.value(0).toString();
    EXPECT_EQ(keys, paramstore::Keys());
    EXPECT_EQ(keys.size(), 27);
    for (int c = 0; c < 8; ++c)
        EXPECT_TRUE(param.tables().contains(QString("cammer%1").arg(c))) << c;

    const WizardPara p = load();
    EXPECT_EQ(text(paramstore::Rows(p, gLan)), text(paramstore::Rows(factorydb::FactoryRecord(), factorydb::FactoryLanguage())));
    EXPECT_EQ(gLan, LANG_EN);
    EXPECT_EQ(p.useLog, 1);
    EXPECT_EQ(p.cntNet, 0);
    EXPECT_EQ(p.defectDetect, 1);
}

TEST_F(ParamStore, OutOfRangeValuesLoadAsTheirDefaults)
{
    auto expose = [](int c) { return Field([c](const WizardPara& p) { return p.exposeTime[c]; }); };
    const RangeCase cases[] = {
        {"exposeTime", 0, "-5", expose(0), 30},
        {"exposeTime", 3, "10000", expose(3), 10000},
        {"system5", 1, "10001", expose(5), 30},
        {"system6", 0, "abc", expose(6), 0},  // not a number reads as 0, which is in range
        {"adjustPlus", 1, "10001", [](const WizardPara& p) { return p.adjustPlus[1]; }, 32},
        {"sharp", 2, "10000", [](const WizardPara& p) { return p.sharp[2]; }, 10000},
        {"sharp", 0, "-1", [](const WizardPara& p) { return p.sharp[0]; }, 0},
        {"contrast", 2, "0", [](const WizardPara& p) { return p.contrast[2]; }, 100},
        {"system6", 7, "0", [](const WizardPara& p) { return p.contrast[7]; }, 100},
        {"numAllDetect", 5, "0", [](const WizardPara& p) { return p.gamma[5]; }, 100},
        {"system8", 0, "9", [](const WizardPara& p) { return p.detectCount; }, 2},
        {"system8", 0, "1", [](const WizardPara& p) { return p.detectCount; }, 2},
        {"system8", 0, "8", [](const WizardPara& p) { return p.detectCount; }, 8},
        {"numFailDetect", 0, "5", [](const WizardPara& p) { return p.sysFun; }, SYSFUN_STANDARD},
        {"numFailDetect", 0, "7", [](const WizardPara& p) { return p.sysFunSetting; }, SYSFUN_STANDARD},
        {"numFailDetect", 0, "4", [](const WizardPara& p) { return p.sysFunSetting; }, SYSFUN_MULTI_DET},
        {"system1", 5, "10001", [](const WizardPara& p) { return p.preCutTime; }, 0},
        {"system1", 6, "-1", [](const WizardPara& p) { return p.redetectTimes; }, 0},
        {"system4", 13, "0", [](const WizardPara& p) { return p.minimumSize; }, 3},
        {"system4", 14, "100000", [](const WizardPara& p) { return p.minimumArea; }, 100000},
        {"system4", 14, "100001", [](const WizardPara& p) { return p.minimumArea; }, 100},
        {"system2", 1, "0", [](const WizardPara& p) { return p.tempNumber; }, 10},
        {"system2", 3, "-1", [](const WizardPara& p) { return p.ngRecordMax; }, 0},
        {"system1", 7, "10001", [](const WizardPara& p) { return p.okRecordMax; }, 0},
        {"system2", 4, "10001", [](const WizardPara& p) { return p.ejectorPulse; }, 0},
        {"system2", 5, "-3", [](const WizardPara& p) { return p.clampPulse; }, 0},
        {"system1", 3, "1", [](const WizardPara& p) { return p.motionCorrect; }, MOTION_CORRECT_OFF},
        {"system1", 3, "0", [](const WizardPara& p) { return p.motionCorrect; }, MOTION_CORRECT_ON},
        {"system5", 9, "181", [](const WizardPara& p) { return p.correctAngle; }, 0},
        {"system3", 8, "10001", [](const WizardPara& p) { return p.autoLogoutTime; }, 0},
        {"system3", 2, "5", [](const WizardPara& p) { return p.differenceMultiplier; }, 0},
        {"system2", 14, "0", [](const WizardPara& p) { return p.locationEdge; }, 8000},
        {"system2", 15, "0", [](const WizardPara& p) { return p.screenOffTime; }, 0},
        {"system2", 15, "29", [](const WizardPara& p) { return p.screenOffTime; }, 600},
        {"system2", 15, "30", [](const WizardPara& p) { return p.screenOffTime; }, 30},
        {"system2", 15, "9999", [](const WizardPara& p) { return p.screenOffTime; }, 9999},
        {"system2", 15, "10000", [](const WizardPara& p) { return p.screenOffTime; }, 600},
        {"system2", 16, "101", [](const WizardPara& p) { return p.captureSpeed; }, 12},
        {"system2", 17, "100000001", [](const WizardPara& p) { return p.inputTimeout; }, 60},
        {"system2", 12, "3", [](const WizardPara&) { return gLan; }, 0},
        {"system2", 12, "-1", [](const WizardPara&) { return gLan; }, 0},
        {"system2", 12, "2", [](const WizardPara&) { return gLan; }, 2},
        {"system7", 0, "101", [](const WizardPara& p) { return p.serialPort; }, 0},
        {"system2", 2, "0", [](const WizardPara& p) { return p.minSpot; }, 3},
        {"system9", 9, "0", [](const WizardPara& p) { return p.skipCount; }, 0},
        {"system9", 9, "101", [](const WizardPara& p) { return p.skipCount; }, 0},
        {"system9", 9, "5", [](const WizardPara& p) { return p.skipCount; }, 5},
        {"system12", 19, "100000001", [](const WizardPara& p) { return p.spare; }, 0},
        {"system12", 19, "7", [](const WizardPara& p) { return p.spare; }, 7},
    };
    for (const RangeCase& c : cases) {
        SetUp();
        setNumber(c.key, c.pos, c.stored);
        gLan = LANG_EN;
        const WizardPara p = load();
        EXPECT_EQ(c.field(p), c.expected) << c.key << "[" << c.pos << "] = " << c.stored;
        if (std::string(c.key) == "numFailDetect") {
            EXPECT_EQ(p.sysFunSetting, p.sysFun) << c.stored;
        }
    }
}

TEST_F(ParamStore, ShortLongAndDamagedRowsReadPositionByPosition)
{
    setRow(param, "system1", "1 0");
    setRow(param, "system3", "0 0 0 1 1 0 0 0 0 0 1 99 98 97");  // more numbers than positions
    const WizardPara p = load();
    EXPECT_EQ(p.semiAuto, 1);
    EXPECT_EQ(p.enableFirstDetect, 0);
    EXPECT_EQ(p.twoSameParam, 0);
    EXPECT_EQ(p.motionCorrect, MOTION_CORRECT_ON);  // a missing number reads as 0
    EXPECT_EQ(p.okRecordMax, 0);
    EXPECT_EQ(p.spotDetect, 1);
    EXPECT_EQ(p.triggerSafety, 1);
}

TEST_F(ParamStore, SeparateSignalIsAlwaysOnAndTheAlgorithmSwitchIsRepaired)
{
    setNumber("system9", 11, "0");
    // Only direction and distance on: defect detection comes back.
    setRow(param, "system3", "0 0 0 0 0 0 0 0 0 0 0");
    setNumber("system8", 19, "1");
    setNumber("system9", 12, "1");
    WizardPara p = load();
    EXPECT_EQ(p.separateSignal, 1);
    EXPECT_EQ(p.defectDetect, 1);

    // All eight off: left off.
    SetUp();
    setRow(param, "system3", "0 0 0 0 0 0 0 0 0 0 0");
    p = load();
    EXPECT_EQ(p.defectDetect, 0);
    EXPECT_EQ(p.directionRecog, 0);
}

TEST_F(ParamStore, RowsOlderFilesLackAreAddedAndTheirFieldsKeepTheirValues)
{
    for (const char* key : {"system7", "system9", "system12", "CntNet", "CntNet_Operator", "trigInDelay"})
        dropRow(param, key);
    WizardPara p;
    p.timingAlarm = 77;
    p.multiDetDelay[3] = 5;
    p.cntNetBatch = 1234;
    p.LoadDatafromFile();
    EXPECT_EQ(p.timingAlarm, 77);
    EXPECT_EQ(p.multiDetDelay[3], 5);
    EXPECT_EQ(p.cntNetBatch, 1234);
    EXPECT_EQ(row(param, "system7"), "0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(row(param, "system9"), QString("0 ").repeated(19) + "0");
    EXPECT_EQ(row(param, "system12"), QString("0 ").repeated(19) + "0");
    bool found = true;
    row(param, "CntNet", &found);
    EXPECT_FALSE(found) << "loading adds only system7..system12";
    row(param, "trigInDelay", &found);
    EXPECT_FALSE(found);

    // Saving writes every row, adding the missing ones.
    p.SaveDatatoFile();
    EXPECT_EQ(row(param, "CntNet"), "0 1 3 0 0 6 1 1234");
    EXPECT_EQ(row(param, "trigInDelay").split(' ').value(3), "5");
    row(param, "CntNet_Operator", &found);
    EXPECT_TRUE(found);
    QSqlQuery q(param);
    ASSERT_TRUE(q.exec("SELECT count(*) FROM sysparam") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 27);
}

TEST_F(ParamStore, SaveAndLoadGiveBackTheWholeRecord)
{
    WizardPara a = factorydb::FactoryRecord();
    // At least one change in every row, edge values included.
    a.multiDetDelay[0] = 11, a.detectDelay[0][7] = 12, a.detectDelay[1][7] = 13;
    a.exposeTime[0] = 1, a.exposeTime[7] = 10000;
    a.sharp[3] = 4, a.contrast[1] = 1, a.adjustPlus[2] = 64;
    a.sysFun = a.sysFunSetting = SYSFUN_MULTI_DET;
    a.moldSelect = MOLD_ALL, a.autoExposure = 1, a.autoShading = 1, a.blackArea = 1, a.whiteArea = 1, a.similarity = 1;
    a.gamma[7] = 250;
    a.isPswUsed = 1;
    const QByteArray hash = PasswordHash::make("4711");
    std::memcpy(a.password, hash.constData(), size_t(hash.size()));
    a.semiAuto = 1, a.enableFirstDetect = 1, a.motionCorrect = MOTION_CORRECT_ON, a.autoGenArea = 1;
    a.cutEjectorOnClamp = 1, a.tempNumber = 100, a.pswIgnoreAlarm = 1, a.locationEdge = 1, a.screenOffTime = 30;
    a.inputTimeout = 100000000;
    a.input4Sync = 2, a.triggerSafety = 1, a.autoLogoutTime = 600;
    a.templateAutoUpdate = 1, a.gateway[3] = 254, a.minimumArea = 100000;
    a.okNgPulse = 1, a.correctAngle = 180, a.cutClampOnMoldAlarm = 1, a.exposeTime[4] = 44;
    a.debounceTime = 20, a.useStatistics = 1, a.pswStopDetect = 1, a.exposeTime[6] = 66;
    a.serialPort = 3, a.outputInitState[0] = 1, a.outputInitState[8] = 1, a.whiteNumber = 1;
    a.detectCount = 5, a.rowTrigger[7] = 7, a.rowCutMode[0] = CUT_SELF_DELAY, a.directionRecog = 1;
    a.detectRow[1] = ROW_NONE, a.detectRow[4] = 2, a.timingAlarm = 8, a.skipCount = 100, a.distMeasure = 1;
    a.inputNameIndex[7] = 15, a.outputNameIndex[7] = 13, a.system10Item16 = 1;
    a.system11Items0to7[0] = 3, a.system11Items8to15[7] = 4;
    a.hMirror[0] = 1, a.vMirror[7] = 1;
    a.spare = 42;
    a.cntNet = 1, a.cntNetVideoType = VIDEO_CAMERA, a.cntNetBatch = 99999;
    std::strcpy(a.cntNetUseName, "eth0");
    std::strcpy(a.cntNetMsgTechName, "O'Brien \"Bob\"; --");
    std::strcpy(a.cntNetMsgTechNum, "+49 30 1234567");
    std::strcpy(a.cntNetProName, "前模 cover-7");
    std::strcpy(a.cntNetOperator, "李四");
    const int lan = LANG_ZH_TW;
    ASSERT_TRUE(paramstore::Save(a, param, lan));

    ASSERT_TRUE(testsupport::writeFile("sysadd.txt", "3"));
    gLan = LANG_EN;
    const WizardPara b = load();
    EXPECT_EQ(gLan, lan);

    // What loading adds on top of the stored rows.
    WizardPara expected = a;
    expected.separateSignal = 1;
    expected.paraGroupIndex = 3;
    expected.serialCount = 0;
    int detectNum = 0;
    int left = 0;
    DeriveWiring(expected, WiringOptions::AtLoad(), detectNum, left);
    EXPECT_EQ(text(paramstore::Rows(b, lan)), text(paramstore::Rows(expected, lan)));
    EXPECT_TRUE(b == expected) << "the loaded record differs from the saved one outside the rows";
    EXPECT_EQ(gDNum, 5);
}

TEST_F(ParamStore, SavingIsAllOrNothing)
{
    WizardPara p = load();
    const QString before = row(param, "exposeTime");
    // A statement in the middle of the save fails: nothing of the save may stay.
    QSqlQuery q(param);
    ASSERT_TRUE(q.exec("CREATE TRIGGER refuse BEFORE UPDATE ON sysparam WHEN NEW.name = 'system5' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    p.exposeTime[0] = 555;
    EXPECT_FALSE(paramstore::Save(p, param, gLan));
    EXPECT_EQ(row(param, "exposeTime"), before);
}

TEST_F(ParamStore, TextsKeepTheirBytesWithinTheLimit)
{
    struct TextCase {
        const char* key;
        QString stored;
        std::function<const char*(const WizardPara&)> field;
        QByteArray expected;  // "keep": the field keeps its previous content
    };
    auto pro = [](const WizardPara& p) { return p.cntNetProName; };
    auto op = [](const WizardPara& p) { return p.cntNetOperator; };
    auto tech = [](const WizardPara& p) { return p.cntNetMsgTechName; };
    auto pw = [](const WizardPara& p) { return p.password; };
    const TextCase cases[] = {
        {"password", QString(99, 'x'), pw, QByteArray(99, 'x')},
        {"password", QString(100, 'x'), pw, "keep"},
        {"CntNet_ProName", QString::fromUtf8("模具") + QString(93, 'a'), pro, QString::fromUtf8("模具").toUtf8() + QByteArray(93, 'a')},
        {"CntNet_ProName", QString::fromUtf8("模具") + QString(94, 'a'), pro, "keep"},  // 100 bytes in UTF-8
        {"CntNet_Operator", "it's \"me\"; DROP TABLE sysparam; --", op, "it's \"me\"; DROP TABLE sysparam; --"},
        {"CntNet_MsgTechName", QString::fromUtf8("张 Zhang"), tech, "? Zhang"},  // outside Latin-1
        {"CntNet_MsgTechName", QString::fromUtf8("Jos\u00e9"), tech, QByteArray("Jos\xe9")},
    };
    for (const TextCase& c : cases) {
        SetUp();
        setRow(param, c.key, c.stored);
        WizardPara p;
        for (char* f : {p.password, p.cntNetProName, p.cntNetOperator, p.cntNetMsgTechName})
            std::strcpy(f, "keep");
        p.LoadDatafromFile();
        EXPECT_EQ(QByteArray(c.field(p)), c.expected) << c.key << ": " << c.stored.toStdString();
        if (c.expected != "keep") {
            ASSERT_TRUE(paramstore::Save(p, param, gLan));
            // and is written back as the same text (a password is written hashed, tested below)
            if (std::string(c.key) != "password") {
                const bool utf8 = std::string(c.key) == "CntNet_ProName" || std::string(c.key) == "CntNet_Operator";
                const QString written = utf8 ? QString::fromUtf8(c.expected) : QString::fromLatin1(c.expected);
                EXPECT_EQ(row(param, c.key).toStdString(), written.toStdString()) << c.key;
            }
        }
    }
    EXPECT_TRUE(param.tables().contains("sysparam"));
}

TEST_F(ParamStore, AClearPasswordIsAcceptedAndTheNextSaveStoresItHashed)
{
    setRow(param, "password", "1234");
    WizardPara p = load();
    EXPECT_STREQ(p.password, "1234");
    EXPECT_TRUE(PasswordHash::verify(p.password, "1234"));
    EXPECT_FALSE(PasswordHash::verify(p.password, "12345"));

    ASSERT_TRUE(paramstore::Save(p, param, gLan));
    const QByteArray stored = row(param, "password").toLatin1();
    EXPECT_TRUE(PasswordHash::isHashed(stored));
    EXPECT_FALSE(stored.contains("1234"));
    EXPECT_EQ(QByteArray(p.password), stored);
    EXPECT_TRUE(PasswordHash::verify(stored, "1234"));
    EXPECT_FALSE(PasswordHash::verify(stored, "1235"));
    EXPECT_FALSE(PasswordHash::verify(stored, ""));

    // A hashed value stays as it is through further saves.
    ASSERT_TRUE(paramstore::Save(p, param, gLan));
    EXPECT_EQ(row(param, "password").toLatin1(), stored);
}

TEST(PasswordHash, FitsTheFieldAndUsesAFreshSalt)
{
    const QByteArray a = PasswordHash::make(QByteArray(99, 'p'));
    const QByteArray b = PasswordHash::make(QByteArray(99, 'p'));
    EXPECT_LE(a.size(), WP_TEXT - 1);
    EXPECT_NE(a, b);
    EXPECT_TRUE(PasswordHash::verify(a, QByteArray(99, 'p')));
    EXPECT_TRUE(PasswordHash::verify(b, QByteArray(99, 'p')));
    EXPECT_TRUE(PasswordHash::make("").isEmpty());
    EXPECT_TRUE(PasswordHash::verify("", ""));
    EXPECT_FALSE(PasswordHash::verify("", "x"));
    // Damaged hashes are not hashes: they are compared as they are and so match no entry.
    EXPECT_FALSE(PasswordHash::isHashed("$p2$0$abc$def"));
    EXPECT_FALSE(PasswordHash::isHashed(a.left(a.size() - 2)));
    EXPECT_FALSE(PasswordHash::verify(a.left(a.size() - 2), QByteArray(99, 'p')));
}

TEST_F(ParamStore, GroupIndexFile)
{
    WizardPara p = load();
    EXPECT_EQ(p.paraGroupIndex, 0);
    EXPECT_EQ(testsupport::readFile("sysadd.txt"), "0");

    for (const auto& [content, index] : {std::pair<QByteArray, int>{"3", 3}, {"12\n", 12}, {"x7", 0}, {"", 0}}) {
        ASSERT_TRUE(testsupport::writeFile("sysadd.txt", content));
        EXPECT_EQ(load().paraGroupIndex, index) << content.toStdString();
    }
    p.paraGroupIndex = 5;
    p.SaveAddFile();
    EXPECT_EQ(testsupport::readFile("sysadd.txt"), "5\n");
}

TEST_F(ParamStore, SerialBindingFromSnDb)
{
    setRow(sn, "serialNB0", "ABCDEFGHI");     // 9 characters: bound
    setRow(sn, "serialNB1", "12345678");      // 8 characters: ignored
    setRow(sn, "serialNB2", "SN\"quote'd;1"); // stored as it is
    dropRow(sn, "serialNB3");
    std::strcpy(gSerialNB[1], "old");
    std::strcpy(gSerialNB[3], "old");
    const WizardPara p = load();
    EXPECT_EQ(p.serialCount, 2);
    EXPECT_STREQ(gSerialNB[0], "ABCDEFGHI");
    EXPECT_STREQ(gSerialNB[1], "old");
    EXPECT_STREQ(gSerialNB[2], "SN\"quote'd;1");
    EXPECT_STREQ(gSerialNB[3], "0");
    EXPECT_EQ(row(sn, "serialNB3"), "0");
    EXPECT_STREQ(gSerialNB[4], "");  // "0" rows leave the slot as it was
}
