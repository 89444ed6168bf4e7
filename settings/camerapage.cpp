// The camera page of the settings screen: the image settings of one camera at a time, written
// into the edit copy and applied to the camera at once (the camera setters read the edit copy
// while the screen is shown), the camera switch, the camera's own defaults, the one-shot automatic
// exposure of MindVision cameras and the simple display over the live picture. Leaving the screen
// without a commit puts the cameras back on the values in force.
#include "settings/wizardparawidget.h"

#include "camera/camera_api.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "settings/controltable.h"
#include "view/cammerwidget.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/warnbox.h"

#include <QTimer>

#include <cmath>

using namespace settings;

namespace {

constexpr int kAutoExposeMs = 2000;

CammerWidget* View(int slot) { return gpWin && slot >= 0 && slot < 8 ? gpWin->cammerWidget[slot] : nullptr; }

bool Opened(int slot) { return gpWin && slot >= 0 && slot < 8 && gpWin->cameraOpened[slot] && View(slot); }

// The MindVision handle of a camera that is open, else 0: the automatic exposure talks to the
// camera directly and must not reach a camera that is not there.
mindvision::CameraHandle MindCamera(int slot)
{
    return gCameraID == MAKER_MINDVISION && Opened(slot) ? View(slot)->mindHandle : 0;
}

}  // namespace

void WizardParaWidget::SetExposeTime(int v)
{
    gpWParaBak->exposeTime[cameraIndex] = v;
    if (CammerWidget* view = View(cameraIndex))
        view->SetExposeTime();
}

void WizardParaWidget::SetAdjust(int v)
{
    gpWParaBak->adjustPlus[cameraIndex] = v;
    if (CammerWidget* view = View(cameraIndex))
        view->SetAdjustPlus();
}

void WizardParaWidget::SetSharp(int v)
{
    gpWParaBak->sharp[cameraIndex] = v;
    if (CammerWidget* view = View(cameraIndex))
        view->SetSharp();
}

void WizardParaWidget::SetContrast(int v)
{
    gpWParaBak->contrast[cameraIndex] = v;
    if (CammerWidget* view = View(cameraIndex))
        view->SetContrast();
}

void WizardParaWidget::SetGamma(int v)
{
    gpWParaBak->gamma[cameraIndex] = v;
    if (CammerWidget* view = View(cameraIndex))
        view->SetGamma();
}

void WizardParaWidget::SetAutoWDR(int state)
{
    // Kept as a switch (0 or 1), not as the box's check state.
    gpWParaBak->autoShading = state != 0 ? 1 : 0;
    // The shading switch travels with every camera's exposure setting.
    for (int slot = 0; slot < 8; ++slot)
        if (CammerWidget* view = View(slot))
            view->SetExposeTime();
}

void WizardParaWidget::SetHMirror()
{
    gpWParaBak->hMirror[cameraIndex] = hMirrorCheck->value();
    if (CammerWidget* view = View(cameraIndex))
        view->SetHMirror();
}

void WizardParaWidget::SetVMirror()
{
    gpWParaBak->vMirror[cameraIndex] = vMirrorCheck->value();
    if (CammerWidget* view = View(cameraIndex))
        view->SetVMirror();
}

void WizardParaWidget::ReloadCameraBoxes(bool withSpeed)
{
    for (const ControlRow& row : ControlTable()) {
        // The five image boxes: each value is applied to the camera (and stored back clamped).
        if (row.page == PAGE_CAMERA && row.kind == Kind::NumberBox && row.perCamera)
            SetControlValue(row, *this, FieldValue(row, cameraIndex));
    }
    if (withSpeed)
        speedBox->setValue(gpWParaBak->captureSpeed);
    // Setting a mirror box runs none of the mirror slots.
    hMirrorCheck->setValue(gpWParaBak->hMirror[cameraIndex]);
    vMirrorCheck->setValue(gpWParaBak->vMirror[cameraIndex]);
}

void WizardParaWidget::SlotChangeCamera()
{
    if (numCamera <= 1)
        return;
    StopAutoExposure();
    cameraIndex = cameraIndex + 1 >= numCamera ? 0 : cameraIndex + 1;
    if (gpWin) {
        gpWin->shownCamera = cameraIndex;
        gpWin->ChangeCammer();  // that camera alone behind the screen
    }
    ReloadCameraBoxes(false);
    update();
}

