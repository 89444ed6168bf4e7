// The alarm actions of the panel: "Re-detected" runs the stopped detection of a group again on new
// frames; "Don't Detect" accepts the NG and skips the camera (or every camera) for this cycle.
// Both are judged by the inspection cycle's verdict, which releases the alarm and closes the panel
// only when every camera of the group passes; a camera that is lost or delivers no new frame is
// judged NG by the cycle, so a re-detection never releases on an old picture.
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "run/controlport.h"
#include "run/cyclecore.h"
#include "view/cammerwidget.h"
#include "view/drawroishared.h"
#include "view/drawroiwidget.h"
#include "widgets/colorbutton.h"
#include "widgets/warnbox.h"

#include <QSignalBlocker>

#include <algorithm>

namespace {

constexpr auto view = &drawroi::detail::PanelView;

}  // namespace

void DrawROIWidget::SlotReCheck()
{
    if (!gpWin)
        return;
    if (gpWin->shownCamera == numCamera) {
        SlotReCheck(0);
        SlotReCheck(1);
    } else if (CammerWidget* v = view(gpWin->shownCamera)) {
        SlotReCheck(v->cameraGroup);
    }
}

void DrawROIWidget::SlotReCheck(int g)
{
    if (!gpWin || g < 0 || g > 1 || gpWin->groupView[g] != VIEW_ALARM)
        return;
    MoJuWizard& w = *gpWin;
    const int shown = SingleCamera();
    // Pending ROI edits first (its question may let the cycle end the alarm meanwhile).
    SlotSaveData();
    if (w.groupView[g] != VIEW_ALARM) {
        if (w.viewState != VIEW_ALARM)
            gSource = SOURCE_NONE;
        return;
    }
    // The cycle resets the group, sets the outputs of a re-detection, marks the cameras to be
    // judged again and judges them on frames taken from now on; ReCheckDone follows its verdict.
    reCheckShown_[g] = shown;
    w.ReCheckGroup(g);
}

void DrawROIWidget::ReCheckDone(int g)
{
    if (!gpWin || g < 0 || g > 1)
        return;
    MoJuWizard& w = *gpWin;
    const int shown = reCheckShown_[g];
    reCheckShown_[g] = -1;
    if (w.viewState != VIEW_ALARM) {
        gSource = SOURCE_NONE;
        return;
    }
    if (shown < 0 || gSource != SOURCE_LIVE || w.shownCamera != shown)
        return;
    CammerWidget* v = view(shown);
    if (!v || v->resultOk != 1)
        return;
    // The shown camera passes now: on to the next one that still fails.
    for (int step = 1; step <= numCamera; ++step) {
        const int c = (shown + step) % numCamera;
        CammerWidget* next = view(c);
        if (next && next->resultOk == 0) {
            w.shownCamera = c;
            w.ChangeCammer();
            const QSignalBlocker quiet(cameraCombo);
            cameraCombo->setCurrentIndex(c);
            break;
        }
    }
}

void DrawROIWidget::SlotNoCheckCur()
{
    if (!gpWin)
        return;
    MoJuWizard& w = *gpWin;
    static const WizardPara none;
    const WizardPara& p = gpWPara ? *gpWPara : none;
    if (p.pswNoDetect && w.CheckPassword() == 0)
        return;
    if (p.doorOpenToClear && !gisSafeDoorOpen) {
        Warn(195);
        return;
    }
    // The password prompt may have outlived the alarm.
    if (w.viewState != VIEW_ALARM)
        return;

    if (w.shownCamera == numCamera) {
        if (!Ask(102) || w.viewState != VIEW_ALARM)
            return;
        SlotSaveData();
        gSource = SOURCE_NONE;
        w.ResetRun(2);
        const bool alarm[2] = {w.groupView[0] == VIEW_ALARM, w.groupView[1] == VIEW_ALARM};
        for (int c = 0; c < std::min(numCamera, 8); ++c) {
            CammerWidget* v = view(c);
            if (!v || !alarm[v->cameraGroup])
                continue;
            int& state = w.resultState[c][std::clamp(w.groupDetect[v->cameraGroup], 0, 7)];
            if (state == RESULT_NG)
                state = RESULT_NO_DETECT;
        }
        for (int g = 0; g < 2; ++g)
            if (alarm[g] && w.groupView[g] == VIEW_ALARM) {
                w.checkFromPanel = true;
                w.CheckNG(g);
            }
        Record(MessageText(103));
        return;
    }

    CammerWidget* v = view(SingleCamera());
    if (!v)
        return;
    if (v->resultOk == 1) {
        Warn(107);
        return;
    }
    const int c = v->camera;
    const int g = v->cameraGroup;
    const int D = std::clamp(w.groupDetect[g], 0, 7);
    gpChooseBox->setText(MessageText(105).arg(c + 1));
    if (gpChooseBox->exec() != 1)
        return;
    if (w.groupView[g] != VIEW_ALARM || view(SingleCamera()) != v)
        return;
    v->noCheck[D] = true;
    if (w.resultState[c][D] == RESULT_NG)
        w.resultState[c][D] = RESULT_NO_DETECT;
    Record(MessageText(106).arg(c + 1));
    SlotReCheck(g);
}
