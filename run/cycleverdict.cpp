// Detection, verdict and re-detection: the delays count down, each camera of the group is judged
// on a frame that arrived after the trigger, the group's verdict drives the outputs, and an NG is
// re-detected or stops the group with an alarm.
#include "run/cyclecore.h"

#include "camera/cameraid.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "engine/cammerdata.h"
#include "core/messagetable.h"
#include "run/cycleshared.h"
#include "run/cycletexts.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <exception>

using namespace cycle;

namespace {
constexpr int kShowMs = 2000;
constexpr int kMinWaitMs = 300;
constexpr int kMaxWaitMs = 2000;
// A release is taken as confirmed once the link has stayed healthy this long after it: the board
// link turns faulty when the board has not echoed the outputs for its fault time (100 ms), so a
// link still healthy after several fault times has echoed the released word.
constexpr qint64 kReleaseConfirmMs = 500;
}  // namespace

qint64 CycleCore::UtcMs() { return ports_.clock->Wall().toMSecsSinceEpoch(); }

bool CycleCore::LinkOk() { return ports_.io->LinkHealthy(); }

bool CycleCore::LinkFault()
{
    if (ports_.io->LinkHealthy()) {
        linkSeenOk_ = true;
        return false;
    }
    // Before the board has answered at all nothing of ours has reached it: that is the start, not
    // a fault of a running link.
    return linkSeenOk_;
}

// The board went silent (or stopped echoing) around a verdict: the OK may have been judged before
// the fault showed, while the released word never reached the board. When the board comes back it
// would take that word and let the machine close on a cycle whose release nobody saw confirmed.
// So a release not yet confirmed counts NG: the interlocks are held again and the group's alarm
// stands until a re-detection on a confirmed link.
void CycleCore::RevokeUnconfirmedRelease()
{
    const WizardPara& p = Para();
    const qint64 now = NowMs();
    for (int g = 0; g < 2; ++g) {
        const qint64 at = releaseMs_[g];
        releaseMs_[g] = -1;
        if (at < 0 || now - at > kReleaseConfirmMs || !GroupHasCamera(g) || p.okNgPulse)
            continue;
        if (groupState[g] == DETECT_STOPPED || groupView[g] == VIEW_ALARM)
            continue;
        const int d = groupDetect[g];
        const int k = SideFunction() ? (d & 1) : d;
        if (k < 0 || k > 7 || (p.prodPulseNoAlarm && k == 0))
            continue;
        ports_.host->InsertRecord(CycleText(TEXT_UNCONFIRMED));
        LOG(WARNING) << "group " << g << ": IO link fault before the board confirmed the release, judged NG";
        redetectCount[k] = 0;
        NgOutputs(g, k);
        if (k == LastDetection()) {
            ports_.io->IOSetOut(0, 1);
            clampHold_[g] = true;
        }
        Publish();
        showTimer[g]->stop();
        VerdictNg(g, k);
    }
}

// One 100 ms tick of a running delay; when it has run out the detection is judged.
void CycleCore::DelayTimeout(int group, int detect)
{
    if (!CycleAttached() || group < 0 || group > 1 || detect < 0 || detect > 7)
        return;
    const WizardPara& p = Para();
    if (detect == LastDetection() && p.preCutTime >= 1 && p.preCutTime <= 99 && !p.okNgPulse &&
        p.preCutTime >= delayTicks[group][detect]) {
        // The clamp is blocked this long before the last detection runs.
        ports_.io->IOSetOut(0, 1);
        Publish();
        clampHold_[group] = true;
    }
    if (delayTicks[group][detect] > 1) {
        --delayTicks[group][detect];
        delayCountdown[group][detect] = float(delayTicks[group][detect]) / 10.0f;
        const unsigned mask = GroupMask(group);
        for (int c = 0; c < 8; ++c)
            if (mask & (1u << c))
                ports_.host->RepaintCountdown(c);
        return;
    }
    StopDelay(group, detect);
    // The delay says when the mould is to be looked at: only frames from its end on are judged.
    RequestJudge(group, detect, JUDGE_DELAY, NowMs(), GroupMask(group));
}

// A detection without a delay (or the safety door's): judged as soon as its frames are fresh.
void CycleCore::TimerUp(int group, int detect)
{
    if (!CycleAttached() || group < 0 || group > 1 || detect < 0 || detect > 7)
        return;
    const WizardPara& p = Para();
    if (detect == LastDetection() && p.preCutTime >= 1 && p.preCutTime <= 99 && !p.okNgPulse) {
        ports_.io->IOSetOut(0, 1);
        Publish();
        clampHold_[group] = true;
    }
    RequestJudge(group, detect, JUDGE_NOW, trigMs_[group], GroupMask(group));
}

