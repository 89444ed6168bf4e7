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

// Checks how a WizardPara travels between memory and its files. Rows are prepared with setRow,
// setNumber or dropRow, load() runs LoadDatafromFile on them, and the record, or the rows left
// behind, are compared with what is expected. The fixture works on new copies of two factory
// databases, opened under the connection names the record uses. SetUp is also called by hand
// inside loops, so it has to undo what the case before left, including the globals gLan and
// gSerialNB, which loading writes. The PasswordHash tests need no files and run without the
// fixture.
class ParamStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because SetUp also runs in the middle of a test: the old handles must let go
        // of both databases before the files are deleted and copied anew.
        close();
        // QFile::copy does not overwrite, so without the removal the copies below would fail from
        // the second case on.
        QFile::remove("PARAM.db");
        QFile::remove("SN.db");
        QFile::remove("sysadd.txt");
        QFile::remove("name.txt");
        // Made once, copied for every case.
        static const bool made = factorydb::MakeParamDb("factory-PARAM.db") && factorydb::MakeSnDb("factory-SN.db");
        // The result is static, so a failed factory build fails here in later SetUp calls too
        // instead of being tried again.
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
        // This global outlives a case; zeroed, its unbound slots read as empty strings.
        std::memset(gSerialNB, 0, sizeof gSerialNB);
    }
    void TearDown() override
    {
        close();
        gLan = 0;
    }
    void close()
    {
        // A connection should be removed only when no handle refers to it, so the members are
        // replaced by empty handles first. On the first call neither name exists, and removing an
        // unknown name does nothing.
        param = QSqlDatabase();
        sn = QSqlDatabase();
        QSqlDatabase::removeDatabase("dbIn");
        QSqlDatabase::removeDatabase("dbT");
    }

    // An absent row and an empty value both compare as an empty string; pass `found` to tell them
    // apart.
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
    // The values are bound, so a text with quotes or semicolons arrives in the row as it stands.
    // ASSERT_TRUE needs a void function, and its failure ends this helper, not the calling test.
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
        // The row is taken apart at single blanks: "0 1 3" with position 1 set to 9 is stored as
        // "0 9 3". The assertion stops a position past the end before the list is indexed.
        QStringList n = row(param, key).split(' ');
        ASSERT_LT(pos, n.size()) << key.toStdString();
        n[pos] = value;
        setRow(param, key, n.join(' '));
    }
    // Starts from a newly constructed record, so a field that no row supplies shows its initial
    // value. Cases that need other starting values call LoadDatafromFile on a record of their own.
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
    // The rows are joined in the order given, so equal values in another order compare as
    // different.
    QString t;
    for (const auto& r : rows)
        t += r.first + "=" + r.second + "\n";
    return t.toStdString();
}

// One stored number and what it must load as. It is kept as text so that a case can also store
// something that is no number.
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
    // Nothing in this test has written to the copied file, so rowid still gives the order in which
    // the factory inserted the rows. After setRow it might not, because REPLACE deletes the old
    // row and inserts a new one.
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
    // A factory value outside its range would be replaced while loading and show up here as a
    // differing line.
    EXPECT_EQ(text(paramstore::Rows(p, gLan)), text(paramstore::Rows(factorydb::FactoryRecord(), factorydb::FactoryLanguage())));
    EXPECT_EQ(gLan, LANG_EN);
    EXPECT_EQ(p.useLog, 1);
    EXPECT_EQ(p.cntNet, 0);
    EXPECT_EQ(p.defectDetect, 1);
}

