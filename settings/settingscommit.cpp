// The settings commit ("Confirm"), the counter reset and the password change of the settings
// screen.
#include "settings/settingscommit.h"

#include "camera/cameraloss.h"
#include "camera/cameraparams.h"
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/iowiring.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/paramstore.h"
#include "core/passwordhash.h"
#include "core/records.h"
#include "core/screens.h"
#include "core/wizardpara.h"
#include "engine/cammerrecongnize.h"
#include "network/cnt_net.h"
#include "settings/changelog.h"
#include "settings/controltable.h"
#include "settings/netconfig.h"
#include "settings/wizardparawidget.h"
#include "view/cammerwidget.h"
#include "widgets/edit.h"
#include "widgets/indexbutton.h"
#include "widgets/numberinput.h"
#include "widgets/warnbox.h"

#include <QSqlDatabase>

#include <glog/logging.h>

namespace settings {

namespace {

enum {
    MSG_NO_ALGORITHM = 232,
    MSG_SAVE_QUESTION = 234,
    MSG_COUNT_CLEARED = 255,
    MSG_NOTE_PICTURES = 276,
    MSG_NOTE_RESTART = 277,
    MSG_PASSWORD_EMPTY = 278,
    MSG_PASSWORD_CHANGED = 279,
    MSG_PASSWORD_MISMATCH = 280,
    MSG_NOTE_PORT = 309,
    MSG_NETWORK_RESTART = 418,
    MSG_NOT_SAVED = 1141,
};

// Longest password the change stores, in Latin-1 bytes; the edits take no more.
constexpr int kPasswordBytes = 32;

bool AnyAlgorithm(const WizardPara& p)
{
    return p.defectDetect || p.spotDetect || p.whiteArea || p.whiteNumber || p.blackArea || p.directionRecog
        || p.similarity || p.distMeasure;
}

// The algorithms whose results only the detailed display shows.
bool NeedsDetail(const WizardPara& p)
{
    return p.spotDetect || p.whiteArea || p.blackArea || p.whiteNumber || p.directionRecog || p.distMeasure;
}

CammerWidget* View(int cam) { return gpWin && cam >= 0 && cam < 8 ? gpWin->cammerWidget[cam] : nullptr; }

int Cameras() { return qBound(0, numCamera, 8); }

void ForEachEnabledDetection(const std::function<void(CammerWidget&, int)>& act)
{
    for (int cam = 0; cam < Cameras(); ++cam) {
        CammerWidget* view = View(cam);
        if (!view)
            continue;
        for (int d = 0; d < qBound(0, gDNum, 8); ++d)
            if (gpWPara->detectEnable[d])
                act(*view, d);
    }
}

void Warn(int id)
{
    if (gpWarnBox)
        gpWarnBox->ShowModal(MessageText(id));
}

}  // namespace

CommitFlags CompareForCommit(const WizardPara& a, const WizardPara& b)
{
    CommitFlags f;
    for (int k = 0; k < 8; ++k) {
        f.expose[k] = a.exposeTime[k] != b.exposeTime[k];
        f.gain[k] = a.adjustPlus[k] != b.adjustPlus[k];
        f.sharp[k] = a.sharp[k] != b.sharp[k];
        f.contrast[k] = a.contrast[k] != b.contrast[k];
        f.gamma[k] = a.gamma[k] != b.gamma[k];
    }
    f.shape = a.motionCorrect != b.motionCorrect || a.correctAngle != b.correctAngle;
    f.enableFirstDetect = a.enableFirstDetect != b.enableFirstDetect;
    f.twoSameParam = a.twoSameParam != b.twoSameParam;
    f.captureSpeed = a.captureSpeed != b.captureSpeed;
    f.colorCamera = a.colorCamera != b.colorCamera;
    f.grayChannel = a.grayChannel != b.grayChannel;
    f.noLensOptimize = a.noLensOptimize != b.noLensOptimize;
    f.externalTrigger = a.externalTrigger != b.externalTrigger;
    f.serialPort = a.serialPort != b.serialPort;
    f.moldSelect = a.moldSelect != b.moldSelect;
    f.tempNumber = a.tempNumber != b.tempNumber;
    f.ngRecordMax = a.ngRecordMax != b.ngRecordMax;
    f.okRecordMax = a.okRecordMax != b.okRecordMax;
    f.differenceMultiplier = a.differenceMultiplier != b.differenceMultiplier;
    f.locationEdge = a.locationEdge != b.locationEdge;
    f.useStatistics = a.useStatistics != b.useStatistics;
    f.snapShot = a.snapShot != b.snapShot;
    f.autoShading = a.autoShading != b.autoShading;
    return f;
}

}  // namespace settings

