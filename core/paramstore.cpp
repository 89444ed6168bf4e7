/*
 * Moves the parameter record between memory and the name/value rows of the table sysparam, one row
 * per key. A key is either a text field or a row of numbers separated by spaces, and one function
 * returns pointers to the record's fields for both directions, so reading and writing share the
 * same positions. Loading reads the rows, then replaces values out of range, and then derives the
 * wiring and reads the serial numbers. Saving writes the rows inside one transaction. The group
 * index lives apart, in a small text file of its own. The record's own methods at the end pass in
 * the main window's database connections.
 */
#include "core/paramstore.h"

#include "core/iowiring.h"
#include "core/messagetable.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/passwordhash.h"
#include "core/wizardpara.h"
#include "network/cnt_net.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <cstring>

// Each entry is a zero-terminated text. ReadSerialBinding takes at most 99 bytes, so the last byte
// of an entry stays 0.
char gSerialNB[8][100] = {};

namespace paramstore {

namespace {

enum class Text { Latin1, Utf8 };

// Returns the buffer inside the record for a text key, or nullptr for a key that Layout handles as
// numbers, so callers try this one first. On nullptr the codec has still been set but means
// nothing.
char* TextField(WizardPara& p, const QString& key, Text* codec)
{
    *codec = Text::Latin1;
    if (key == QLatin1String("password"))
        return p.password;
    if (key == QLatin1String("CntNet_UseName"))
        return p.cntNetUseName;
    if (key == QLatin1String("CntNet_MsgTechName"))
        return p.cntNetMsgTechName;
    if (key == QLatin1String("CntNet_MsgTechNum"))
        return p.cntNetMsgTechNum;
    *codec = Text::Utf8;
    if (key == QLatin1String("CntNet_ProName"))
        return p.cntNetProName;
    if (key == QLatin1String("CntNet_Operator"))
        return p.cntNetOperator;
    return nullptr;
}

// The fields of a number row, position by position. `lan` stands for the language in "system2";
// the first number of "numFailDetect" is written from the chosen system function and read into
// the one in force.
QVector<int*> Layout(WizardPara& p, const QString& key, int* lan, bool forSave)
{
    auto range = [](QVector<int*>& v, int* a, int n) {
        for (int i = 0; i < n; ++i)
            v << a + i;
    };
    // The order of these pointers is the storage format: a word in a row is known only by its
    // position. A field put in the middle would shift the numbers after it in rows already stored,
    // so new ones belong at the end. The pointers lead into p and lan and must not outlive them.
    // An unknown key gives an empty list.
    QVector<int*> v;
    if (key == QLatin1String("trigInDelay")) {
        range(v, p.multiDetDelay, 8);
        range(v, p.detectDelay[0], 8);
        range(v, p.detectDelay[1], 8);
    } else if (key == QLatin1String("exposeTime")) {
        range(v, p.exposeTime, 4);
    } else if (key == QLatin1String("sharp")) {
        range(v, p.sharp, 4);
    } else if (key == QLatin1String("contrast")) {
        range(v, p.contrast, 4);
    } else if (key == QLatin1String("adjustPlus")) {
        range(v, p.adjustPlus, 4);
    } else if (key == QLatin1String("numFailDetect")) {
        v << (forSave ? &p.sysFunSetting : &p.sysFun) << &p.moldSelect << &p.autoExposure << &p.autoShading
          << &p.saveProductOk << &p.blackArea << &p.whiteArea << &p.similarity;
    } else if (key == QLatin1String("numAllDetect")) {
        range(v, p.gamma, 8);
    } else if (key == QLatin1String("isPswUsed")) {
        v << &p.isPswUsed;
    } else if (key == QLatin1String("system1")) {
        v << &p.semiAuto << &p.enableFirstDetect << &p.twoSameParam << &p.motionCorrect << &p.stopClampOnStop
          << &p.preCutTime << &p.redetectTimes << &p.okRecordMax << &p.autoGenArea;
    } else if (key == QLatin1String("system2")) {
        v << &p.cutEjectorOnClamp << &p.tempNumber << &p.minSpot << &p.ngRecordMax << &p.ejectorPulse
          << &p.clampPulse << &p.prodPulseNoAlarm << &p.cutClampAfterMoldOk << &p.prodNoEjectorCtrl
          << &p.pswNoDetect << &p.pswAddTemplate << &p.pswIgnoreAlarm << lan << &p.output4Sync
          << &p.locationEdge << &p.screenOffTime << &p.captureSpeed << &p.inputTimeout;
    } else if (key == QLatin1String("system3")) {
        v << &p.input4Sync << &p.doorOpenToClear << &p.differenceMultiplier << &p.defectDetect << &p.spotDetect
          << &p.ignoreArea << &p.manualEdit << &p.displayDetail << &p.autoLogoutTime << &p.oneNotMold
          << &p.triggerSafety;
    } else if (key == QLatin1String("system4")) {
        v << &p.templateAutoUpdate;
        range(v, p.localAddr, 4);
        range(v, p.netMask, 4);
        range(v, p.gateway, 4);
        v << &p.minimumSize << &p.minimumArea;
    } else if (key == QLatin1String("system5") || key == QLatin1String("system6")) {
        // The rows named after a setting hold array elements 0 to 3; system5 carries elements 4
        // and 5, and system6 elements 6 and 7.
        const int c = key == QLatin1String("system5") ? 4 : 6;
        v << &p.exposeTime[c] << &p.exposeTime[c + 1] << &p.adjustPlus[c] << &p.adjustPlus[c + 1] << &p.sharp[c]
          << &p.sharp[c + 1] << &p.contrast[c] << &p.contrast[c + 1];
        if (c == 4)
            v << &p.okNgPulse << &p.correctAngle << &p.cutEjectorOnProdAlarm << &p.externalTrigger
              << &p.cutClampOnMoldAlarm;
        else
            v << &p.debounceTime << &p.useStatistics << &p.system6Item10 << &p.pswStopDetect;
    } else if (key == QLatin1String("system7")) {
        v << &p.serialPort << &p.colorCamera << &p.grayChannel << &p.snapShot << &p.outputInitState[0]
          << &p.outputInitState[1] << &p.outputInitState[2] << &p.noLensOptimize << &p.outputInitState[3]
          << &p.factoryParam << &p.templateIsNg << &p.system7Item11 << &p.showRoiLive << &p.showMoldNo;
        range(v, p.outputInitState + 4, 5);
        // This is the 20th number of the row, which matches the twenty words AddedRowValue
        // produces.
        v << &p.whiteNumber;
    } else if (key == QLatin1String("system8")) {
        v << &p.detectCount;
        range(v, p.rowTrigger, 8);
        range(v, p.rowCutMode, 8);
        v << &p.cutEjectorAfterProdOk << &p.useLog << &p.directionRecog;
    } else if (key == QLatin1String("system9")) {
        range(v, p.detectRow, 8);
        v << &p.timingAlarm << &p.skipCount << &p.skipDetect << &p.separateSignal << &p.distMeasure;
        // Pads the row to 20 numbers, here from 13 with seven pointers to the same field. On
        // reading, the last of those words wins; on writing, each of them gets the same value.
        while (v.size() < 20)
            v << &p.spare;
    } else if (key == QLatin1String("system10")) {
        range(v, p.inputNameIndex, 8);
        range(v, p.outputNameIndex, 8);
        v << &p.system10Item16;
        while (v.size() < 20)
            v << &p.spare;
    } else if (key == QLatin1String("system11") || key == QLatin1String("system12")) {
        const bool mirrors = key == QLatin1String("system12");
        range(v, mirrors ? p.hMirror : p.system11Items0to7, 8);
        range(v, mirrors ? p.vMirror : p.system11Items8to15, 8);
        while (v.size() < 20)
            v << &p.spare;
    } else if (key == QLatin1String("CntNet")) {
        v << &p.cntNet << &p.cntNetVideoType << &p.cntNetFps << &p.cntNetNgVideo << &p.cntNetAlarmSms
          << &p.cntNetCavity << &p.cntNetCapacity << &p.cntNetBatch;
    }
    return v;
}

// Holds the same keys as Keys() in another order. A new key must go into both lists and into
// TextField or Layout: left out here it is never read, left out there it is never written. As the
// padding field is shared, the last padded row read, system12, decides its value.
const QStringList& LoadOrder()
{
    static const QStringList k{
        "trigInDelay", "exposeTime", "adjustPlus", "numFailDetect", "numAllDetect", "isPswUsed", "password",
        "system1", "system2", "system3", "system4", "sharp", "contrast", "system5", "system6", "system7",
        "system8", "system9", "system10", "system11", "system12", "CntNet", "CntNet_UseName",
        "CntNet_MsgTechName", "CntNet_MsgTechNum", "CntNet_ProName", "CntNet_Operator"};
    return k;
}

// The value a missing "system7" .. "system12" row is added with.
QString AddedRowValue(const QString& key)
{
    // Index 6 in the system7 layout is outputInitState[2], so that output state starts as 1 while
    // the other numbers start as 0.
    QStringList z(20, QStringLiteral("0"));
    if (key == QLatin1String("system7"))
        z[6] = QStringLiteral("1");
    return z.join(QLatin1Char(' '));
}

// False covers a closed connection, a failed query and a missing row alike, and value is then left
// untouched. A row holding NULL counts as present and gives an empty text.
bool Select(QSqlDatabase db, const QString& key, QString* value)
{
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT value FROM sysparam WHERE name = ?"));
    q.addBindValue(key);
    if (!q.exec() || !q.next())
        return false;
    *value = q.value(0).toString();
    return true;
}

// The values are bound in the order of the question marks in sql, so for the UPDATE in Save the
// new value comes before the name.
bool Exec(QSqlDatabase db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning() << "PARAM storage:" << sql << q.lastError().text();
        return false;
    }
    return true;
}

// Each field gets a value whatever the text holds: a missing word, or one that is no valid int,
// becomes 0, and surplus words are ignored. With four fields, "12 abc 7" gives 12, 0, 7, 0. A
// short row therefore clears its remaining fields, and ReplaceOutOfRange then replaces those zeros
// where 0 is not allowed.
void ParseNumbers(const QString& text, const QVector<int*>& fields)
{
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (int i = 0; i < fields.size(); ++i) {
        bool ok = false;
        const int v = i < words.size() ? words[i].toInt(&ok) : 0;
        *fields[i] = ok ? v : 0;
    }
}

// The field must be WP_TEXT bytes long. Clearing it first removes the rest of a longer old text
// and leaves a terminating zero, as at most WP_TEXT - 1 bytes are copied.
void StoreText(char* field, const QByteArray& bytes)
{
    if (bytes.size() > WP_TEXT - 1)
        return;  // too long: the field keeps what it held
    std::memset(field, 0, WP_TEXT);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

QString FieldText(const char* field, Text codec)
{
    // The length is bounded, so a field without a terminating zero is not read past its end.
    const int n = int(qstrnlen(field, WP_TEXT - 1));
    return codec == Text::Utf8 ? QString::fromUtf8(field, n) : QString::fromLatin1(field, n);
}

// Every test treats the stored value as unsigned, so a negative value is above every upper limit.
void Keep(int& v, unsigned lo, unsigned hi, int otherwise)
{
    // For example, -1 turns into 4294967295, so the test against hi catches it even where lo is 0.
    const unsigned u = static_cast<unsigned>(v);
    if (u < lo || u > hi)
        v = otherwise;
}

// Runs after all rows are read, so zeros from short or damaged rows are caught as well: a contrast
// of 0 becomes 100, while a sharp of 0 is in range and stays. Values that pass are not changed.
void ReplaceOutOfRange(WizardPara& p, int& lan)
{
    for (int c = 0; c < 8; ++c) {
        Keep(p.exposeTime[c], 0, 10000, 30);
        Keep(p.adjustPlus[c], 0, 10000, 32);
        Keep(p.sharp[c], 0, 10000, 0);
        Keep(p.contrast[c], 1, 10000, 100);
        Keep(p.gamma[c], 1, 10000, 100);
    }
    Keep(p.detectCount, 2, 8, 2);
    Keep(p.sysFun, 0, 4, SYSFUN_STANDARD);
    // Only sysFun is read from the file. Copying it after its check makes the chosen function and
    // the one in force agree after each load; a later choice is saved from sysFunSetting and comes
    // into force with the next load.
    p.sysFunSetting = p.sysFun;
    Keep(p.preCutTime, 0, 10000, 0);
    Keep(p.redetectTimes, 0, 10000, 0);
    Keep(p.minimumSize, 1, 100, 3);
    Keep(p.minimumArea, 1, 100000, 100);
    Keep(p.tempNumber, 1, 100, 10);
    Keep(p.ngRecordMax, 0, 10000, 0);
    Keep(p.okRecordMax, 0, 10000, 0);
    Keep(p.ejectorPulse, 0, 10000, 0);
    Keep(p.clampPulse, 0, 10000, 0);
    if (p.motionCorrect != MOTION_CORRECT_ON && p.motionCorrect != MOTION_CORRECT_OFF)
        p.motionCorrect = MOTION_CORRECT_OFF;
    Keep(p.correctAngle, 0, 180, 0);
    Keep(p.autoLogoutTime, 0, 10000, 0);
    Keep(p.differenceMultiplier, 0, 4, 0);
    Keep(p.locationEdge, 1, 8000, 8000);
    // 0 is accepted as it is, although it lies below the lower limit. Otherwise 30 to 9999 is
    // kept, and a value such as 10 becomes 600.
    if (p.screenOffTime != 0)
        Keep(p.screenOffTime, 30, 9999, 600);
    Keep(p.captureSpeed, 0, 100, 12);
    Keep(p.inputTimeout, 0, 100000000, 60);
    Keep(lan, 0, 2, 0);
    Keep(p.serialPort, 0, 100, 0);
    Keep(p.minSpot, 1, 100, 3);
    Keep(p.skipCount, 1, 100, 0);
    Keep(p.spare, 0, 100000000, 0);
}

// Counts in serialCount the stored numbers of 9 to 99 bytes. Without an open connection the count
// is 0 and the texts in memory stay as they are.
void ReadSerialBinding(WizardPara& p, QSqlDatabase sn)
{
    p.serialCount = 0;
    if (!sn.isValid() || !sn.isOpen())
        return;
    for (int i = 0; i < 8; ++i) {
        const QString key = QStringLiteral("serialNB%1").arg(i);
        QString value;
        if (Select(sn, key, &value)) {
            const QByteArray bytes = value.toLatin1();
            if (bytes.size() >= 9 && bytes.size() <= 99) {
                std::memset(gSerialNB[i], 0, sizeof gSerialNB[i]);
                std::memcpy(gSerialNB[i], bytes.constData(), size_t(bytes.size()));
                ++p.serialCount;
            }
        } else {
            // A missing row is created as "0", in memory and in the table. At one character it is
            // too short to be counted at the next load.
            std::memset(gSerialNB[i], 0, sizeof gSerialNB[i]);
            gSerialNB[i][0] = '0';
            Exec(sn, QStringLiteral("INSERT INTO sysparam (name, value) VALUES (?, ?)"), {key, QStringLiteral("0")});
        }
    }
}

}  // namespace

const QStringList& Keys()
{
    static const QStringList k{
        "trigInDelay", "exposeTime", "sharp", "contrast", "adjustPlus", "numFailDetect", "numAllDetect",
        "isPswUsed", "password", "system1", "system2", "system3", "system4", "system5", "system6", "system7",
        "system8", "system9", "system10", "system11", "system12", "CntNet", "CntNet_UseName",
        "CntNet_MsgTechName", "CntNet_MsgTechNum", "CntNet_ProName", "CntNet_Operator"};
    return k;
}

// Builds the key and value pairs that Save writes, in the order of Keys(). Nothing is checked for
// range here; the numbers go out as the record holds them.
QVector<QPair<QString, QString>> Rows(const WizardPara& record, int lan)
{
    // Layout and TextField return writable pointers because loading needs them, so the const has
    // to be cast away. The pointer to lan leads to this function's own copy.
    WizardPara& p = const_cast<WizardPara&>(record);  // only read
    QVector<QPair<QString, QString>> rows;
    for (const QString& key : Keys()) {
        Text codec;
        if (const char* text = TextField(p, key, &codec)) {
            rows.append({key, FieldText(text, codec)});
            continue;
        }
        QStringList numbers;
        for (int* f : Layout(p, key, &lan, true))
            numbers << QString::number(*f);
        rows.append({key, numbers.join(QLatin1Char(' '))});
    }
    return rows;
}

// Makes sure that the row exists and leaves a present one unchanged. True means the row was there
// or has been inserted with "0".
bool CheckRow(QSqlDatabase param, const QString& key)
{
    QString value;
    if (Select(param, key, &value))
        return true;
    return Exec(param, QStringLiteral("INSERT INTO sysparam (name, value) VALUES (?, ?)"), {key, QStringLiteral("0")});
}

// Fields whose row cannot be read keep what the record held before the call, yet they still pass
// through the range checks. That also holds for an invalid param connection.
void Load(WizardPara& p, QSqlDatabase param, QSqlDatabase sn, int& leftMould)
{
    p.paraGroupIndex = ReadGroupIndex();

    // The language is stored in system2 but is not a field of the record. It starts from the
    // current one, so a missing row keeps it, and goes back to gLan only after the range check.
    int lan = gLan;
    for (const QString& key : LoadOrder()) {
        QString value;
        const bool present = param.isValid() && Select(param, key, &value);
        Text codec;
        if (char* text = TextField(p, key, &codec)) {
            if (present)
                StoreText(text, codec == Text::Utf8 ? value.toUtf8() : value.toLatin1());
            continue;
        }
        if (present) {
            ParseNumbers(value, Layout(p, key, &lan, false));
        } else if (param.isValid() && param.isOpen() && key.startsWith(QLatin1String("system"))
                   && key.mid(6).toInt() >= 7) {
            // Older files lack these rows: they are added now and take effect from the next start.
            Exec(param, QStringLiteral("INSERT INTO sysparam (name, value) VALUES (?, ?)"), {key, AddedRowValue(key)});
        }
    }

    // Overrides whatever the system9 row contained, so it has to come after the loop.
    p.separateSignal = 1;
    ReplaceOutOfRange(p, lan);
    gLan = lan;

    // A record whose only algorithms are direction and distance gets defect detection back.
    if (!p.defectDetect && !p.spotDetect && !p.blackArea && !p.whiteArea && !p.similarity && !p.whiteNumber
        && p.directionRecog && p.distMeasure)
        p.defectDetect = 1;

    // Comes after the range checks and the defect detection rule so that the wiring is derived
    // from the corrected record.
    DeriveWiring(p, WiringOptions::AtLoad(), gDNum, leftMould);
    ReadSerialBinding(p, sn);
}

// Returns true only once the commit has succeeded. The record is not const because a clear
// password is replaced by its hash in memory too, before the transaction starts.
bool Save(WizardPara& p, QSqlDatabase param, int lan)
{
    if (!param.isValid() || !param.isOpen())
        return false;
    // The password is only ever written hashed; an old clear value is converted here.
    const QByteArray pw(p.password, int(qstrnlen(p.password, WP_TEXT - 1)));
    // An empty password stays empty, and one already hashed must not be hashed again, or it would
    // no longer match.
    if (!pw.isEmpty() && !PasswordHash::isHashed(pw))
        StoreText(p.password, PasswordHash::make(pw));

    // All rows or none: a crash or a failing statement leaves the previous record in the file.
    if (!param.transaction())
        return false;
    bool ok = true;
    for (const auto& row : Rows(p, lan)) {
        // An UPDATE that finds no row still counts as successful, so CheckRow has to create a
        // missing row first. Its INSERT belongs to the same transaction and is undone with the
        // rest.
        ok = CheckRow(param, row.first)
            && Exec(param, QStringLiteral("UPDATE sysparam SET value = ? WHERE name = ?"), {row.second, row.first});
        if (!ok)
            break;
    }
    if (ok)
        ok = param.commit();
    // Reached by a failed row as well as by a failed commit. The error text is read before the
    // rollback, which could replace it.
    if (!ok) {
        qWarning() << "PARAM storage: the parameters were not saved" << param.lastError().text();
        param.rollback();
    }
    return ok;
}

// Takes the whole number at the start of the file and ignores what follows: " 12abc" gives 12.
// Text without a leading number, or a number too large for int, gives 0.
int ReadGroupIndex(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        QFile w(path);
        // Only a missing file is created. One that exists but cannot be opened is left alone, and
        // the index is 0 in both cases.
        if (!QFile::exists(path) && w.open(QIODevice::WriteOnly))
            w.write("0");
        return 0;
    }
    static const QRegularExpression lead(QStringLiteral("^\\s*([-+]?\\d+)"));
    const auto m = lead.match(QString::fromLatin1(f.read(64)));
    bool ok = false;
    const int v = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
    return ok ? v : 0;
}

