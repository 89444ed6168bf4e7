#pragma once
// The inspection cycle: the polling pass that takes the newest frames, reads the machine's
// trigger inputs and starts the detections they ask for; the delays, the detection of each camera
// of a group, the group's verdict with its outputs, re-detection and alarm; the run states, output
// pulses and the one-second heartbeat. The main window inherits it (MoJuWizard : QWidget,
// CycleCore), so the whole station reaches the cycle's state as gpWin->runState and so on; the
// class itself needs no widget: the IO port, cameras, engine, host effects, timers and clock come
// through run/cycleports.h, and tests drive it pass by pass on a fake clock.
//
// Safety rules the cycle keeps beyond the plain sequence:
//  - a detection judges only frames that arrived after its trigger (or, for a re-detection, after
//    the verdict it repeats); it waits a bounded time for them, and a camera that is lost, faulted
//    or stays silent is NG with a record, never judged on an old picture;
//  - while the IO link to the board is not confirmed, every camera of a verdict is NG, so no
//    verdict releases an interlock the board cannot confirm;
//  - an engine failure (an exception, an untrained detection) is NG with a record;
//  - a group's state, not the station's, decides what a group's pulses and triggers do.
#include "run/cycleports.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

enum { DETECT_RUNNING = 1, DETECT_LEARNING = 2, DETECT_STOPPED = 3 };
enum { VIEW_LIVE = 0, VIEW_RESULT = 1, VIEW_ALARM = 2, VIEW_REVIEW = 3 };
enum { CYCLE_DETECTING = 1, CYCLE_DETECTED = 2, CYCLE_WAITING = 3 };

// Result and alarm-handling state per camera and detection (resultState).
enum {
    RESULT_IDLE = 0,
    RESULT_PENDING = 1,
    RESULT_OK = 2,
    RESULT_NG = 3,
    RESULT_NO_DETECT = 4,
    RESULT_ADD_TEMP = 5,
    RESULT_RECHECK = 7,
    RESULT_RECHECK_STAMPED = 8,
    RESULT_NG_NO_STOP = 9,
    RESULT_NG_AND_OK = 10,
};

// Camera range of a group: 0 = [0, gNumberOfCameraDivisions), 1 = [gNumberOfCameraDivisions,
// numCamera), 2 = all cameras; another value leaves start and end as they are.
void getStartAndEnd(int group, int& start, int& end);

// The group being re-sampled, templates re-sampled (rebuild due), automatic template update due,
// and the ROI screen opened by the area check of a re-sampling.
extern int gReTrainGroup;
extern bool gisReTrain;
extern bool gisReShape;
extern int gFromTrain;

class CycleCore {
public:
    CycleCore();
    virtual ~CycleCore();
    CycleCore(const CycleCore&) = delete;
    CycleCore& operator=(const CycleCore&) = delete;

    // Connects the cycle to the station and makes its timers (none started).
    void AttachCycle(const CyclePorts& ports);
    bool CycleAttached() const { return ports_.io != nullptr; }
    // Reads the trigger inputs once, so a level present at start is no trigger.
    void SeedInputs();
    // The first pass after 5 ms, and the one-second heartbeat.
    void StartCycle();
    // Stops the passes and the heartbeat (a station being taken down, as in tests).
    void StopCycle();

    // Polling pass and triggers.
    void Run();
    void CheckInput(int input);
    void InCheck();
    void SlotManualTrig(int group, int detection);
    void SlotManualTrig(int detection);
    void SlotManualTrig0() { SlotManualTrig(0, 0); }
    void SlotManualTrig1() { SlotManualTrig(1, 1); }
    void SlotManualTrig2() { SlotManualTrig(0, 1); }
    // The detection chosen in the menu bar's trigger combo.
    void SlotMuliManualTrig();

    // Detection, verdict and re-detection.
    void DelayTimeout(int group, int detect);
    void TimerUp(int group, int detect);
    void RunAlgorithm(int camera, int detect);
    // Before a group's RunAlgorithm calls: lets the engine inspect those cameras together.
    void InspectAhead(unsigned cameras, int detect);
    void CheckNG(int group);
    void ReCheck(int group);
    void BackTrain();
    void TimerShow(int group);
    void TimerShow0() { EndShow(0); }
    void TimerShow1() { EndShow(1); }
    void ResetRun(int group);
    // The re-detection of a standing alarm of group g on new frames of its cameras (the alarm
    // panel's "Re-detected", and an input edge while the alarm stands). Cameras whose view skips
    // the detection (noCheck) are left as they are.
    void ReCheckGroup(int group);

