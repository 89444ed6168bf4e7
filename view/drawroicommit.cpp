// Committing the ROI edits: the only way by which an edit set becomes the set in use, reaches
// PARAM.db and the network link, and retrains the camera.
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "engine/cammerrecongnize.h"
#include "view/cammerwidget.h"
#include "view/drawroishared.h"
#include "view/drawroiwidget.h"
#include "view/roichangelog.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr auto committable = &drawroi::detail::PanelView;

}  // namespace

void DrawROIWidget::SlotSaveData()
{
    static const WizardPara none;
    const WizardPara& p = gpWPara ? *gpWPara : none;
    const int detections = std::clamp(gDNum, 0, 8);

    // 1. Which cameras' sets differ, compared whole.
    bool differs[8] = {};
    bool any = false;
    for (int c = 0; c < std::min(numCamera, 8); ++c)
        if (CammerWidget* v = committable(c)) {
            differs[c] = std::memcmp(v->activeSet, v->editSet, sizeof(CammerSingleton)) != 0;
            any = any || differs[c];
        }

    // 2.-3. One question for all of them.
    if (any && Ask(72)) {
        const bool side = p.sysFun == SYSFUN_TWO_COLOR || p.sysFun == SYSFUN_TURNTABLE;
        const bool standard = p.sysFun == SYSFUN_STANDARD || p.sysFun == SYSFUN_AUTO_PARTS;
        for (int c = 0; c < std::min(numCamera, 8); ++c) {
            CammerWidget* v = committable(c);
            if (!v || !differs[c])
                continue;
            const roichangelog::CameraLog log = roichangelog::ChangeLog(*v->activeSet, *v->editSet, c, detections, p.sysFun);
            for (const QString& text : log.records)
                Record(text);
            *v->activeSet = *v->editSet;
            v->RestorMask();
            if (p.twoSameParam && (side || (standard && p.detectEnable[0]))) {
                v->CopyPara();
                *v->editSet = *v->activeSet;
                v->BackMask();
            }
            v->activeSet->SaveDatatoFile();
            needTrain[c] = true;
            if (log.position && v->recognizer)
                for (int d = 0; d < detections; ++d)
                    if (p.detectEnable[d])
                        v->recognizer->CreateShape(d);
        }
    }

    // 4. Retraining of every camera that asked for it, whatever the answer.
    for (int c = 0; c < 8; ++c) {
        if (!needTrain[c])
            continue;
        needTrain[c] = false;
        CammerWidget* v = committable(c);
        if (!v || !v->recognizer)
            continue;
        for (int d = 0; d < detections; ++d)
            if (p.detectEnable[d])
                v->recognizer->VarTrain(d);
    }
}
