#include "core/records.h"

#include "core/factorydb.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "network/cnt_net.h"
#include "platform/clock.h"
#include "platform/power.h"
#include "widgets/warnbox.h"

#include <QDate>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <glog/logging.h>

std::atomic<int> gAllNum[8];
std::atomic<int> gFailNum[8];

namespace records {

namespace {

const QString kRecordDb = QStringLiteral("RECORD.db");
const QString kRecordNullDb = QStringLiteral("RECORDNULL.db");
const QString kTimeFile = QStringLiteral("time.txt");
const QString kCountFile = QStringLiteral("count.txt");

// A private connection to one file, removed again when the object goes.
class TempConnection {
public:
    explicit TempConnection(const QString& file)
        : name_(QStringLiteral("records-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        db.open();
    }
    ~TempConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

bool AppendRecords(const QString& recordDb, const QString& archiveDb)
{
    TempConnection c(archiveDb);
    QSqlDatabase db = c.db();
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("ATTACH DATABASE ? AS day")))
        return false;
    q.addBindValue(QFileInfo(recordDb).absoluteFilePath());
    if (!q.exec())
        return false;
    bool ok = db.transaction();
    ok = ok && q.exec(QStringLiteral(
             "INSERT INTO main.RECORD (recordtime, recordpassword, remarks) "
             "SELECT recordtime, recordpassword, remarks FROM day.RECORD"));
    if (ok)
        ok = db.commit();
    else
        db.rollback();
    if (!ok)
        qWarning() << "record archive: cannot append to" << archiveDb << q.lastError().text();
    q.finish();
    q.exec(QStringLiteral("DETACH DATABASE day"));
    return ok;
}

}  // namespace

QString LevelText(int accessLevel)
{
    switch (accessLevel) {
    case ACCESS_ADVANCED:
        return gaLanStr[154][gLan];
    case ACCESS_PRIMARY:
        return gaLanStr[155][gLan];
    default:
        return gaLanStr[156][gLan];
    }
}

bool IsPlainDate(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return shape.match(text).hasMatch() && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

bool ArchiveDayFile(const QString& recordDb, const QString& archiveDb)
{
    if (!QFile::exists(recordDb))
        return true;  // nothing to keep
    if (!QFile::exists(archiveDb)) {
        if (QFile::rename(recordDb, archiveDb))
            return true;
        if (QFile::copy(recordDb, archiveDb)) {
            QFile::remove(recordDb);
            return true;
        }
        return false;
    }
    // The archive of that day exists already (the clock was set back): keep both days' records.
    if (AppendRecords(recordDb, archiveDb)) {
        QFile::remove(recordDb);
        return true;
    }
    // The archive cannot take them (damaged): keep the day's file beside it under a free name.
    const QFileInfo a(archiveDb);
    for (int n = 2; n < 1000; ++n) {
        const QString other = a.absolutePath() + QLatin1Char('/') + a.completeBaseName()
            + QStringLiteral(".%1.db").arg(n);
        if (!QFile::exists(other))
            return QFile::rename(recordDb, other);
    }
    return false;
}

bool FreshDayFile(const QString& recordDb, const QString& nullDb)
{
    if (!QFile::exists(nullDb) && !factorydb::MakeRecordNullDb(nullDb))
        return false;
    if (QFile::exists(recordDb) && !QFile::remove(recordDb))
        return false;
    if (!QFile::copy(nullDb, recordDb))
        return false;
    QFile(recordDb).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

void ReadCounters(const QString& path)
{
    QFile f(path);
    QList<QByteArray> words;
    if (f.open(QIODevice::ReadOnly))
        words = f.read(4096).simplified().split(' ');
    for (int i = 0; i < 16; ++i) {
        bool ok = false;
        const qint64 v = i < words.size() ? words[i].toLongLong(&ok) : 0;
        const int kept = ok && v >= 0 && v <= 100000000 ? int(v) : 0;
        (i % 2 == 0 ? gAllNum : gFailNum)[i / 2].store(kept);
    }
}

bool WriteCounters(const QString& path)
{
    QByteArray text;
    for (int i = 0; i < 8; ++i)
        text += QByteArray::number(gAllNum[i].load()) + ' ' + QByteArray::number(gFailNum[i].load()) + ' ';
    // Through a temporary file and a rename: a power cut leaves the old or the new counters.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text);
    return f.commit();
}

Queue::Queue(QObject* parent) : QObject(parent)
{
    retry.setSingleShot(true);
    retry.setInterval(kRetryMs);
}

namespace {

// Writes the waiting records into the window's RECORD.db, all or none. A record waits on the GUI
// thread only for the connection's brief busy timeout; what is not written stays in the queue and
// is tried again later.
bool WriteWaiting(MoJuWizard& w)
{
    Queue& queue = *w.recordQueue;
    if (queue.waiting.isEmpty())
        return true;
    if (!w.dbRecord.isValid())
        return false;  // RECORD.db has not been opened yet: written with the first record after
    bool ok = true;
    if (!w.dbRecord.isOpen()) {
        // A RECORD.db that went missing is replaced by an empty one instead of dropping every record.
        if (!QFile::exists(w.dbRecord.databaseName()))
            FreshDayFile(w.dbRecord.databaseName(), kRecordNullDb);
        ok = w.dbRecord.open();
    }
    QString why;
    if (ok && !w.dbRecord.transaction()) {
        ok = false;
        why = w.dbRecord.lastError().text();
    }
    if (ok) {
        QSqlQuery q(w.dbRecord);
        ok = q.prepare(QStringLiteral("INSERT INTO RECORD (recordtime, recordpassword, remarks) VALUES (?, ?, ?)"));
        if (!ok)
            why = q.lastError().text();
        for (int i = 0; ok && i < queue.waiting.size(); ++i) {
            const Queue::Record& r = queue.waiting[i];
            q.bindValue(0, r.time);
            q.bindValue(1, r.level);
            q.bindValue(2, r.text);
            if (!q.exec()) {
                ok = false;
                why = q.lastError().text();
                break;
            }
        }
        q.finish();
        if (ok && !w.dbRecord.commit()) {
            ok = false;
            why = w.dbRecord.lastError().text();
        }
        if (!ok)
            w.dbRecord.rollback();
    } else if (why.isEmpty()) {
        why = w.dbRecord.lastError().text();
    }

    if (ok) {
        if (queue.told || queue.dropped)
            LOG(WARNING) << "operation records: " << queue.waiting.size() << " written late, " << queue.dropped
                         << " lost while RECORD.db could not be written";
        queue.waiting.clear();
        queue.told = false;
        queue.dropped = 0;
        return true;
    }
    if (!queue.told) {
        queue.told = true;
        LOG(WARNING) << "operation records cannot be written (" << why.toStdString() << "); they wait";
        if (gpWarnBox)
            gpWarnBox->ShowNotice(gaLanStr[1102][gLan]);
    }
    queue.retry.start();
    return false;
}

}  // namespace

}  // namespace records

void MoJuWizard::InsertRecord(const QString& text)
{
    // The connection belongs to the GUI thread; a record from another thread is written there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, text] { InsertRecord(text); }, Qt::QueuedConnection);
        return;
    }
    const QDateTime now = platform::now();
    const QString level = records::LevelText(accessLevel);
    // The network link gets the record first; it queues it even while no client is connected
    // (and while the record itself waits for RECORD.db).
    if (gpWPara && gpWPara->cntNet && gpNet && gpNet->serverOpen)
        gpNet->CNT_SendRecord(now, level, text);
    if (!recordQueue) {
        recordQueue = new records::Queue(this);
        connect(&recordQueue->retry, &QTimer::timeout, this, [this] { records::WriteWaiting(*this); });
    }
    records::Queue& queue = *recordQueue;
    if (queue.waiting.size() >= records::Queue::kMaxWaiting) {
        queue.waiting.removeFirst();
        ++queue.dropped;
    }
    queue.waiting.append({now.toString(QStringLiteral("hh.mm.ss")), level, text});
    // While earlier records wait for their retry, this one joins them without another wait.
    if (!queue.retry.isActive())
        records::WriteWaiting(*this);
}

void MoJuWizard::ClearRecord()
{
    if (!dbRecord.isValid())
        return;
    if (!dbRecord.isOpen() && !dbRecord.open())
        return;
    QSqlQuery q(dbRecord);
    q.exec(QStringLiteral("DELETE FROM RECORD"));
}

void MoJuWizard::SlotCheckDate()
{
    const QDate today = platform::now().date();
    const QString todayText = today.toString(QStringLiteral("yyyy-MM-dd"));
    if (todayText == recordDate)
        return;
    // Records still waiting belong to the day that ends: they go into its file when it takes them.
    if (recordQueue)
        records::WriteWaiting(*this);
    if (dbRecord.isOpen())
        dbRecord.close();

    // The archive is named by the day the file stands for. A date that is not a plain date (a
    // damaged time.txt) never names a file: the file's own last change gives the day instead.
    QString day = recordDate;
    if (!records::IsPlainDate(day)) {
        const QDateTime changed = QFileInfo(records::kRecordDb).lastModified();
        day = (changed.isValid() ? changed.date() : today.addDays(-1)).toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (recordDir.path() != QStringLiteral("./RECORD"))
        recordDir = QDir(QStringLiteral("./RECORD"));
    if (!recordDir.exists())
        QDir().mkpath(recordDir.path());
    const QString archive = recordDir.absoluteFilePath(day + QStringLiteral(".db"));
    if (records::ArchiveDayFile(records::kRecordDb, archive))
        records::FreshDayFile(records::kRecordDb, records::kRecordNullDb);
    else
        qWarning() << "record archive: RECORD.db kept, it could not be moved to" << archive;

    recordDate = todayText;
    QFile f(records::kTimeFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(todayText.toLatin1());
}

void MoJuWizard::CountRead() { records::ReadCounters(records::kCountFile); }

void MoJuWizard::CountWrite() { records::WriteCounters(records::kCountFile); }

void MoJuWizard::FLushAll()
{
    // Before a reboot or power-off: nothing of the three databases may stay unwritten.
    if (recordQueue)
        records::WriteWaiting(*this);
    snQuery = QSqlQuery();
    paramQuery = QSqlQuery();
    if (dbT.isOpen())
        dbT.close();
    if (dbIn.isOpen())
        dbIn.close();
    if (dbRecord.isOpen())
        dbRecord.close();
    platform::power::Pause(500);
}