int CycleCore::FreshWaitMs(int group) const
{
    // Three frame periods of the slowest camera of the group; a second while no rate is known.
    int period = 0;
    const unsigned mask = GroupMask(group);
    for (int c = 0; c < 8; ++c)
        if (mask & (1u << c))
            period = std::max(period, fps[c] > 0 ? 1000 / fps[c] : kMaxWaitMs / 6);
    return std::clamp(3 * period, kMinWaitMs, kMaxWaitMs);
}

bool CycleCore::FramesReady(int group, qint64 sinceMs, unsigned cameras)
{
    (void)group;
    for (int c = 0; c < 8; ++c) {
        if (!(cameras & (1u << c)))
            continue;
        // A camera that cannot deliver is not waited for: it is judged NG at once.
        if (gCameraID != MAKER_NONE && ports_.cameras->Lost(c))
            continue;
        if (workStamp[c].seq == 0 || workStamp[c].timeMs < sinceMs)
            return false;
    }
    return true;
}

void CycleCore::RequestJudge(int group, int detect, int kind, qint64 sinceMs, unsigned cameras)
{
    JudgeWait& w = judgeWait_[group];
    w.active = true;
    w.detect = detect;
    w.kind = kind;
    w.sinceMs = sinceMs;
    w.deadlineMs = NowMs() + FreshWaitMs(group);
    w.cameras = cameras;
    w.safeDoor = safeDoorTrig != 0;
    cyclePhase = CYCLE_DETECTING;
    if (FramesReady(group, sinceMs, cameras)) {
        w.active = false;
        Judge(group, w);
    }
}

void CycleCore::ServeJudgeWaits()
{
    for (int g = 0; g < 2; ++g) {
        JudgeWait& w = judgeWait_[g];
        if (!w.active)
            continue;
        if (FramesReady(g, w.sinceMs, w.cameras) || NowMs() >= w.deadlineMs) {
            w.active = false;
            Judge(g, w);
        }
    }
}

void CycleCore::Judge(int group, const JudgeWait& w)
{
    const int savedDoor = safeDoorTrig;
    if (w.safeDoor)
        safeDoorTrig = 1;
    judgeSince_[group] = w.sinceMs;
    const WizardPara& p = Para();
    switch (w.kind) {
    case JUDGE_DELAY:
    case JUDGE_NOW: {
        bool allOk = true;
        InspectAhead(w.cameras, w.detect);
        for (int c = 0; c < 8; ++c) {
            if (!(w.cameras & (1u << c)))
                continue;
            RunAlgorithm(c, w.detect);
            const CammerData* v = ports_.engine->Data(c);
            allOk = allOk && v && v->resultOk;
        }
        CheckNG(group);
        cyclePhase = CYCLE_DETECTED;
        AutoUpdate(group, w.detect, allOk, w.kind == JUDGE_DELAY);
        break;
    }
    case JUDGE_RECHECK: {
        const int d = groupDetect[group];
        const int k = SideFunction() ? (lastDetect & 1) : d;
        if (p.detectEnable[d])
            InspectAhead(w.cameras, d);
        for (int c = 0; c < 8; ++c) {
            if (!(w.cameras & (1u << c)) || !p.detectEnable[d])
                continue;
            pendingCameras[k] |= 1 << c;
            RunAlgorithm(c, d);
        }
        CheckNG(group);
        break;
    }
    case JUDGE_PANEL:
        InspectAhead(w.cameras, w.detect);
        for (int c = 0; c < 8; ++c)
            if (w.cameras & (1u << c))
                RunAlgorithm(c, w.detect);
        checkFromPanel = true;
        CheckNG(group);
        ports_.host->PanelVerdict(group);
        break;
    }
    safeDoorTrig = savedDoor;
}

// The cameras of `cameras` that RunAlgorithm(c, detect) will inspect, handed to the engine to be
// inspected together: those with a built view whose group is not re-sampling and whose frame is
// fresh, exactly the conditions under which RunAlgorithm calls Inspect.
void CycleCore::InspectAhead(unsigned cameras, int detect)
{
    int d = detect, k = detect;
    MapDetect(detect, &d, &k);
    std::vector<int> list;
    for (int c = 0; c < 8; ++c) {
        if (!(cameras & (1u << c)) || !ports_.engine->Data(c))
            continue;
        const int gc = CameraGroup(c);
        QString reason;
        if (groupState[gc] == DETECT_LEARNING || !GateCamera(c, gc, &reason))
            continue;
        list.push_back(c);
    }
    if (list.size() > 1)
        ports_.engine->InspectAhead(list, d);
}