using namespace settings;

// ---- Counter reset and password change

void WizardParaWidget::ResetTotal()
{
    for (int i = 0; i < 8; ++i) {
        gAllNum[i] = 0;
        gFailNum[i] = 0;
    }
    if (gpWin) {
        gpWin->InsertRecord(MessageText(MSG_COUNT_CLEARED));
        gpWin->CountWrite();
    }
    gLost = 0;
}

void WizardParaWidget::ChangePwd()
{
    const QString first = newPasswordEdit->text();
    const QString second = confirmPasswordEdit->text();
    if (gpNumPad)
        gpNumPad->HideUpdate();
    if (first.isEmpty() || second.isEmpty()) {
        Warn(MSG_PASSWORD_EMPTY);
        return;
    }
    if (first != second) {
        Warn(MSG_PASSWORD_MISMATCH);
        return;
    }
    // The edits take at most 32 characters, so what is stored is exactly what was typed; a longer
    // text (pasted) is cut the same way the prompt will read it.
    const QByteArray clear = first.toLatin1().left(kPasswordBytes);
    // The edit copy only ever holds the stored form. The password in force typed again is no
    // change (its hash stays, so the change log and the unchanged test see none); a new one is
    // hashed at once, so the clear text is not kept anywhere.
    const QByteArray stored = gpWPara && PasswordHash::VerifyUserPassword(*gpWPara, QString::fromLatin1(clear))
        ? QByteArray(gpWPara->password, int(qstrnlen(gpWPara->password, WP_TEXT - 1)))
        : PasswordHash::make(clear);
    if (gpWParaBak) {
        std::memset(gpWParaBak->password, 0, WP_TEXT);
        std::memcpy(gpWParaBak->password, stored.constData(), size_t(qMin(int(stored.size()), WP_TEXT - 1)));
    }
    Warn(MSG_PASSWORD_CHANGED);
    newPasswordEdit->clear();
    confirmPasswordEdit->clear();
}

// ---- The commit

