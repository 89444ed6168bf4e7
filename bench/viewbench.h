#pragma once
// The program directory of the camera-view benchmarks: the message table, the shared warning dialog
// and a factory PARAM.db (empty ROI tables) under the connection the views load their sets from.
#include "core/factorydb.h"
#include "core/messagetable.h"
#include "widgets/warnbox.h"

#include <QSqlDatabase>

inline void PrepareViewProgram()
{
    FillMessageTable();
    if (!gpWarnBox)
        gpWarnBox = new WarnBox;
    factorydb::MakeParamDb(QStringLiteral("PARAM.db"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
    db.setDatabaseName(QStringLiteral("PARAM.db"));
    db.open();
}
