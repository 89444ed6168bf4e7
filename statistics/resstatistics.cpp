/*
 * Counts good and bad parts per hour for each camera and detection, keeps them in the current day
 * file, and archives that file when the statistics day changes at 08:00. Counts land in curCount,
 * whose sums are rebuilt before its rows are written back. Work on the current day file runs as
 * jobs on one store thread with lock_ held; callers wait for their job and emit signals after it.
 * The query methods getCount and getRes read findCount, a separate copy that setFindCount fills
 * first. A roll-over saves, closes and moves the file before the counts are cleared.
 */
#include "statistics/resstatistics.h"

#include "core/factorydb.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/stationdb.h"
#include "core/wizardpara.h"
#include "platform/clock.h"
#include "platform/commandrunner.h"
#include "statistics/statisticsfiles.h"
#include "widgets/warnbox.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

ResStatisticsParam* gpResStatisticsParam = nullptr;

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

const QString kConnection = QStringLiteral("dbResStatistics");
const QString kMergeConnection = QStringLiteral("dbResStatisticsMerge");
const QString kTimeFile = QStringLiteral("restime.txt");

// Turns a configured number of cameras or detections into a loop bound from 0 to 8, the number of
// single entries a record holds.
int Clamped(int v) { return v < 0 ? 0 : (v > 8 ? 8 : v); }

// The entry that camera and detection (8: all) select.
template <class All>
auto& EntryOf(All& all, int camera, int detection)
{
    // decltype of an indexed element is a reference, const when `all` is const, so these casts
    // view a wider record as its base part without copying it. (3, 2) gives detection 2 of camera
    // 3, (8, 2) detection 2 over all cameras, (3, 8) camera 3 as a whole. Nothing is checked here:
    // callers must keep both values within 0 to 8.
    auto& cam = camera == 8 ? static_cast<decltype(all.cameras[0])>(all) : all.cameras[camera];
    return detection == 8 ? static_cast<decltype(cam.detects[0])>(cam) : cam.detects[detection];
}

// 8 is accepted because it selects the "all" entry; AddAt is stricter and takes 0 to 7.
bool ValidIndex(int v) { return v >= 0 && v <= 8; }

// Rebuilds the three sums from the 24 hours; value1 holds the OK counts, value2 the NG counts.
void Sums(CountDetect& e)
{
    e.day = e.night = e.total = sCount{};
    for (int h = 0; h < 24; ++h) {
        // Both shifts last 12 hours: 8 to 19 is day, 20 to 23 and 0 to 7 is night. A count at
        // 19:59 goes to day, one at 20:00 to night.
        sCount& shift = h >= 8 && h <= 19 ? e.day : e.night;
        shift.ok += e.value1[h];
        shift.ng += e.value2[h];
        e.total.ok += e.value1[h];
        e.total.ng += e.value2[h];
    }
}

// A camera record (or the all-camera record): sums of its detections, its own hours as their sum,
// then its own sums.
template <class Record>
void RecomputeOver(Record& r)
{
    for (CountDetect& d : r.detects)
        Sums(d);
    // The record's own hours are added up afresh, so whatever they held before, including values
    // loaded from the file, is discarded. Without the reset, each further call would add the
    // detections once more.
    r.value1.fill(0);
    r.value2.fill(0);
    for (const CountDetect& d : r.detects)
        for (int h = 0; h < 24; ++h) {
            r.value1[h] += d.value1[h];
            r.value2[h] += d.value2[h];
        }
    Sums(r);
}