// Whether camera c may be judged now: its camera can be trusted and its work image arrived after
// the moment the detection asked for.
bool CycleCore::GateCamera(int camera, int group, QString* reason)
{
    if (gCameraID != MAKER_NONE && ports_.cameras->Lost(camera)) {
        *reason = CycleText(TEXT_LOST).arg(camera + 1);
        return false;
    }
    if (workStamp[camera].seq == 0 || workStamp[camera].timeMs < judgeSince_[group]) {
        *reason = CycleText(TEXT_NOT_FRESH).arg(camera + 1);
        return false;
    }
    return true;
}

// Marks camera c NG without judging it: nothing of its old results may pass.
static void RefuseCamera(CammerData* v, int d)
{
    v->resultOk = 0;
    for (int r = 0; r < 50; ++r) {
        v->roiOk[d][r] = 1;
        v->roiValue[d][r] = 0;
        v->roiDetail[d][r].count() = 0;
    }
}

void CycleCore::RunAlgorithm(int camera, int detect)
{
    if (!CycleAttached() || camera < 0 || camera > 7)
        return;
    CycleHost* host = ports_.host;
    CycleIo* io = ports_.io;
    CycleEngine* engine = ports_.engine;
    const WizardPara& p = Para();
    int d = detect, k = detect;
    MapDetect(detect, &d, &k);
    const int gc = CameraGroup(camera);
    lastDetect = d;
    groupDetect[gc] = d;
    pendingCameras[k] &= ~(1 << camera);
    CammerData* v = engine->Data(camera);
    if (!v)
        return;  // a slot without a built view: the verdict counts it NG
    if (host->SaveAllTestImages())
        host->SaveTestImage(camera, d);

    QString reason;
    const bool fresh = GateCamera(camera, gc, &reason);

    // Re-sampling: the frame becomes the template instead of being judged.
    if (groupState[gc] == DETECT_LEARNING) {
        if (!fresh) {
            // No template from a picture older than the trigger: the re-sampling waits, NG.
            RefuseCamera(v, d);
            host->InsertRecord(reason);
        } else {
            if (host->ReTrainPending(camera, d)) {
                if (p.detectEnable[d])
                    host->SaveReTrainImage(camera, d);
                host->ReTrainPending(camera, d) = false;
            }
            v->resultOk = 1;
            bool left = false;
            const unsigned mask = GroupMask(gc);
            for (int c = 0; c < 8; ++c)
                for (int j = 0; j < Detections(); ++j)
                    if ((mask & (1u << c)) && p.detectEnable[j] && host->ReTrainPending(c, j))
                        left = true;
            if (!left) {
                groupState[gc] = DETECT_RUNNING;
                const int states[2] = {groupState[0], groupState[1]};
                const int views[2] = {groupView[0], groupView[1]};
                StartDetect(gc);
                std::copy(states, states + 2, groupState);
                std::copy(views, views + 2, groupView);
                if (!p.okNgPulse) {
                    io->IOSetOut(0, 1);
                    Publish();
                }
                gReTrainGroup = gc;
                BackTrain();
            }
        }
        if (host->LiveSource())
            host->RepaintView(camera);
        return;
    }

    if (!fresh) {
        RefuseCamera(v, d);
        host->InsertRecord(reason);
        LOG(WARNING) << reason.toStdString();
    } else {
        try {
            engine->Inspect(camera, d);
            if (!engine->Trained(camera, d)) {
                // An untrained detection never passes.
                v->resultOk = 0;
                LOG(ERROR) << "camera " << camera + 1 << " detection " << d + 1 << ": not trained, judged NG";
                host->InsertRecord(CycleText(TEXT_UNTRAINED).arg(camera + 1).arg(d + 1));
            }
        } catch (const std::exception& e) {
            RefuseCamera(v, d);
            LOG(ERROR) << "camera " << camera + 1 << " detection " << d + 1 << ": inspection failed: " << e.what();
            host->InsertRecord(CycleText(TEXT_FAILED).arg(camera + 1));
        } catch (...) {
            RefuseCamera(v, d);
            LOG(ERROR) << "camera " << camera + 1 << " detection " << d + 1 << ": inspection failed";
            host->InsertRecord(CycleText(TEXT_FAILED).arg(camera + 1));
        }
    }

    if (!v->resultOk) {
        if (!p.okNgPulse)
            NgOutputs(gc, k);
        if (redetectCount[k] == 0)
            camFirstNg[camera] = false;
        if (p.prodPulseNoAlarm && k == 0) {
            const int n = std::clamp(engine->RoiCount(camera, 0), 0, 50);
            for (int r = 0; r < n; ++r) {
                const int o = engine->RoiOutput(camera, r);
                if (!v->roiOk[0][r] && o >= 0 && o < 4)
                    roiOutNg[o] = true;
            }
        }
        if (resultState[camera][d] == RESULT_PENDING && redetectCount[k] == 0)
            host->KeepRecentNg(camera, d);
    }
    camTriggered[camera] = false;
    Publish();
    if (host->LiveSource())
        host->RepaintView(camera);
}

