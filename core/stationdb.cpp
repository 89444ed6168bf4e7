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

bool Open(QSqlDatabase& db, const Spec& spec)
{
    if (QSqlDatabase::contains(spec.connection)) {
        db = QSqlDatabase::database(spec.connection, false);
        if (db.isOpen())
            db.close();
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), spec.connection);
    }
    db.setDatabaseName(spec.file);
    // A missing file is not opened, so the driver does not leave an empty one behind.
    if (!QFileInfo(spec.file).isFile())
        return false;
    return db.open() && Usable(db, spec.table);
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

bool OpenOrRestore(QSqlDatabase& db, const Spec& spec)
{
    if (Open(db, spec))
        return true;
    if (db.isOpen())
        db.close();
    qWarning() << spec.file << "does not open; it is replaced by" << spec.factoryCopy;

    // The language is not known yet (it is stored in PARAM.db): the warning is in English.
    if (gpWarnBox)
        gpWarnBox->ShowModal(gaLanStr[spec.messageId][LANG_EN]);

    if (!QFile::exists(spec.factoryCopy) && spec.makeFactory)
        spec.makeFactory(spec.factoryCopy);
    if (QFile::exists(spec.file)) {
        // Kept for the supplier: a damaged file may still hold settings worth reading.
        const QString kept = spec.file + QStringLiteral(".damaged");
        QFile::remove(kept);
        if (!QFile::rename(spec.file, kept))
            QFile::remove(spec.file);
    }
    if (QFile::copy(spec.factoryCopy, spec.file))
        QFile(spec.file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    else
        qWarning() << "cannot copy" << spec.factoryCopy << "to" << spec.file;
    // Construction goes on, on the copy, until the reboot that follows takes the process down.
    Open(db, spec);
    return false;
}

Spec ParamSpec()
{
    return {QStringLiteral("dbIn"), QStringLiteral("PARAM.db"), QStringLiteral("sysparam"),
            factorydb::DefaultParamDb(), &factorydb::MakeParamDb, 160};
}

Spec RecordSpec()
{
    return {QStringLiteral("dbRecord"), QStringLiteral("RECORD.db"), QStringLiteral("RECORD"),
            factorydb::RecordNullDb(), &factorydb::MakeRecordNullDb, 135};
}

Spec SerialSpec()
{
    return {QStringLiteral("dbT"), QStringLiteral("SN.db"), QStringLiteral("sysparam"),
            factorydb::DefaultSnDb(), &factorydb::MakeSnDb, 160};
}

}  // namespace stationdb
