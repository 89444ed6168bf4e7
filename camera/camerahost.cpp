/*
 * Answers the camera code from the main window's state while gpWin is set, and from file-local
 * fallbacks otherwise. The choice is made anew on each call, so flags and stall counts written to
 * the fallbacks before the window exists are not carried into it. The live record, IO port and
 * warning box hang on their own global pointers, tested before use. cameraHost() hands out the
 * installed host, or the default one when none is set.
 */
#include "camera/camerahost.h"

#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/screens.h"
#include "core/wizardpara.h"
#include "run/controlport.h"
#include "widgets/warnbox.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace {
CameraHost gDefaultHost;
CameraHost* gHost = nullptr;
bool gOwnOpened[8] = {};
int gOwnStall[8] = {};
// Atomic because SDK callback threads may raise it while another thread reads or clears it.
std::atomic<bool> gOwnFault{false};
}  // namespace

bool& CameraHost::cameraOpened(int slot)
{
    // Clamping keeps the returned reference inside the eight entries: slot -1 gives entry 0, slot
    // 9 gives entry 7.
    slot = qBound(0, slot, 7);
    return gpWin ? gpWin->cameraOpened[slot] : gOwnOpened[slot];
}

void CameraHost::InsertRecord(const QString& text)
{
    if (gpWin)
        gpWin->InsertRecord(text);
    else
        qInfo().noquote() << text;
}

const WizardPara& CameraHost::liveRecord()
{
    static const WizardPara defaults;
    return gpWPara ? *gpWPara : defaults;
}

const WizardPara& CameraHost::setterRecord()
{
    if (gpWin && gpWin->wizardParaWidget && gpWin->wizardParaWidget->isVisible() && gpWParaBak)
        return *gpWParaBak;
    return liveRecord();
}

WizardPara* CameraHost::editRecord() { return gpWParaBak; }

QString CameraHost::boundSerial(int slot)
{
    if (slot < 0 || slot >= 8)
        return QString();
    // The bounded length lets a serial fill its whole array without a terminating zero.
    return QString::fromLatin1(gSerialNB[slot], int(qstrnlen(gSerialNB[slot], sizeof gSerialNB[slot])));
}

void CameraHost::RaiseCameraFault()
{
    if (gpWin)
        gpWin->cameraFault = true;
    else
        gOwnFault = true;
}

bool CameraHost::cameraFault() { return gpWin ? gpWin->cameraFault.load() : gOwnFault.load(); }

void CameraHost::ClearCameraFault()
{
    if (gpWin)
        gpWin->cameraFault = false;
    else
        gOwnFault = false;
}

int CameraHost::runState() { return gpWin ? gpWin->runState : DETECT_RUNNING; }

void CameraHost::HoldMachine()
{
    if (!gpControlIO)
        return;
    gpControlIO->IOSetOut(0, 1);
    gpControlIO->IOFlashOut();
}

void CameraHost::ShowCameraWarning(const QString& text)
{
    // Kept because EndStanding needs the same text to end this warning and no other.
    shownWarning_ = text;
    if (gpWarnBox)
        gpWarnBox->RaiseStanding(text);
}

void CameraHost::HideCameraWarning()
{
    if (gpWarnBox && !shownWarning_.isEmpty())
        gpWarnBox->EndStanding(shownWarning_);
    shownWarning_.clear();
}

int& CameraHost::stallSeconds(int slot)
{
    slot = qBound(0, slot, 7);
    return gpWin ? gpWin->stallSeconds[slot] : gOwnStall[slot];
}

bool CameraHost::WriteSerialRow(const QString& name, const QString& value)
{
    QSqlQuery own;
    QSqlQuery* q = nullptr;
    if (gpWin) {
        q = &gpWin->snQuery;
    } else {
        // Passing false keeps the lookup from opening the connection; a closed one is refused
        // below.
        const QSqlDatabase db = QSqlDatabase::database(QStringLiteral("dbT"), false);
        if (!db.isValid() || !db.isOpen())
            return false;
        own = QSqlQuery(db);
        q = &own;
    }
    if (!q->prepare(QStringLiteral("UPDATE sysparam SET value = ? WHERE name = ?")))
        return false;
    q->addBindValue(value);
    q->addBindValue(name);
    // An UPDATE that matches no row still counts as success.
    return q->exec();
}

CameraHost& cameraHost() { return gHost ? *gHost : gDefaultHost; }

void setCameraHost(CameraHost* host) { gHost = host; }