// The outputs an NG of output index k of group g holds.
void CycleCore::NgOutputs(int group, int k)
{
    const WizardPara& p = Para();
    CycleIo* io = ports_.io;
    if (p.sysFun == SYSFUN_MULTI_DET) {
        if (!(k == 0 && p.prodPulseNoAlarm))
            io->IOSetOut(2, 1);
    } else if (k == 0) {
        if (!p.prodNoEjectorCtrl && !p.prodPulseNoAlarm) {
            io->IOSetOut(p.detectOutput[group][0], 1);
            if (!p.preCutTime && !p.cutClampOnMoldAlarm && !p.separateSignal) {
                io->IOSetOut(0, 1);
                clampHold_[group] = true;
            }
        }
        if (!p.prodPulseNoAlarm && redetectCount[k] == 0)
            io->IOSetOut(2, 1);
    } else if (k == 1) {
        if (p.preCutTime == 0 || redetectCount[1] == 0)
            io->IOSetOut(p.detectOutput[group][1], 1);
        if (redetectCount[k] == 0)
            io->IOSetOut(2, 1);
    } else if (redetectCount[k] == 0) {
        io->IOSetOut(2, 1);
    }
}

void CycleCore::CheckNG(int group)
{
    if (!CycleAttached() || gFromTrain || group < 0 || group > 1)
        return;
    const WizardPara& p = Para();
    CycleHost* host = ports_.host;
    CycleIo* io = ports_.io;
    CycleEngine* engine = ports_.engine;
    const int d = groupDetect[group];
    const int k = SideFunction() ? (lastDetect & 1) : d;
    const unsigned mask = GroupMask(group);

    // Without a confirmed IO link no verdict may release anything.
    if (!LinkOk()) {
        bool any = false;
        for (int c = 0; c < 8; ++c) {
            CammerData* v = (mask & (1u << c)) ? engine->Data(c) : nullptr;
            if (v && v->resultOk) {
                v->resultOk = 0;
                any = true;
            }
        }
        if (any) {
            host->InsertRecord(CycleText(TEXT_IO_LINK));
            if (!p.okNgPulse)
                NgOutputs(group, k);
            Publish();
        }
    }

    bool ng = false;
    for (int c = 0; c < 8; ++c) {
        if (!(mask & (1u << c)))
            continue;
        const CammerData* v = engine->Data(c);
        if (!v || !v->resultOk) {
            ng = true;
            host->StartAlarmBlink(c);
        }
    }
    checkFromPanel = false;

    if (redetectCount[k] == 0 && manualTrigActive) {
        if (host->LinkUp() && host->LinkAlive())
            host->SendStatisticsOnce(ng, manualTrigActive);
        manualTrigActive = 0;
        host->ClearParamRoi();
    }

    if (!ng && !p.okNgPulse) {
        VerdictOk(group, k);
    } else if (!ng) {
        io->IOSetOut(0, 0);
        io->IOSetOut(1, 1);
        io->IOSetOut(2, 0);
        Publish();
        if (p.clampPulse > 0) {
            clampPulseGroup_ = group;
            clampPulseTimer->start(p.clampPulse * 100);
        }
    }

    if (ng) {
        if (redetectCount[k] == 0) {
            if (lastDetect >= 0 && lastDetect < 8)
                detectTriggered[lastDetect] = 0;
            if (host->LinkUp()) {
                if (host->LinkAlive() && p.cntNetNgVideo && p.cntNetVideoType != VIDEO_NONE)
                    host->SendSaveNgVideo(1, 1);
                if (host->LinkAlive() && p.cntNetAlarmSms) {
                    int failed = 0;
                    for (int c = 0; c < Cameras(); ++c) {
                        const CammerData* v = engine->Data(c);
                        if (!v || v->resultOk)
                            continue;
                        const int n = std::clamp(engine->RoiCount(c, k), 0, 50);
                        for (int r = 0; r < n; ++r)
                            failed += v->roiOk[k][r] ? 0 : 1;
                    }
                    host->SendTelInfo(k, failed);
                }
                if (host->LinkAlive()) {
                    for (int c = 0; c < Cameras(); ++c) {
                        const CammerData* v = engine->Data(c);
                        if (!v || v->resultOk || lastDetect < 0 || lastDetect > 7)
                            continue;
                        const int n = std::clamp(engine->RoiCount(c, lastDetect), 0, 50);
                        for (int r = 0; r < n; ++r)
                            if (!v->roiOk[lastDetect][r])
                                host->AddStatisticsItem(c, lastDetect, r);
                    }
                    host->SendStatistics(QStringLiteral("null"));
                }
            }
        }
        if (p.okNgPulse) {
            io->IOSetOut(0, 1);
            io->IOSetOut(1, 0);
            io->IOSetOut(2, 1);
            Publish();
            if (p.clampPulse > 0) {
                clampPulseGroup_ = group;
                clampPulseTimer->start(p.clampPulse * 100);
            }
        } else if (!(p.prodPulseNoAlarm && k == 0)) {
            VerdictNg(group, k);
        }
    }

    // The result display.
    if ((!ng || (p.prodPulseNoAlarm && k == 0) || p.okNgPulse) && groupView[group] != VIEW_ALARM &&
        groupView[group] != VIEW_REVIEW && !host->SettingsVisible()) {
        const auto shows = [this](int v) { return groupView[0] == v || groupView[1] == v; };
        if (!shows(VIEW_ALARM) && !shows(VIEW_REVIEW))
            viewState = VIEW_RESULT;
        groupView[group] = VIEW_RESULT;
        showTimer[group]->start(kShowMs);
        host->Repaint();
        host->LED(6, ng ? 0 : 1);
        host->LED(7, ng ? 1 : 0);
    }
    manualCycle = false;

    // Outputs after the verdict.
    if (!ng && k == 1 && p.detectEnable[0] && p.cutEjectorOnClamp && !p.prodNoEjectorCtrl && !p.prodPulseNoAlarm) {
        // While the mould closes, the ejector is held.
        io->IOSetOut(p.detectOutput[group][0], 1);
        Publish();
    }
    if (!(p.prodPulseNoAlarm && k == 0)) {
        if (!ng && k == 1 && p.cutClampAfterMoldOk && p.clampPulse > 0) {
            clampPulseGroup_ = group;
            clampPulseTimer->start(p.clampPulse * 100);
        }
        if (!ng && k == 0 && p.cutEjectorAfterProdOk && p.ejectorPulse > 0) {
            ejectorPulseGroup_ = group;
            ejectorPulseTimer->start(p.ejectorPulse * 100);
        }
    } else if (!ng) {
        if (p.cutEjectorAfterProdOk && p.ejectorPulse > 0) {
            ejectorPulseGroup_ = group;
            ejectorPulseTimer->start(p.ejectorPulse * 100);
        }
    } else {
        for (int j = 0; j < 4; ++j)
            if (roiOutNg[j])
                io->IOSetOut(4 + j, 1);
        if (!p.prodNoEjectorCtrl)
            io->IOSetOut(p.detectOutput[group][0], 1);
        Publish();
        if (p.ejectorPulse > 0)
            ngPulseTimer->start(p.ejectorPulse * 100);
        if (p.sysFun == SYSFUN_MULTI_DET) {
            if (manualCycle)
                manualCycle = false;
            else
                ChainRule();
        }
    }

    Images(group, d, k, ng);
    if (!ng || p.okNgPulse) {
        for (int c = 0; c < 8; ++c) {
            if (!(mask & (1u << c)))
                continue;
            for (int j = 0; j < Detections(); ++j) {
                int& s = resultState[c][j];
                if (s == RESULT_OK || s == RESULT_NG_AND_OK)
                    host->HandOver(c, j, 1);
                if (s == RESULT_NG_NO_STOP || s == RESULT_NG_AND_OK)
                    host->HandOver(c, j, 0);
                if (s == RESULT_OK || s == RESULT_NG_NO_STOP || s == RESULT_NG_AND_OK)
                    s = RESULT_IDLE;
            }
        }
        if (k == LastDetection()) {
            host->CountWrite();
            if (host->LinkUp() && host->LinkAlive())
                host->SendStatistics(QStringLiteral("null"));
        }
    }
    if (p.cntNet)
        host->ClearParamRoi();
}

