// The polling pass of the inspection cycle and its triggers: frames, inputs, debounce, the
// no-input watchdog, manual and safety-door triggers, and the start of each detection's delay.
#include "run/cyclecore.h"

#include "camera/cameraid.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "run/controlport.h"
#include "run/cycleshared.h"

#include <memory>
#include <vector>

// Drives the inspection with one short pass that re-arms its own timer after each run. A pass
// checks the board link and the cameras, takes new frames, serves waiting detections, reads the
// inputs and then turns a manual request or a counted input edge into a detection, which starts at
// once through TimerUp or after a ticking delay through DelayTimeout. Slots and timer callbacks
// mostly leave flags that a later pass picks up, such as manualTrigDetect and inputConfirmed.
// AttachCycle must come first, since it stores the ports and makes the timers the other methods
// use; SeedInputs belongs before StartCycle so that old input levels do not count as edges.
int gReTrainGroup = 0;
bool gisReTrain = false;
bool gisReShape = false;
int gFromTrain = 0;

namespace cycle {

// Follows gpWPara as it stands at the call and falls back to default settings while there is none,
// so callers need no null check.
const WizardPara& Para()
{
    static const WizardPara defaults;
    return gpWPara ? *gpWPara : defaults;
}

// Clamped to 0..8 because the result bounds loops over arrays with eight detection slots; a gDNum
// of 12 gives 8, a negative one gives 0.
int Detections() { return gDNum < 0 ? 0 : gDNum > 8 ? 8 : gDNum; }

int Cameras() { return numCamera < 0 ? 0 : numCamera > 8 ? 8 : numCamera; }

// Sets one bit for each camera of the group. With 4 cameras divided at 3, group 0 gives 0x7, group
// 1 gives 0x8 and group 2, both together, gives 0xF. A group without cameras gives 0.
unsigned GroupMask(int group)
{
    // Must start at zero: getStartAndEnd leaves both untouched for an unknown group, and the mask
    // then comes out empty.
    int start = 0, end = 0;
    getStartAndEnd(group, start, end);
    unsigned mask = 0;
    for (int c = start; c < end; ++c)
        mask |= 1u << c;
    return mask;
}

int CameraGroup(int camera) { return camera >= gNumberOfCameraDivisions ? 1 : 0; }

}  // namespace cycle

using namespace cycle;

// Gives a half-open range, end excluded. An unknown group changes neither argument, so the caller
// has to initialise them.
void getStartAndEnd(int group, int& start, int& end)
{
    const int cameras = Cameras();
    // The division is capped at the camera count so that group 1 becomes empty instead of starting
    // past the end: 2 cameras divided at 4 give 0..2 and 2..2.
    const int split = gNumberOfCameraDivisions < cameras ? gNumberOfCameraDivisions : cameras;
    switch (group) {
    case 0: start = 0, end = split; break;
    case 1: start = split, end = cameras; break;
    case 2: start = 0, end = cameras; break;
    default: break;
    }
}

namespace {
constexpr int kPassMs = 3;        // the pass re-arms itself this long after it ended
constexpr int kFirstPassMs = 5;
constexpr int kTickMs = 100;      // one tick of a trigger delay
constexpr int kSafeDoorGuardMs = 2000;
}  // namespace

CycleCore::CycleCore() = default;

// The timer callbacks capture this object, so the timers must end with it. The ports are not
// deleted here.
CycleCore::~CycleCore()
{
    for (CycleTimer* t : ownedTimers_)
        delete t;
}

// Each timer is recorded in ownedTimers_, which alone decides its deletion; the named members are
// plain pointers to the same objects and must not be deleted separately.
CycleTimer* CycleCore::MakeTimer(bool singleShot, std::function<void()> onTimeout)
{
    CycleTimer* t = ports_.clock->MakeTimer(singleShot, std::move(onTimeout));
    ownedTimers_.push_back(t);
    return t;
}

