#include "camera/cameraloss.h"

#include "camera/camera_api.h"
#include "camera/cameracore.h"
#include "camera/camerahost.h"
#include "camera/cameraparams.h"
#include "camera/gigegate.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"

#include <QMutexLocker>
#include <QTimer>

#include <glog/logging.h>

int gisLost = 0;
int gLost = 0;

namespace {

constexpr int kPassMs = 20;          // the watch's pass when the cycle does not run it
constexpr int kListIntervalMs = 1000;  // a Hikvision fault asks the device list at most this often

// Slots the loss handling closed (bit per slot): the ones the restart brings back.
unsigned gClosedByLoss = 0;
// Hikvision fault with every camera listed: when it was first seen, when the list was last asked.
qint64 gFaultSince = -1;
qint64 gLastListed = -1;
// The frame number of each slot at the frame check's previous second.
quint64 gCheckedSeq[8] = {};

int SlotsInUse() { return numCamera < 8 ? (numCamera > 0 ? numCamera : 0) : 8; }

// The cameras that must be listed for the station to be whole: all it found at start, and at
// least those in use. (A spare listed camera does not stand in for a lost one: the cameras are
// opened by position where no serial binds them, so a short list would shift them between slots.)
int CamerasExpected() { return numCamera > gFindCamera ? numCamera : gFindCamera; }

void ForgetFault()
{
    gFaultSince = -1;
    gLastListed = -1;
}

// Cameras the maker lists now; -1 for makers without a recount.
int Recount()
{
    switch (gCameraID) {
    case MAKER_DAHENG: {
        uint32_t n = 0;
        if (galaxy::GXUpdateDeviceList(&n, 20) != galaxy::GX_STATUS_SUCCESS)
            return 0;
        return int(n);
    }
    case MAKER_UEYE: {
        ueye::INT n = 0;
        ueye::is_GetNumberOfCameras(&n);
        return n;
    }
    case MAKER_MINDVISION: {
        int n = 12;
        for (auto& d : gCList)
            d = mindvision::tSdkCameraDevInfo();
        mindvision::CameraEnumerateDevice(gCList, &n);
        return n;
    }
    case MAKER_HIKVISION:
        EnsureDeviceReach();
        gDevList = hikvision::MV_CC_DEVICE_INFO_LIST();
        hikvision::MV_CC_EnumDevices(hikvision::MV_GIGE_DEVICE | hikvision::MV_USB_DEVICE, &gDevList);
        return int(gDevList.nDeviceNum);
    case MAKER_V4L2: return CheckUSBCameraNum();
    default: return -1;
    }
}

}  // namespace

int CameraRestartPeriodMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("CLEARMOULD_CAMERA_RESTART_MS", &ok);
    return ok && ms >= 10 && ms <= 60000 ? ms : 3000;
}

void CameraCheck(int camera, int reason)
{
    if (gisLost)
        return;  // a loss is handled once
    switch (gCameraID) {
    case MAKER_DAHENG:
    case MAKER_UEYE:
    case MAKER_MINDVISION:
    case MAKER_V4L2:
        gisLost = 1;
        break;
    case MAKER_HIKVISION: {
        if (reason != CHECK_FAULT) {
            gisLost = 1;  // a silent or unopenable camera is lost whether or not it is still listed
            break;
        }
        const qint64 now = CameraClockMs();
        if (gFaultSince < 0)
            gFaultSince = now;
        if (now - gFaultSince >= kStallSeconds * 1000) {
            gisLost = 1;  // the fault does not go away: the handles are restarted
            break;
        }
        if (gLastListed >= 0 && now - gLastListed < kListIntervalMs)
            return;
        gLastListed = now;
        gDevList = hikvision::MV_CC_DEVICE_INFO_LIST();
        hikvision::MV_CC_EnumDevices(hikvision::MV_GIGE_DEVICE | hikvision::MV_USB_DEVICE, &gDevList);
        if (int(gDevList.nDeviceNum) >= CamerasExpected())
            return;  // every camera still listed: not a loss (yet)
        gisLost = 1;
        break;
    }
    default: return;
    }
    ForgetFault();
    ++gLost;
    CameraHost& host = cameraHost();
    host.InsertRecord(gaLanStr[332][gLan].arg(gLost).arg(camera + 1));
    if (host.runState() != DETECT_STOPPED)
        host.HoldMachine();
    const QString warning = gaLanStr[39][gLan];
    if (numCamera < 1) {
        host.ShowCameraWarning(warning);
        return;
    }
    for (int slot = 0; slot < SlotsInUse(); ++slot) {
        CameraCore* c = CameraCore::Slot(slot);
        if (!c)
            continue;
        c->ClearResult();
        if (host.cameraOpened(slot)) {
            gClosedByLoss |= 1u << slot;
            c->CameraStop();
            c->CameraClose();
        }
        // A frame from before the loss must not pass for a new one after the restart.
        QMutexLocker l(pMutex[slot]);
        isImageFill[slot] = false;
    }
    host.ShowCameraWarning(warning);
}