void CycleCore::VerdictOk(int group, int k)
{
    const WizardPara& p = Para();
    CycleIo* io = ports_.io;
    if (p.sysFun == SYSFUN_MULTI_DET) {
        const int o = OutputNumber(nextMultiDetect == Detections() - 1 ? 7 : nextMultiDetect);
        if (o >= 0)
            io->IOSetOut(o, 0);
        const int row = nextMultiDetect >= 0 && nextMultiDetect < 8 ? p.detectRowInUse[nextMultiDetect] : -1;
        const int cut = row >= 0 && row < 8 ? p.rowCutMode[row] : CUT_ALL;
        if ((cut == CUT_SELF_DELAY || cut == CUT_ALL_DELAY) && p.clampPulse != 0 && o >= 0) {
            multiOutputPending = 1;
            multiOutputBit = o;
            multiOutputTimer->start(p.clampPulse * 100);
        }
        if (manualCycle)
            manualCycle = false;
        else
            ChainRule();
    }
    if (k == 0 && !p.prodNoEjectorCtrl && !p.prodPulseNoAlarm)
        io->IOSetOut(p.detectOutput[group][0], 0);
    if (k == 1 && !gisReTrain)
        io->IOSetOut(p.detectOutput[group][1], 0);
    // The clamp hold this group's cycle put on output 1 (pre-cut, re-detection, product NG) ends
    // with the OK of its last detection, unless something else still holds the clamp.
    if (k == LastDetection() && clampHold_[group]) {
        clampHold_[group] = false;
        if (ClampFree(group))
            io->IOSetOut(0, 0);
    }
    reCheckPending = 0;
    Publish();
    if (!(p.prodPulseNoAlarm && k == 0))
        releaseMs_[group] = NowMs();  // confirmed once the link has stayed healthy a while
    if (groupView[group] == VIEW_ALARM && !(p.prodPulseNoAlarm && k == 0))
        ReleaseAlarm(group, k);
}