void CycleCore::AttachCycle(const CyclePorts& ports)
{
    // A second call or a missing port changes nothing, so the timers are made once and ports_ is
    // either complete or left as it was.
    if (CycleAttached() || !ports.clock || !ports.io || !ports.cameras || !ports.engine || !ports.host)
        return;
    ports_ = ports;
    cycleTimer = MakeTimer(true, [this] { Run(); });
    for (int i = 0; i < 8; ++i)
        inputFilterTimer[i] = MakeTimer(true, [this, i] { EndFilter(i); });
    inputTimeoutTimer = MakeTimer(true, [this] { InCheck(); });
    // Repeating, unlike the filter and pulse timers: it fires at every 100 ms tick of a delay
    // until StopDelay stops it.
    for (int g = 0; g < 2; ++g)
        for (int d = 0; d < 8; ++d)
            delayTimer[g][d] = MakeTimer(false, [this, g, d] { DelayTimeout(g, d); });
    safeDoorTimer = MakeTimer(true, [this] { SlotTImerSafeDoor(); });
    for (int g = 0; g < 2; ++g)
        showTimer[g] = MakeTimer(true, [this, g] { EndShow(g); });
    clampPulseTimer = MakeTimer(true, [this] { OutTimerNotAllowClose(); });
    ejectorPulseTimer = MakeTimer(true, [this] { OutTimerNotAllowThimble(); });
    ngPulseTimer = MakeTimer(true, [this] { OutTimerOutNG(); });
    multiOutputTimer = MakeTimer(true, [this] { OutTimerSysFunc4Output(); });
    fpsTimer = MakeTimer(false, [this] { SlotFPS(); });

    const WizardPara& p = Para();
    // The detection count itself means that no manual request is pending; ManualTrigger tests for
    // this value and restores it.
    manualTrigDetect = Detections();
    // -1 matches no input number, so no simulated or forced trigger is pending.
    simTrigIn = -1;
    forcedTrigIn = -1;
    if (p.sysFun == SYSFUN_MULTI_DET)
        lastDetect = nextMultiDetect = Detections() - 1;
    else
        lastDetect = p.enableFirstDetect ? 0 : 1;
    cycleTime = 0;
    // Gives the first cycle time a starting point; it is measured from here.
    lastTrigTenths_ = WallTenths();
    lastTrigTime = int(lastTrigTenths_);
}

// Reads each input once and drops the answer. IOInTrigger compares with the level of its previous
// call, so an input already active at startup would otherwise look like a fresh edge in the first
// pass.
void CycleCore::SeedInputs()
{
    if (!CycleAttached())
        return;
    for (int i = 0; i < 4; ++i)
        ports_.io->IOInTrigger(i);
}

void CycleCore::StartCycle()
{
    if (!CycleAttached())
        return;
    cycleTimer->start(kFirstPassMs);
    fpsTimer->start(1000);
}

// Stops the pass and the FPS timer. Running delay, filter and pulse timers are not touched.
void CycleCore::StopCycle()
{
    if (!CycleAttached())
        return;
    cycleTimer->stop();
    fpsTimer->stop();
}

qint64 CycleCore::NowMs() { return ports_.clock->NowMs(); }

// Wall-clock time in tenths of a second since the epoch, used for the cycle time. Trigger moments
// use NowMs instead.
qint64 CycleCore::WallTenths() { return ports_.clock->Wall().toMSecsSinceEpoch() / 100; }

void CycleCore::Publish() { ports_.io->IOFlashOut(); }

bool CycleCore::StandardFunction() const
{
    const int f = Para().sysFun;
    return f == SYSFUN_STANDARD || f == SYSFUN_AUTO_PARTS;
}

bool CycleCore::SideFunction() const
{
    const int f = Para().sysFun;
    return f == SYSFUN_TWO_COLOR || f == SYSFUN_TURNTABLE;
}

int CycleCore::LastDetection() const { return Para().sysFun == SYSFUN_MULTI_DET ? Detections() - 1 : 1; }

bool CycleCore::GroupHasCamera(int group) const { return GroupMask(group) != 0; }

// Splits a detection into the slot that holds its settings and results and the index of its
// output. With a two-sided function, slots 0 and 1 belong to the left mould and 2 and 3 to the
// other one: detection 1 with leftMould 0 gives slot 3 and output 1, and detection 3 with
// leftMould 1 gives slot 1 and output 1. Other functions use d for both.
void CycleCore::MapDetect(int d, int* stored, int* output) const
{
    if (SideFunction()) {
        const int s = (d >= 2 ? d - 2 : d) + (leftMould ? 0 : 2);
        *stored = s;
        *output = s & 1;
    } else {
        *stored = d;
        *output = d;
    }
}

