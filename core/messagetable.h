#pragma once
// Process-wide message table: every text the station shows or records, in three language columns.
// The table is filled once at start-up and then only read; texts are read through MessageText.
#include <QByteArray>
#include <QString>

enum { LANG_ZH_CN = 0, LANG_EN = 1, LANG_ZH_TW = 2 };
constexpr int MESSAGE_ROWS = 2048;
extern QString gaLanStr[MESSAGE_ROWS][3];
extern int gLan;                 // current language column, 0 at start

// Message `id` in the current language. An id outside the table (a damaged index) gives an empty
// text, a language outside the three the first column.
QString MessageText(int id);
// The same where 0 stands for no text (the settings tables' units and labels): empty for 0.
QString OptionalMessageText(int id);

// Parses the tab-separated table text into gaLanStr. Each line is id<TAB>zh_CN<TAB>en<TAB>zh_TW;
// a first line starting with '#' is a header and is skipped, blank lines are ignored. In cells,
// \r, \n, \t and \\ stand for carriage return, line feed, tab and backslash; everything else is
// literal UTF-8. On success the whole table is replaced (rows not listed become empty) and the
// number of rows filled is returned. A malformed line (bad or repeated id, id out of range, not 4
// columns, an unknown escape, invalid UTF-8) returns -1, leaves the table as it was and, when
// error is given, describes the line.
int FillMessageTableFrom(const QByteArray& tsv, QString* error = nullptr);

// Fills the table from the copy built into the program. Called once by main before any window exists.
void FillMessageTable();
