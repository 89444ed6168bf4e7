/*
 * Finds, names, makes and opens the SQLite files of the statistics days. The functions keep no
 * state of their own, but relative paths follow the process's current directory. Callers list days
 * by name, turn a name into a path, and open it through a named connection that is reused from one
 * file to the next.
 */
#include "statistics/statisticsfiles.h"

#include "core/factorydb.h"
#include "core/stationdb.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace statfiles {

QString CurrentFile() { return QStringLiteral("ResStatistics.db"); }

QDir ArchiveDir() { return QDir(QDir::current().absoluteFilePath(QStringLiteral("ResStatistics"))); }

QStringList ArchivedDays()
{
    // Names like 2024-05-01 sort by date, so ascending name order is also oldest first.
    QStringList days;
    const QFileInfoList files =
        ArchiveDir().entryInfoList({QStringLiteral("*.db")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& f : files)
        days << f.fileName().chopped(3);
    return days;
}

QString ArchivedDayFile(const QString& day) { return ArchiveDir().absoluteFilePath(day + QStringLiteral(".db")); }

bool FreshDayFile(const QString& path)
{
    const QString empty = factorydb::ResStatisticsNullDb();
    if (!QFileInfo::exists(empty)) {
        qWarning() << "statistics: ResStatisticsNULL.db is missing; it is made again";
        factorydb::MakeResStatisticsNullDb(empty);
    }
    QFile::remove(path);
    if (QFile::copy(empty, path)) {
        // QFile::copy carries the template's permissions over, so the owner's write right is set
        // explicitly for SQLite to be able to store counts.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        return true;
    }
    return factorydb::MakeResStatisticsNullDb(path);
}

QString FreeName(const QString& base)
{
    QString name = base;
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral(".%1").arg(n);
    return name;
}

QString FreeArchiveName(const QString& archive)
{
    // For 2024-05-01.db the tries are 2024-05-01_1.db, then 2024-05-01_2.db.
    const QFileInfo info(archive);
    QString name;
    for (int n = 1;; ++n) {
        name = info.dir().absoluteFilePath(QStringLiteral("%1_%2.db").arg(info.completeBaseName()).arg(n));
        if (!QFileInfo::exists(name))
            return name;
    }
}

QSqlDatabase Connection(const QString& name, const QString& file, const QString& options)
{
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                    : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    // A new file name or option takes effect only at the next open, so the connection is closed
    // first and returned closed.
    if (db.isOpen())
        db.close();
    db.setDatabaseName(file);
    QString all = QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000");
    if (!options.isEmpty())
        all += QLatin1Char(';') + options;
    db.setConnectOptions(all);
    return db;
}

bool OpenDayReadOnly(QSqlDatabase& db, const QString& connection, const QString& file)
{
    // Connection() opens nothing, so a missing file is turned down before SQLite sees it.
    db = Connection(connection, file, QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!QFileInfo(file).isFile())
        return false;
    return db.open() && stationdb::Usable(db, QStringLiteral("resstatistics"));
}

}  // namespace statfiles
