#include "core/stationdb.h"

#include "core/factorydb.h"
#include "core/messagetable.h"
#include "widgets/warnbox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <glog/logging.h>

namespace stationdb {

namespace {

int gBusyWaitMs = 30000;

// SQLite's result codes for a file another connection holds (SQLITE_BUSY, SQLITE_LOCKED).
bool IsBusy(const QSqlError& e)
{
    const int code = e.nativeErrorCode().toInt();
    return code == 5 || code == 6;
}

FileState Failed(const QSqlError& e) { return IsBusy(e) ? FileState::Busy : FileState::Damaged; }

// The wait of one look at a locked file; the start-up wait repeats the look.
const QString kProbeOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=200");

void Open(QSqlDatabase& db, const StationFile& entry)
{
    if (QSqlDatabase::contains(entry.connection)) {
        db = QSqlDatabase::database(entry.connection, false);
        if (db.isOpen())
            db.close();
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), entry.connection);
    }
    db.setDatabaseName(entry.file);
    db.setConnectOptions(entry.connectOptions);
    db.open();
}

std::string Name(const QString& file) { return QFileInfo(file).fileName().toStdString(); }

// Waits while another program holds the file, showing a notice; returns the state it ends in.
FileState WaitWhileBusy(const StationFile& entry)
{
    FileState state = Check(entry.file, entry.table);
    if (state != FileState::Busy)
        return state;
    LOG(WARNING) << Name(entry.file) << " is in use by another program; waiting up to " << gBusyWaitMs << " ms";
    // The language is not known yet (it is stored in PARAM.db): the notice is in English.
    const QString notice = gaLanStr[1100][LANG_EN].arg(QFileInfo(entry.file).fileName());
    if (gpWarnBox)
        gpWarnBox->ShowNotice(notice);
    QElapsedTimer waited;
    waited.start();
    while (state == FileState::Busy && waited.elapsed() < gBusyWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        state = Check(entry.file, entry.table);
    }
    if (gpWarnBox && gpWarnBox->isVisible() && gpWarnBox->Text() == notice)
        gpWarnBox->hide();
    LOG(WARNING) << Name(entry.file) << (state == FileState::Busy ? " is still in use" : " is free again");
    return state;
}

// Puts a good factory copy in place: a missing or damaged one is made anew from code.
void EnsureFactoryCopy(const StationFile& entry)
{
    if (Check(entry.factoryCopy, entry.table) == FileState::Good)
        return;
    if (QFile::exists(entry.factoryCopy)) {
        LOG(WARNING) << "the factory copy " << entry.factoryCopy.toStdString() << " is damaged too; it is made anew";
        KeepDamaged(entry.factoryCopy);
    }
    if (!entry.makeFactory || !entry.makeFactory(entry.factoryCopy))
        LOG(ERROR) << "cannot make the factory copy " << entry.factoryCopy.toStdString();
}

void Restore(const StationFile& entry)
{
    EnsureFactoryCopy(entry);
    if (QFile::exists(entry.file) && KeepDamaged(entry.file).isEmpty()) {
        // Left where it is rather than lost.
        LOG(ERROR) << "cannot move the damaged " << Name(entry.file) << " aside";
        return;
    }
    if (QFile::copy(entry.factoryCopy, entry.file))
        QFile(entry.file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // A copy that does not check out (the factory copy could not be made) is made in place.
    if (Check(entry.file, entry.table) != FileState::Good && entry.makeFactory) {
        QFile::remove(entry.file);
        entry.makeFactory(entry.file);
    }
}

}  // namespace

void setBusyWaitMs(int ms) { gBusyWaitMs = ms < 0 ? 0 : ms; }

FileState Check(QSqlDatabase db, const QString& table)
{
    if (!db.isValid() || !db.isOpen())
        return FileState::Damaged;
    QSqlQuery q(db);
    // Every page of the file is read: a good schema over damaged data does not pass.
    if (!q.exec(QStringLiteral("PRAGMA quick_check")))
        return Failed(q.lastError());
    QStringList verdict;
    while (q.next())
        verdict << q.value(0).toString();
    if (q.lastError().isValid())
        return Failed(q.lastError());
    if (verdict != QStringList{QStringLiteral("ok")})
        return FileState::Damaged;
    q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.addBindValue(table);
    if (!q.exec())
        return Failed(q.lastError());
    return q.next() && q.value(0).toInt() == 1 ? FileState::Good : FileState::Damaged;
}

FileState Check(const QString& file, const QString& table)
{
    // A missing file is not opened, so the driver does not leave an empty one behind.
    if (!QFileInfo(file).isFile())
        return FileState::Missing;
    const QString name = QStringLiteral("check-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    FileState state = FileState::Damaged;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(kProbeOptions);
        if (db.open())
            state = Check(db, table);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return state;
}

bool Usable(QSqlDatabase db, const QString& table) { return Check(db, table) == FileState::Good; }

QString KeepDamaged(const QString& file)
{
    QString kept = file + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = file + QStringLiteral(".damaged.%1").arg(n);
    if (QFile::rename(file, kept))
        return kept;
    if (QFile::copy(file, kept) && QFile::remove(file))
        return kept;
    return {};
}

bool OpenOrRestore(QSqlDatabase& db, const StationFile& entry)
{
    switch (WaitWhileBusy(entry)) {
    case FileState::Good:
        Open(db, entry);
        return true;
    case FileState::Busy:
        // Never replaced: it holds the operator's settings or the day's records.
        if (!entry.neededToRun) {
            Open(db, entry);
            return true;
        }
        if (gpWarnBox)
            gpWarnBox->ShowModal(gaLanStr[1101][LANG_EN].arg(QFileInfo(entry.file).fileName()));
        // Left closed, so nothing waits for it again before the restart.
        if (QSqlDatabase::contains(entry.connection))
            QSqlDatabase::database(entry.connection, false).close();
        return false;
    case FileState::Missing:
    case FileState::Damaged:
        break;
    }
    LOG(WARNING) << Name(entry.file) << " does not open; it is replaced by " << entry.factoryCopy.toStdString();
    // The language is not known yet (it is stored in PARAM.db): the warning is in English.
    if (gpWarnBox)
        gpWarnBox->ShowModal(gaLanStr[entry.messageId][LANG_EN]);
    Restore(entry);
    // Construction goes on, on the copy, until the reboot that follows takes the process down.
    Open(db, entry);
    return false;
}

StationFile ParamFile()
{
    return {QStringLiteral("dbIn"), QStringLiteral("PARAM.db"), QStringLiteral("sysparam"),
            factorydb::DefaultParamDb(), &factorydb::MakeParamDb, 160, true, QString()};
}

StationFile RecordFile()
{
    // Records wait for the file only briefly on the GUI thread; what cannot be written waits in
    // the record queue (core/records.cpp).
    return {QStringLiteral("dbRecord"), QStringLiteral("RECORD.db"), QStringLiteral("RECORD"),
            factorydb::RecordNullDb(), &factorydb::MakeRecordNullDb, 135, false,
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=100")};
}

StationFile SerialFile()
{
    return {QStringLiteral("dbT"), QStringLiteral("SN.db"), QStringLiteral("sysparam"),
            factorydb::DefaultSnDb(), &factorydb::MakeSnDb, 160, true, QString()};
}

}  // namespace stationdb