void CameraRestart()
{
    const int count = Recount();
    if (count < 0 || count < CamerasExpected())
        return;  // not all back yet (or nothing to count): the cycle tries again
    gisLost = 0;
    CameraHost& host = cameraHost();
    // The slots the loss closed; a slot that never opened at start stays as it was.
    const unsigned wanted = gClosedByLoss ? gClosedByLoss : (1u << SlotsInUse()) - 1;
    for (int slot = 0; slot < SlotsInUse(); ++slot) {
        CameraCore* c = CameraCore::Slot(slot);
        if (!c || !(wanted & (1u << slot)))
            continue;
        c->CameraOpen();
        c->CameraStart();
    }
    host.InsertRecord(QStringLiteral("Camera Restart"));
    RestartFrameCheck();
    int failed = -1;
    for (int slot = 0; slot < SlotsInUse(); ++slot)
        if ((wanted & (1u << slot)) && !host.cameraOpened(slot))
            failed = slot;
    if (failed >= 0) {
        // A new loss, for every maker (a listed camera that cannot be opened is of no use): it is
        // recorded and counted, the machine stays held and the warning stays; the cycle retries.
        CameraCheck(failed, CHECK_REOPEN);
        return;
    }
    host.HideCameraWarning();
    gClosedByLoss = 0;
    ForgetFault();
    host.ClearCameraFault();
    CameraSetSpeed();
}

int CameraLossPass()
{
    CameraHost& host = cameraHost();
    if (host.cameraFault())
        for (int slot = 0; slot < SlotsInUse() && !gisLost; ++slot)
            CameraCheck(slot, CHECK_FAULT);
    if (!gisLost && !host.cameraFault())
        return 0;
    // Lost or faulted: the machine stays held, and nothing is judged.
    host.HoldMachine();
    if (!gisLost)
        return 0;  // a fault not yet confirmed: the cycle goes on, its freshness test refuses
    CameraRestart();
    return CameraRestartPeriodMs();
}

void RestartFrameCheck()
{
    CameraHost& host = cameraHost();
    for (int slot = 0; slot < 8; ++slot) {
        host.stallSeconds(slot) = 0;
        QMutexLocker l(pMutex[slot]);
        gCheckedSeq[slot] = gFrameSeq[slot];
    }
}

void CameraStallSecond()
{
    quint64* lastSeq = gCheckedSeq;
    CameraHost& host = cameraHost();
    const bool external = host.liveRecord().externalTrigger != 0;
    for (int slot = 0; slot < SlotsInUse(); ++slot) {
        quint64 seq;
        {
            QMutexLocker l(pMutex[slot]);
            seq = gFrameSeq[slot];
        }
        int& stall = host.stallSeconds(slot);
        if (!external && host.cameraOpened(slot) && CameraCore::Slot(slot)) {
            if (seq == lastSeq[slot]) {
                if (++stall > kStallSeconds) {
                    CameraCheck(slot, CHECK_STALL);
                    stall = 0;
                }
            } else {
                stall = 0;
            }
        }
        lastSeq[slot] = seq;
    }
}

bool AnyCameraLost() { return gisLost != 0 || cameraHost().cameraFault(); }

bool CameraLost(int slot)
{
    if (slot < 0 || slot >= 8 || AnyCameraLost() || !cameraHost().cameraOpened(slot))
        return true;
    CameraCore* c = CameraCore::Slot(slot);
    return !c || c->faulted.load();
}

bool CameraFresh(int slot, qint64 sinceMs)
{
    if (CameraLost(slot))
        return false;
    QMutexLocker l(pMutex[slot]);
    return gFrameSeq[slot] > 0 && gFrameTime[slot] >= sinceMs;
}

qint64 CameraFrameAgeMs(int slot)
{
    if (slot < 0 || slot >= 8)
        return -1;
    QMutexLocker l(pMutex[slot]);
    return gFrameSeq[slot] > 0 ? CameraClockMs() - gFrameTime[slot] : -1;
}

CameraWatch::CameraWatch(QObject* parent) : QObject(parent)
{
    passTimer_ = new QTimer(this);
    passTimer_->setSingleShot(true);
    connect(passTimer_, &QTimer::timeout, this, [this] { Pass(); });
    secondTimer_ = new QTimer(this);
    connect(secondTimer_, &QTimer::timeout, this, [] { CameraStallSecond(); });
}

void CameraWatch::Start()
{
    passTimer_->start(kPassMs);
    secondTimer_->start(1000);
}

void CameraWatch::Stop()
{
    passTimer_->stop();
    secondTimer_->stop();
}

void CameraWatch::Pass()
{
    const int delay = CameraLossPass();
    passTimer_->start(delay > 0 ? delay : kPassMs);
}
