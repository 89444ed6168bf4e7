#pragma once
// Operation records and run counters: the helpers behind MoJuWizard::InsertRecord, SlotCheckDate,
// CountRead and CountWrite, usable without a main window.
#include <QString>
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

}  // namespace records