void CycleCore::CycleTimeMark()
{
    const qint64 now = WallTenths();
    // Taken from the 64-bit mark, because tenths since the epoch do not fit a 32-bit int.
    const qint64 diff = now - lastTrigTenths_;
    // A wall clock set back gives a negative difference, which becomes 0; a huge one is capped at
    // the largest int.
    cycleTime = diff < 0 ? 0 : diff > 0x7FFFFFFF ? 0x7FFFFFFF : int(diff);
    lastTrigTenths_ = now;
    lastTrigTime = int(now);
}

// One pass: camera loss, frames, waiting detections, inputs, the dispatch of triggers, outputs.
void CycleCore::Run()
{
    if (!CycleAttached())
        return;
    CycleCameras* cams = ports_.cameras;
    CycleIo* io = ports_.io;
    CycleHost* host = ports_.host;
    const WizardPara& p = Para();
    const int cameras = Cameras();

    // The link to the board, read at every pass (the verdicts read it again).
    if (LinkFault()) {
        // The note makes the revocation run once per fault rather than at every pass; it is
        // cleared when the link is back, so the next fault revokes again.
        if (!linkFaultNoted_) {
            linkFaultNoted_ = true;
            RevokeUnconfirmedRelease();
        }
    } else {
        linkFaultNoted_ = false;
    }

    // A fault raised by a camera, and a loss being handled: the machine is held and the pass
    // only tries the restart. Detections whose delay ran out meanwhile are judged NG.
    const int lossDelay = cams->LossPass();
    // The equality makes this happen once, at the 50th pass of a count. A camera loss sets the
    // count back to 0, so it is repeated after the recovery.
    if (++passCount_ == 50)
        for (int c = 0; c < cameras; ++c)
            cams->SetWB(c);
    if (lossDelay > 0 || cams->Restarting()) {
        // The loss handling holds the clamp; each group's next OK on fresh frames releases it.
        HoldClampForAll(false);
    }
    if (lossDelay > 0) {
        passCount_ = 0;
        // No trigger is dispatched while a loss is handled, so the no-input watchdog must not run
        // out and blame the inputs.
        inputTimeoutTimer->stop();
        ServeJudgeWaits();
        // Needed on this early return: the clamp hold above only changed the pending word.
        Publish();
        cycleTimer->start(lossDelay);
        return;
    }

    // Frames.
    bool newFrame[8] = {};
    // Comes before ServeJudgeWaits so that waiting detections see the stamps of this pass. A
    // camera without a new frame keeps its old stamp.
    for (int c = 0; c < cameras; ++c) {
        FrameStamp stamp;
        if (!cams->TakeFrame(c, &stamp))
            continue;
        workStamp[c] = stamp;
        newFrame[c] = true;
        ++frameCount[c];
        // With external triggering the frames act as the trigger: each camera's bit is collected
        // here, and the full set later raises a simulated input 0.
        if (p.externalTrigger && viewState != VIEW_ALARM)
            trigImage_ |= 1u << c;
    }
    if (cams->Restarting()) {
        cycleTimer->start(kPassMs);
        return;
    }
    // Detections waiting for their fresh frames.
    ServeJudgeWaits();

    // Inputs.
    int trig[4];
    // All four inputs are read in every pass that gets here, even if the edges end up unused, so
    // that the stored levels stay current.
    for (int i = 0; i < 4; ++i)
        trig[i] = (io->IOInTrigger(i) || simTrigIn == i) ? 1 : 0;

    // Set when neither group can take a trigger in this pass. If just one group is alarmed or
    // stopped, the dispatch still runs for the other.
    bool toEnd = false;
    if (viewState == VIEW_ALARM) {
        // During an alarm a detection's trigger input asks for a re-check of the alarmed group
        // instead of starting a new detection.
        ReDetectByInput(trig);
        toEnd = groupView[0] == VIEW_ALARM && groupView[1] == VIEW_ALARM;
    } else if (reCheckPending) {
        ReDetectPass();
        inputTimeoutTimer->stop();
        toEnd = true;
    } else if (p.triggerSafety && runState != DETECT_STOPPED) {
        if (trig[1] || simTrigIn == 1)
            SafetyDoorDetection();
    }

    if (!toEnd && runState == DETECT_STOPPED) {
        StoppedState(trig);
        toEnd = groupState[0] == DETECT_STOPPED && groupState[1] == DETECT_STOPPED;
    }

    if (!toEnd) {
        bool delayActive[2] = {};
        for (int g = 0; g < 2; ++g) {
            // A group is busy while any of its delays ticks or while it waits for a fresh frame;
            // TriggerInput then skips it.
            delayActive[g] = judgeWait_[g].active;
            for (int d = 0; d < Detections(); ++d)
                delayActive[g] = delayActive[g] || delayTimer[g][d]->isActive();
            // One busy group is enough to drop a simulated input; it is not kept for later.
            if (delayActive[g])
                simTrigIn = -1;
        }
        if (!ManualTrigger(delayActive)) {
            if (p.externalTrigger) {
                const unsigned all = cameras >= 32 ? ~0u : (1u << cameras) - 1;
                // With 3 cameras the full set is 0x7. Collecting starts again from zero once it is
                // complete, so each camera must deliver another frame before the next trigger.
                if ((trigImage_ & all) == all) {
                    trigImage_ = 0;
                    simTrigIn = 0;
                }
            }
            for (int i = 0; i < 4; ++i)
                if (InputCounts(i, trig[i]))
                    TriggerInput(i, delayActive, newFrame);
        }
    }

    // End of the pass.
    if (!p.externalTrigger && host->LiveSource())
        for (int c = 0; c < cameras; ++c)
            if (newFrame[c])
                host->ShowFrame(c);
    Publish();
    host->RepaintStrip();
    // Re-armed at the end, so passes never overlap and the period is the pass's own duration plus
    // 3 ms.
    cycleTimer->start(kPassMs);
}