// Replaces the whole file with the number and a line break, which ReadGroupIndex accepts.
bool WriteGroupIndex(int index, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(QByteArray::number(index) + '\n') > 0;
}

}  // namespace paramstore

// The record's own entry points work on the main window's connections.

namespace {
// An unknown name gives an invalid connection, which Load and Save test for. The false argument
// keeps the lookup from opening a closed connection by itself.
QSqlDatabase Connection(const char* name)
{
    return QSqlDatabase::contains(QLatin1String(name)) ? QSqlDatabase::database(QLatin1String(name), false)
                                                       : QSqlDatabase();
}
}  // namespace

void WizardPara::LoadDatafromFile()
{
    // Load needs a variable to refer to. Without a main window this local one takes the place of
    // leftMould, and what is written to it is dropped.
    int noWindow = 0;
    paramstore::Load(*this, Connection("dbIn"), Connection("dbT"), gpWin ? gpWin->leftMould : noWindow);
}

void WizardPara::SaveDatatoFile()
{
    paramstore::Save(*this, Connection("dbIn"), gLan);
    // The setting is taken from the live record and not from this one, which may be a working
    // copy. The parameters go out only while the server is open and a client is alive.
    if (gpWPara && gpWPara->cntNet && gpNet && gpNet->serverOpen && gpNet->clientAlive)
        gpNet->CNT_SendParam();
}

// The group index is not part of the sysparam rows, so SaveDatatoFile does not store it and a
// change needs this call.
void WizardPara::SaveAddFile() { paramstore::WriteGroupIndex(paraGroupIndex); }

void WizardPara::SaveChkDBItem(const QString& key) { paramstore::CheckRow(Connection("dbIn"), key); }