// Every range of the load, probed on both sides of both bounds: the bound itself is kept, the value
// just past it is replaced by the field's default. Values are tested as unsigned, so -1 lies above
// every upper bound.
TEST_F(ParamStore, EveryRangeIsProbedOnBothSidesOfBothBounds)
{
    // `lo` and `hi` are the outermost values the load keeps; `otherwise` is what it puts in place
    // of a value beyond them.
    struct Range {
        const char* key;
        int pos;
        Field field;
        qint64 lo, hi;
        int otherwise;
    };
    // Both helpers turn a pointer to member into a Field: f reads a plain int, slot reads element
    // c of an array of eight. gLan is no member of the record, so its entry below has a lambda of
    // its own.
    auto f = [](int WizardPara::*m) { return Field([m](const WizardPara& p) { return p.*m; }); };
    auto slot = [](int (WizardPara::*a)[8], int c) { return Field([a, c](const WizardPara& p) { return (p.*a)[c]; }); };
    // Array slot and position in the row need not agree: exposeTime[1] is number 1 of row
    // exposeTime, while exposeTime[7] is number 1 of row system6. A default may also lie outside
    // the range, as for skipCount, where 1 to 100 is kept and the rest becomes 0.
    const Range ranges[] = {
        {"exposeTime", 1, slot(&WizardPara::exposeTime, 1), 0, 10000, 30},
        {"system6", 1, slot(&WizardPara::exposeTime, 7), 0, 10000, 30},
        {"system5", 3, slot(&WizardPara::adjustPlus, 5), 0, 10000, 32},
        {"system6", 4, slot(&WizardPara::sharp, 6), 0, 10000, 0},
        {"contrast", 2, slot(&WizardPara::contrast, 2), 1, 10000, 100},
        {"numAllDetect", 7, slot(&WizardPara::gamma, 7), 1, 10000, 100},
        {"system8", 0, f(&WizardPara::detectCount), 2, 8, 2},
        {"numFailDetect", 0, f(&WizardPara::sysFun), 0, 4, SYSFUN_STANDARD},
        {"system1", 5, f(&WizardPara::preCutTime), 0, 10000, 0},
        {"system1", 6, f(&WizardPara::redetectTimes), 0, 10000, 0},
        {"system4", 13, f(&WizardPara::minimumSize), 1, 100, 3},
        {"system4", 14, f(&WizardPara::minimumArea), 1, 100000, 100},
        {"system2", 1, f(&WizardPara::tempNumber), 1, 100, 10},
        {"system2", 3, f(&WizardPara::ngRecordMax), 0, 10000, 0},
        {"system1", 7, f(&WizardPara::okRecordMax), 0, 10000, 0},
        {"system2", 4, f(&WizardPara::ejectorPulse), 0, 10000, 0},
        {"system2", 5, f(&WizardPara::clampPulse), 0, 10000, 0},
        {"system5", 9, f(&WizardPara::correctAngle), 0, 180, 0},
        {"system3", 8, f(&WizardPara::autoLogoutTime), 0, 10000, 0},
        {"system3", 2, f(&WizardPara::differenceMultiplier), 0, 4, 0},
        {"system2", 14, f(&WizardPara::locationEdge), 1, 8000, 8000},
        {"system2", 15, f(&WizardPara::screenOffTime), 30, 9999, 600},  // (0, "never", stays: below)
        {"system2", 16, f(&WizardPara::captureSpeed), 0, 100, 12},
        {"system2", 17, f(&WizardPara::inputTimeout), 0, 100000000, 60},
        {"system2", 12, [](const WizardPara&) { return gLan; }, 0, 2, 0},
        {"system7", 0, f(&WizardPara::serialPort), 0, 100, 0},
        {"system2", 2, f(&WizardPara::minSpot), 1, 100, 3},
        {"system9", 9, f(&WizardPara::skipCount), 1, 100, 0},
        {"system12", 19, f(&WizardPara::spare), 0, 100000000, 0},
    };
    for (const Range& r : ranges) {
        // Below the lower bound (for 0 that is -1, above every bound as unsigned), the two bounds,
        // and just above the upper one.
        const std::pair<qint64, bool> probes[] = {{r.lo - 1, false}, {r.lo, true}, {r.hi, true}, {r.hi + 1, false}};
        // For detectCount, with its range of 2 to 8, the probes are 1, 2, 8 and 9, and the field
        // must read 2, 2, 8 and 2.
        for (const auto& [stored, kept] : probes) {
            // Each probe gets a new copy of the file, since otherwise the number changed last
            // would still be in it when the next range is tried.
            SetUp();
            setNumber(r.key, r.pos, QString::number(stored));
            gLan = LANG_EN;
            const WizardPara p = load();
            EXPECT_EQ(r.field(p), kept ? int(stored) : r.otherwise) << r.key << "[" << r.pos << "] = " << stored;
            // The two must be equal after a load whichever row was probed, also where sysFun
            // itself was replaced by its default.
            EXPECT_EQ(p.sysFunSetting, p.sysFun) << r.key << "[" << r.pos << "] = " << stored;
        }
    }
}

