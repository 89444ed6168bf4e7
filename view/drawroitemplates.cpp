// Templates on the ROI tool panel: stepping through the templates, the recent NG pictures and the
// recorded pictures; adding the shown picture as a template (also to clear an alarm); deleting one
// or every extra template. Every change reaches the template files at once and the network link.
#include "camera/cameraid.h"
#include "camera/cameraloss.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "engine/cammerrecongnize.h"
#include "network/cnt_net.h"
#include "platform/fileops.h"
#include "run/controlport.h"
#include "run/cyclecore.h"
#include "support/imagefunctions.h"
#include "support/imagegeometry.h"
#include "view/cammerwidget.h"
#include "view/drawroishared.h"
#include "view/drawroiwidget.h"
#include "view/templatefiles.h"
#include "widgets/warnbox.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

constexpr auto view = &drawroi::detail::PanelView;

int detections() { return std::clamp(gDNum, 0, 8); }
int templateSlots() { return std::clamp(gTempNum, 0, kMaxTemplates); }

void showPicture(CammerWidget& v, const unsigned char* picture)
{
    if (!picture || !v.showImage || gColorLen <= 0)
        return;
    std::memcpy(v.showImage, picture, size_t(gColorLen));
}

constexpr auto refreshMono = &drawroi::detail::RefreshMono;

}  // namespace

void DrawROIWidget::SlotTempLast() { StepTemplate(-1); }
void DrawROIWidget::SlotTempNext() { StepTemplate(1); }

void DrawROIWidget::StepTemplate(int direction)
{
    CammerWidget* v = view(SingleCamera());
    const int d = gpWin ? gpWin->editDetect : -1;
    const int n = templateSlots();
    if (!v || d < 0 || d >= detections() || v->templateIndex < 0 || v->templateIndex >= n)
        return;
    switch (gSource) {
    case SOURCE_TEMPLATE: {
        // One pass over the slots at most: a detection without a valid slot leaves the picture.
        int k = v->templateIndex;
        for (int step = 0; step < n; ++step) {
            k = (k + direction + n) % n;
            if (v->templateValid[d][k] == 1 && v->templateImage[d][k]) {
                v->templateIndex = k;
                showPicture(*v, v->templateImage[d][k]);
                GetTempTIme(v->camera, d, k);
                refreshMono(*v, v->templateImage[d][k]);
                break;
            }
        }
        break;
    }
    case SOURCE_RECENT_NG: {
        const int inUse = std::min(v->recentNgCount[d], 3);
        v->recentNgIndex = inUse > 0 ? (std::clamp(v->recentNgIndex, 0, inUse - 1) + direction + inUse) % inUse : 0;
        showPicture(*v, v->recentNgImage[d][v->recentNgIndex]);
        break;
    }
    case SOURCE_OK_RECORD:
    case SOURCE_NG_RECORD:
        if (recordCount > 0) {
            recordIndex = (std::clamp(recordIndex, 0, recordCount - 1) + direction + recordCount) % recordCount;
            LoadPic();
        }
        break;
    default: break;
    }
    v->ShowImageChanged();
    v->update();
}

