// Parameter groups: backup, restore and deletion from the advanced page, and the file work behind
// them. Restore and delete act only on a group that exists: an empty combo or an index beyond the
// list must never turn into "./paraGroup/" itself, which would remove every group or copy all of
// them over the working directory.
#include "settings/paramgroups.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "platform/fileops.h"
#include "platform/power.h"
#include "settings/wizardparawidget.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/numberinput.h"
#include "widgets/warnbox.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace paragroups {

namespace files = platform::files;

NameFault CheckName(const QString& name)
{
    if (name.isEmpty())
        return NameFault::Empty;
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return NameFault::DotName;
    if (name.startsWith(QLatin1Char('.')))
        return NameFault::Hidden;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return NameFault::Slash;
        if (c.category() == QChar::Other_Control || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            return NameFault::Control;
    }
    if (name.toUtf8().size() > 255)
        return NameFault::TooLong;
    return NameFault::None;
}

QString ExistingGroup(const QString& root, const QString& name)
{
    if (!ValidName(name))
        return QString();
    const QFileInfo fi(QDir(root).absoluteFilePath(name));
    if (!fi.isDir() || fi.isSymLink())
        return QString();
    // The folder must sit directly in the group root, whatever the names resolve to.
    if (QFileInfo(fi.canonicalFilePath()).absolutePath() != QFileInfo(root).canonicalFilePath())
        return QString();
    return fi.absoluteFilePath();
}

QStringList CameraFolders(int detections)
{
    QStringList out;
    for (int c = 1; c <= 8; ++c)
        for (int d = 1; d <= qBound(0, detections, 8); ++d)
            out << QStringLiteral("cammer%1%2").arg(c).arg(d);
    return out;
}

bool SaveInto(const QString& work, const QString& group, int detections, QString* error)
{
    const QDir w(work);
    if (!QFileInfo(w.filePath(QStringLiteral("PARAM.db"))).isFile()) {
        if (error)
            *error = QStringLiteral("PARAM.db is missing");
        return false;
    }
    if (!files::MakePath(group, error))
        return false;
    const QDir g(group);
    for (const QString& camera : CameraFolders(detections)) {
        const QFileInfo from(w.filePath(camera));
        if (!from.isDir() || from.isSymLink())
            continue;  // a camera folder that was never made has nothing to keep
        if (!files::CopyTree(from.filePath(), g.filePath(camera), error))
            return false;
        platform::power::Pause(100);
    }
    if (!files::CopyFile(w.filePath(QStringLiteral("PARAM.db")), g.filePath(QStringLiteral("PARAM.db")), true, error))
        return false;
    platform::power::Pause(300);
    return true;
}

bool RestoreFrom(const QString& group, const QString& work, int detections, QString* error)
{
    const QDir g(group);
    const QDir w(work);
    for (const QString& camera : CameraFolders(detections)) {
        if (!files::RemoveTree(w.filePath(camera), error))
            return false;
        platform::power::Pause(100);
    }
    bool ok = true;
    QString first;
    const auto note = [&](const QString& e) {
        if (ok)
            first = e;
        ok = false;
    };
    for (const QFileInfo& fi : g.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
        if (fi.isSymLink())
            continue;
        const QString name = fi.fileName();
        QString e;
        if (fi.isFile() && (name == QLatin1String("PARAM.db") || name == QLatin1String("SN.db") ||
                            name == QLatin1String("20clearsh.tar.gz"))) {
            if (!files::CopyFile(fi.filePath(), w.filePath(name), true, &e))
                note(e);
        } else if (fi.isDir() && CameraFolders(8).contains(name)) {
            if (!files::CopyTree(fi.filePath(), w.filePath(name), &e))
                note(e);
        }
    }
    platform::power::Pause(300);
    if (!ok && error)
        *error = first;
    return ok;
}

}  // namespace paragroups

