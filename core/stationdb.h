#pragma once
// Opening the station's three SQLite files under their named connections. Qt's SQLite driver
// "opens" a missing or damaged file without complaint, so a file counts as opened only when it
// exists and its expected table answers a query. A file that fails is replaced by its factory copy
// (made first when it is missing), after a modal warning in English; the caller then reboots the
// panel (once, after all three files are in place, so the next start runs on).
#include <QSqlDatabase>
#include <QString>

namespace stationdb {

// True when `db` is open, holds the table `table` and a query on it runs.
bool Usable(QSqlDatabase db, const QString& table);

struct StationFile {
    QString connection;   // "dbIn", "dbRecord", "dbT"
    QString file;         // "PARAM.db", ...
    QString table;        // table the file must hold
    QString factoryCopy;  // file that replaces it
    bool (*makeFactory)(const QString& path) = nullptr;  // makes the factory copy when it is missing
    int messageId = 0;    // the warning shown (English column)
};

// Opens `entry.file` under its connection into `db`. On failure: warning, a damaged file is kept
// as <file>.damaged, the factory copy replaces it and the connection is opened on the copy.
// Returns false when the fallback was taken (the caller reboots).
bool OpenOrRestore(QSqlDatabase& db, const StationFile& entry);

// The three files of the main window.
StationFile ParamFile();
StationFile RecordFile();
StationFile SerialFile();

}  // namespace stationdb
