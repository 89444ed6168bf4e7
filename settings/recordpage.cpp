// The operation record page: the days of ./RECORD, newest first after today, and the records of
// the day chosen, newest first. The page only reads: an archived day is opened read-only, so a
// missing or damaged file is never created or changed.
#include "settings/wizardparawidget.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "platform/clock.h"
#include "support/imagegeometry.h"
#include "widgets/kitfont.h"

#include <QHeaderView>
#include <QListWidget>
#include <QSqlTableModel>
#include <QTableView>

void WizardParaWidget::SlotToRecord()
{
    if (page == PAGE_RECORD)
        return;
    recordList->clear();
    recordList->addItem(platform::now().date().toString(QStringLiteral("yyyy-MM-dd")));
    if (gpWin) {
        // The archives are named by their dates, so the last in name order is the newest.
        const QStringList days = gpWin->recordDir.entryList({QStringLiteral("*.db")},
                                                            QDir::Files | QDir::Dirs | QDir::Drives, QDir::Name);
        for (auto it = days.crbegin(); it != days.crend(); ++it)
            recordList->addItem(it->chopped(3));
    }
    recordList->setCurrentRow(0);
    UpdateRecord(recordList->item(0));
    page = PAGE_RECORD;
    DoChangePage();
}

void WizardParaWidget::UpdateRecord(QListWidgetItem* item)
{
    if (!item || !gpWin)
        return;
    QSqlTableModel* old = recordModel;
    recordModel = nullptr;
    QSqlDatabase db;
    if (recordList->row(item) == 0) {
        db = gpWin->dbRecord;
    } else {
        recordDb.close();
        recordDb.setDatabaseName(QDir(QStringLiteral("./RECORD")).absolutePath() + QStringLiteral("//") + item->text() +
                                 QStringLiteral(".db"));
        recordDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!recordDb.open()) {
            recordTable->setModel(nullptr);
            delete old;
            return;
        }
        db = recordDb;
    }
    recordModel = new QSqlTableModel(this, db);
    recordModel->setEditStrategy(QSqlTableModel::OnManualSubmit);
    recordModel->setTable(QStringLiteral("RECORD"));
    recordModel->setSort(0, Qt::DescendingOrder);
    recordModel->select();
    recordModel->setHeaderData(0, Qt::Horizontal, gaLanStr[288][gLan]);
    recordModel->setHeaderData(1, Qt::Horizontal, gaLanStr[289][gLan]);
    recordModel->setHeaderData(2, Qt::Horizontal, gaLanStr[290][gLan]);
    recordTable->setModel(recordModel);
    delete old;
    recordTable->verticalHeader()->hide();
    const bool wide = gShowW > 1024;
    recordTable->setColumnWidth(0, wide ? 120 : 70);
    recordTable->setColumnWidth(1, wide ? 125 : 65);
    recordTable->setColumnWidth(2, wide ? 1330 : 405);
}
