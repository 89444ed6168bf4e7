#pragma once
// The system parameter record on disk: table `sysparam` (name, value) of PARAM.db, one row per key,
// a number row holding blank-separated decimal integers and a text row the text itself; the camera
// serial binding in SN.db (same table layout); the parameter-group index in sysadd.txt.
// These work on any connection so they can be driven without a main window; the record's own
// LoadDatafromFile / SaveDatatoFile use the main window's connections "dbIn" and "dbT".
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

class WizardPara;

namespace paramstore {

// The 27 keys, in the order saving writes them.
const QStringList& Keys();
// The 27 rows of `p` (key, value text) in the order saving writes them; `lan` is stored in "system2".
QVector<QPair<QString, QString>> Rows(const WizardPara& p, int lan);

// Loads `p` from PARAM.db (`param`) and SN.db (`sn`, may be invalid): sysadd.txt, the rows with
// their defaults and range resets, the derived wiring, the serial binding. Sets gLan, gDNum,
// gSerialNB and `leftMould`.
void Load(WizardPara& p, QSqlDatabase param, QSqlDatabase sn, int& leftMould);
// Writes every row of `p` (adding missing ones) in one transaction. A clear-text password is
// written hashed, and `p` keeps the hash. False when nothing was written (the old rows stay).
bool Save(WizardPara& p, QSqlDatabase param, int lan);
// Adds the row `key` with "0" when PARAM.db lacks it.
bool CheckRow(QSqlDatabase param, const QString& key);

// Parameter-group index in sysadd.txt: reading gives 0 for a missing file (creating it with "0")
// or content that does not begin with a number.
int ReadGroupIndex(const QString& path = QStringLiteral("sysadd.txt"));
bool WriteGroupIndex(int index, const QString& path = QStringLiteral("sysadd.txt"));

}  // namespace paramstore
