#pragma once
// Operation records and run counters: the helpers behind MoJuWizard::InsertRecord, SlotCheckDate,
// CountRead and CountWrite, usable without a main window.
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>

// Run counters per camera slot: inspections and NG inspections. The image writer thread adds to
// them; count.txt keeps them across restarts.
extern std::atomic<int> gAllNum[8];
extern std::atomic<int> gFailNum[8];

namespace records {

// The access-level text stored with a record, in the current language.
QString LevelText(int accessLevel);

// True when `text` is a calendar date "yyyy-MM-dd" and nothing else, so that it can name a file.
bool IsPlainDate(const QString& text);

// Moves the day file `recordDb` into the archive `archiveDb`. When the archive already exists its
// records are kept and the day's records are appended to it. Returns false when the day's records
// could not be put anywhere (then `recordDb` is left where it was).
bool ArchiveDayFile(const QString& recordDb, const QString& archiveDb);

// Puts a fresh empty record database at `recordDb` from `nullDb`, making the empty database first
// when it is missing.
bool FreshDayFile(const QString& recordDb, const QString& nullDb);

// count.txt: 16 numbers, for each camera slot its inspections then its NG inspections, each
// followed by one blank. Reading sets a missing or out-of-range (outside 0..100000000) value to 0.
void ReadCounters(const QString& path);
bool WriteCounters(const QString& path);

// Operation records that could not be written yet (RECORD.db locked by another program, or not
// writable), oldest first. They are written, in order and with the time they were made, as soon as
// the file takes them again: at the next try (every two seconds while any wait) or before the day's
// file is archived. The operator is told once per outage.
class Queue : public QObject {
public:
    struct Record {
        QString time;   // "hh.mm.ss"
        QString level;  // access-level text
        QString text;
    };
    explicit Queue(QObject* parent);

    // At most this many wait; beyond that the oldest go (with a line in the log).
    static constexpr int kMaxWaiting = 10000;
    static constexpr int kRetryMs = 2000;

    QList<Record> waiting;
    QTimer retry;       // single-shot, started after a failed write
    bool told = false;  // the operator was told of this outage
    int dropped = 0;    // records lost to the limit in this outage
};

}  // namespace records