TEST_F(ParamStore, ValuesWithRulesOfTheirOwnLoadAsTheirDefaults)
{
    // "abc" counts as 0, which lies within 0 to 10000, so exposeTime[6] stays 0 and does not
    // become 30, as it does for -5. Of the four numbers tried for motionCorrect, just 0 loads as
    // on.
    const RangeCase cases[] = {
        {"system6", 0, "abc", [](const WizardPara& p) { return p.exposeTime[6]; }, 0},  // not a number reads as 0
        {"exposeTime", 0, "-5", [](const WizardPara& p) { return p.exposeTime[0]; }, 30},
        {"numFailDetect", 0, "7", [](const WizardPara& p) { return p.sysFunSetting; }, SYSFUN_STANDARD},
        {"numFailDetect", 0, "4", [](const WizardPara& p) { return p.sysFunSetting; }, SYSFUN_MULTI_DET},
        {"system1", 3, "1", [](const WizardPara& p) { return p.motionCorrect; }, MOTION_CORRECT_OFF},
        {"system1", 3, "0", [](const WizardPara& p) { return p.motionCorrect; }, MOTION_CORRECT_ON},
        {"system1", 3, "-1", [](const WizardPara& p) { return p.motionCorrect; }, MOTION_CORRECT_OFF},
        {"system1", 3, "-2", [](const WizardPara& p) { return p.motionCorrect; }, MOTION_CORRECT_OFF},
        {"system2", 15, "0", [](const WizardPara& p) { return p.screenOffTime; }, 0},
        {"system2", 15, "29", [](const WizardPara& p) { return p.screenOffTime; }, 600},
        {"system9", 9, "0", [](const WizardPara& p) { return p.skipCount; }, 0},
    };
    for (const RangeCase& c : cases) {
        SetUp();
        setNumber(c.key, c.pos, c.stored);
        gLan = LANG_EN;
        const WizardPara p = load();
        EXPECT_EQ(c.field(p), c.expected) << c.key << "[" << c.pos << "] = " << c.stored;
    }
}

TEST_F(ParamStore, ShortLongAndDamagedRowsReadPositionByPosition)
{
    // Two numbers are left: semiAuto takes the 1 and enableFirstDetect the 0. motionCorrect is
    // number 3 and okRecordMax number 7, both past the end.
    setRow(param, "system1", "1 0");
    // Eleven numbers belong to the row; the 99, 98 and 97 behind them must not disturb the fields
    // before.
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
    // Whatever this row says, loading sets separateSignal to 1.
    setNumber("system9", 11, "0");
    // Only direction and distance on: defect detection comes back.
    setRow(param, "system3", "0 0 0 0 0 0 0 0 0 0 0");
    // These two switches lie outside system3, so clearing that row does not reach them. Without
    // them the load would see the second half of this test, where nothing is on.
    setNumber("system8", 19, "1");
    setNumber("system9", 12, "1");
    WizardPara p = load();
    EXPECT_EQ(p.separateSignal, 1);
    EXPECT_EQ(p.defectDetect, 1);

    // All eight off: left off.
    SetUp();
    // With no switch on, the load must not repair anything. The rule therefore has to look at the
    // direction and distance numbers as well as at system3; the new copy of the file has both off.
    setRow(param, "system3", "0 0 0 0 0 0 0 0 0 0 0");
    p = load();
    EXPECT_EQ(p.defectDetect, 0);
    EXPECT_EQ(p.directionRecog, 0);
}

