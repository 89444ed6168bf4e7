#pragma once
// Camera loss and restart. A camera that drops off its cable or network is noticed by the makers'
// loss callbacks (MindVision, Hikvision: they raise MoJuWizard::cameraFault) or by the one-second
// frame check (no new frame for more than 5 s); CameraCheck then records the loss, holds the
// machine, closes the cameras and warns the operator, and CameraRestart, every restart period,
// brings them back once all of them can be counted again.
//
// The inspection cycle drives it: at the start of each pass CameraLossPass() (which also holds the
// machine while a loss or fault is in force), and once a second CameraStallSecond(). Before every
// judgement the cycle asks CameraFresh() so that nothing is judged on a picture older than the
// trigger: a lost or faulted camera is never fresh.
#include <QObject>
#include <QtGlobal>

class QTimer;

extern int gisLost;  // 1 while a loss is being handled (set by CameraCheck, cleared by CameraRestart)
extern int gLost;    // losses since the totals were last reset (the settings screen resets it)

// Why CameraCheck is called: a maker reported a fault (the fault flag), the frame check found a
// camera silent for more than kStallSeconds, or a restart could not open a camera again although
// all were listed (for every maker a new loss, whatever the list says).
enum CameraCheckReason { CHECK_FAULT = 0, CHECK_STALL = 1, CHECK_REOPEN = 2 };
constexpr int kStallSeconds = 5;

// Handles a loss once; `camera` (slot 0..7) names the camera in the record. Does nothing while a
// loss is in force. A Hikvision fault with every camera still listed is not yet a loss: the list is
// asked at most once a second, and a fault that lasts kStallSeconds counts as a loss (its handle
// is dead even if the camera is listed again).
void CameraCheck(int camera, int reason = CHECK_FAULT);
// Tries to bring the cameras back: recounts them by maker and, when all are listed again (every
// camera found at start-up, at least those in use), reopens and restarts the slots the loss
// closed. A slot that fails to reopen is a new loss (recorded and counted, the machine held, the
// warning kept), and the cycle keeps trying.
void CameraRestart();

// The camera part of one pass of the inspection cycle: handles a raised fault, holds the machine
// (output 0 on, sent) while a loss or fault is in force, and tries the restart while lost.
// Returns 0 when the pass may go on inspecting, else the delay in ms before the next pass (the
// restart period), the pass doing nothing more.
int CameraLossPass();
// The one-second frame check: a camera that is open, not in external-trigger mode and delivered
// no frame for more than kStallSeconds is handed to CameraCheck.
void CameraStallSecond();
// The frame check starts afresh: every slot's silent seconds go back to 0 and the frames handed
// over so far are its starting point (after a restart, and for a new station).
void RestartFrameCheck();

// A loss or a maker fault is in force (no camera may be trusted).
bool AnyCameraLost();
// The slot's camera is closed, lost or reported a fault.
bool CameraLost(int slot);
// The slot's camera is open, no loss or fault is in force, and its newest frame arrived at or after
// `sinceMs` (CameraClockMs()).
bool CameraFresh(int slot, qint64 sinceMs);
// Milliseconds since the slot's newest frame; -1 when it has delivered none.
qint64 CameraFrameAgeMs(int slot);

// The restart period: 3000 ms, or CLEARMOULD_CAMERA_RESTART_MS (10..60000) where a test sets it.
int CameraRestartPeriodMs();

// Runs CameraLossPass and CameraStallSecond on their own timers, for a station whose inspection
// cycle does not call them itself.
class CameraWatch : public QObject {
public:
    explicit CameraWatch(QObject* parent = nullptr);
    void Start();
    void Stop();

private:
    void Pass();
    QTimer* passTimer_ = nullptr;
    QTimer* secondTimer_ = nullptr;
};