bool CycleCore::ClampFree(int group)
{
    if (!LinkOk() || noInputWarnOpen || ports_.cameras->Restarting())
        return false;
    const int other = 1 - group;
    if (clampHold_[other])
        return false;
    if (!GroupHasCamera(other))
        return true;
    // The other group's own interlock may be output 1 (group 1's mould detection): it holds
    // while that group waits, judges or stands in alarm.
    if (judgeWait_[other].active || groupView[other] == VIEW_ALARM)
        return false;
    for (int d = 0; d < Detections(); ++d)
        if (delayTimer[other][d]->isActive())
            return false;
    const unsigned mask = GroupMask(other);
    for (int k = 0; k < 8; ++k)
        if (unsigned(pendingCameras[k]) & mask)
            return false;
    return true;
}

void CycleCore::ReleaseAlarm(int group, int k)
{
    const WizardPara& p = Para();
    CycleIo* io = ports_.io;
    CycleHost* host = ports_.host;
    groupView[group] = VIEW_LIVE;
    groupState[group] = DETECT_RUNNING;
    if (groupView[1 - group] != VIEW_ALARM) {
        host->PanelRestart();
        if (SideFunction() && k == 1) {
            StartDetect(group);
        } else {
            if (SideFunction()) {
                io->IOSetOut(2, 0);
                io->IOSetOut(1, 0);
            } else if (p.sysFun == SYSFUN_MULTI_DET) {
                io->IOSetOut(2, 0);
            } else {
                io->IOSetOut(2, 0);
                io->IOSetOut(p.detectOutput[group][k], 0);
            }
            Publish();
            viewState = VIEW_LIVE;
            ResetRun(group);
            runState = DETECT_RUNNING;
            if (StandardFunction() && !p.semiAuto)
                simTrigIn = 1;
        }
    }
    if (host->LinkUp()) {
        host->AddNgTimes(UtcMs() - ngStartMs);
        if (host->LinkAlive() && p.cntNetNgVideo && p.cntNetVideoType != VIDEO_NONE)
            host->SendSaveNgVideo(1, 0);
        host->SendCancel();
    }
}

void CycleCore::VerdictNg(int group, int k)
{
    const WizardPara& p = Para();
    CycleIo* io = ports_.io;
    CycleHost* host = ports_.host;
    groupView[group] = VIEW_ALARM;
    if (redetectCount[k] > 0 && viewState != VIEW_ALARM) {
        // Re-detected on the next new frames (the pass takes it).
        reCheckPending = 1;
        reCheckGroup_ = group;
        reCheckSinceMs_ = NowMs();
    } else {
        // The alarm. Each group that raises one is stopped and recorded, also when the other
        // group's alarm already stands; a failed re-detection of a standing alarm adds nothing.
        if (groupState[group] != DETECT_STOPPED) {
            if (safeDoorTrig && p.sysFun != SYSFUN_MULTI_DET) {
                io->IOSetOut(0, 1);
                Publish();
            }
            host->WakeScreen();
            SetStopDetect(group);
            host->LED(6, 0);
            host->LED(7, 1);
            QString text;
            for (int c = 0; c < Cameras(); ++c) {
                const CammerData* v = ports_.engine->Data(c);
                if (!v || !v->resultOk)
                    text += MessageText(151).arg(c + 1);
            }
            text.chop(1);
            host->InsertRecord(text + MessageText(152));
        }
        if (viewState != VIEW_ALARM) {
            viewState = VIEW_ALARM;
            host->ShowAlarm();
        }
        reCheckPending = 0;
    }
    ngStartMs = UtcMs();
}

