// The "Export DT" button of the statistics screen: the operator's dialogue around the workbook.
#include "core/findau.h"
#include "core/messagetable.h"
#include "platform/clock.h"
#include "platform/commandrunner.h"
#include "statistics/myxls.h"
#include "statistics/statisticswidget.h"
#include "widgets/warnbox.h"

#include <QDebug>
#include <QDir>

void StatisticsWidget::SlotExportData()
{
    hide();
    gpChooseBox->setText(gaLanStr[324][gLan]);
    if (gpChooseBox->exec() != 1) {
        show();
        return;
    }
    QString disk;
    while ((disk = FindAU()).isEmpty()) {
        gpChooseBox->setText(gaLanStr[320][gLan]);
        if (gpChooseBox->exec() != 1) {
            show();
            return;
        }
    }
    const QString name = platform::now().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    const QString target = QDir(disk).filePath(name + QStringLiteral(".xls"));
    // Written on the disk under a temporary name and renamed once complete and synced, so a full
    // or pulled disk never leaves a half-written workbook under the final name.
    if (!gpMyxls)
        gpMyxls = new Myxls;
    const bool written = gpMyxls->ImportRes(target);
    platform::runner().run(QStringLiteral("sync"));
    if (platform::runner().run(QStringLiteral("umount"), {disk}).exitCode != 0)
        qWarning() << "export: the disk" << disk << "was not unmounted";
    if (written)
        qInfo() << "export: workbook written to" << target;
    else
        qWarning() << "export: the workbook could not be written to" << target;
    gpWarnBox->ShowModal(gaLanStr[written ? 147 : Myxls::kExportFailedMessage][gLan]);
    show();
}