// The input filter: with a debounce time an edge counts only when the input is still active when
// the time has run out (in the first pass after it); a new edge restarts the time.
bool CycleCore::InputCounts(int input, int trig)
{
    // Counted in ticks of 100 ms: a debounceTime of 3 demands that the input is still active 300
    // ms after its last edge.
    const int debounce = Para().debounceTime;
    bool counts = false;
    if (trig) {
        inputFilterTimer[input]->stop();
        if (debounce <= 0)
            counts = true;
        else
            inputFilterTimer[input]->start(debounce * kTickMs);
    } else {
        // Reached in passes without an edge. A simulated input 0 raised from the collected frames
        // comes after trig was filled, so it is accepted here and skips the debounce.
        counts = inputConfirmed[input] || forcedTrigIn == input || simTrigIn == input;
    }
    // A confirmation is used up by counting, so one edge cannot trigger twice.
    if (counts)
        inputConfirmed[input] = false;
    return counts;
}

// Looks at the level, not the edge, in the input word as last copied; an input that has dropped
// meanwhile is not confirmed.
void CycleCore::CheckInput(int input)
{
    if (input >= 0 && input < 8)
        inputConfirmed[input] = ports_.io->IOState(0, input) != 0;
}

void CycleCore::EndFilter(int input)
{
    inputFilterTimer[input]->stop();
    CheckInput(input);
}

// Runs when input 0 has not triggered within inputTimeout seconds. The clamp is published at once
// because this comes from a timer, not from a pass.
void CycleCore::InCheck()
{
    HoldClampForAll(true);
    inputTimeoutTimer->stop();
    ports_.host->InsertRecord(MessageText(335));
    ports_.host->ShowWarning(MessageText(335));
    noInputWarnOpen = true;
}

