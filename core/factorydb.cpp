/*
 * Creates the databases and other files a program folder needs before its first start. MakeDb is
 * the common path for the databases: each Make function passes it a function that creates tables
 * and rows, and the finished file appears under its final name only when every step has succeeded.
 * EnsureFactoryFiles makes the templates that are missing. MakeProgramDir calls it first, because
 * the working databases are copies of those templates, and then adds the group index, pictures,
 * alarm sound and hardware text. Files already present are kept as they are, so MakeProgramDir can
 * be run again on a folder in use.
 */
#include "core/factorydb.h"

#include "core/messagetable.h"
#include "core/paramstore.h"
#include "core/wizardpara.h"
#include "platform/alarmsound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace factorydb {

namespace {

// Builds a database file at a temporary name with `fill`, then renames it into place.
template <class Fill>
bool MakeDb(const QString& path, Fill fill)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return false;
    // The temporary file lies in the target's own folder, so the final rename stays within one
    // file system. A leftover from an interrupted run is deleted first, as its tables would make
    // CREATE TABLE fail.
    const QString part = target.absoluteFilePath() + QStringLiteral(".part");
    QFile::remove(part);
    // addDatabase replaces a connection of the same name, so each build gets a unique one.
    const QString name = QStringLiteral("factory-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        // The handle lives in this inner block so that it is gone before removeDatabase, which
        // otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(part);
        if (db.open()) {
            ok = db.transaction();
            // Each step runs only if the one before succeeded; a false from fill skips the commit
            // and leads to the rollback.
            ok = ok && fill(db);
            ok = ok && db.commit();
            if (!ok)
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (ok) {
        // QFile::rename does not overwrite, so the old file has to go first. It is touched only
        // once the new one is complete.
        QFile::remove(target.absoluteFilePath());
        ok = QFile::rename(part, target.absoluteFilePath());
    }
    if (!ok)
        QFile::remove(part);
    return ok;
}

// Binds the values to the question marks in list order. The query ends with the call, so no
// statement is still open when MakeDb commits.
bool Run(QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

// UNIQUE makes a second insert of the same name fail. CammerSingleton reads and writes its camera
// tables with these two columns.
const char* kKeyValueTable = "(name TEXT NOT NULL UNIQUE, value TEXT)";

// An existing target counts as success whatever it holds, which keeps a station's own settings.
bool CopyIfMissing(const QString& from, const QString& to)
{
    if (QFile::exists(to))
        return true;
    if (!QFile::copy(from, to))
        return false;
    // QFile::copy takes over the permissions of the source. From a read-only source the copy would
    // be read-only too, and a database has to be writable.
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

// The hardware configuration the viewer of the settings screen shows: name and value separated by
// a tab, "_" shown as a blank, a row without a value a heading, the "Count" row showing the cameras
// in use. This is the development station's; a panel image installs its own.
bool WriteHardwareConfiguration(const QString& path)
{
    static const char kText[] =
        "Station\t\n"
        "Model\tclearmould_development_station\n"
        "Panel\tvirtual_screen\n"
        "IO_board\tioboard-sim_(pseudo-terminal)\n"
        "Cameras\t\n"
        "Maker\tsimulated_cameras\n"
        "Count\t\n"
        "Lens\tnone\n"
        "Storage\t\n"
        "Program_folder\tworking_directory\n"
        "USB_disk\tCLEARMOULD_USB_folder\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(kText, qstrlen(kText)) == qint64(qstrlen(kText));
}

}  // namespace

// Sets only the fields listed here; the others keep what the WizardPara constructor gives them.
WizardPara FactoryRecord()
{
    WizardPara p;
    for (int c = 0; c < 8; ++c) {
        p.exposeTime[c] = 30;
        p.adjustPlus[c] = 32;
        p.sharp[c] = 0;
        p.contrast[c] = 100;
        p.gamma[c] = 100;
    }
    p.sysFun = p.sysFunSetting = SYSFUN_STANDARD;
    p.moldSelect = MOLD_LEFT;
    p.saveProductOk = 1;
    p.motionCorrect = MOTION_CORRECT_OFF;
    p.okRecordMax = 20;
    p.tempNumber = 10;
    p.minSpot = 3;
    p.ngRecordMax = 100;
    p.locationEdge = 8000;
    p.screenOffTime = 0;
    p.captureSpeed = 12;
    p.inputTimeout = 60;
    p.defectDetect = 1;
    p.ignoreArea = 1;
    const int local[4] = {192, 168, 1, 10}, mask[4] = {255, 255, 255, 0}, gw[4] = {192, 168, 1, 1};
    for (int i = 0; i < 4; ++i) {
        p.localAddr[i] = local[i];
        p.netMask[i] = mask[i];
        p.gateway[i] = gw[i];
    }
    p.minimumSize = 3;
    p.minimumArea = 100;
    p.outputInitState[2] = OUTPUT_CLOSE;
    for (int i = 4; i < 8; ++i)
        p.outputInitState[i] = OUTPUT_CLOSE;  // what the standard wiring derives
    p.detectCount = 2;
    p.useLog = 1;
    p.separateSignal = 1;
    // Rows and names start in their natural order, entry i pointing to i.
    for (int i = 0; i < 8; ++i) {
        p.detectRow[i] = i;
        p.inputNameIndex[i] = i;
        p.outputNameIndex[i] = i;
    }
    // With this at 0, CammerSingleton::Save does not send the ROIs over the network link.
    p.cntNet = 0;
    return p;
}

int FactoryLanguage() { return LANG_EN; }

bool MakeParamDb(const QString& path)
{
    return MakeDb(path, [](QSqlDatabase& db) {
        if (!Run(db, QStringLiteral("CREATE TABLE sysparam ") + QLatin1String(kKeyValueTable)))
            return false;
        // The names and texts come from paramstore, so they are not repeated here. One failed
        // insert returns false and MakeDb then discards the whole file.
        for (const auto& row : paramstore::Rows(FactoryRecord(), FactoryLanguage()))
            if (!Run(db, QStringLiteral("INSERT INTO sysparam (name, value) VALUES (?, ?)"), {row.first, row.second}))
                return false;
        // The tables cammer0 to cammer7 stay empty; CammerSingleton::Load adds each missing detect
        // row with count 0.
        for (int c = 0; c < 8; ++c)
            if (!Run(db, QStringLiteral("CREATE TABLE cammer%1 ").arg(c) + QLatin1String(kKeyValueTable)))
                return false;
        return true;
    });
}

bool MakeSnDb(const QString& path)
{
    return MakeDb(path, [](QSqlDatabase& db) {
        if (!Run(db, QStringLiteral("CREATE TABLE sysparam ") + QLatin1String(kKeyValueTable)))
            return false;
        // Gives the eight rows serialNB0 to serialNB7, each with the text 0.
        for (int i = 0; i < 8; ++i)
            if (!Run(db, QStringLiteral("INSERT INTO sysparam (name, value) VALUES (?, ?)"),
                     {QStringLiteral("serialNB%1").arg(i), QStringLiteral("0")}))
                return false;
        return true;
    });
}

bool MakeRecordNullDb(const QString& path)
{
    return MakeDb(path, [](QSqlDatabase& db) {
        return Run(db, QStringLiteral("CREATE TABLE RECORD (recordtime TEXT, recordpassword TEXT, remarks TEXT)"));
    });
}

bool MakeResStatisticsNullDb(const QString& path)
{
    return MakeDb(path, [](QSqlDatabase& db) {
        if (!Run(db, QStringLiteral("CREATE TABLE resstatistics (name TEXT NOT NULL UNIQUE, value1 TEXT, value2 TEXT)")))
            return false;
        // Makes 24 zeros, each followed by a blank, as the start text of both value columns.
        const QString none = QStringLiteral("0 ").repeated(24);
        // Both loops include 0 and 8, which gives 9 * 9 = 81 rows, from C0_D0 to C8_D8.
        for (int k = 0; k <= 8; ++k)
            for (int d = 0; d <= 8; ++d)
                if (!Run(db, QStringLiteral("INSERT INTO resstatistics (name, value1, value2) VALUES (?, ?, ?)"),
                         {QStringLiteral("C%1_D%2").arg(k).arg(d), none, none}))
                    return false;
        return true;
    });
}

QString DefaultParamDb(const QString& dir) { return QDir(dir).filePath(QStringLiteral("paraGroup/default/PARAM.db")); }
QString DefaultSnDb(const QString& dir) { return QDir(dir).filePath(QStringLiteral("paraGroup/default/SN.db")); }
QString RecordNullDb(const QString& dir) { return QDir(dir).filePath(QStringLiteral("RECORDNULL.db")); }
QString ResStatisticsNullDb(const QString& dir) { return QDir(dir).filePath(QStringLiteral("ResStatisticsNULL.db")); }

bool EnsureFactoryFiles(const QString& dir)
{
    bool ok = true;
    // Only the presence of a file is tested, not its content. The Make call stands before ok in
    // each line, so the remaining files are still tried after one has failed.
    if (!QFile::exists(DefaultParamDb(dir)))
        ok = MakeParamDb(DefaultParamDb(dir)) && ok;
    if (!QFile::exists(DefaultSnDb(dir)))
        ok = MakeSnDb(DefaultSnDb(dir)) && ok;
    if (!QFile::exists(RecordNullDb(dir)))
        ok = MakeRecordNullDb(RecordNullDb(dir)) && ok;
    if (!QFile::exists(ResStatisticsNullDb(dir)))
        ok = MakeResStatisticsNullDb(ResStatisticsNullDb(dir)) && ok;
    return ok;
}

// Stops at the first failure and leaves in place what was made up to then; a later run goes on
// from there.
bool MakeProgramDir(const QString& dir, const QString& imagesFrom, QString* error)
{
    // Lets each failing step store its reason and return false in one statement; a caller that
    // wants no text passes null.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QDir d(dir);
    if (!QDir().mkpath(d.absolutePath()))
        return fail(QStringLiteral("cannot make the folder %1").arg(d.absolutePath()));
    if (!EnsureFactoryFiles(dir))
        return fail(QStringLiteral("cannot make the factory databases in %1").arg(d.absolutePath()));
    // These are the working copies, and the templates stay unchanged beside them. The statistics
    // template is made above but not copied here.
    if (!CopyIfMissing(DefaultParamDb(dir), d.filePath(QStringLiteral("PARAM.db")))
        || !CopyIfMissing(DefaultSnDb(dir), d.filePath(QStringLiteral("SN.db")))
        || !CopyIfMissing(RecordNullDb(dir), d.filePath(QStringLiteral("RECORD.db"))))
        return fail(QStringLiteral("cannot copy the factory databases into %1").arg(d.absolutePath()));
    const QString sysadd = d.filePath(QStringLiteral("sysadd.txt"));
    if (!QFile::exists(sysadd) && !paramstore::WriteGroupIndex(0, sysadd))
        return fail(QStringLiteral("cannot write %1").arg(sysadd));
    // An empty source folder name skips both the screen pictures and the help pages.
    if (!imagesFrom.isEmpty()) {
        const QDir from(imagesFrom);
        const QStringList pictures = from.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        // A source folder that does not exist also gives an empty list and ends here.
        if (pictures.isEmpty())
            return fail(QStringLiteral("no screen pictures in %1").arg(from.absolutePath()));
        if (!QDir().mkpath(d.filePath(QStringLiteral("images"))))
            return fail(QStringLiteral("cannot make %1").arg(d.filePath(QStringLiteral("images"))));
        for (const QString& f : pictures)
            if (!CopyIfMissing(from.filePath(f), d.filePath(QStringLiteral("images/")) + f))
                return fail(QStringLiteral("cannot copy %1").arg(from.filePath(f)));
        // The help pictures lie beside the screen pictures, one folder per language.
        for (const QString& folder : {QStringLiteral("help"), QStringLiteral("help-en")}) {
            // Goes one level up from the picture folder: pictures in share/images lead to
            // share/help and share/help-en.
            const QDir help(from.absoluteFilePath(QStringLiteral("../") + folder));
            const QStringList pages = help.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
            // Help pages are optional, unlike the screen pictures: a language without them is
            // passed over.
            if (pages.isEmpty())
                continue;
            if (!QDir().mkpath(d.filePath(folder)))
                return fail(QStringLiteral("cannot make %1").arg(d.filePath(folder)));
            for (const QString& f : pages)
                if (!CopyIfMissing(help.filePath(f), QDir(d.filePath(folder)).filePath(f)))
                    return fail(QStringLiteral("cannot copy %1").arg(help.filePath(f)));
        }
    }
    const QString sound = d.filePath(QStringLiteral("alarm.wav"));
    if (!QFile::exists(sound) && !platform::WriteAlarmWav(sound))
        return fail(QStringLiteral("cannot write %1").arg(sound));
    const QString conf = d.filePath(QStringLiteral("conf.txt"));
    // A configuration text that is already there wins over the development one.
    if (!QFile::exists(conf) && !WriteHardwareConfiguration(conf))
        return fail(QStringLiteral("cannot write %1").arg(conf));
    return true;
}

}  // namespace factorydb
