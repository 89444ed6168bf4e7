#pragma once
// Production statistics: the hourly OK and NG counts of every camera and detection for the current
// statistics day (08:00 local time to the next 08:00, named by the date of its 08:00), kept in
// ResStatistics.db and archived as ./ResStatistics/<yyyy-MM-dd>.db when the day has ended.
//
// One store exists while result statistics are on (gpResStatisticsParam). The image writer thread
// counts into it while the statistics screen reads it on the GUI thread: every access is serialised
// by one lock, and the store's database connection lives on a thread of its own, so no connection is
// ever used from two threads. The screen hears of new counts and of a new day through the queued
// signals counted() and dayChanged(), never by a call from the writer thread.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSqlQuery>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

// The sums of one shift.
struct sCount {
    int ng = 0;
    int ok = 0;
};

// One detection's counts for one day: OK (value1) and NG (value2) per hour 0..23, and the sums of the
// morning shift (`day`, hours 8..19), the night shift (hours 20..23 and 0..7) and the whole day.
struct CountDetect {
    std::array<int, 24> value1{};
    std::array<int, 24> value2{};
    sCount day;
    sCount night;
    sCount total;
};

// One camera: its own fields hold the sum over its detections.
struct CountCamera : CountDetect {
    std::array<CountDetect, 8> detects{};
};

// All cameras: its own fields hold the grand total, detects[d] detection d over all cameras.
struct CountAllCamera : CountCamera {
    std::array<CountCamera, 8> cameras{};
};

enum class ShiftType { Morning = 0, Night = 1, Total = 2 };

class ResStatisticsParam : public QObject {
    Q_OBJECT
public:
    // Opens ResStatistics.db (copied from ResStatisticsNULL.db when missing), loads the current day
    // and rolls it over when it has ended. A file that cannot be used is kept aside, replaced by the
    // template after message 544, and the panel reboots.
    ResStatisticsParam();
    ~ResStatisticsParam() override;

    // One stored picture of camera `camera`, detection `detection` (both from 0), OK or NG, counted in
    // the hour of the current time; the roll-over and the hour come from one reading of the clock.
    // Thread-safe; this is the image writer thread's call.
    void Add(bool ok, int camera, int detection);
    // The same, counted in hour `hour` (0..23) of the current local day: a picture stored at 07:59 and
    // counted a moment after 08:00 still belongs to the day that is ending.
    void Add(int hour, bool ok, int camera, int detection);
    // The same at a given moment.
    void AddAt(const QDateTime& when, bool ok, int camera, int detection);

    // The shown record (findCount): shift sums and hourly lists of one entry. Camera 8 is all
    // cameras, detection 8 all detections of the camera.
    int getCount(ShiftType shift, bool ok, int camera, int detection) const;
    QList<int> getRes(ShiftType shift, bool ok, int camera, int detection) const;
    // findCount := the current day.
    void setFindCount();
    // findCount := the day that `query`'s connection is open on (another day's file). Runs on the
    // caller's thread with the caller's connection.
    void setFindCount(QSqlQuery query);
    // Recomputes the sums and aggregates of findCount.
    void clcCount();

    // Writes the current day into ResStatistics.db, in one transaction.
    bool save();
    // Rolls the day over when the current time lies outside the current day.
    void checkDate();

    // Name of the current day, "yyyy-MM-dd"; its start as seconds since 1970.
    QString CurDate() const;
    quint32 DayStart() const;
    // A copy of the current day.
    CountAllCamera CurrentCount() const;
    // Keeps counts and roll-overs out while the holder reads the day files (the workbook export).
    std::unique_lock<std::recursive_mutex> HoldFiles() const;

    // The statistics day of a moment: its date (yesterday's before 08:00) and the start of a day.
    static QDate StatisticsDate(const QDateTime& t);
    static qint64 StartOfDay(const QDate& date);

    // Value text of 24 hourly counts ("0 0 ... 0 ", each number followed by a blank) and back
    // (at most 24 numbers; a missing hour or a token that is not a number counts 0).
    static QString ValueText(const std::array<int, 24>& hours);
    static std::array<int, 24> ParseValue(const QString& text);
    // Sums and aggregates of a whole record.
    static void Recompute(CountAllCamera& all);
    // Loads a day through `query`: the rows of cameras below numCamera and detections below gDNum,
    // then the sums; rows that are missing stay zero.
    static void LoadCount(CountAllCamera& all, QSqlQuery& query);

signals:
    // A picture was counted (connect queued: it is emitted on the counting thread).
    void counted();
    // The current day changed; the screen refills its day list.
    void dayChanged();

private:
    class StoreThread;

    // All below run on the store's thread, with the lock held.
    bool openCurrent();
    bool ensureRows();
    bool saveLocked();
    bool checkDateAt(const QDateTime& now);
    void readTime(const QDateTime& now);
    void writeTime();
    void NextDay(const QString& date);
    bool archiveCurrent(const QString& archive);
    bool mergeInto(const QString& archive);
    void closeCurrent();

    // Runs `job` on the store's thread and waits for it.
    void onStore(const std::function<void()>& job) const;

    CountAllCamera curCount;
    CountAllCamera findCount;
    quint32 dayStart = 0;
    QString curDate;

    mutable std::recursive_mutex lock_;
    std::unique_ptr<StoreThread> thread_;
};

extern ResStatisticsParam* gpResStatisticsParam;
