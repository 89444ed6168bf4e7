// Run states of the cycle: start, stop, re-sampling, skip mode, the ends of the output pulses and
// the one-second heartbeat.
#include "run/cyclecore.h"

#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "engine/cammerdata.h"
#include "core/messagetable.h"
#include "run/cycleshared.h"

#include <algorithm>

using namespace cycle;

// Builds the output state from scratch: the reset clears the board, the configured outputs are set
// on top, and IOFlashOut follows the last change. A group of 0 or 1 marks only that group as
// running and 2 marks both, but the outputs, views, re-detection counters and ResetRun cover both
// groups whichever is passed.
void CycleCore::StartDetect(int group)
{
    if (!CycleAttached())
        return;
    const WizardPara& p = Para();
    CycleIo* io = ports_.io;
    io->IOResetAllOut();
    if (p.cutEjectorOnClamp)
        io->IOSetOut(1, 1);
    if (p.separateSignal == 1 && p.cutEjectorAfterProdOk && p.ejectorPulse > 0)
        io->IOSetOut(1, 1);
    // This has to come before the link test, because clearing the flags afterwards would drop the
    // hold that HoldClampForAll has just made.
    clampHold_[0] = clampHold_[1] = false;
    // Started while the board's link is down: the reset may not release the machine; the clamp
    // stays held until each group's next good mould on a confirmed link.
    if (LinkFault())
        HoldClampForAll(false);
    io->IOFlashOut();
    viewState = VIEW_LIVE;
    groupView[0] = groupView[1] = VIEW_LIVE;
    reCheckPending = 0;
    std::fill(redetectCount, redetectCount + 8, 0);
    ResetRun(2);
    runState = DETECT_RUNNING;
    if (group == 0 || group == 2)
        groupState[0] = DETECT_RUNNING;
    if (group == 1 || group == 2)
        groupState[1] = DETECT_RUNNING;
    ports_.host->SetStartStopText(MessageText(127));
}

// Runs after StartDetect in both callers, since StartDetect resets the outputs and clears
// clampHold_, which would undo this hold. Without a positive clamp pulse there is nothing that
// would open the clamp for a time, so no hold is made.
void CycleCore::ClampAtStart()
{
    const WizardPara& p = Para();
    if (!CycleAttached() || !p.cutClampAfterMoldOk || p.clampPulse <= 0)
        return;
    // The clamp is allowed only for the pulse after a mould OK: held until the first one.
    HoldClampForAll(true);
}

// Changes states, timers and waits but no outputs; those are StopDetect's part. runState becomes
// stopped even when only one group is named.
void CycleCore::SetStopDetect(int group)
{
    if (!CycleAttached())
        return;
    // Only the slot of the last detection is emptied. With the side function its parity picks the
    // slot, so lastDetect 3 gives 1; otherwise 0 gives slot 0 and any other value slot 1.
    if (StandardFunction() || SideFunction()) {
        const int k = SideFunction() ? (lastDetect & 1) : lastDetect;
        pendingCameras[k == 0 ? 0 : 1] = 0;
    }
    runState = DETECT_STOPPED;
    for (int g = 0; g < 2; ++g) {
        if (g != group && group != 2)
            continue;
        groupState[g] = DETECT_STOPPED;
        for (int d = 0; d < Detections(); ++d)
            if (delayTimer[g][d]->isActive())
                StopDelay(g, d);
        judgeWait_[g].active = false;  // a detection waiting for its frames is dropped too
    }
}

// Resets the outputs first, so output 0 ends up set only if stopClampOnStop asks for it. The holds
// of both groups go as well, since the reset has overwritten what they stood for.
void CycleCore::StopDetect(int group)
{
    if (!CycleAttached())
        return;
    const WizardPara& p = Para();
    CycleIo* io = ports_.io;
    io->IOResetAllOut();
    if (p.stopClampOnStop == 1)
        io->IOSetOut(0, 1);
    io->IOFlashOut();
    clampHold_[0] = clampHold_[1] = false;
    // In multi-detection mode all eight slots may have cameras outstanding, while SetStopDetect
    // clears one at most. Both indices are parked on the last detection, for example 3 when
    // Detections() is 4.
    if (p.sysFun == SYSFUN_MULTI_DET) {
        std::fill(pendingCameras, pendingCameras + 8, 0);
        lastDetect = nextMultiDetect = Detections() - 1;
    }
    SetStopDetect(group);
    ports_.host->SetStartStopText(MessageText(136));
}