void CycleCore::ChainRule()
{
    const WizardPara& p = Para();
    forcedTrigIn = -1;
    if (nextMultiDetect < 0 || nextMultiDetect > 7)
        return;
    const int i = p.detectInput[nextMultiDetect];
    for (int j = nextMultiDetect + 1; j < 8; ++j) {
        if (p.detectInput[j] == -1)
            continue;
        if (p.detectInput[j] == i)
            forcedTrigIn = i;
        return;
    }
}

// The pictures the verdict keeps, by each camera's state.
void CycleCore::Images(int group, int d, int k, bool ng)
{
    (void)ng;
    const WizardPara& p = Para();
    CycleHost* host = ports_.host;
    const unsigned mask = GroupMask(group);
    if (d < 0 || d > 7)
        return;
    for (int c = 0; c < 8; ++c) {
        if (!(mask & (1u << c)))
            continue;
        const CammerData* v = ports_.engine->Data(c);
        const bool camNg = !v || !v->resultOk;
        int& s = resultState[c][d];
        switch (s) {
        case RESULT_PENDING:
            if (camNg) {
                if (redetectCount[k] > 0)
                    break;  // re-detections left: the state stays
                if (gPicNumNG > 0) {
                    s = ((p.prodPulseNoAlarm && d == 0) || p.okNgPulse) ? RESULT_NG_NO_STOP : RESULT_NG;
                    host->SaveFailImage(c, d, 0);
                } else {
                    s = RESULT_IDLE;
                }
            } else if (gPicNumOK > 0 && (d >= 1 || p.saveProductOk)) {
                s = RESULT_OK;
                host->SaveFailImage(c, d, 1);
            } else {
                s = RESULT_IDLE;
            }
            break;
        case RESULT_NO_DETECT:
        case RESULT_ADD_TEMP:
            host->UpdateFailImage(c, d, 0);
            s = RESULT_NG_NO_STOP;
            break;
        case RESULT_RECHECK:
            if (camNg) {
                s = RESULT_NG;
            } else {
                host->UpdateFailImage(c, d, 0);
                s = RESULT_RECHECK_STAMPED;
                host->SaveFailImage(c, d, 1);
                host->UpdateFailImage(c, d, 1);
                s = RESULT_NG_AND_OK;
            }
            break;
        default: break;
        }
    }
}

// Re-detection of the last NG: the outputs it holds now, the judging on the next new frames.
void CycleCore::ReCheck(int group)
{
    if (!CycleAttached() || group < 0 || group > 1)
        return;
    const WizardPara& p = Para();
    CycleIo* io = ports_.io;
    const int d = SideFunction() ? (lastDetect & 1) : groupDetect[group];
    const int last = LastDetection();
    if (d >= 0 && d < 8)
        pendingCameras[d] = 0;
    if (d == last) {
        if (!(p.preCutTime && redetectCount[d] > 0)) {
            io->IOSetOut(0, 1);
            clampHold_[group] = true;
        }
    } else if (d == 0) {
        if (!p.prodNoEjectorCtrl && !p.prodPulseNoAlarm)
            io->IOSetOut(1, 1);
    }
    Publish();
    RequestJudge(group, groupDetect[group], JUDGE_RECHECK, reCheckSinceMs_, GroupMask(group));
}

// The pass's share of an automatic re-detection: one more inspection while re-detections are left.
void CycleCore::ReDetectPass()
{
    const int g = reCheckGroup_;
    if (judgeWait_[g].active)
        return;  // the re-detection waits for its new frames
    const int x = SideFunction() ? (lastDetect & 1) : lastDetect;
    if (x >= 0 && x < 8 && redetectCount[x] > 0)
        --redetectCount[x];
    else
        reCheckPending = 0;
    ReCheck(g);
}

