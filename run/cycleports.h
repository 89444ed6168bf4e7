#pragma once
// What the inspection cycle needs of the station around it, as small interfaces: the clock and
// timers, the machine IO port, the cameras' frames, the inspection engine, and the host effects
// (screens, dialogs, records, lamps, the picture archive, the network link). The station gives its
// own (run/cyclestation.cpp); tests give fakes and drive the cycle pass by pass on a fake clock.
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

class CammerData;

// A timer of the cycle: started with a period (a single-shot one fires once), stopped, asked.
class CycleTimer {
public:
    virtual ~CycleTimer() = default;
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class CycleClock {
public:
    virtual ~CycleClock() = default;
    // Monotonic milliseconds, the clock the cameras stamp their frames with.
    virtual qint64 NowMs() = 0;
    // The wall clock (cycle time, alarm start, picture names).
    virtual QDateTime Wall() = 0;
    // A new timer calling `onTimeout` on the GUI thread; the caller owns it.
    virtual CycleTimer* MakeTimer(bool singleShot, std::function<void()> onTimeout) = 0;
};

// The machine IO port (ControlPort) as the cycle uses it.
class CycleIo {
public:
    virtual ~CycleIo() = default;
    virtual void IOSetOut(int bit, int on) = 0;
    virtual void IOResetAllOut() = 0;
    virtual void IOFlashOut() = 0;
    virtual int IOState(int kind, int bit) = 0;
    virtual int IOInTrigger(int input) = 0;
    // The board answers and echoes the outputs; while it does not, no verdict may release.
    virtual bool LinkHealthy() = 0;
};

// The stamp of the frame a camera's work image holds.
struct FrameStamp {
    quint64 seq = 0;   // frame number of the slot (0: none yet)
    qint64 timeMs = -1;  // CycleClock::NowMs() at its arrival
};

// The cameras: frames, loss handling (camera/cameraloss.h).
class CycleCameras {
public:
    virtual ~CycleCameras() = default;
    // The camera part of a pass: 0 to go on, else the delay before the next pass (lost cameras).
    virtual int LossPass() = 0;
    // The one-second frame check of silent cameras.
    virtual void StallSecond() = 0;
    // A loss is being handled (gisLost).
    virtual bool Restarting() = 0;
    // The camera of slot c cannot be trusted now (closed, lost, faulted).
    virtual bool Lost(int c) = 0;
    // When slot c has a new frame, copies it into its work image, sets *stamp and returns true.
    virtual bool TakeFrame(int c, FrameStamp* stamp) = 0;
    // One automatic white balance.
    virtual void SetWB(int c) = 0;
};

// The inspection engine of each camera and the results it leaves.
class CycleEngine {
public:
    virtual ~CycleEngine() = default;
    // The camera's data: work and fail images, resultOk, roiOk, roiValue; null for a slot
    // without a built view.
    virtual CammerData* Data(int c) = 0;
    // ROIs of detection d of the camera's set in use, and the per-ROI NG output of ROI r.
    virtual int RoiCount(int c, int d) = 0;
    virtual int RoiOutput(int c, int r) = 0;
    // Detection d of camera c has been trained.
    virtual bool Trained(int c, int d) = 0;
    // Aligns the work image and judges detection d (results into Data(c)). May throw.
    virtual void Inspect(int c, int d) = 0;
    // The cycle is about to inspect detection d of these cameras one after the other: an engine
    // may align and judge them all now, at the same time, so that each Inspect(c, d) that follows
    // only hands over its camera's results, as if it had inspected it then. A camera not inspected
    // afterwards keeps nothing of this. Default: nothing ahead.
    virtual void InspectAhead(const std::vector<int>& /*cameras*/, int /*d*/) {}
    // Retrains detection d of camera c (position target, then matchers).
    virtual void Retrain(int c, int d) = 0;
};

// Effects of the cycle on the station: screens, dialogs, records, lamps, archive, link.
class CycleHost {
public:
    virtual ~CycleHost() = default;