void CycleCore::SlotStartStop()
{
    if (!CycleAttached())
        return;
    CycleHost* host = ports_.host;
    if (host->SettingsVisible() || host->PanelVisible())
        return;
    const WizardPara& p = Para();
    // Starting needs no password or confirmation; stopping needs both. StartDetect precedes
    // ClampAtStart so that the hold survives the reset.
    if (runState == DETECT_STOPPED) {
        StartDetect(2);
        ClampAtStart();
        host->InsertRecord(MessageText(142));
        host->LED(4, 1);
    } else {
        // StopPassword is asked only when pswStopDetect is set and isPswUsed is not; in the other
        // cases CheckPassword decides. Level 0 from either leaves the run going.
        const int level = (p.pswStopDetect && !p.isPswUsed) ? host->StopPassword() : host->CheckPassword();
        if (level == 0)
            return;
        if (!host->Ask(MessageText(140)))
            return;
        // The windows are tested again because one may have opened while the question was waiting
        // for its answer.
        if (host->SettingsVisible() || host->PanelVisible())
            return;
        StopDetect(2);
        host->InsertRecord(MessageText(141));
        host->LED(4, 0);
    }
    host->Repaint();
    if (host->LinkUp() && host->LinkAlive()) {
        host->SendManualStop();
        host->SendStatistics(QStringLiteral("null"));
    }
}

// Puts one group into learning, starting the run first if it is stopped. Nothing is changed until
// the password, the question and the second window and alarm test have been passed.
void CycleCore::SlotReTrain(int group)
{
    if (!CycleAttached() || group < 0 || group > 1)
        return;
    CycleHost* host = ports_.host;
    const WizardPara& p = Para();
    if (host->SettingsVisible() || host->PanelVisible() || host->ServiceDialogVisible())
        return;
    if (host->CheckPassword() == 0)
        return;
    if (!host->Ask(MessageText(137)))
        return;
    if (host->SettingsVisible() || host->PanelVisible() || viewState == VIEW_ALARM)
        return;
    viewState = VIEW_LIVE;
    groupView[group] = VIEW_LIVE;
    const unsigned mask = GroupMask(group);
    for (int c = 0; c < 8; ++c) {
        // Bit c of the mask stands for camera c, so a mask of 0x0C would select cameras 2 and 3.
        if (!(mask & (1u << c)))
            continue;
        CammerData* v = ports_.engine->Data(c);
        if (!v)
            continue;
        v->resultOk = 1;
        for (int d = 0; d < Detections(); ++d)
            std::fill(v->roiOk[d], v->roiOk[d] + 50, 1);
    }
    if (runState == DETECT_STOPPED) {
        StartDetect(group);
        ClampAtStart();
        host->LED(4, 1);
    }
    // Set after the possible start above, because StartDetect writes DETECT_RUNNING into both of
    // these states.
    runState = DETECT_LEARNING;
    groupState[group] = DETECT_LEARNING;
    host->DeleteTemplates(group);
    for (int c = 0; c < 8; ++c) {
        if (!(mask & (1u << c)))
            continue;
        // Only enabled detections are marked for new templates, but the ignore map is cleared for
        // disabled ones too.
        for (int d = 0; d < Detections(); ++d) {
            if (p.detectEnable[d])
                host->ReTrainPending(c, d) = true;
            host->ClearIgnoreMap(c, d);
        }
    }
    host->InsertRecord(MessageText(139));
    host->SaveSN();
    host->Repaint();
}

