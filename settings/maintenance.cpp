// Software update, factory reset and data export of the advanced page. Every copy and removal is
// C++ work confined to the program directory and the USB disk; only sync, umount and the restart go
// through the command runner. An action that fails says so and does not restart, and the export
// deletes the test images only after a complete copy.
#include "settings/maintenance.h"

#include "core/findau.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "platform/clock.h"
#include "platform/commandrunner.h"
#include "platform/fileops.h"
#include "platform/power.h"
#include "platform/systempaths.h"
#include "settings/wizardparawidget.h"
#include "support/imagegeometry.h"
#include "widgets/kitfont.h"
#include "widgets/warnbox.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>

namespace maintenance {

namespace files = platform::files;

QString UpdateTarget(const QString& chosenPath)
{
    const QStringList parts = chosenPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString last = parts.isEmpty() ? QString() : parts.last();
    for (const char* ending : {".tar.gz", ".tar.xz", ".rar"})
        if (last.contains(QLatin1String(ending)))
            return QStringLiteral("newupdate") + QLatin1String(ending);
    return QString();
}

QString ArchiveOnDisk(const QString& chosenPath, const QString& disk)
{
    if (chosenPath.isEmpty() || disk.isEmpty())
        return QString();
    const QFileInfo fi(chosenPath);
    if (fi.isSymLink() || !fi.isFile())
        return QString();
    const QString file = fi.canonicalFilePath();
    const QString root = QFileInfo(disk).canonicalFilePath();
    if (root.isEmpty() || !file.startsWith(root + QLatin1Char('/')))
        return QString();
    return file;
}

namespace {

ArchiveChooser gChooser;

QString DialogChooser(QWidget* parent, const QString& disk)
{
    QFileDialog dialog(parent, QStringLiteral("选择投影数据文件目录"), disk, QStringLiteral("*.[r,t]ar*"));
    // Only files that exist can be chosen: a typed name that is not on the disk is refused here.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::List);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.resize(gShowW - 50, gShowH - 100);
    dialog.setFont(KitFont(gShowW > 800 ? 30 : 20));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

}  // namespace

void setArchiveChooser(ArchiveChooser chooser) { gChooser = std::move(chooser); }

QString ChooseArchive(QWidget* parent, const QString& disk)
{
    return gChooser ? gChooser(parent, disk) : DialogChooser(parent, disk);
}

const QStringList& ExportExclusions()
{
    static const QStringList list{QStringLiteral("cnt_net/wlanpwd.conf")};
    return list;
}

bool ExportProgramDir(const QString& work, const QString& disk, const QString& stamp, QString* error)
{
    const QString source = QDir(work).absolutePath();
    const QString target = QDir(QDir(disk).filePath(stamp)).filePath(QFileInfo(source).fileName());
    if (!files::MakePath(QDir(disk).filePath(stamp), error))
        return false;
    if (!files::CopyTree(source, target, error, ExportExclusions()))
        return false;
    // Every file of the program directory must be on the disk now: a full disk or a pulled stick
    // can leave a copy that looks finished.
    const QDir base(source);
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink())
            continue;
        const QString relative = base.relativeFilePath(it.filePath());
        bool skipped = false;
        for (const QString& s : ExportExclusions())
            skipped = skipped || relative == s;
        const QString relativeDir = QFileInfo(relative).path();
        // Files that appeared during the copy (a new record, the command log) are not asked for.
        if (skipped || relativeDir.startsWith(QLatin1String("RECORD/LOG")))
            continue;
        if (!QFileInfo(QDir(target).filePath(relative)).isFile()) {
            if (error)
                *error = QStringLiteral("%1 was not copied").arg(relative);
            return false;
        }
    }
    return true;
}

QStringList TestImageFolders(const QString& work, int cameras, int detections)
{
    QStringList out;
    for (int c = 1; c <= qBound(0, cameras, 8); ++c)
        for (int d = 1; d <= qBound(0, detections, 8); ++d)
            out << QDir(work).filePath(QStringLiteral("originalimage/cammer%1%2").arg(c).arg(d));
    return out;
}

}  // namespace maintenance

namespace {

bool Ask(const QString& text)
{
    gpChooseBox->setText(text);
    return gpChooseBox->exec() == 1;
}

// The USB disk's folder, asking to insert one until there is a disk or the operator gives up.
QString WaitForDisk()
{
    QString disk;
    while ((disk = FindAU()).isEmpty()) {
        if (!Ask(MessageText(320)))
            return QString();
    }
    return disk;
}

}  // namespace

void WizardParaWidget::SlotUpdateApp()
{
    const QString disk = WaitForDisk();
    if (disk.isEmpty())
        return;
    const QString chosen = maintenance::ChooseArchive(this, disk);
    if (chosen.size() <= 2)
        return;
    const QString archive = maintenance::ArchiveOnDisk(chosen, disk);
    if (archive.isEmpty()) {
        gpWarnBox->ShowModal(MessageText(1256));
        return;
    }
    if (!Ask(MessageText(323)))
        return;
    platform::power::Pause(1000);
    const QString target = maintenance::UpdateTarget(archive);
    if (target.isEmpty())
        return;
    QString error;
    if (!platform::files::CopyFile(archive, QDir(platform::systemPaths().work).filePath(target), true, &error)) {
        qWarning() << "update: the archive could not be placed:" << error;
        gpWarnBox->ShowModal(MessageText(1257).arg(error));
        return;
    }
    platform::power::Pause(300);
    if (gpWin)
        gpWin->FLushAll();
    platform::power::SyncDisks();
    platform::power::Reboot();
}

void WizardParaWidget::SlotRestoreFactorySet()
{
    if (!Ask(MessageText(551) + QStringLiteral("?")))
        return;
    const QString work = platform::systemPaths().work;
    const QString factory = QDir(work).filePath(QStringLiteral("paraGroup/default/20clearsh.tar.gz"));
    const QFileInfo fi(factory);
    // Without the factory archive a restart would install nothing: say so and keep running.
    if (!fi.isFile() || fi.isSymLink()) {
        gpWarnBox->ShowModal(MessageText(1258).arg(QStringLiteral("paraGroup/default/20clearsh.tar.gz")));
        return;
    }
    QString error;
    if (!platform::files::CopyFile(factory, QDir(work).filePath(QStringLiteral("newupdate.tar.gz")), true, &error)) {
        gpWarnBox->ShowModal(MessageText(1257).arg(error));
        return;
    }
    platform::power::SyncDisks();
    platform::power::Reboot();
}

void WizardParaWidget::SlotExportData()
{
    if (!Ask(MessageText(324)))
        return;
    const QString disk = WaitForDisk();
    if (disk.isEmpty())
        return;
    const QString work = platform::systemPaths().work;
    const QString stamp = platform::now().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    QString error;
    const bool copied = maintenance::ExportProgramDir(work, disk, stamp, &error);
    platform::power::Pause(100);
    if (copied) {
        for (const QString& folder : maintenance::TestImageFolders(work, numCamera, gDNum)) {
            if (QFileInfo(folder).isDir() && !platform::files::RemoveChildren(folder, &error))
                qWarning() << "export: test images left in" << folder << ":" << error;
            platform::power::Pause(100);
        }
    } else {
        qWarning() << "export: the copy onto" << disk << "failed:" << error;
    }
    platform::power::Pause(300);
    platform::power::SyncDisks();
    platform::runner().run(QStringLiteral("umount"), {disk}, 10000);
    gpWarnBox->ShowModal(copied ? MessageText(147) : MessageText(1259).arg(error));
}