    // Run states, pulses, heartbeat.
    void StartDetect(int group);
    // With "Cut the clamping at fixed time after mold ok" and a clamp pulse: the clamp held from
    // the start until the first mould OK (start-up, start, re-sampling a stopped station).
    void ClampAtStart();
    void SetStopDetect(int group);
    void StopDetect(int group);
    void SlotStartStop();
    void SlotReTrain(int group);
    void SlotReTrain0() { SlotReTrain(0); }
    void SlotReTrain1() { SlotReTrain(1); }
    void SlotStartSkipDetect();
    void OutTimerNotAllowClose();
    void OutTimerNotAllowThimble();
    void OutTimerOutNG();
    void OutTimerSysFunc4Output();
    void SlotTImerSafeDoor();
    void SlotFPS();

    // Run state of the station and of each camera group (DETECT_*; a group 0 before its start).
    int runState = DETECT_RUNNING;
    int groupState[2] = {};
    // What the views show (VIEW_*), overall and per group.
    int viewState = VIEW_LIVE;
    int groupView[2] = {};
    // Detection last run per group, and overall.
    int groupDetect[2] = {0, 1};
    int lastDetect = 0;
    int cyclePhase = CYCLE_WAITING;
    // Machine cycle time and the time of the last cycle start, in 0.1 s of the wall clock.
    int cycleTime = 0;
    int lastTrigTime = 0;

    // Delays per group and detection: 100 ms timers, whole ticks left, and the seconds left the
    // views draw.
    CycleTimer* delayTimer[2][8] = {};
    int delayTicks[2][8] = {};
    float delayCountdown[2][8] = {};

    int pendingCameras[8] = {};   // per output index, bit c = camera c still to be inspected
    int resultState[8][8] = {};   // per camera and stored detection, RESULT_*
    bool camTriggered[8] = {};
    bool camFirstNg[8] = {};
    int detectTriggered[8] = {};
    int redetectCount[8] = {};    // automatic re-detections left, per output index
    int reCheckPending = 0;       // the group's last NG is re-detected on a new frame
    bool roiOutNg[4] = {};        // per-ROI NG outputs due
    int leftMould = 0;            // two-colour and turntable side: 1 left, 0 right
    int manualTrigDetect = 8;     // pending manual trigger; gDNum = none
    int manualTrigGroup = 0;
    int manualTrigActive = 0;     // a manually started detection is being judged
    bool manualCycle = false;
    int nextMultiDetect = 0;
    int simTrigIn = -1;           // input that counts as triggered in this pass
    int forcedTrigIn = -1;        // input that counts as triggered in the next pass
    bool inputConfirmed[8] = {};
    bool noInputWarnOpen = false;
    int safeDoorTrig = 0;         // a detection runs because of the safety door
    bool checkFromPanel = false;  // the alarm panel asked for this verdict
    qint64 ngStartMs = 0;         // UTC ms when the standing NG alarm began
    bool skipDetect = false;
    int skipCount = 0;
    int multiOutputPending = 0;
    int multiOutputBit = -1;

    // Frames per camera: counted, per second, seconds without a new frame.
    int frameCount[8] = {};
    int lastFrameCount[8] = {};
    int fps[8] = {};
    int stallSeconds[8] = {};
    // A camera SDK reported a lost camera; set from the makers' threads, cleared by CameraRestart.
    std::atomic<bool> cameraFault{false};

    // Timers of the cycle.
    CycleTimer* cycleTimer = nullptr;
    CycleTimer* inputFilterTimer[8] = {};
    CycleTimer* inputTimeoutTimer = nullptr;
    CycleTimer* safeDoorTimer = nullptr;
    CycleTimer* showTimer[2] = {};
    CycleTimer* clampPulseTimer = nullptr;
    CycleTimer* ejectorPulseTimer = nullptr;
    CycleTimer* ngPulseTimer = nullptr;
    CycleTimer* multiOutputTimer = nullptr;
    CycleTimer* fpsTimer = nullptr;