void DrawROIWidget::SlotAddTemp()
{
    if (!gpWin)
        return;
    MoJuWizard& w = *gpWin;
    static const WizardPara none;
    const WizardPara& p = gpWPara ? *gpWPara : none;
    if (w.viewState == VIEW_ALARM && gSource == SOURCE_LIVE) {
        CammerWidget* shown = view(SingleCamera());
        if (!shown || shown->resultOk == 1) {
            Warn(107);
            return;
        }
        if (p.doorOpenToClear && !gisSafeDoorOpen) {
            Warn(195);
            return;
        }
    }
    if (gTempNum < 2) {
        Warn(258);
        return;
    }
    if (p.pswAddTemplate && w.CheckPassword() == 0)
        return;
    if (!Ask(108))
        return;
    // The screen may have changed while the question was open: read it again.
    CammerWidget* v = view(SingleCamera());
    const bool alarm = w.viewState == VIEW_ALARM && gSource == SOURCE_LIVE;
    const bool recentNg = gSource == SOURCE_RECENT_NG && (w.viewState == VIEW_ALARM || w.viewState == VIEW_REVIEW);
    if (!v || !(alarm || recentNg))
        return;
    if (alarm && v->resultOk == 1)
        return;  // the camera passed meanwhile: nothing to add
    const int c = v->camera;
    const int d = alarm ? w.groupDetect[v->cameraGroup] : w.editDetect;
    if (d < 0 || d >= detections())
        return;
    // A camera that gives no picture has nothing to add: its last frame may be old.
    if (alarm && gCameraID != MAKER_NONE && CameraLost(c)) {
        if (gpWarnBox)
            gpWarnBox->ShowModal(MessageText(1181).arg(c + 1));
        return;
    }
    const unsigned char* picture = alarm ? v->failImage : v->recentNgImage[w.editDetect][std::clamp(v->recentNgIndex, 0, 2)];
    if (!picture)
        return;
    Record(MessageText(109).arg(c + 1));

    // The slot: the lowest free one; in a full library the one whose file is oldest.
    const int n = templateSlots();
    int k = -1;
    if (v->templateCount[d] < n) {
        for (int s = 1; s < n && k < 0; ++s)
            if (v->templateValid[d][s] == 0)
                k = s;
        if (k >= 0) {
            v->templateValid[d][k] = 1;
            ++v->templateCount[d];
        }
    }
    if (k < 0) {
        const QDir folder(templatefiles::FolderPath(c, d));
        const QStringList oldestFirst = folder.entryList({QStringLiteral("template*.bmp")}, QDir::Files,
                                                         QDir::Time | QDir::Reversed);
        k = templatefiles::ReplacementSlot(oldestFirst);
        if (k >= n) {
            // A file left from a larger template count gives way; the last slot takes the picture.
            platform::files::RemoveTree(folder.filePath(QStringLiteral("template%1.bmp").arg(k)));
            SendDelTemp(c, d, QStringLiteral("template%1").arg(k));
            k = n - 1;
        } else if (k < 1) {
            k = n - 1;  // no template file to replace: the last slot
        }
    }
    if (k < 1 || k >= n || !v->templateImage[d][k])
        return;
    std::memcpy(v->templateImage[d][k], picture, size_t(gColorLen));
    if (templatefiles::SaveTemplate(*v, c, d, k) && LinkUp())
        gpNet->CNT_SendTempPic(QFileInfo(templatefiles::TemplatePath(c, d, k)).absoluteFilePath());

    if (alarm) {
        if (v->recognizer)
            v->recognizer->VarTrain(d);
        v->noCheck[d] = true;
        if (w.resultState[c][d] == RESULT_NG)
            w.resultState[c][d] = RESULT_ADD_TEMP;
        SlotReCheck(v->cameraGroup);
    } else {
        needTrain[c] = true;
    }
}

void DrawROIWidget::SlotTempDeleteCur()
{
    CammerWidget* v = view(SingleCamera());
    const int d = gpWin ? gpWin->editDetect : -1;
    if (!v || d < 0 || d >= detections())
        return;
    const int k = v->templateIndex;
    if (k == 0) {
        Warn(68);
        return;
    }
    if (k < 0 || k >= templateSlots() || !Ask(69))
        return;
    // The question may have outlived the screen.
    if (view(SingleCamera()) != v || gpWin->editDetect != d || v->templateIndex != k || v->templateValid[d][k] != 1)
        return;
    const int c = v->camera;
    v->templateValid[d][k] = 0;
    v->templateCount[d] = std::max(1, v->templateCount[d] - 1);
    if (v->templateImage[d][k] && gColorLen > 0)
        std::memset(v->templateImage[d][k], 0, size_t(gColorLen));  // an invalid slot is all 0
    needTrain[c] = true;
    platform::files::RemoveTree(templatefiles::TemplatePath(c, d, k));
    SendDelTemp(c, d, QStringLiteral("template%1.bmp").arg(k));
    SlotTempNext();
    Record(MessageText(70).arg(c + 1).arg(k + 1));
}

void DrawROIWidget::SlotTempDeleteAll(int cameraGroup)
{
    int start = 0, end = 0;
    getStartAndEnd(cameraGroup, start, end);
    const int n = templateSlots();
    for (int c = std::max(start, 0); c < std::min(end, 8); ++c) {
        CammerWidget* v = view(c);
        if (!v)
            continue;
        for (int d = 0; d < detections(); ++d) {
            v->templateCount[d] = n > 0 ? 1 : 0;
            v->templateIndex = 0;
            needTrain[c] = true;
            for (int k = 1; k < n; ++k) {
                v->templateValid[d][k] = 0;
                if (v->templateImage[d][k] && gColorLen > 0)
                    std::memset(v->templateImage[d][k], 0, size_t(gColorLen));
            }
            // Every template file but the reference goes, whatever its name sorts before.
            const QDir folder(templatefiles::FolderPath(c, d));
            for (const QString& name : folder.entryList({QStringLiteral("template*")}, QDir::Files, QDir::Name)) {
                if (name == QLatin1String("template0.bmp"))
                    continue;
                platform::files::RemoveTree(folder.filePath(name));
                SendDelTemp(c, d, name);
            }
        }
    }
    Record(MessageText(71));
}
