#include "camera/camerahost.h"

#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"

#include <QDebug>

namespace {
CameraHost gDefaultHost;
CameraHost* gHost = nullptr;
bool gOwnOpened[8] = {};
}  // namespace

bool& CameraHost::cameraOpened(int slot)
{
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

QString CameraHost::boundSerial(int slot)
{
    if (slot < 0 || slot >= 8)
        return QString();
    return QString::fromUtf8(gSerialNB[slot], int(qstrnlen(gSerialNB[slot], sizeof gSerialNB[slot])));
}

void CameraHost::RaiseCameraFault()
{
    if (gpWin)
        gpWin->cameraFault = true;
}

CameraHost& cameraHost() { return gHost ? *gHost : gDefaultHost; }

void setCameraHost(CameraHost* host) { gHost = host; }
