/*
 * Gives each statistics test a temporary working directory, two cameras, a runner that keeps
 * commands in memory and a clock that stands still until setNow moves it. SetUp also makes the
 * template database that writeDay copies and fills for a day; rowText and readDay read such files
 * back over short-lived connections of their own. The store under test is the global
 * gpResStatisticsParam, which TearDown deletes first, while the test's clock, counts and directory
 * still apply.
 */
#include "tests/statistics/statfixture.h"

#include "core/factorydb.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "platform/clock.h"
#include "platform/commandrunner.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <atomic>

namespace stattest {

namespace {
// Milliseconds since the epoch. Atomic, so a thread that asks for the time while a test moves the
// clock reads a whole value.
std::atomic<qint64> gNowMs{0};

// A connection of the test's own, removed when it goes.
class Db {
public:
    // A random name keeps connections apart, as addDatabase replaces an existing one of the same
    // name.
    explicit Db(const QString& file) : name_(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        db.open();
    }
    // Qt wants no query left on a connection being removed, so users declare the Db before its
    // QSqlQuery, which then goes first.
    ~Db() { QSqlDatabase::removeDatabase(name_); }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};
}  // namespace

QDateTime At(const QDate& day, int hour, int minute, int second) { return QDateTime(day, QTime(hour, minute, second)); }

QDate Day(const char* isoDate) { return QDate::fromString(QString::fromLatin1(isoDate), Qt::ISODate); }

void StatTest::SetUp()
{
    previousDir = QDir::currentPath();
    dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir->isValid());
    ASSERT_TRUE(QDir::setCurrent(dir->path()));
    ASSERT_TRUE(factorydb::MakeResStatisticsNullDb(factorydb::ResStatisticsNullDb()));
    QDir().mkpath(QStringLiteral("ResStatistics"));
    savedNumCamera = numCamera;
    savedDNum = gDNum;
    numCamera = 2;
    gDNum = 2;
    auto runner = std::make_unique<platform::MemoryRunner>();
    // The plain pointer is taken before ownership moves to the platform, so tests can still read
    // the commands.
    commands = runner.get();
    platform::setRunner(std::move(runner));
    // The time is set before the clock is installed, so the epoch is never read as the current
    // time.
    setNow(At(Day("2024-03-04"), 10));
    platform::setClockForTest([] { return QDateTime::fromMSecsSinceEpoch(gNowMs.load()); });
}

void StatTest::TearDown()
{
    dropStore();
    platform::setClockForTest({});
    numCamera = savedNumCamera;
    gDNum = savedDNum;
    // The working directory is left before dir.reset() deletes it.
    QDir::setCurrent(previousDir);
    dir.reset();
}

void StatTest::setNow(const QDateTime& t) { gNowMs = t.toMSecsSinceEpoch(); }

ResStatisticsParam* StatTest::makeStore()
{
    dropStore();
    gpResStatisticsParam = new ResStatisticsParam;
    return gpResStatisticsParam;
}

void StatTest::dropStore() { delete gpResStatisticsParam; }

QPair<QString, QString> StatTest::rowText(const QString& file, const QString& name)
{
    // SQLite would create a missing file on opening. A missing file, a failed query and an unknown
    // name all give an empty pair.
    if (!QFile::exists(file))
        return {};
    Db c(file);
    QSqlQuery q(c.db());
    q.prepare(QStringLiteral("select value1, value2 from resstatistics where name = ?"));
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return {};
    return {q.value(0).toString(), q.value(1).toString()};
}

void StatTest::writeDay(const QString& file, const QMap<QString, Row>& rows)
{
    // QFile::copy does not overwrite, so an older day is removed first. The copy takes over the
    // template's permissions, hence the write permission set afterwards.
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(factorydb::ResStatisticsNullDb(), file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    Db c(file);
    QSqlQuery q(c.db());
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        // An update changes only names the template already has; an unknown name is not an error
        // and leaves the file as it was.
        q.prepare(QStringLiteral("update resstatistics set value1 = ?, value2 = ? where name = ?"));
        q.addBindValue(ResStatisticsParam::ValueText(it->ok));
        q.addBindValue(ResStatisticsParam::ValueText(it->ng));
        q.addBindValue(it.key());
        ASSERT_TRUE(q.exec());
    }
}

QMap<QString, Row> StatTest::readDay(const QString& file)
{
    QMap<QString, Row> rows;
    Db c(file);
    QSqlQuery q(c.db());
    // A failed query leaves the map empty. value1 is read back as ok and value2 as ng, as writeDay
    // stores them.
    if (q.exec(QStringLiteral("select name, value1, value2 from resstatistics")))
        while (q.next())
            rows[q.value(0).toString()] = {ResStatisticsParam::ParseValue(q.value(1).toString()),
                                           ResStatisticsParam::ParseValue(q.value(2).toString())};
    return rows;
}

}  // namespace stattest