TEST_F(ParamStore, RowsOlderFilesLackAreAddedAndTheirFieldsKeepTheirValues)
{
    // The first three are rows that loading adds by itself; the other three come back only with a
    // save.
    for (const char* key : {"system7", "system9", "system12", "CntNet", "CntNet_Operator", "trigInDelay"})
        dropRow(param, key);
    // The values are set before loading to show that a missing row leaves its fields as they were
    // instead of clearing them.
    WizardPara p;
    p.timingAlarm = 77;
    p.multiDetDelay[3] = 5;
    p.cntNetBatch = 1234;
    p.LoadDatafromFile();
    EXPECT_EQ(p.timingAlarm, 77);
    EXPECT_EQ(p.multiDetDelay[3], 5);
    EXPECT_EQ(p.cntNetBatch, 1234);
    // The added rows hold fixed starting numbers, not the record's: the 77 is in the record but in
    // none of these three. A row has twenty numbers, hence nineteen times "0 " and a last "0".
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
    // The last number is the 1234 that came through the load without a row; likewise number 3 of
    // trigInDelay is multiDetDelay[3].
    EXPECT_EQ(row(param, "CntNet"), "0 1 3 0 0 6 1 1234");
    EXPECT_EQ(row(param, "trigInDelay").split(' ').value(3), "5");
    row(param, "CntNet_Operator", &found);
    EXPECT_TRUE(found);
    QSqlQuery q(param);
    // 27 again, as in the factory file: the save filled the gaps and wrote no key twice.
    ASSERT_TRUE(q.exec("SELECT count(*) FROM sysparam") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 27);
}