void CycleCore::TriggerInput(int input, const bool delayActive[2], bool newFrame[8])
{
    const WizardPara& p = Para();
    CycleIo* io = ports_.io;
    CycleHost* host = ports_.host;
    if (input == 0) {
        // The mould-open end marks the machine cycle.
        CycleTimeMark();
        // The trigger that closes the warning does not restart the watchdog; the one after it
        // does.
        if (noInputWarnOpen) {
            noInputWarnOpen = false;
            host->HideWarning(MessageText(335));
        } else if (p.inputTimeout > 0) {
            inputTimeoutTimer->start(p.inputTimeout * 1000);
        }
    }
    for (int g = 0; g < 2; ++g) {
        simTrigIn = -1;
        // A stopped group, a group whose delay runs, and a group without a camera take no trigger.
        if (groupState[g] == DETECT_STOPPED || delayActive[g] || !GroupHasCamera(g))
            continue;
        int d = -1;
        // The lowest detection assigned to this input wins; at most one detection per group starts
        // from one edge.
        for (int j = 0; j < Detections(); ++j) {
            if (p.detectTrigger[g][j] == input) {
                d = j;
                break;
            }
        }
        if (d < 0)
            continue;
        gisSafeDoorOpen = false;
        // The side of a turntable is known from the input before the detection is mapped onto it.
        if (p.sysFun == SYSFUN_TURNTABLE)
            leftMould = input == 0 ? 1 : 0;
        int stored = d, k = d;
        MapDetect(d, &stored, &k);
        // A detection that is switched off is not started by its input.
        if (!p.detectEnable[stored])
            continue;
        const unsigned mask = GroupMask(g);
        // Removes and then re-adds this group's cameras alone, so the other group's pending
        // cameras for the same output survive.
        pendingCameras[k] &= ~int(mask);
        for (bool& o : roiOutNg)
            o = false;
        // Retries are refilled for both outputs at each trigger; with OK/NG pulses there are none.
        redetectCount[0] = redetectCount[1] = p.okNgPulse ? 0 : p.redetectTimes;
        for (int c = 0; c < 8; ++c) {
            if (!(mask & (1u << c)))
                continue;
            pendingCameras[k] |= 1 << c;
            host->NoCheck(c, stored) = false;
            resultState[c][stored] = RESULT_PENDING;
            camTriggered[c] = true;
            camFirstNg[c] = true;
        }
        detectTriggered[stored] = 1;

        // The interlocks the detection holds until its verdict.
        if (!p.okNgPulse && p.sysFun != SYSFUN_MULTI_DET) {
            if (k == 1) {
                if (p.preCutTime == 0 && !p.cutClampOnMoldAlarm)
                    io->IOSetOut(p.detectOutput[g][1], 1);
            } else if (k == 0 && pendingCameras[0]) {
                if (p.prodPulseNoAlarm || p.cutEjectorOnProdAlarm) {
                    io->IOSetOut(p.detectOutput[g][0], 0);
                    for (int b = 4; b < 8; ++b)
                        io->IOSetOut(b, 0);
                } else if (!p.prodNoEjectorCtrl) {
                    io->IOSetOut(p.detectOutput[g][0], 1);
                }
            }
            // Published before the detection starts, since TimerUp below may run within this same
            // pass and the interlock should not wait for its end.
            io->IOFlashOut();
        }

        trigMs_[g] = NowMs();
        const int delay = p.detectDelay[g][d];
        if (delay <= 0) {
            // Keeps the end of this pass from drawing the live frame over the picture of the
            // detection.
            for (int c = 0; c < 8; ++c)
                if (mask & (1u << c))
                    newFrame[c] = false;  // the detection shows its own result
            delayTicks[g][d] = 0;
            delayCountdown[g][d] = 0;
            TimerUp(g, d);
        } else {
            StartDelay(g, d, delay);
        }
        forcedTrigIn = -1;
        host->Repaint();
    }
}

// Switches output bit 0 on and notes the hold per group. A group without a camera gets no note, as
// it could never deliver the OK that releases it. With publish false the caller has to publish.
void CycleCore::HoldClampForAll(bool publish)
{
    ports_.io->IOSetOut(0, 1);
    if (publish)
        ports_.io->IOFlashOut();
    for (int g = 0; g < 2; ++g)
        if (GroupHasCamera(g))
            clampHold_[g] = true;
}

void CycleCore::StartDelay(int group, int detect, int ticks)
{
    delayTicks[group][detect] = ticks;
    // The countdown is in seconds, the ticks in tenths: 15 ticks give 1.5.
    delayCountdown[group][detect] = float(ticks) / 10.0f;
    delayTimer[group][detect]->start(kTickMs);
    cyclePhase = CYCLE_DETECTING;
}

void CycleCore::StopDelay(int group, int detect)
{
    delayTimer[group][detect]->stop();
    delayTicks[group][detect] = 0;
    delayCountdown[group][detect] = 0;
}