    // The frame each camera's work image holds.
    FrameStamp workStamp[8];

protected:
    CyclePorts ports_;

private:
    // A detection of a group waiting for fresh frames before it is judged.
    struct JudgeWait {
        bool active = false;
        int detect = 0;
        int kind = 0;
        qint64 sinceMs = 0;
        qint64 deadlineMs = 0;
        unsigned cameras = 0;  // the cameras to inspect
        bool safeDoor = false;
    };
    enum { JUDGE_DELAY = 0, JUDGE_NOW = 1, JUDGE_RECHECK = 2, JUDGE_PANEL = 3 };

    void EndShow(int group);
    void EndFilter(int input);
    // Trigger handling.
    void TriggerInput(int input, const bool delayActive[2], bool newFrame[8]);
    bool ManualTrigger(const bool delayActive[2]);
    void SafetyDoorDetection();
    void ReDetectByInput(int trig[4]);
    void StoppedState(const int trig[4]);
    bool InputCounts(int input, int trig);
    void ReDetectPass();
    // Judging.
    void RequestJudge(int group, int detect, int kind, qint64 sinceMs, unsigned cameras);
    bool FramesReady(int group, qint64 sinceMs, unsigned cameras);
    void ServeJudgeWaits();
    void Judge(int group, const JudgeWait& wait);
    bool GateCamera(int camera, int group, QString* reason);
    int FreshWaitMs(int group) const;
    void AutoUpdate(int group, int detect, bool allOk, bool byGroupView);
    // Verdict parts.
    void NgOutputs(int group, int k);
    void VerdictOk(int group, int k);
    void VerdictNg(int group, int k);
    void ReleaseAlarm(int group, int k);
    void Images(int group, int d, int k, bool ng);
    void ChainRule();
    // Detection index of the engine and output index for a requested detection.
    void MapDetect(int d, int* stored, int* output) const;
    int LastDetection() const;
    bool StandardFunction() const;
    bool SideFunction() const;
    bool GroupHasCamera(int group) const;
    bool LinkOk();
    qint64 NowMs();
    qint64 WallTenths();
    void Publish();
    void StartDelay(int group, int detect, int ticks);
    void StopDelay(int group, int detect);
    void CycleTimeMark();
    void TestPicture();
    int OutputNumber(int index) const;
    qint64 UtcMs();
    CycleTimer* MakeTimer(bool singleShot, std::function<void()> onTimeout);
    // Output 1 (the clamp) on, held for every group with a camera until its next OK.
    void HoldClampForAll(bool publish);
    // Bit 0 may be released: nothing else holds the clamp.
    bool ClampFree(int group);
    // The link to the board was confirmed once and is not now: nothing may release the machine.
    bool LinkFault();
    // A link fault has just been noticed: a release the board may not have taken is revoked.
    void RevokeUnconfirmedRelease();

    std::vector<CycleTimer*> ownedTimers_;
    bool linkSeenOk_ = false;  // the board has confirmed the link since the cycle was attached
    bool linkFaultNoted_ = false;  // the pass has seen the present link fault
    // When each group's last OK released its interlocks (NowMs), -1 once confirmed or revoked.
    qint64 releaseMs_[2] = {-1, -1};
    JudgeWait judgeWait_[2];
    qint64 lastTrigTenths_ = 0;
    // Bit 0 (the clamp) was switched on by this group's cycle (pre-cut, re-detection); its
    // verdict releases it.
    bool clampHold_[2] = {};
    int clampPulseGroup_ = 0;
    int ejectorPulseGroup_ = 0;
    qint64 trigMs_[2] = {};
    qint64 judgeSince_[2] = {};
    int reCheckGroup_ = 0;
    qint64 reCheckSinceMs_ = 0;
    int passCount_ = 0;       // passes since the last camera loss
    unsigned trigImage_ = 0;  // external trigger: bit per camera that delivered a frame
    int blinkPhase_ = 0;      // heartbeat lamp
    int testPictureCamera_ = -1;  // no camera: the slot a manual trigger's test picture went to
};
