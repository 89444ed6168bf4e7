#pragma once
// The workbook export: every statistics day, the current one and each archived one, as one Excel
// workbook with a sheet per camera in use ("Camera0" ...), a row pair (OK, NG) per day and a column
// per hour from 8:00 to 7:00. A count is detection 0 plus detection 1 of its camera.
#include "statistics/xlswriter.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

class Myxls {
public:
    Myxls();
    ~Myxls();

    // Builds the workbook from the day files and writes it to `fileName`. False, with nothing left
    // under that name, when it could not be written.
    bool ImportRes(const QString& fileName);

    // One sheet per camera in use (the argument is not used).
    void setSheet(const QString& name);
    // Row 0 of every sheet: "日期" and the hours.
    void insertHead();
    // The counts of one row of a day file: NG list first, OK list second; two lists of 24 zeros
    // when the file has no such row, two empty lists when the file cannot be read.
    QList<QList<int>> laodRecord(const QString& dayFile, int camera, int detection);
    // Rows `row` and `row`+1 of sheet `sheet`: the label with "-ok" / "-ng" and, hour by hour, the
    // counts of `detect1` plus the held detection-0 counts (detect0). Empty lists give labels only.
    void insertRes(int row, const QString& label, const QList<QList<int>>& detect1, int sheet);
    // Writes the workbook through a temporary name that is renamed once the file is complete.
    bool save(const QString& fileName);

    xls::Workbook workbook;
    QList<QList<int>> detect0;  // detection 0 of the camera and day being written

    // The text of the failed export (a row of the message table).
    static constexpr int kExportFailedMessage = 960;

private:
    QSqlDatabase dbXls;
};

extern Myxls* gpMyxls;