// A manual trigger from the menu bar, taken by the pass. True when it ends the dispatch.
bool CycleCore::ManualTrigger(const bool delayActive[2])
{
    const int n = Detections();
    if (manualTrigDetect == n)
        return false;
    const int d = manualTrigDetect;
    manualTrigDetect = n;  // used up, whatever follows
    if (d < 0 || d >= n)
        return false;
    const WizardPara& p = Para();
    // Any value other than 1 selects group 0.
    const int g = manualTrigGroup == 1 ? 1 : 0;
    bool run = false;
    // Detection d + 2 is the same detection on the other side, so either side being enabled is
    // enough to run.
    if (SideFunction())
        run = p.detectEnable[d] || (d + 2 < 9 && p.detectEnable[d + 2]);
    else if (p.sysFun == SYSFUN_MULTI_DET)
        run = (d == nextMultiDetect || nextMultiDetect == n - 1) && !delayActive[g];
    else
        run = p.detectEnable[d] != 0;
    if (!run)
        return false;
    // The complement is never 0 for a valid detection, so detection 0 (-1) stays distinct from a
    // cleared value; detection 1 gives -2.
    manualTrigActive = ~d;
    manualCycle = true;
    CycleTimeMark();
    if (d == 0)
        for (bool& o : roiOutNg)
            o = false;
    int stored = d, k = d;
    MapDetect(d, &stored, &k);
    redetectCount[k] = 0;
    const unsigned mask = GroupMask(g);
    for (int c = 0; c < 8; ++c)
        if (mask & (1u << c))
            resultState[c][stored] = RESULT_PENDING;
    trigMs_[g] = NowMs();
    if (testPictureCamera_ >= 0) {
        // The test picture loaded for this trigger is the camera's frame of this moment.
        workStamp[testPictureCamera_].seq += 1;
        // A new sequence number and the present time make the loaded picture pass as a frame taken
        // at this trigger.
        workStamp[testPictureCamera_].timeMs = NowMs();
        testPictureCamera_ = -1;
    }
    // Called directly, so a manual trigger does not wait for the configured delay.
    DelayTimeout(g, d);

    // Without an alarm the pass goes on to its inputs; with one, the output is set below and the
    // dispatch ends.
    if (groupView[g] != VIEW_ALARM)
        return false;
    CycleIo* io = ports_.io;
    if (p.sysFun == SYSFUN_MULTI_DET) {
        // The last detection uses choice 7, which is bit 0; the others use their own index, for
        // example detection 2 gives bit 4.
        const int o = lastDetect == n - 1 ? OutputNumber(7) : OutputNumber(lastDetect);
        if (o >= 0)
            io->IOSetOut(o, 1);
    } else if (!p.okNgPulse) {
        io->IOSetOut(p.detectOutput[g][k], 1);
    }
    io->IOFlashOut();
    return true;
}

// Checks and stores the request; the detection itself runs in the next pass that reaches
// ManualTrigger. Nothing is accepted while the settings or the panel are open.
void CycleCore::SlotManualTrig(int group, int detection)
{
    CycleHost* host = ports_.host;
    if (!CycleAttached() || host->SettingsVisible() || host->PanelVisible())
        return;
    if (group < 0 || group > 1 || detection < 0 || detection >= 8 || groupState[group] == DETECT_STOPPED)
        return;
    if (detection == 0 && !Para().enableFirstDetect) {
        host->ShowModalWarning(MessageText(145));
        return;
    }
    manualTrigDetect = detection;
    manualTrigGroup = group;
    const unsigned mask = GroupMask(group);
    for (int c = 0; c < 8; ++c)
        if (mask & (1u << c))
            host->NoCheck(c, detection) = false;
    TestPicture();
}

void CycleCore::SlotManualTrig(int detection)
{
    CycleHost* host = ports_.host;
    if (!CycleAttached() || host->SettingsVisible() || host->PanelVisible() || detection < 0 || detection >= 8)
        return;
    if (detection == 0) {
        // Here detection 0 depends on group 0 running and detection 1 on group 1.
        if (groupState[0] == DETECT_STOPPED)
            return;
        if (!Para().enableFirstDetect) {
            host->ShowModalWarning(MessageText(145));
            return;
        }
    } else if (detection == 1 && groupState[1] == DETECT_STOPPED) {
        return;
    }
    manualTrigDetect = detection;
    for (int c = 0; c < Cameras(); ++c)
        for (int d = 0; d < 8; ++d)
            host->NoCheck(c, d) = false;
    TestPicture();
}

// Before the ports are attached there is no host to ask; the 0 passed instead is refused by
// SlotManualTrig.
void CycleCore::SlotMuliManualTrig() { SlotManualTrig(ports_.host ? ports_.host->ChosenTrigger() : 0); }