void CycleCore::SlotStartSkipDetect()
{
    if (!CycleAttached() || !Para().skipDetect)
        return;
    CycleHost* host = ports_.host;
    // A standing alarm is released by its re-detection, never by restarting the run.
    if (viewState == VIEW_ALARM)
        return;
    // The text depends on the mode being left. The placeholder is looked for first because
    // QString::arg warns when the string has none.
    QString question = skipDetect ? MessageText(578) : MessageText(574);
    if (question.contains(QLatin1String("%1")))
        question = question.arg(Para().skipCount);
    if (!host->Ask(question) || viewState == VIEW_ALARM)
        return;
    // The restart drops a detection in progress; that mould was never judged, so its group keeps
    // the clamp until its next good mould.
    bool unjudged[2] = {};
    // Collected before StopDetect, which clears the waits, the delay timers and pending cameras
    // that show a detection was under way. reCheckPending is shared, so it marks each group that
    // has a camera.
    for (int g = 0; g < 2; ++g) {
        if (!GroupHasCamera(g))
            continue;
        const unsigned mask = GroupMask(g);
        unjudged[g] = judgeWait_[g].active || reCheckPending;
        // Pending cameras count only for their own group: pending bits 0x05 with mask 0x0C leave
        // 0x04, so the group is unjudged.
        for (int d = 0; d < Detections(); ++d)
            unjudged[g] = unjudged[g] || delayTimer[g][d]->isActive() || (unsigned(pendingCameras[d]) & mask);
    }
    skipDetect = !skipDetect;
    host->SetSkipText(skipDetect ? MessageText(576) : MessageText(573));
    StopDetect(2);
    StartDetect(2);
    // The holds are placed after the restart, since both StopDetect and StartDetect reset the
    // outputs and clear clampHold_.
    for (int g = 0; g < 2; ++g) {
        if (!unjudged[g])
            continue;
        ports_.io->IOSetOut(0, 1);
        clampHold_[g] = true;
    }
    ports_.io->IOFlashOut();
    skipCount = 0;
    host->Repaint();
}

void CycleCore::OutTimerNotAllowClose()
{
    clampPulseTimer->stop();
    const WizardPara& p = Para();
    CycleIo* io = ports_.io;
    // In pulse mode the pulse ends by dropping outputs 0 to 2. Otherwise output 0 is set again,
    // but only if the group that owned the pulse still runs; after a stop, the level StopDetect
    // chose must stand.
    if (p.okNgPulse) {
        io->IOSetOut(0, 0);
        io->IOSetOut(1, 0);
        io->IOSetOut(2, 0);
    } else if (groupState[clampPulseGroup_] != DETECT_STOPPED) {
        io->IOSetOut(0, 1);
        clampHold_[clampPulseGroup_] = true;  // until the group's next mould OK
    }
    io->IOFlashOut();
}

// Ends the ejector pulse by the same rule as the clamp pulse, on output 1 and without a hold flag
// to keep.
void CycleCore::OutTimerNotAllowThimble()
{
    ejectorPulseTimer->stop();
    const WizardPara& p = Para();
    CycleIo* io = ports_.io;
    if (p.okNgPulse) {
        io->IOSetOut(0, 0);
        io->IOSetOut(1, 0);
    } else if (groupState[ejectorPulseGroup_] != DETECT_STOPPED) {
        io->IOSetOut(1, 1);
    }
    io->IOFlashOut();
}

void CycleCore::OutTimerOutNG()
{
    ngPulseTimer->stop();
    CycleIo* io = ports_.io;
    // With prodNoEjectorCtrl set, output 1 keeps its level here; outputs 4 to 7 are dropped in
    // either case.
    if (!Para().prodNoEjectorCtrl)
        io->IOSetOut(1, 0);
    for (int b = 4; b < 8; ++b)
        io->IOSetOut(b, 0);
    io->IOFlashOut();
}

void CycleCore::OutTimerSysFunc4Output()
{
    multiOutputTimer->stop();
    // A request counts only while multi-detection mode is on, the pending flag is set and a bit is
    // chosen. Flag and bit are cleared after the write, so one request switches its output once.
    if (Para().sysFun != SYSFUN_MULTI_DET || !multiOutputPending || multiOutputBit == -1)
        return;
    ports_.io->IOSetOut(multiOutputBit, 1);
    ports_.io->IOFlashOut();
    multiOutputPending = 0;
    multiOutputBit = -1;
}

void CycleCore::SlotFPS()
{
    if (!CycleAttached())
        return;
    if (runState == DETECT_STOPPED) {
        ports_.host->LED(5, 1);
    } else {
        blinkPhase_ = 1 - blinkPhase_;
        ports_.host->LED(5, blinkPhase_);
    }
    // A camera silent for too long is handed to the loss handling (not in external-trigger mode).
    ports_.cameras->StallSecond();
    // The rate is the growth of the counter since the previous call: 130 frames now and 105 before
    // give 25. It is a per-second figure only while this slot is called once a second.
    for (int c = 0; c < Cameras(); ++c) {
        fps[c] = frameCount[c] - lastFrameCount[c];
        lastFrameCount[c] = frameCount[c];
    }
}