namespace {

bool Ask(int id)
{
    gpChooseBox->setText(MessageText(id));
    return gpChooseBox->exec() == 1;
}

void Tell(const QString& text) { gpWarnBox->ShowModal(text); }

// The group index lives in the record in force and in the edit copy alike, so a later commit of
// the edit copy cannot put back an older index.
void SetGroupIndex(int index)
{
    if (gpWPara)
        gpWPara->paraGroupIndex = index;
    if (gpWParaBak)
        gpWParaBak->paraGroupIndex = index;
    if (gpWPara)
        gpWPara->SaveAddFile();
}

// The folder of the group the combo shows, or empty (said to the operator) when it shows none
// that exists.
QString ChosenGroup(const WizardParaWidget& w, int* index, QString* name)
{
    *index = w.groupCombo->currentIndex();
    *name = *index >= 0 ? w.groupCombo->currentText() : QString();
    const QString folder = paragroups::ExistingGroup(w.paraGroupDir.absolutePath(), *name);
    if (folder.isEmpty())
        Tell(MessageText(1251));
    return folder;
}

}  // namespace

void WizardParaWidget::SlotParaGroupBackup()
{
    const QString name = groupNameEdit->text();
    if (gpNumCharPad)
        gpNumCharPad->HideUpdate();
    const paragroups::NameFault fault = paragroups::CheckName(name);
    if (fault == paragroups::NameFault::Empty) {
        Tell(MessageText(282));
        return;
    }
    if (fault != paragroups::NameFault::None) {
        Tell(MessageText(1250));
        return;
    }
    if (!Ask(283))
        return;
    // The settings commit, with its own questions; the backup goes on whatever it decides.
    if (!QMetaObject::invokeMethod(this, "accept", Qt::DirectConnection))
        qWarning() << "parameter groups: the settings commit is not part of this station; the backup keeps the saved settings";

    const QString root = paraGroupDir.absolutePath();
    const QString folder = QDir(root).absoluteFilePath(name);
    const bool exists = groupCombo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    QString error;
    if (exists) {
        if (!Ask(284))
            return;
        if (!platform::files::RemoveTree(folder, &error)) {
            Tell(MessageText(1253).arg(error));
            return;
        }
        platform::power::Pause(100);
    }
    if (!paragroups::SaveInto(QDir::currentPath(), folder, gDNum, &error)) {
        qWarning() << "parameter groups: backup of" << name << "failed:" << error;
        Tell(MessageText(1253).arg(error));
        ParaGroupUpdateList();
        return;
    }
    if (!exists)
        ParaGroupUpdateList();
    const int index = groupCombo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    SetGroupIndex(index);
    groupCombo->setCurrentIndex(index);
}

void WizardParaWidget::SlotParaGroupRestore()
{
    int index = -1;
    QString name;
    const QString folder = ChosenGroup(*this, &index, &name);
    if (folder.isEmpty())
        return;
    // Without PARAM.db the camera folders would be removed and nothing brought back.
    if (!QFileInfo(QDir(folder).filePath(QStringLiteral("PARAM.db"))).isFile()) {
        Tell(MessageText(1252).arg(name));
        return;
    }
    if (!Ask(285))
        return;
    SetGroupIndex(index);
    if (gpWin) {
        gpWin->InsertRecord(MessageText(286).arg(name));
        // PARAM.db and SN.db are replaced below: no connection may stay open on them.
        gpWin->FLushAll();
    }
    QString error;
    if (!paragroups::RestoreFrom(folder, QDir::currentPath(), gDNum, &error)) {
        qWarning() << "parameter groups: restore of" << name << "failed:" << error;
        Tell(MessageText(1254).arg(error));
    }
    platform::power::Reboot();
}

void WizardParaWidget::SlotParaGroupDelete()
{
    int index = -1;
    QString name;
    const QString folder = ChosenGroup(*this, &index, &name);
    if (folder.isEmpty())
        return;
    if (!Ask(287))
        return;
    groupCombo->removeItem(index);
    QString error;
    if (!platform::files::RemoveTree(folder, &error)) {
        Tell(MessageText(1255).arg(error));
        ParaGroupUpdateList();
        return;
    }
    platform::power::Pause(100);
}