void WizardParaWidget::SlotRestoreDefaultSettings()
{
    gpChooseBox->setText(gaLanStr[527][gLan]);
    if (gpChooseBox->exec() != 1)
        return;
    StopAutoExposure();
    if (CammerWidget* view = View(cameraIndex))
        view->RestoreDefaultSettings();
    ReloadCameraBoxes(true);
    update();
}

void WizardParaWidget::SlotAutoExposeTime()
{
    autoExposeTimer->start(kAutoExposeMs);
    if (const mindvision::CameraHandle h = MindCamera(cameraIndex)) {
        mindvision::CameraSetAeState(h, true);
        mindvision::CameraSetAeTarget(h, 120);
        mindvision::CameraSetAeExposureRange(h, 0.0, 100000.0);
        mindvision::CameraSetAntiFlick(h, 1);
    }
}

void WizardParaWidget::SlotAutoExposeTimeTimeout()
{
    autoExposeTimer->stop();
    if (const mindvision::CameraHandle h = MindCamera(cameraIndex)) {
        mindvision::CameraSetAeState(h, false);
        double microseconds = 0;
        int gain = 0;
        mindvision::CameraGetExposureTime(h, &microseconds);
        mindvision::CameraGetAnalogGain(h, &gain);
        gpWParaBak->exposeTime[cameraIndex] = int(std::trunc(microseconds / 1000.0));
        gpWParaBak->adjustPlus[cameraIndex] = gain;
        // The boxes clamp what the camera found (1..100 ms, gain 0..64) and apply it, which puts the
        // camera back on a fixed exposure.
        exposeBox->setValue(gpWParaBak->exposeTime[cameraIndex]);
        gainBox->setValue(gpWParaBak->adjustPlus[cameraIndex]);
    }
    update();
}

void WizardParaWidget::StopAutoExposure()
{
    if (!autoExposeTimer || !autoExposeTimer->isActive())
        return;
    autoExposeTimer->stop();
    // The camera leaves the automatic exposure for the exposure and gain of the record the setters
    // read now (the edit copy while the screen is shown, else the values in force).
    if (MindCamera(cameraIndex)) {
        View(cameraIndex)->SetExposeTime();
        View(cameraIndex)->SetAdjustPlus();
    }
}

void WizardParaWidget::SlotChangeShowMode()
{
    simpleDisplay = !simpleDisplay;
    // What simple display takes away: the page buttons, "reordering", the speed and the switches
    // of the camera page; the tuned camera then fills the main window behind the screen.
    QList<QWidget*> detail{reorderButton, speedBox};
    for (const ControlRow& row : ControlTable())
        if (row.page == PAGE_CAMERA && row.kind == Kind::CheckBox && Control(row))
            detail << Control(row);
    QList<QWidget*> pageButtons;
    for (const ControlRow& row : ControlTable())
        if (row.page == -1 && Control(row))
            pageButtons << Control(row);

    if (simpleDisplay) {
        showModeButton->setText(gaLanStr[299][gLan]);
        for (QWidget* w : pageButtons + detail)
            w->hide();
        if (gpWin) {
            gpWin->shownCamera = cameraIndex;
            gpWin->ChangeCammer();
        }
    } else {
        showModeButton->setText(gaLanStr[300][gLan]);
        for (QWidget* w : pageButtons)
            w->show();
        reorderButton->show();
        if (factoryParamCheck->value())
            for (QWidget* w : detail)
                if (w != reorderButton && w != directionRecogCheck)
                    w->show();
    }
    update();
}

void WizardParaWidget::RestoreLiveCameraSettings()
{
    if (!gpWin || !gpWPara || !gpWParaBak)
        return;
    const WizardPara& live = *gpWPara;
    const WizardPara& edit = *gpWParaBak;
    const bool switches = live.autoShading != edit.autoShading || live.autoExposure != edit.autoExposure;
    for (int slot = 0; slot < 8; ++slot) {
        CammerWidget* view = View(slot);
        if (!view || !Opened(slot))
            continue;
        if (switches || live.exposeTime[slot] != edit.exposeTime[slot])
            view->SetExposeTime();
        if (live.adjustPlus[slot] != edit.adjustPlus[slot])
            view->SetAdjustPlus();
        if (live.sharp[slot] != edit.sharp[slot])
            view->SetSharp();
        if (live.contrast[slot] != edit.contrast[slot])
            view->SetContrast();
        if (live.gamma[slot] != edit.gamma[slot])
            view->SetGamma();
        if (live.hMirror[slot] != edit.hMirror[slot])
            view->SetHMirror();
        if (live.vMirror[slot] != edit.vMirror[slot])
            view->SetVMirror();
    }
}
