#pragma once
// Access levels: who may change the inspection or the settings. The level itself lives in the main
// window (MoJuWizard::accessLevel) and is raised only by the password prompt (widgets/passwordbox.h).
// Two texts are accepted there: the user password of the parameter record (stored as a salted hash)
// and the maintenance code, a four-digit prefix kept as a salted hash in the station's own settings
// file, followed, when password use is on, by the panel's local "MMddhh".
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace accesslevel {

// The station's own settings file in the program directory. It is not part of PARAM.db, so neither a
// parameter group nor the network link carries what it holds.
QString SettingsFile();

// The maintenance prefix as a salted hash. When the settings file holds none, the factory prefix
// (a build setting) is written there hashed; a clear four-digit value typed into the file by the
// maintenance staff is accepted once and rewritten hashed. The file is readable by the owner only.
QByteArray MaintenancePrefixHash();

// True when `entry` is the maintenance code at `now`: the prefix alone, or with `withTime` the
// prefix followed by now's month, day and hour ("MMddhh", 24-hour clock).
bool IsMaintenanceCode(const QString& entry, bool withTime, const QDateTime& now);

// The level an entry grants at the current time: ACCESS_ADVANCED for the maintenance code (with the
// "MMddhh" part when `withTime`), else ACCESS_PRIMARY for the stored user password of the live
// record, else ACCESS_UNLOGGED. Whole texts, case-sensitive.
int JudgeEntry(const QString& entry, bool withTime);

}  // namespace accesslevel