TEST_F(ParamStore, SaveAndLoadGiveBackTheWholeRecord)
{
    // Beginning with the factory record keeps the fields not changed below within their ranges, so
    // the load has no reason to replace them.
    WizardPara a = factorydb::FactoryRecord();
    // At least one change in every row, edge values included.
    a.multiDetDelay[0] = 11, a.detectDelay[0][7] = 12, a.detectDelay[1][7] = 13;
    a.exposeTime[0] = 1, a.exposeTime[7] = 10000;
    a.sharp[3] = 4, a.contrast[1] = 1, a.adjustPlus[2] = 64;
    // Loading makes these two equal, so they must be equal in the saved record too, or the
    // comparison at the end fails.
    a.sysFun = a.sysFunSetting = SYSFUN_MULTI_DET;
    a.moldSelect = MOLD_ALL, a.autoExposure = 1, a.autoShading = 1, a.blackArea = 1, a.whiteArea = 1, a.similarity = 1;
    a.gamma[7] = 250;
    a.isPswUsed = 1;
    // A hash passes through the save unchanged, so the loaded field can be compared byte for byte
    // with what is set here.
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
    // Quotes, a semicolon and a comment mark would break a statement pieced together from text;
    // they must come back as ordinary characters.
    std::strcpy(a.cntNetMsgTechName, "O'Brien \"Bob\"; --");
    std::strcpy(a.cntNetMsgTechNum, "+49 30 1234567");
    std::strcpy(a.cntNetProName, "前模 cover-7");
    std::strcpy(a.cntNetOperator, "李四");
    const int lan = LANG_ZH_TW;
    ASSERT_TRUE(paramstore::Save(a, param, lan));

    ASSERT_TRUE(testsupport::writeFile("sysadd.txt", "3"));
    // A language other than the saved one, so that the check after the load proves the value came
    // from the file.
    gLan = LANG_EN;
    const WizardPara b = load();
    EXPECT_EQ(gLan, lan);

    // What loading adds on top of the stored rows.
    WizardPara expected = a;
    // These values do not come from the saved rows: separateSignal is forced on, the group index
    // is read from sysadd.txt, and the factory SN.db binds no camera.
    expected.separateSignal = 1;
    expected.paraGroupIndex = 3;
    expected.serialCount = 0;
    int detectNum = 0;
    int left = 0;
    // The wiring is worked out from the other fields, so this has to run after the changes above.
    // detectNum and left are not looked at afterwards.
    DeriveWiring(expected, WiringOptions::AtLoad(), detectNum, left);
    // The rows are compared first because a failure then shows the key; the comparison of the
    // whole records also covers fields that no row holds.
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
    // RAISE(ABORT) undoes just the statement that hit the trigger and leaves the transaction open.
    // Rows written before system5 are taken back only if the save itself rolls back. The trigger
    // watches UPDATE, so it relies on the save updating rows that exist.
    ASSERT_TRUE(q.exec("CREATE TRIGGER refuse BEFORE UPDATE ON sysparam WHEN NEW.name = 'system5' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    p.exposeTime[0] = 555;
    EXPECT_FALSE(paramstore::Save(p, param, gLan));
    EXPECT_EQ(row(param, "exposeTime"), before);
}

TEST_F(ParamStore, TextsKeepTheirBytesWithinTheLimit)
{
    // `stored` is the text in the row, `expected` the bytes in the record's char array, which
    // depend on the encoding the field is held in.
    struct TextCase {
        const char* key;
        QString stored;
        std::function<const char*(const WizardPara&)> field;
        QByteArray expected;  // "keep": the field keeps its previous content
    };
    // These return a pointer into the record passed in, so the result is valid only as long as
    // that record lives.
    auto pro = [](const WizardPara& p) { return p.cntNetProName; };
    auto op = [](const WizardPara& p) { return p.cntNetOperator; };
    auto tech = [](const WizardPara& p) { return p.cntNetMsgTechName; };
    auto pw = [](const WizardPara& p) { return p.password; };
    // The limit counts bytes, not characters: the two Chinese characters take 6, so 93 more make
    // 99, which fits, and 94 make 100, which does not. A text over the limit is not cut; it is
    // refused whole.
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
        // The known content makes a refused text visible: the field still reads "keep" after the
        // load.
        for (char* f : {p.password, p.cntNetProName, p.cntNetOperator, p.cntNetMsgTechName})
            std::strcpy(f, "keep");
        p.LoadDatafromFile();
        EXPECT_EQ(QByteArray(c.field(p)), c.expected) << c.key << ": " << c.stored.toStdString();
        if (c.expected != "keep") {
            ASSERT_TRUE(paramstore::Save(p, param, gLan));
            // and is written back as the same text (a password is written hashed, tested below)
            if (std::string(c.key) != "password") {
                // The expected bytes must be decoded the way the field is held, UTF-8 for these
                // two and Latin-1 for CntNet_MsgTechName. A character lost on loading stays lost:
                // 张 is written back as a question mark.
                const bool utf8 = std::string(c.key) == "CntNet_ProName" || std::string(c.key) == "CntNet_Operator";
                const QString written = utf8 ? QString::fromUtf8(c.expected) : QString::fromLatin1(c.expected);
                EXPECT_EQ(row(param, c.key).toStdString(), written.toStdString()) << c.key;
            }
        }
    }
    // The DROP TABLE text went through a load and a save as plain data, so the table is still
    // there.
    EXPECT_TRUE(param.tables().contains("sysparam"));
}

TEST_F(ParamStore, AClearPasswordIsAcceptedAndTheNextSaveStoresItHashed)
{
    setRow(param, "password", "1234");
    // Loading leaves a clear password as it is, and entries can be checked against it; hashing
    // waits for the save.
    WizardPara p = load();
    EXPECT_STREQ(p.password, "1234");
    EXPECT_TRUE(PasswordHash::VerifyUserPassword(p, "1234"));
    EXPECT_FALSE(PasswordHash::VerifyUserPassword(p, "12345"));

    ASSERT_TRUE(paramstore::Save(p, param, gLan));
    const QByteArray stored = row(param, "password").toLatin1();
    EXPECT_TRUE(PasswordHash::isHashed(stored));
    EXPECT_FALSE(stored.contains("1234"));
    // The save puts the hash into the record in memory as well, so record and file agree and the
    // second save below starts from a hash.
    EXPECT_EQ(QByteArray(p.password), stored);
    const WizardPara reloaded = load();
    EXPECT_TRUE(PasswordHash::VerifyUserPassword(reloaded, "1234"));
    EXPECT_FALSE(PasswordHash::VerifyUserPassword(reloaded, "1235"));
    EXPECT_FALSE(PasswordHash::VerifyUserPassword(reloaded, ""));

    // A hashed value stays as it is through further saves.
    ASSERT_TRUE(paramstore::Save(p, param, gLan));
    // A save that hashed the hash again would change this row, and 1234 would no longer match.
    EXPECT_EQ(row(param, "password").toLatin1(), stored);
}

TEST(PasswordHash, FitsTheFieldAndUsesAFreshSalt)
{
    // The same password twice: the salt must make the results differ, and the hash must leave room
    // for the terminating zero in a field of WP_TEXT bytes.
    const QByteArray a = PasswordHash::make(QByteArray(99, 'p'));
    const QByteArray b = PasswordHash::make(QByteArray(99, 'p'));
    EXPECT_LE(a.size(), WP_TEXT - 1);
    EXPECT_NE(a, b);
    EXPECT_TRUE(PasswordHash::isHashed(a));
    // An empty password stays empty instead of becoming a hash of nothing; the empty field stands
    // for "no password".
    EXPECT_TRUE(PasswordHash::make("").isEmpty());
    // Damaged hashes are not hashes.
    EXPECT_FALSE(PasswordHash::isHashed("$p2$0$abc$def"));
    EXPECT_FALSE(PasswordHash::isHashed(a.left(a.size() - 2)));
}

// Every reader of the stored password (prompt, password change, network link) goes through this
// one check: an entry is verified through the hash, never compared with the stored bytes.
TEST(PasswordHash, TheOneCheckOfAnEntryAgainstTheStoredPassword)
{
    // Puts the stored bytes straight into the field, without a save that would hash them. The cap
    // at WP_TEXT - 1 keeps the copy off the field's last byte.
    auto record = [](const QByteArray& stored) {
        WizardPara p;
        std::memcpy(p.password, stored.constData(), size_t(qMin(int(stored.size()), WP_TEXT - 1)));
        return p;
    };
    const QByteArray hashed = PasswordHash::make("4711");
    const QByteArray long99 = PasswordHash::make(QByteArray(99, 'p'));
    struct Case {
        const char* what;
        QByteArray stored;
        QString entry;
        bool accepted;
    };
    // The stored hash given as an entry is refused, where a comparison of bytes would accept it.
    // 98 of 99 bytes are refused too, so the end of a long password counts. A damaged hash accepts
    // not even the password it was made from.
    const Case cases[] = {
        {"hashed, the password", hashed, "4711", true},
        {"hashed, another", hashed, "4712", false},
        {"hashed, a beginning of it", hashed, "471", false},
        {"hashed, empty entry", hashed, "", false},
        {"hashed, the stored text itself", hashed, QString::fromLatin1(hashed), false},
        {"hashed, 99 bytes", long99, QString(99, 'p'), true},
        {"hashed, 98 of the 99 bytes", long99, QString(98, 'p'), false},
        {"damaged hash", hashed.left(hashed.size() - 2), "4711", false},
        {"old clear value", "1234", "1234", true},
        {"old clear value, another", "1234", "12345", false},
        {"no password, empty entry", "", "", true},
        {"no password, an entry", "", "0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordHash::VerifyUserPassword(record(c.stored), c.entry), c.accepted) << c.what;
}

TEST_F(ParamStore, GroupIndexFile)
{
    // SetUp removed sysadd.txt, so this load finds none, takes index 0 and creates the file.
    WizardPara p = load();
    EXPECT_EQ(p.paraGroupIndex, 0);
    EXPECT_EQ(testsupport::readFile("sysadd.txt"), "0");

    // A line break after the number is accepted; a text that is no number and an empty file both
    // give 0.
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
    // The length decides: 9 characters bind the slot and 8 do not. The text with the quotes has
    // 12.
    setRow(sn, "serialNB0", "ABCDEFGHI");     // 9 characters: bound
    setRow(sn, "serialNB1", "12345678");      // 8 characters: ignored
    setRow(sn, "serialNB2", "SN\"quote'd;1"); // stored as it is
    dropRow(sn, "serialNB3");
    // "old" shows what a load does to a slot. The ignored row leaves slot 1 alone, while the
    // missing row of slot 3 is added as "0" and the slot is set to "0" with it.
    std::strcpy(gSerialNB[1], "old");
    std::strcpy(gSerialNB[3], "old");
    const WizardPara p = load();
    // Slots 0 and 2 are bound; neither the short number nor the added "0" counts.
    EXPECT_EQ(p.serialCount, 2);
    EXPECT_STREQ(gSerialNB[0], "ABCDEFGHI");
    EXPECT_STREQ(gSerialNB[1], "old");
    EXPECT_STREQ(gSerialNB[2], "SN\"quote'd;1");
    EXPECT_STREQ(gSerialNB[3], "0");
    EXPECT_EQ(row(sn, "serialNB3"), "0");
    EXPECT_STREQ(gSerialNB[4], "");  // "0" rows leave the slot as it was
}