void WizardParaWidget::accept()
{
    MoJuWizard* win = gpWin;
    if (!win || !gpWPara || !gpWParaBak)
        return;
    WizardPara& live = *gpWPara;
    WizardPara& edit = *gpWParaBak;

    // An advanced level lasts until the settings are committed, whatever the outcome.
    if (win->accessLevel == ACCESS_ADVANCED)
        win->accessLevel = live.isPswUsed ? ACCESS_PRIMARY : ACCESS_UNLOGGED;

    // The controls into the edit copy (the test-image switch takes effect at once).
    ReadBackControls(*this);
    if (NeedsDetail(edit)) {
        displayDetailCheck->setValue(1);
        edit.displayDetail = 1;
    }
    // The host name edit (shown while the link is on) into the link's working copy; the network
    // edits go into the system's files, so an address or host name that is not one is refused
    // before anything is asked.
    if (gpNet) {
        if (edit.cntNet)
            gpNet->editNetCard.hostName = hostNameEdit->text();
        const QString refused = netconfig::CheckNetworkEdits(gpNet->editNetCard, gpNet->netCard);
        if (!refused.isEmpty()) {
            if (gpWarnBox)
                gpWarnBox->ShowModal(refused);
            return;
        }
    }

    if (!AnyAlgorithm(edit)) {
        Warn(MSG_NO_ALGORITHM);
        return;
    }

    const CommitFlags changed = CompareForCommit(live, edit);

    if (gpNet && gpNet->settingsChanged) {
        gpNet->CNT_ReStart();
        gpNet->settingsChanged = false;
    }

    const bool netSame = !gpNet
        || (gpNet->editNetCard.hostName == gpNet->netCard.hostName && gpNet->editNetCard.cards == gpNet->netCard.cards);
    if (edit == live && netSame) {
        CloseAfterCommit();
        return;
    }

    gpChooseBox->setText(MessageText(MSG_SAVE_QUESTION));
    if (gpChooseBox->exec() != 1) {
        // Dropped: the edit copy and the network edits back to what is in force, and the cameras
        // that previewed an edit back to the values in force (the setters read the edit copy
        // while the screen is shown, so it is restored first).
        const WizardPara edited = edit;
        edit = live;
        if (gpNet)
            gpNet->editNetCard = gpNet->netCard;
        for (int slot = 0; slot < 8; ++slot) {
            CammerWidget* view = View(slot);
            if (!view)
                continue;
            if (changed.expose[slot] || changed.autoShading || edited.autoExposure != live.autoExposure)
                view->SetExposeTime();
            if (changed.gain[slot])
                view->SetAdjustPlus();
            if (changed.sharp[slot])
                view->SetSharp();
            if (changed.contrast[slot])
                view->SetContrast();
            if (changed.gamma[slot])
                view->SetGamma();
            if (edited.hMirror[slot] != live.hMirror[slot])
                view->SetHMirror();
            if (edited.vMirror[slot] != live.vMirror[slot])
                view->SetVMirror();
        }
        CloseAfterCommit();
        return;
    }

    const QString log = BuildChangeLog(live, edit);

    // The tables of the system function, derived into the record to be saved. Nothing outside
    // it changes before PARAM.db has taken it.
    WizardPara next = edit;
    int detectNum = gDNum;
    int leftMould = win->leftMould;
    QString names[18];
    std::copy(std::begin(gaName), std::end(gaName), std::begin(names));
    const bool multiStays = next.sysFunSetting == SYSFUN_MULTI_DET && live.sysFun == SYSFUN_MULTI_DET;
    const bool fixedStays = next.sysFunSetting != SYSFUN_MULTI_DET && live.sysFun != SYSFUN_MULTI_DET;
    const int oldDetectNum = gDNum;
    WizardPara enabledBefore = next;
    if (multiStays) {
        next.detectCount = qBound(2, next.detectCount, 8);
        DeriveWiring(next, WiringOptions::AtCommit(), detectNum, leftMould);
    } else if (fixedStays) {
        next.sysFun = next.sysFunSetting;
        next.shownIoCount = 4;
        DeriveWiring(next, WiringOptions::AtCommit(), detectNum, leftMould);
    }

    // All or nothing: PARAM.db first, in one transaction.
    if (!paramstore::Save(next, QSqlDatabase::database(QStringLiteral("dbIn"), false), gLan)) {
        std::copy(std::begin(names), std::end(names), std::begin(gaName));
        LOG(WARNING) << "settings: the commit was not saved; the parameters in force are unchanged";
        Warn(MSG_NOT_SAVED);
        return;
    }

    // The network page's files; its change flag was handled above and adds nothing here.
    const int netResult = SaveNetParam();
    if (netResult) {
        Warn(MSG_NETWORK_RESTART);
        if (gpNet)
            gpNet->settingsChanged = false;
    }

    live = next;
    edit = next;
    if (gpNet)
        gpNet->netCard = gpNet->editNetCard;
    gDNum = detectNum;
    win->leftMould = leftMould;
    if (gpWPara->cntNet && gpNet && gpNet->serverOpen && gpNet->clientAlive)
        gpNet->CNT_SendParam();
    win->InsertRecord(log);

    if (multiStays && detectNum != oldDetectNum) {
        if (win->drawROIWidget)
            win->drawROIWidget->ChangeDetectNum(detectNum);
        for (int cam = 0; cam < Cameras(); ++cam) {
            for (int d = 0; d < detectNum; ++d) {
                if (enabledBefore.detectEnable[d])
                    win->pendingCameras[d] = 0;
                if (CammerWidget* view = View(cam))
                    view->noCheck[d] = false;
                win->resultState[cam][d] = RESULT_IDLE;
                win->detectTriggered[d] = 0;
            }
            win->camTriggered[cam] = false;
            win->camFirstNg[cam] = false;
        }
        win->lastDetect = detectNum - 1;
    }

    if (netResult) {
        if (gpNet)
            netconfig::ApplyCommittedNetwork(gpNet->netCard);
        LOG(INFO) << "(change serverinfo) 'NetClinet' will restart...";
        if (gpNet)
            gpNet->CNT_ReStart();
    }

    // Cameras.
    if (changed.externalTrigger)
        for (int cam = 0; cam < Cameras(); ++cam)
            if (CammerWidget* view = View(cam))
                view->CameraChangeTrig(false);
    if (changed.captureSpeed)
        CameraSetSpeed();

    // Position shapes and training, on the record now in force.
    auto recognizer = [](CammerWidget& view) { return view.recognizer; };
    if (changed.shape || changed.moldSelect || changed.locationEdge)
        ForEachEnabledDetection([&](CammerWidget& view, int d) {
            if (CammerRecong* r = recognizer(view))
                r->CreateShape(d);
        });
    if (changed.enableFirstDetect || changed.twoSameParam || changed.moldSelect) {
        const int fun = gpWPara->sysFun;
        const bool pairs = gpWPara->twoSameParam
            && ((fun == SYSFUN_TWO_COLOR || fun == SYSFUN_TURNTABLE)
                || ((fun == SYSFUN_STANDARD || fun == SYSFUN_AUTO_PARTS) && gpWPara->enableFirstDetect));
        for (int cam = 0; cam < Cameras(); ++cam) {
            CammerWidget* view = View(cam);
            if (!view)
                continue;
            if (pairs) {
                view->CopyPara();
                if (view->activeSet)
                    view->activeSet->SaveDatatoFile();
            }
            CammerRecong* r = recognizer(*view);
            if (!r)
                continue;
            for (int d = 0; d < qBound(0, gDNum, 8); ++d) {
                if (!gpWPara->detectEnable[d])
                    continue;
                if (!changed.shape && !changed.locationEdge)
                    r->CreateShape(d);
                r->VarTrain(d);
            }
        }
    } else if (changed.differenceMultiplier) {
        ForEachEnabledDetection([&](CammerWidget& view, int d) {
            if (CammerRecong* r = recognizer(view))
                r->VarTrain(d);
        });
    }
    // Staying in the multiple-detection function, every commit retrains what is in use.
    if (multiStays)
        ForEachEnabledDetection([&](CammerWidget& view, int d) {
            if (CammerRecong* r = recognizer(view)) {
                r->CreateShape(d);
                r->VarTrain(d);
            }
        });

    if (changed.tempNumber || changed.ngRecordMax || changed.okRecordMax)
        Warn(MSG_NOTE_PICTURES);
    if (changed.serialPort || changed.colorCamera || changed.grayChannel || changed.noLensOptimize)
        Warn(MSG_NOTE_PORT);
    if (changed.useStatistics)
        Warn(MSG_NOTE_RESTART);
    if ((changed.snapShot || changed.enableFirstDetect) && win->indexButton)
        win->indexButton->ShowHide(0);

    CloseAfterCommit();
}

void WizardParaWidget::CloseAfterCommit()
{
    setVisible(false);
    if (gpWin && gpWin->indexButton)
        gpWin->indexButton->ResetComboChooseManualTrig();
    for (int cam = 0; cam < Cameras(); ++cam)
        if (CammerWidget* view = View(cam))
            view->update();
}
