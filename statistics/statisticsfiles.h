#pragma once
// The files of the statistics days, shared by the store, the screen and the workbook export.
#include <QDir>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace statfiles {

// The current day, "ResStatistics.db" in the program directory.
QString CurrentFile();
// The archive folder "./ResStatistics" (absolute).
QDir ArchiveDir();
// Names of the archived days (file names less ".db"), in ascending name order; folders and
// anything else that is not a file are left out.
QStringList ArchivedDays();
// The path of an archived day.
QString ArchivedDayFile(const QString& day);

// Makes `path` an empty day: a copy of ResStatisticsNULL.db (made first when it is missing).
bool FreshDayFile(const QString& path);
// `base` when nothing has that name, else base.1, base.2, ...
QString FreeName(const QString& base);
// For <dir>/<date>.db the first free <dir>/<date>_<n>.db, n from 1.
QString FreeArchiveName(const QString& archive);

// The connection `name` (made when missing, closed when open) pointed at `file`, with the connect
// options `options` and a busy timeout, so that a read does not fail while the store saves.
QSqlDatabase Connection(const QString& name, const QString& file, const QString& options = QString());
// Opens `file` read-only under `connection` (a missing file stays missing). True when it holds the day table.
bool OpenDayReadOnly(QSqlDatabase& db, const QString& connection, const QString& file);

}  // namespace statfiles