void CycleCore::ReCheckGroup(int group)
{
    if (!CycleAttached() || group < 0 || group > 1 || groupView[group] != VIEW_ALARM)
        return;
    const WizardPara& p = Para();
    CycleIo* io = ports_.io;
    CycleHost* host = ports_.host;
    const int D = groupDetect[group];
    if (D < 0 || D > 7)
        return;
    ResetRun(group);
    const int d = SideFunction() ? (D & 1) : D;
    const int last = LastDetection();
    pendingCameras[d] = 0;
    if (d == last && !p.cutClampOnMoldAlarm) {
        io->IOSetOut(0, 1);
        clampHold_[group] = true;
    } else if (d == 0 && !p.prodNoEjectorCtrl && !p.prodPulseNoAlarm && !p.cutEjectorOnProdAlarm) {
        io->IOSetOut(1, 1);
    }
    Publish();
    unsigned cameras = 0;
    const unsigned mask = GroupMask(group);
    for (int c = 0; c < 8; ++c) {
        if (!(mask & (1u << c)) || host->NoCheck(c, D) || !p.detectEnable[D])
            continue;
        pendingCameras[d] |= 1 << c;
        if (resultState[c][D] == RESULT_NG)
            resultState[c][D] = RESULT_RECHECK;
        cameras |= 1u << c;
    }
    RequestJudge(group, D, JUDGE_PANEL, NowMs(), cameras);
}

void CycleCore::BackTrain()
{
    if (!CycleAttached())
        return;
    const WizardPara& p = Para();
    CycleIo* io = ports_.io;
    if (!p.okNgPulse) {
        if (ClampFree(gReTrainGroup))
            io->IOSetOut(0, 0);
        if (StandardFunction() && p.cutEjectorOnClamp && p.detectEnable[0] && !p.prodNoEjectorCtrl && !p.prodPulseNoAlarm)
            io->IOSetOut(1, 1);
    }
    Publish();
    if (groupState[0] != DETECT_LEARNING && groupState[1] != DETECT_LEARNING) {
        runState = DETECT_RUNNING;
        gisReTrain = true;
    } else {
        runState = DETECT_LEARNING;
    }
    CheckNG(gReTrainGroup);
}

void CycleCore::EndShow(int group)
{
    showTimer[group]->stop();
    if (groupView[group] == VIEW_RESULT)
        groupView[group] = VIEW_LIVE;
    if (viewState == VIEW_RESULT && groupView[0] != VIEW_RESULT && groupView[1] != VIEW_RESULT)
        viewState = VIEW_LIVE;
    ports_.host->Repaint();
    TimerShow(group);
}

void CycleCore::TimerShow(int group)
{
    if (!CycleAttached())
        return;
    CycleHost* host = ports_.host;
    if (viewState != VIEW_ALARM) {
        host->LED(6, 1);
        host->LED(7, 1);
    }
    cyclePhase = CYCLE_WAITING;
    const WizardPara& p = Para();
    if (gisReTrain) {
        gisReTrain = false;
        const unsigned mask = GroupMask(group);
        for (int c = 0; c < 8; ++c)
            for (int j = 0; j < Detections(); ++j)
                if ((mask & (1u << c)) && p.detectEnable[j])
                    ports_.engine->Retrain(c, j);
    } else if (gisReShape) {
        gisReShape = false;
        const int last = LastDetection();
        for (int c = 0; c < Cameras(); ++c)
            ports_.engine->Retrain(c, last);
    }
}

void CycleCore::AutoUpdate(int group, int detect, bool allOk, bool byGroupView)
{
    const WizardPara& p = Para();
    const int shown = byGroupView ? groupView[group] : viewState;
    int d = detect, k = detect;
    MapDetect(detect, &d, &k);
    if (shown == VIEW_ALARM || !allOk || k != LastDetection() || reCheckPending || !p.templateAutoUpdate)
        return;
    gisReShape = true;
    const unsigned mask = GroupMask(group);
    for (int c = 0; c < 8; ++c)
        if (mask & (1u << c))
            ports_.host->SaveReTrainImage(c, LastDetection());
}

void CycleCore::ResetRun(int group)
{
    if (!CycleAttached())
        return;
    int start = 0, end = 0;
    getStartAndEnd(group, start, end);
    for (int c = start; c < end; ++c) {
        CammerData* v = ports_.engine->Data(c);
        if (!v)
            continue;
        v->resultOk = 1;
        const int g = CameraGroup(c);
        for (int k = 0; k < Detections(); ++k) {
            delayCountdown[g][k] = 0;
            if (delayTicks[g][k] > 1)
                delayTicks[g][k] = 1;  // a running delay ends at its next tick
            std::fill(v->roiOk[k], v->roiOk[k] + 50, 1);
            std::fill(v->roiValue[k], v->roiValue[k] + 50, 0);
        }
    }
}
