#pragma once
// Opening the station's three SQLite files under their named connections. Qt's SQLite driver
// "opens" a missing or damaged file without complaint, so a file counts as good only when SQLite
// reads every page of it without fault and its expected table is there.
//  - A file that another program holds locked is waited for (a bounded time, with a notice) and is
//    never replaced: it holds the operator's settings.
//  - A missing or damaged file is replaced by its factory copy after a modal warning in English;
//    the damaged file is kept beside it (PARAM.db.damaged, then PARAM.db.damaged.2, ...; an earlier
//    copy is never overwritten). A factory copy that is damaged too is rebuilt from the program's
//    own code first, so the restored file always opens and the next start runs on.
// The caller reboots the panel once, after all three files are in place.
#include <QSqlDatabase>
#include <QString>

namespace stationdb {

enum class FileState {
    Good,     // an SQLite database whose pages all check out and that holds its table
    Missing,  // no such file
    Busy,     // another connection holds the file locked
    Damaged,  // not a database, damaged pages, or the table missing
};

// What the file `file` is, read through a private connection (its own lock wait is brief).
FileState Check(const QString& file, const QString& table);
// The same for an open connection.
FileState Check(QSqlDatabase db, const QString& table);
// True when `db` is open and Check gives Good.
bool Usable(QSqlDatabase db, const QString& table);

struct StationFile {
    QString connection;   // "dbIn", "dbRecord", "dbT"
    QString file;         // "PARAM.db", ...
    QString table;        // table the file must hold
    QString factoryCopy;  // file that replaces it
    bool (*makeFactory)(const QString& path) = nullptr;  // makes the factory copy from code
    int messageId = 0;    // the warning shown when it is replaced (English column)
    // A file still held by another program after the wait: true when the station cannot run
    // without it (the panel restarts, the file untouched); false when it runs on and uses the file
    // once it is free (operation records wait for it).
    bool neededToRun = true;
    QString connectOptions;  // options of the station's connection (busy timeout)
};

// Opens `entry.file` under its connection into `db` (see the top of this file). Returns false when
// the panel must restart: the file was replaced, or it is still held by another program and the
// station cannot run without it.
bool OpenOrRestore(QSqlDatabase& db, const StationFile& entry);

// How long a locked file is waited for at start (default 30 s; tests shorten it).
void setBusyWaitMs(int ms);

// Moves `file` aside as <file>.damaged, or <file>.damaged.N with the first free N from 2, so no
// earlier copy is overwritten. Returns the name it got, empty when it could not be moved.
QString KeepDamaged(const QString& file);

// The three files of the main window.
StationFile ParamFile();
StationFile RecordFile();
StationFile SerialFile();

}  // namespace stationdb