// A station without cameras judges test pictures: one is loaded into the shown camera's work
// image and counts as that camera's fresh frame.
void CycleCore::TestPicture()
{
    if (gCameraID != MAKER_NONE)
        return;
    const int c = ports_.host->LoadTestPicture();
    // A result outside 0..7 means no picture, and -1 keeps ManualTrigger from indexing workStamp
    // with it.
    testPictureCamera_ = c >= 0 && c < 8 ? c : -1;
}

void CycleCore::SafetyDoorDetection()
{
    simTrigIn = -1;
    // For 2 seconds after a door trigger further ones are ignored, so a bouncing door contact
    // starts one detection.
    if (safeDoorTimer->isActive())
        return;
    safeDoorTimer->start(kSafeDoorGuardMs);
    CycleHost* host = ports_.host;
    const bool side = SideFunction();
    for (int c = 0; c < Cameras(); ++c) {
        host->NoCheck(c, 1) = false;
        resultState[c][1] = RESULT_PENDING;
        // The two-sided functions keep the second side's mould result in slot 3, so it is reset
        // along with slot 1.
        if (side) {
            host->NoCheck(c, 3) = false;
            resultState[c][3] = RESULT_PENDING;
        }
    }
    // The door closed on a mould that nobody inspected: every running group judges its mould.
    safeDoorTrig = 1;
    const int d = LastDetection();
    for (int g = 0; g < 2; ++g) {
        if (!GroupHasCamera(g) || groupState[g] == DETECT_STOPPED)
            continue;
        trigMs_[g] = NowMs();
        TimerUp(g, d);
    }
    // The flag covers just the TimerUp calls above, which lets the code run by them tell a door
    // trigger from an ordinary one.
    safeDoorTrig = 0;
}

void CycleCore::SlotTImerSafeDoor() { safeDoorTimer->stop(); }

void CycleCore::ReDetectByInput(int trig[4])
{
    const WizardPara& p = Para();
    CycleIo* io = ports_.io;
    CycleHost* host = ports_.host;
    const int in0 = io->IOState(0, 0);
    const int in3 = io->IOState(0, 3);
    for (int g = 0; g < 2; ++g) {
        if (groupView[g] != VIEW_ALARM)
            continue;
        for (int d = 0; d < Detections(); ++d) {
            // A trigger number outside 0..3 has no edge to look up, so that detection is passed
            // over.
            const int t = p.detectTrigger[g][d];
            if (t < 0 || t > 3 || !trig[t])
                continue;
            trig[t] = 0;  // the edge is used up
            const unsigned mask = GroupMask(g);
            for (int c = 0; c < 8; ++c)
                if (mask & (1u << c))
                    host->NoCheck(c, d) = false;
            // The side is taken from the levels when exactly one of inputs 0 and 3 is active; with
            // both or neither, leftMould stays as it was.
            if (p.sysFun == SYSFUN_TURNTABLE) {
                if (in0 && !in3)
                    leftMould = 1;
                else if (in3 && !in0)
                    leftMould = 0;
            }
            host->ClickReCheck();
        }
    }
    inputTimeoutTimer->stop();
}

// Keeps track of the two-colour side while detection is stopped, so that leftMould is right when
// it resumes. A fixed mould selection blocks the switch to the other side.
void CycleCore::StoppedState(const int trig[4])
{
    const WizardPara& p = Para();
    if (p.sysFun == SYSFUN_TWO_COLOR) {
        if (trig[2] && groupState[1] == DETECT_STOPPED && p.moldSelect != MOLD_RIGHT)
            leftMould = 1;
        if (trig[3] && p.moldSelect != MOLD_LEFT)
            leftMould = 0;
    }
    inputTimeoutTimer->stop();
}

// Turns a choice into an output bit counted from 0: choice 0 gives bit 1, choice 6 bit 8 and
// choice 7 bit 0. Outside 0..7 the result is -1, which callers must test before setting an output.
int CycleCore::OutputNumber(int index) const
{
    // Output (from 1) of each multiple-detection output choice.
    static const int kOutputNo[8] = {2, 4, 5, 6, 7, 8, 9, 1};
    if (index < 0 || index > 7)
        return -1;
    return kOutputNo[index] - 1;
}
