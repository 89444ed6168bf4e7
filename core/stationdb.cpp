#include "core/stationdb.h"

#include "core/factorydb.h"
#include "core/messagetable.h"
#include "widgets/warnbox.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace stationdb {

namespace {

bool Open(QSqlDatabase& db, const StationFile& entry)
{
    if (QSqlDatabase::contains(entry.connection)) {
        db = QSqlDatabase::database(entry.connection, false);
        if (db.isOpen())
            db.close();
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), entry.connection);
    }
    db.setDatabaseName(entry.file);
    // A missing file is not opened, so the driver does not leave an empty one behind.
    if (!QFileInfo(entry.file).isFile())
        return false;
    return db.open() && Usable(db, entry.table);
}

}  // namespace

bool Usable(QSqlDatabase db, const QString& table)
{
    if (!db.isValid() || !db.isOpen())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.addBindValue(table);
    if (!q.exec() || !q.next() || q.value(0).toInt() != 1)
        return false;
    // The table name is one of the station's own constants, never outside text.
    return q.exec(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)) && q.next();
}

bool OpenOrRestore(QSqlDatabase& db, const StationFile& entry)
{
    if (Open(db, entry))
        return true;
    if (db.isOpen())
        db.close();
    qWarning() << entry.file << "does not open; it is replaced by" << entry.factoryCopy;

    // The language is not known yet (it is stored in PARAM.db): the warning is in English.
    if (gpWarnBox)
        gpWarnBox->ShowModal(gaLanStr[entry.messageId][LANG_EN]);

    if (!QFile::exists(entry.factoryCopy) && entry.makeFactory)
        entry.makeFactory(entry.factoryCopy);
    if (QFile::exists(entry.file)) {
        // Kept for the supplier: a damaged file may still hold settings worth reading.
        const QString kept = entry.file + QStringLiteral(".damaged");
        QFile::remove(kept);
        if (!QFile::rename(entry.file, kept))
            QFile::remove(entry.file);
    }
    if (QFile::copy(entry.factoryCopy, entry.file))
        QFile(entry.file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    else
        qWarning() << "cannot copy" << entry.factoryCopy << "to" << entry.file;
    // Construction goes on, on the copy, until the reboot that follows takes the process down.
    Open(db, entry);
    return false;
}

StationFile ParamFile()
{
    return {QStringLiteral("dbIn"), QStringLiteral("PARAM.db"), QStringLiteral("sysparam"),
            factorydb::DefaultParamDb(), &factorydb::MakeParamDb, 160};
}

StationFile RecordFile()
{
    return {QStringLiteral("dbRecord"), QStringLiteral("RECORD.db"), QStringLiteral("RECORD"),
            factorydb::RecordNullDb(), &factorydb::MakeRecordNullDb, 135};
}

StationFile SerialFile()
{
    return {QStringLiteral("dbT"), QStringLiteral("SN.db"), QStringLiteral("sysparam"),
            factorydb::DefaultSnDb(), &factorydb::MakeSnDb, 160};
}

}  // namespace stationdb