    // Screens.
    virtual void Repaint() {}
    virtual void RepaintView(int /*c*/) {}
    virtual void RepaintCountdown(int /*c*/) {}
    virtual void RepaintStrip() {}
    // The work image of camera c becomes the picture its view shows (live source), repainted.
    virtual void ShowFrame(int /*c*/) {}
    // The ROI panel shows the live picture (or none): the views show frames and results.
    virtual bool LiveSource() { return true; }
    virtual bool SettingsVisible() { return false; }
    virtual bool PanelVisible() { return false; }
    virtual bool ServiceDialogVisible() { return false; }  // camera numbering, IO names
    // The alarm: every view in the grid, help, settings and menu bar hidden, the alarm panel open.
    virtual void ShowAlarm() {}
    // The alarm is released: the ROI panel goes back to its live state.
    virtual void PanelRestart() {}
    // An input edge re-detects a standing alarm: the panel's "Re-detected" button.
    virtual void ClickReCheck() {}
    // The verdict of a re-detection the alarm panel asked for (ReCheckGroup) has been given.
    virtual void PanelVerdict(int /*group*/) {}
    // The start/stop and skip buttons of the menu bar.
    virtual void SetStartStopText(const QString& /*text*/) {}
    virtual void SetSkipText(const QString& /*text*/) {}
    // The alarm blink of camera c's view.
    virtual void StartAlarmBlink(int /*c*/) {}
    // The screen lights up (alarm).
    virtual void WakeScreen() {}

    // Dialogs, records, lamps.
    virtual void InsertRecord(const QString& /*text*/) {}
    virtual void ShowWarning(const QString& /*text*/) {}
    virtual void HideWarning(const QString& /*text*/) {}
    virtual void ShowModalWarning(const QString& /*text*/) {}
    virtual bool Ask(const QString& /*question*/) { return false; }
    // Access check of a protected action: the level granted, 0 refused.
    virtual int CheckPassword() { return 0; }
    // The stop-detection password dialog (used when password use is off): the level, 0 refused.
    virtual int StopPassword() { return 0; }
    virtual void LED(int /*lamp*/, int /*on*/) {}
    virtual void CountWrite() {}
    virtual void SaveSN() {}

    // Views and templates.
    virtual bool& NoCheck(int c, int d) = 0;
    virtual bool& ReTrainPending(int c, int d) = 0;
    // The work image of camera c becomes template 0 of detection d (re-sampling).
    virtual void SaveReTrainImage(int /*c*/, int /*d*/) {}
    // The group's templates except template 0 are deleted (re-sampling).
    virtual void DeleteTemplates(int /*group*/) {}
    // Camera c's ignore map of detection d cleared and saved.
    virtual void ClearIgnoreMap(int /*c*/, int /*d*/) {}
    // The fail image goes into the view's ring of recent NG pictures of detection d.
    virtual void KeepRecentNg(int /*c*/, int /*d*/) {}
    // "Save all as test images": the work image of camera c for detection d.
    virtual void SaveTestImage(int /*c*/, int /*d*/) {}
    // No camera: the next test picture into the shown camera's work image; the camera slot it
    // went to, or -1 when none was loaded.
    virtual int LoadTestPicture() { return -1; }
    // The detection chosen in the menu bar's trigger combo.
    virtual int ChosenTrigger() { return 0; }
    // "Save all as test images" is ticked on the settings screen.
    virtual bool SaveAllTestImages() { return false; }

    // Picture archive.
    virtual void SaveFailImage(int /*c*/, int /*d*/, int /*kind*/) {}
    virtual void UpdateFailImage(int /*c*/, int /*d*/, int /*kind*/) {}
    virtual void HandOver(int /*c*/, int /*d*/, int /*kind*/) {}

    // Network link: up = switched on and serving; alive = its client answers.
    virtual bool LinkUp() { return false; }
    virtual bool LinkAlive() { return false; }
    virtual void SendStatisticsOnce(bool /*ng*/, int /*manual*/) {}
    virtual void ClearParamRoi() {}
    virtual void AddNgTimes(qint64 /*ms*/) {}
    virtual void SendSaveNgVideo(int /*a*/, int /*b*/) {}
    virtual void SendCancel() {}
    virtual void SendTelInfo(int /*k*/, int /*n*/) {}
    virtual void AddStatisticsItem(int /*c*/, int /*d*/, int /*r*/) {}
    virtual void SendStatistics(const QString& /*what*/) {}
    virtual void SendManualStop() {}
};

struct CyclePorts {
    CycleClock* clock = nullptr;
    CycleIo* io = nullptr;
    CycleCameras* cameras = nullptr;
    CycleEngine* engine = nullptr;
    CycleHost* host = nullptr;
};
