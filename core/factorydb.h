#pragma once
// The databases the station is delivered with, made by the program itself: the factory parameter
// group ./paraGroup/default/ (PARAM.db with the 27 parameter rows and the empty camera tables
// cammer0..cammer7, SN.db without bindings), the empty record day RECORDNULL.db and the empty
// statistics day ResStatisticsNULL.db. A station missing one of them makes it before it uses it.
#include <QString>

class WizardPara;

namespace factorydb {

// Factory settings: a standard machine with mould detection and defect detection on, English
// texts, the application log on, the network link off.
WizardPara FactoryRecord();
int FactoryLanguage();

// Each writes a complete new file (through a temporary name, so a half-made file never appears
// under the real name), replacing one that is there. False when the file could not be made.
bool MakeParamDb(const QString& path);
bool MakeSnDb(const QString& path);
bool MakeRecordNullDb(const QString& path);
bool MakeResStatisticsNullDb(const QString& path);

// Paths of the factory files below the program directory `dir`.
QString DefaultParamDb(const QString& dir = QStringLiteral("."));
QString DefaultSnDb(const QString& dir = QStringLiteral("."));
QString RecordNullDb(const QString& dir = QStringLiteral("."));
QString ResStatisticsNullDb(const QString& dir = QStringLiteral("."));

// Makes each missing factory file in `dir`; an existing one is left alone. False when one is
// missing and could not be made.
bool EnsureFactoryFiles(const QString& dir = QStringLiteral("."));

// Lays out a complete program directory in `dir`: the factory files, PARAM.db, SN.db and RECORD.db
// copied from them, sysadd.txt, the hardware configuration conf.txt, the alarm sound alarm.wav, the
// screen pictures of `imagesFrom` (when not empty) in ./images/ and the help pictures of its sibling
// folders help/ and help-en/ (when there) in ./help/ and ./help-en/. Files already there are kept.
// False, with a reason, when something could not be made.
bool MakeProgramDir(const QString& dir, const QString& imagesFrom, QString* error = nullptr);

}  // namespace factorydb
