/*
 * The file helpers share readFile, so an unreadable file shows up as empty text or an empty list,
 * not as an error. DatabaseLock works over a private connection, while recordRemarks uses the
 * caller's.
 */
#include "tests/testsupport.h"

#include "core/factorydb.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace testsupport {

QString diagnosticLog(const QString& programDir)
{
    QString all;
    QDirIterator it(programDir + QStringLiteral("/cnt_net/cnt_log_app"), QDir::Files);
    while (it.hasNext())
        all += QString::fromUtf8(readFile(it.next()));
    return all;
}

QString buildDir() { return qEnvironmentVariable("CLEARMOULD_BUILD_DIR"); }

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList readLines(const QString& path)
{
    // Blank lines are dropped too: "a\n\nb\n" gives two entries.
    return QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool makeProgramDir(const QString& dir)
{
    const QString images = buildDir().isEmpty() ? QString() : QDir(buildDir()).filePath(QStringLiteral("images"));
    // An unset build folder and a missing images folder both pass an empty path.
    return factorydb::MakeProgramDir(dir, QDir(images).exists() ? images : QString());
}

bool writeFile(const QString& path, const QByteArray& data)
{
    // A folder that cannot be made shows up below as a failed open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Qt connection names are global; the UUID lets several locks coexist.
DatabaseLock::DatabaseLock(const QString& file)
    : name_(QStringLiteral("lock-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(file);
    // EXCLUSIVE locks at once, not at the first write.
    held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
}

DatabaseLock::~DatabaseLock()
{
    release();
    // release() has dropped its local handle by now, as removeDatabase needs.
    QSqlDatabase::removeDatabase(name_);
}

void DatabaseLock::release()
{
    // `false` keeps a closed connection closed, so a second release() does nothing.
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen()) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    held = false;
}

QStringList recordRemarks(const QSqlDatabase& db)
{
    QStringList out;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT remarks FROM RECORD")))
        while (q.next())
            out << q.value(0).toString();
    return out;
}

}  // namespace testsupport