// Removes a named connection. The handle lives in an inner block because Qt requires that no
// QSqlDatabase object still refers to a connection when it is removed.
void Drop(const QString& name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

// The thread that owns the store's database connection; jobs run one after the other. Plain
// standard-library threading, so that a race detector sees every hand-over.
class ResStatisticsParam::StoreThread {
public:
    StoreThread() : thread_([this] { run(); }) {}
    // Jobs already queued still run: run() leaves its loop only when the queue is empty.
    ~StoreThread()
    {
        {
            // quit_ is set under the mutex so that the change cannot fall between the worker's
            // test of its condition and its going to sleep, which would lose the wake-up.
            std::lock_guard<std::mutex> g(m_);
            quit_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    // Returns only after the job has run, which is why jobs may capture the caller's local
    // variables by reference.
    void call(const std::function<void()>& job)
    {
        // A job that calls back into the store is already on this thread; queuing it would make
        // the thread wait for itself forever.
        if (std::this_thread::get_id() == thread_.get_id()) {
            job();
            return;
        }
        std::packaged_task<void()> task(job);
        std::future<void> done = task.get_future();
        {
            std::lock_guard<std::mutex> g(m_);
            jobs_.push_back(std::move(task));
        }
        cv_.notify_one();
        done.wait();
    }

private:
    void run()
    {
        for (;;) {
            std::packaged_task<void()> job;
            {
                std::unique_lock<std::mutex> l(m_);
                cv_.wait(l, [this] { return quit_ || !jobs_.empty(); });
                // The wait ended with nothing queued, so quit_ must be set.
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs with m_ released, so other threads can queue jobs meanwhile.
            job();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::packaged_task<void()>> jobs_;
    bool quit_ = false;
    std::thread thread_;  // last: starts once the queue exists
};

// ---------------------------------------------------------------------------------------------------
// Pure parts

QDate ResStatisticsParam::StatisticsDate(const QDateTime& t)
{
    // A day runs from 08:00 to 08:00: 07:59 on 5 March still belongs to 4 March, 08:00 to 5 March.
    return t.time().hour() < 8 ? t.date().addDays(-1) : t.date();
}

qint64 ResStatisticsParam::StartOfDay(const QDate& date)
{
    // The next day's start is its own 08:00, not the day start plus 86,400 s: a summer-time change
    // makes a day 23 or 25 hours long.
    return QDateTime(date, QTime(8, 0)).toSecsSinceEpoch();
}

QString ResStatisticsParam::ValueText(const std::array<int, 24>& hours)
{
    QString text;
    text.reserve(24 * 3);
    for (int v : hours)
        text += QString::number(v) + QLatin1Char(' ');
    return text;
}

// Reverse of ValueText, tolerant of damaged text: missing hours stay 0, an unreadable number
// becomes 0 and tokens after the 24th are ignored. "5 x 7" gives 5, 0, 7 and 21 zeros.
std::array<int, 24> ResStatisticsParam::ParseValue(const QString& text)
{
    std::array<int, 24> hours{};
    const QStringList tokens = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int h = 0; h < 24 && h < tokens.size(); ++h) {
        bool ok = false;
        const int v = tokens[h].toInt(&ok);
        hours[h] = ok ? v : 0;
    }
    return hours;
}

// The hours of the single detections of each camera are the source; everything else is derived
// from them, from the inside out. With 3 OK at 9:00 on camera 0 and 2 on camera 1, both detection
// 0, the all-camera detection 0 gets 5 for that hour, and then so do the overall hours, day and
// total.
void ResStatisticsParam::Recompute(CountAllCamera& all)
{
    for (CountCamera& cam : all.cameras)
        RecomputeOver(cam);
    for (int d = 0; d < 8; ++d) {
        CountDetect& sum = all.detects[d];
        sum.value1.fill(0);
        sum.value2.fill(0);
        for (const CountCamera& cam : all.cameras)
            for (int h = 0; h < 24; ++h) {
                sum.value1[h] += cam.detects[d].value1[h];
                sum.value2[h] += cam.detects[d].value2[h];
            }
    }
    // Must come last, since it adds up the all-camera detections filled just above.
    RecomputeOver(all);
}

void ResStatisticsParam::LoadCount(CountAllCamera& all, QSqlQuery& query)
{
    // Cleared first, so a query that fails leaves zeros and not the counts of another day.
    all = CountAllCamera{};
    const int cameras = Clamped(numCamera);
    const int detections = Clamped(gDNum);
    static const QRegularExpression key(QStringLiteral("^C([0-8])_D([0-8])$"));
    if (query.exec(QStringLiteral("select name, value1, value2 from resstatistics"))) {
        while (query.next()) {
            const QRegularExpressionMatch m = key.match(query.value(0).toString());
            if (!m.hasMatch())
                continue;
            const int k = m.captured(1).toInt();
            const int d = m.captured(2).toInt();
            // Rows of cameras or detections not in use are skipped, so they do not enter the sums.
            // With two cameras and one detection, C1_D0 is taken while C2_D0 and C0_D1 are not.
            // The sum rows (8) pass, but Recompute replaces their values.
            if ((k != 8 && k >= cameras) || (d != 8 && d >= detections))
                continue;
            CountDetect& e = EntryOf(all, k, d);
            e.value1 = ParseValue(query.value(1).toString());
            e.value2 = ParseValue(query.value(2).toString());
        }
    } else {
        qWarning() << "statistics: cannot read a day:" << query.lastError().text();
    }
    // Ends the read on the file, which an open SELECT would otherwise keep locked.
    query.finish();
    Recompute(all);
}

// ---------------------------------------------------------------------------------------------------
// The store

ResStatisticsParam::ResStatisticsParam() : thread_(std::make_unique<StoreThread>())
{
    // Taken once, so that the start of the day and the roll-over check below judge the same
    // moment.
    const QDateTime now = platform::now();

    bool opened = false;
    // A Qt database connection may be used only by the thread that created it, so even the first
    // opening goes through the store thread.
    onStore([&] {
        Lock l(lock_);
        opened = openCurrent();
    });
    if (!opened) {
        qWarning() << "statistics: ResStatistics.db cannot be used; it is kept aside and started afresh";
        if (gpWarnBox)
            gpWarnBox->ShowModal(gaLanStr[544][gLan]);
        onStore([&] {
            Lock l(lock_);
            // Closed before the file is renamed or removed, so the connection does not go on using
            // the old file.
            closeCurrent();
            // Kept for the supplier: the counts in a damaged file may still be readable.
            const QString kept = statfiles::FreeName(QStringLiteral("ResStatistics.db.damaged"));
            // If the file cannot be set aside it is deleted, since openCurrent creates a fresh one
            // only when none exists.
            if (!QFile::rename(statfiles::CurrentFile(), kept))
                QFile::remove(statfiles::CurrentFile());
            openCurrent();
        });
        platform::runner().reboot();
    }

    bool rolled = false;
    onStore([&] {
        Lock l(lock_);
        QSqlQuery q(QSqlDatabase::database(kConnection, false));
        // The counts and the day must both be loaded before the date check: a roll-over saves
        // curCount into the file it archives, under the name in curDate. With curCount still
        // empty, it would write zeros over the stored day.
        LoadCount(curCount, q);
        readTime(now);
        rolled = checkDateAt(now);
    });
    if (rolled)
        emit dayChanged();
}

ResStatisticsParam::~ResStatisticsParam()
{
    // The connection is closed and removed on the thread that created it, so this has to happen
    // before that thread is ended below.
    onStore([this] {
        Lock l(lock_);
        closeCurrent();
        QSqlDatabase::removeDatabase(kConnection);
    });
    thread_.reset();
    if (gpResStatisticsParam == this)
        gpResStatisticsParam = nullptr;
}

// Callers on other threads must not hold lock_: the jobs take it on the store thread, and both
// sides would wait for each other.
void ResStatisticsParam::onStore(const std::function<void()>& job) const { thread_->call(job); }

// Runs on the store thread with lock_ held. The rows are completed before the check, so a file
// that merely lacks the table is repaired and not rejected.
bool ResStatisticsParam::openCurrent()
{
    const QString file = statfiles::CurrentFile();
    if (!QFileInfo::exists(file))
        statfiles::FreshDayFile(file);
    QSqlDatabase db = statfiles::Connection(kConnection, file);
    if (!db.open())
        return false;
    return ensureRows() && stationdb::Usable(db, QStringLiteral("resstatistics"));
}

// Makes sure the 81 rows C0_D0 to C8_D8 exist. saveLocked relies on this: it only updates, and an
// SQL update that matches no row succeeds without storing anything.
bool ResStatisticsParam::ensureRows()
{
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    QSqlQuery q(db);
    // The layout is fully known, so a file without the table or with rows missing is completed
    // rather than counted in memory only.
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS resstatistics (name TEXT, value1 TEXT, value2 TEXT)")))
        return false;
    QSet<QString> present;
    if (!q.exec(QStringLiteral("select name from resstatistics")))
        return false;
    while (q.next())
        present.insert(q.value(0).toString());
    QStringList missing;
    for (int k = 0; k <= 8; ++k)
        for (int d = 0; d <= 8; ++d) {
            const QString name = QStringLiteral("C%1_D%2").arg(k).arg(d);
            if (!present.contains(name))
                missing << name;
        }
    if (missing.isEmpty())
        return true;
    qWarning() << "statistics: ResStatistics.db lacked" << missing.size() << "rows; they were added";
    const QString none = ValueText({});
    // The missing rows are added together or not at all, and in one write to the disk.
    db.transaction();
    q.prepare(QStringLiteral("insert into resstatistics (name, value1, value2) values (?, ?, ?)"));
    for (const QString& name : missing) {
        q.addBindValue(name);
        q.addBindValue(none);
        q.addBindValue(none);
        if (!q.exec()) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

void ResStatisticsParam::closeCurrent()
{
    if (!QSqlDatabase::contains(kConnection))
        return;
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    if (db.isOpen())
        db.close();
}

// Writes the whole of curCount, not just a change, so a count that failed to reach the file is
// stored by the next save that succeeds. Expects lock_ to be held and the store thread to be
// running it.
bool ResStatisticsParam::saveLocked()
{
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    // The file may be closed after an earlier failed opening; each save tries again.
    if (!db.isOpen() && !openCurrent()) {
        qWarning() << "statistics: ResStatistics.db does not open; the counts stay in memory";
        return false;
    }
    // One transaction: a day is never left half written, and one sync instead of 81.
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update resstatistics set value1 = ?, value2 = ? where name = ?"));
    const int cameras = Clamped(numCamera);
    const int detections = Clamped(gDNum);
    auto row = [&](int k, int d) {
        const CountDetect& e = EntryOf(curCount, k, d);
        q.addBindValue(ValueText(e.value1));
        q.addBindValue(ValueText(e.value2));
        q.addBindValue(QStringLiteral("C%1_D%2").arg(k).arg(d));
        return q.exec();
    };
    bool ok = true;
    for (int k = 0; ok && k <= cameras; ++k) {
        // The extra last pass stands for the sum over all cameras. With two cameras k runs 0, 1, 2
        // and writes C0, C1 and C8; each pass writes its detections and then D8.
        const int camera = k == cameras ? 8 : k;
        for (int d = 0; ok && d < detections; ++d)
            ok = row(camera, d);
        ok = ok && row(camera, 8);
    }
    if (ok && db.commit())
        return true;
    qWarning() << "statistics: the day could not be saved:" << q.lastError().text() << db.lastError().text();
    db.rollback();
    return false;
}

// Restores the start of the current day from restime.txt. A missing, unreadable or out-of-range
// value falls back to the day of `now`.
void ResStatisticsParam::readTime(const QDateTime& now)
{
    bool ok = false;
    QFile f(kTimeFile);
    if (f.open(QIODevice::ReadOnly)) {
        const qlonglong v = QString::fromLatin1(f.read(64)).trimmed().toLongLong(&ok);
        // dayStart has 32 bits, so a larger number would be cut to a wrong time.
        ok = ok && v > 0 && v <= 0xFFFFFFFFLL;
        if (ok)
            dayStart = quint32(v);
    }
    QDate day = ok ? StatisticsDate(QDateTime::fromSecsSinceEpoch(dayStart)) : StatisticsDate(now);
    // The stored moment is moved to 08:00 of its day and written back if it differed: a stored
    // 10:30 on 5 March becomes 08:00 on 5 March.
    const bool rewrite = !ok || StartOfDay(day) != dayStart;
    dayStart = quint32(StartOfDay(day));
    curDate = day.toString(QStringLiteral("yyyy-MM-dd"));
    if (rewrite)
        writeTime();
}

void ResStatisticsParam::writeTime()
{
    // QSaveFile replaces the old file only on commit, so an interrupted write leaves the previous
    // value readable.
    QSaveFile f(kTimeFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(dayStart)) < 0 || !f.flush() || !f.commit())
        qWarning() << "statistics: restime.txt could not be written";
}

// Rolls over when `now` lies outside the current day and tells whether it did. The callers emit
// dayChanged on true, once the lock is released.
bool ResStatisticsParam::checkDateAt(const QDateTime& now)
{
    const qint64 t = now.toSecsSinceEpoch();
    const QDate current = QDate::fromString(curDate, QStringLiteral("yyyy-MM-dd"));
    const qint64 end = StartOfDay(current.addDays(1));
    if (t >= qint64(dayStart) && t < end)
        return false;
    // A clock set back by less than a day keeps counting into the current day; further back it
    // rolls over, and the day it lands on is merged with its archive later, never overwritten.
    if (t < qint64(dayStart) && qint64(dayStart) - t <= 86400)
        return false;
    // The step goes straight to the day of `now`: after three days switched off there is one
    // roll-over, and the days between get no file.
    const QDate next = StatisticsDate(now);
    const QString before = curDate;
    NextDay(next.toString(QStringLiteral("yyyy-MM-dd")));
    // NextDay reports failure by leaving curDate as it was. dayStart and restime.txt move on only
    // after success, so the next check tries again.
    if (curDate == before)
        return false;  // the day could not be archived: it stays current, nothing is lost
    dayStart = quint32(StartOfDay(next));
    writeTime();
    return true;
}

void ResStatisticsParam::NextDay(const QString& date)
{
    // The last state must be in the file, and the file closed, before it is moved to the archive.
    saveLocked();
    closeCurrent();
    const QString archive = statfiles::ArchiveDir().absoluteFilePath(curDate + QStringLiteral(".db"));
    if (!archiveCurrent(archive)) {
        // A failed roll-over is repeated at each check, hence at each count; the warning is given
        // once per run.
        static bool told = false;
        if (!told)
            qWarning() << "statistics: the day" << curDate << "could not be archived; it stays current";
        told = true;
        // The file is still in place and is opened again, so counting continues in the old day.
        openCurrent();
        return;
    }
    curDate = date;
    curCount = CountAllCamera{};
    if (!openCurrent())
        qWarning() << "statistics: the new day file does not open";
    // Also covers an old file that was archived but could not be removed: openCurrent has then
    // opened it again, and this save sets its rows in use to zero.
    saveLocked();
}

// Returns true once the day's counts are stored in the archive folder. It tries a move, then a
// copy; if that date is already archived it merges, and the last resort is a file of its own
// beside the archive.
bool ResStatisticsParam::archiveCurrent(const QString& archive)
{
    const QString current = statfiles::CurrentFile();
    QDir().mkpath(QFileInfo(archive).absolutePath());
    if (!QFileInfo::exists(archive)) {
        if (QFile::rename(current, archive))
            return true;
        // Once the copy exists the day counts as archived, even if the original cannot be removed.
        if (QFile::copy(current, archive))
            return QFile::remove(current) || true;
    } else if (mergeInto(archive)) {
        QFile::remove(current);
        qInfo() << "statistics: the day was merged into its existing archive" << archive;
        return true;
    }
    // The archive of that date exists and cannot take the counts: keep them beside it.
    const QString beside = statfiles::FreeArchiveName(archive);
    qWarning() << "statistics: the day is archived as" << beside;
    return QFile::rename(current, beside);
}

// Adds the closed current file to an existing archive, hour by hour. It does so in one
// transaction, so a failure leaves the archive as it was and the caller can store the day
// separately without counting it twice.
bool ResStatisticsParam::mergeInto(const QString& archive)
{
    bool ok = false;
    {
        QSqlDatabase db = statfiles::Connection(kMergeConnection, archive);
        if (db.open() && stationdb::Usable(db, QStringLiteral("resstatistics"))) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("ATTACH DATABASE ? AS cur"));
            q.addBindValue(QFileInfo(statfiles::CurrentFile()).absoluteFilePath());
            // SQLite refuses ATTACH inside a transaction, so it comes before the transaction
            // starts.
            if (q.exec()) {
                ok = db.transaction();
                QSqlQuery rows(db);
                // The left join also returns rows the archive lacks. Their archive columns are
                // null, which ParseValue reads as 24 zeros.
                ok = ok && rows.exec(QStringLiteral(
                               "select c.name, c.value1, c.value2, a.value1, a.value2, a.rowid "
                               "from cur.resstatistics c left join main.resstatistics a on a.name = c.name"));
                QSqlQuery w(db);
                while (ok && rows.next()) {
                    std::array<int, 24> ok1 = ParseValue(rows.value(1).toString());
                    std::array<int, 24> ng1 = ParseValue(rows.value(2).toString());
                    const std::array<int, 24> ok2 = ParseValue(rows.value(3).toString());
                    const std::array<int, 24> ng2 = ParseValue(rows.value(4).toString());
                    for (int h = 0; h < 24; ++h) {
                        ok1[h] += ok2[h];
                        ng1[h] += ng2[h];
                    }
                    // A null rowid means that the archive has no such row, so it is inserted.
                    // Otherwise the sum replaces the old value: 3 in the archive and 4 in the
                    // current file give 7.
                    if (rows.value(5).isNull())
                        w.prepare(QStringLiteral("insert into main.resstatistics (value1, value2, name) values (?, ?, ?)"));
                    else
                        w.prepare(QStringLiteral("update main.resstatistics set value1 = ?, value2 = ? where name = ?"));
                    w.addBindValue(ValueText(ok1));
                    w.addBindValue(ValueText(ng1));
                    w.addBindValue(rows.value(0).toString());
                    ok = w.exec();
                }
                // Both statements must be finished before the commit and the DETACH, which SQLite
                // refuses while a statement still uses the attached file.
                rows.finish();
                w.finish();
                ok = ok && db.commit();
                if (!ok) {
                    qWarning() << "statistics: merge into" << archive << "failed:" << db.lastError().text();
                    db.rollback();
                }
                q.exec(QStringLiteral("DETACH DATABASE cur"));
            }
        }
    }
    // Stands outside the block so that the queries and the handle using the connection are already
    // gone.
    Drop(kMergeConnection);
    return ok;
}

// ---------------------------------------------------------------------------------------------------
// Public operations

void ResStatisticsParam::AddAt(const QDateTime& when, bool ok, int camera, int detection)
{
    // 8 is refused here: the sum entries are derived, and Recompute would wipe out a count added
    // to them.
    if (camera < 0 || camera > 7 || detection < 0 || detection > 7 || !when.isValid()) {
        qWarning() << "statistics: count of camera" << camera << "detection" << detection << "ignored";
        return;
    }
    bool rolled = false;
    onStore([&] {
        Lock l(lock_);
        // Checked before counting and with the time of the count itself, so a part finished at
        // 08:00:00 goes into the new day.
        rolled = checkDateAt(when);
        CountDetect& e = EntryOf(curCount, camera, detection);
        (ok ? e.value1 : e.value2)[when.time().hour()] += 1;
        // Needed before the save, which writes the sum rows as well.
        Recompute(curCount);
        saveLocked();
    });
    // Emitted on the caller's thread after the job, with the lock released, so a directly
    // connected slot can call back into the store.
    if (rolled)
        emit dayChanged();
    emit counted();
}

void ResStatisticsParam::Add(bool ok, int camera, int detection) { AddAt(platform::now(), ok, camera, detection); }

void ResStatisticsParam::Add(int hour, bool ok, int camera, int detection)
{
    if (hour < 0 || hour > 23) {
        qWarning() << "statistics: count in hour" << hour << "ignored";
        return;
    }
    const QDateTime now = platform::now();
    // In the running hour the present moment is used, since 59:59 of that hour could still lie
    // ahead.
    if (now.time().hour() == hour) {
        AddAt(now, ok, camera, detection);
        return;
    }
    // The latest moment before now that lies in that hour.
    QDateTime at(now.date(), QTime(hour, 59, 59));
    // At 10:20, hour 9 gives today 09:59:59, while hour 14 is still to come today and gives
    // yesterday 14:59:59.
    if (at > now)
        at = QDateTime(now.date().addDays(-1), QTime(hour, 59, 59));
    AddAt(at, ok, camera, detection);
}

// Reads findCount, so new counts show up only after another setFindCount. An invalid index or
// shift gives 0.
int ResStatisticsParam::getCount(ShiftType shift, bool ok, int camera, int detection) const
{
    if (!ValidIndex(camera) || !ValidIndex(detection))
        return 0;
    Lock l(lock_);
    const CountDetect& e = EntryOf(findCount, camera, detection);
    const sCount* s = nullptr;
    switch (shift) {
    case ShiftType::Morning:
        s = &e.day;
        break;
    case ShiftType::Night:
        s = &e.night;
        break;
    case ShiftType::Total:
        s = &e.total;
        break;
    }
    return s ? (ok ? s->ok : s->ng) : 0;
}

// Hours of findCount in the order of the shift: 12 values for a shift, 24 from midnight for the
// total, an empty list for an invalid index.
QList<int> ResStatisticsParam::getRes(ShiftType shift, bool ok, int camera, int detection) const
{
    if (!ValidIndex(camera) || !ValidIndex(detection))
        return {};
    Lock l(lock_);
    const CountDetect& e = EntryOf(findCount, camera, detection);
    const std::array<int, 24>& hours = ok ? e.value1 : e.value2;
    QList<int> out;
    switch (shift) {
    case ShiftType::Morning:
        for (int h = 8; h <= 19; ++h)
            out << hours[h];
        break;
    case ShiftType::Night:
        // The night crosses midnight: i = 3 gives hour 23, i = 4 gives hour 0 and i = 11 gives
        // hour 7.
        for (int i = 0; i < 12; ++i)
            out << hours[(20 + i) % 24];
        break;
    case ShiftType::Total:
        for (int h = 0; h < 24; ++h)
            out << hours[h];
        break;
    }
    return out;
}

void ResStatisticsParam::setFindCount()
{
    Lock l(lock_);
    findCount = curCount;
    Recompute(findCount);
}

void ResStatisticsParam::setFindCount(QSqlQuery query)
{
    // Read into a local record first, so the lock is held only for the copy and readers do not see
    // a half-loaded day. The query runs on the calling thread, so its connection must belong to
    // that thread.
    CountAllCamera day;
    LoadCount(day, query);
    Lock l(lock_);
    findCount = day;
}

void ResStatisticsParam::clcCount()
{
    Lock l(lock_);
    Recompute(findCount);
}

bool ResStatisticsParam::save()
{
    bool ok = false;
    onStore([&] {
        Lock l(lock_);
        ok = saveLocked();
    });
    return ok;
}

void ResStatisticsParam::checkDate()
{
    const QDateTime now = platform::now();
    bool rolled = false;
    onStore([&] {
        Lock l(lock_);
        rolled = checkDateAt(now);
    });
    if (rolled)
        emit dayChanged();
}

QString ResStatisticsParam::CurDate() const
{
    // The mutex is recursive, so a thread that keeps the lock from HoldFiles can still call this,
    // as the export does.
    Lock l(lock_);
    return curDate;
}

quint32 ResStatisticsParam::DayStart() const
{
    Lock l(lock_);
    return dayStart;
}

CountAllCamera ResStatisticsParam::CurrentCount() const
{
    // Returns a copy, which stays consistent after the lock is released.
    Lock l(lock_);
    return curCount;
}

// While the caller keeps the returned lock, store jobs wait, so no count or roll-over touches the
// files. The holder must not call Add, save or checkDate: they wait for a job that itself waits
// for this lock. Call checkDate beforehand and hold only briefly.
std::unique_lock<std::recursive_mutex> ResStatisticsParam::HoldFiles() const
{
    return std::unique_lock<std::recursive_mutex>(lock_);
}
