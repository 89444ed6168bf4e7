#include "run/cyclestation.h"

#include "camera/camera_api.h"
#include "camera/cameraserial.h"
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/screens.h"
#include "core/wizardpara.h"
#include "engine/cammerrecongnize.h"
#include "platform/clock.h"
#include "run/controlport.h"
#include "run/cyclecore.h"
#include "run/iostatuswidget.h"
#include "view/cammerwidget.h"
#include "view/templatefiles.h"
#include "widgets/indexbutton.h"
#include "widgets/passwordbox.h"
#include "widgets/warnbox.h"

#include <QImage>
#include <QMutexLocker>
#include <QTimer>

#include <cstring>

namespace {

CammerWidget* View(int c)
{
    if (!gpWin || c < 0 || c >= 8)
        return nullptr;
    CammerWidget* v = gpWin->cammerWidget[c];
    return v && v->IsComplete() ? v : nullptr;
}

class QtCycleTimer : public CycleTimer {
public:
    QtCycleTimer(bool singleShot, std::function<void()> onTimeout)
    {
        timer_.setSingleShot(singleShot);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(onTimeout));
    }
    void start(int ms) override { timer_.start(ms); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

class StationClock : public CycleClock {
public:
    qint64 NowMs() override { return CameraClockMs(); }
    QDateTime Wall() override { return platform::now(); }
    CycleTimer* MakeTimer(bool singleShot, std::function<void()> onTimeout) override
    {
        return new QtCycleTimer(singleShot, std::move(onTimeout));
    }
};

class StationIo : public CycleIo {
public:
    void IOSetOut(int bit, int on) override { gpControlIO->IOSetOut(bit, on); }
    void IOResetAllOut() override { gpControlIO->IOResetAllOut(); }
    void IOFlashOut() override { gpControlIO->IOFlashOut(); }
    int IOState(int kind, int bit) override { return gpControlIO->IOState(kind, bit); }
    int IOInTrigger(int input) override { return gpControlIO->IOInTrigger(input); }
    bool LinkHealthy() override { return gpControlIO->LinkHealthy(); }
};

class StationCameras : public CycleCameras {
public:
    int LossPass() override { return CameraLossPass(); }
    void StallSecond() override { CameraStallSecond(); }
    bool Restarting() override { return gisLost != 0; }
    bool Lost(int c) override { return CameraLost(c); }
    bool TakeFrame(int c, FrameStamp* stamp) override
    {
        CammerWidget* v = View(c);
        if (!v || !v->liveImage || !v->workImage || gColorLen <= 0)
            return false;
        {
            QMutexLocker lock(pMutex[c]);
            if (!isImageFill[c])
                return false;
            std::memcpy(v->workImage, v->liveImage, size_t(gColorLen));
            isImageFill[c] = false;
            stamp->seq = gFrameSeq[c];
            stamp->timeMs = gFrameTime[c];
        }
        return true;
    }
    void SetWB(int c) override
    {
        if (CammerWidget* v = View(c))
            v->SetWB();
    }
};

class StationEngine : public CycleEngine {
public:
    CammerData* Data(int c) override { return View(c); }
    int RoiCount(int c, int d) override
    {
        CammerWidget* v = View(c);
        return v && v->activeSet && d >= 0 && d < 8 ? v->activeSet->roiCount[d] : 0;
    }
    int RoiOutput(int c, int r) override
    {
        CammerWidget* v = View(c);
        return v && v->activeSet && r >= 0 && r < 50 ? v->activeSet->roiOutN[r] : 0;
    }
    bool Trained(int c, int d) override
    {
        CammerWidget* v = View(c);
        return v && v->recognizer && v->recognizer->IsTrained(d);
    }
    void Inspect(int c, int d) override
    {
        CammerWidget* v = View(c);
        if (!v || !v->recognizer) {
            if (v)
                v->resultOk = 0;
            return;
        }
        v->recognizer->ShapeMatch();
        v->recognizer->Run(d);
    }
    void Retrain(int c, int d) override
    {
        CammerWidget* v = View(c);
        if (!v || !v->recognizer)
            return;
        v->recognizer->CreateShape(d);
        v->recognizer->VarTrain(d);
    }
};

class StationHost : public CycleHost {
public:
    void Repaint() override { gpWin->update(); }
    void RepaintView(int c) override
    {
        if (CammerWidget* v = View(c))
            v->update();
    }
    void RepaintCountdown(int c) override
    {
        if (CammerWidget* v = View(c))
            v->update(QRect(int(520 * gpWin->cellScaleX), int(5 * gpWin->cellScaleY), 130, 36));
    }
    void RepaintStrip() override
    {
        if (gpWin->ioStatusWidget)
            gpWin->ioStatusWidget->update();
    }
    void ShowFrame(int c) override
    {
        if (CammerWidget* v = View(c))
            v->ShowPicture(v->workImage);
    }
    bool LiveSource() override { return gSource == SOURCE_LIVE || gSource == SOURCE_NONE; }
    bool SettingsVisible() override { return Visible(gpWin->wizardParaWidget); }
    bool PanelVisible() override { return Visible(gpWin->drawROIWidget); }
    bool ServiceDialogVisible() override
    {
        return Visible(gpWin->widgetChangeCamera) ||
               Visible(gpWin->customIONameWidget);
    }
    void ShowAlarm() override
    {
        gpWin->shownCamera = numCamera;
        gpWin->ChangeCammer();
        for (QWidget* w : std::initializer_list<QWidget*>{gpWin->helpWidget, gpWin->wizardParaWidget, gpWin->indexButton})
            if (w)
                w->hide();
        if (gpWin->drawROIWidget)
            gpWin->drawROIWidget->Reset(false);
    }
    // Until the ROI panel offers its "Re-detected" button, an input edge re-detects the alarmed
    // groups directly.
    void ClickReCheck() override
    {
        gpWin->ReCheckGroup(0);
        gpWin->ReCheckGroup(1);
    }
    void SetStartStopText(const QString&) override
    {
        if (gpWin->indexButton)
            gpWin->indexButton->UpdateRunCaption();
    }
    void SetSkipText(const QString&) override
    {
        if (gpWin->indexButton)
            gpWin->indexButton->SetSkipCaption(gpWin->skipDetect);
    }
    void WakeScreen() override
    {
        LCDOnOff(1);
        if (gpWPara && gpWPara->screenOffTime > 0 && gpWin->lcdTimer)
            gpWin->lcdTimer->start(gpWPara->screenOffTime * 1000);
    }

    void InsertRecord(const QString& text) override { gpWin->InsertRecord(text); }
    void ShowWarning(const QString& text) override
    {
        if (gpWarnBox)
            gpWarnBox->ShowNotice(text);
    }
    void HideWarning(const QString& text) override
    {
        if (gpWarnBox && gpWarnBox->isVisible() && !gpWarnBox->isModal() && gpWarnBox->Text() == text)
            gpWarnBox->hide();
    }
    void ShowModalWarning(const QString& text) override
    {
        if (gpWarnBox)
            gpWarnBox->ShowModal(text);
    }
    bool Ask(const QString& question) override
    {
        if (!gpChooseBox)
            return false;
        gpChooseBox->setText(question);
        return gpChooseBox->exec() == 1;
    }
    int CheckPassword() override { return gpWin->CheckPassword(); }
    int StopPassword() override
    {
        static PasswordDialog* dialog = new PasswordDialog(gpWin);
        if (dialog->exec() != 1)
            return 0;
        return dialog->dialogLevel;
    }
    void LED(int lamp, int on) override { LEDOnOff(lamp, on); }
    void CountWrite() override { gpWin->CountWrite(); }
    void SaveSN() override { ::SaveSN(0); }

    bool& NoCheck(int c, int d) override { return noCheck_[c & 7][d & 7]; }
    bool& ReTrainPending(int c, int d) override { return reTrainPending_[c & 7][d & 7]; }
    void ClearIgnoreMap(int c, int d) override
    {
        CammerWidget* v = View(c);
        if (v && d >= 0 && d < 8 && v->ignoreMap[d] && gImageLen > 0)
            std::memset(v->ignoreMap[d], 0, size_t(gImageLen));
    }
    int LoadTestPicture() override
    {
        const int c = gpWin->shownCamera < numCamera ? gpWin->shownCamera : 0;
        CammerWidget* v = View(c);
        const int k = testPicture_;
        testPicture_ = (testPicture_ + 1) % 3;
        if (!v || !v->workImage)
            return -1;
        const QImage picture(QStringLiteral("cammer11/template%1.bmp").arg(k));
        return templatefiles::CopyPixels(picture, v->workImage, gColorLen) ? c : -1;
    }
    int ChosenTrigger() override { return gpWin->indexButton ? gpWin->indexButton->CurChooseTrig() : 0; }
    bool SaveAllTestImages() override { return gpWin->saveAllTestImages; }

private:
    static bool Visible(QWidget* w) { return w && w->isVisible(); }

    bool noCheck_[8][8] = {};
    bool reTrainPending_[8][8] = {};
    int testPicture_ = 0;
};

}  // namespace

void AttachStationCycle(MoJuWizard* window)
{
    static StationClock clock;
    static StationIo io;
    static StationCameras cameras;
    static StationEngine engine;
    static StationHost host;
    if (!window || !gpControlIO)
        return;
    CyclePorts ports;
    ports.clock = &clock;
    ports.io = &io;
    ports.cameras = &cameras;
    ports.engine = &engine;
    ports.host = &host;
    window->AttachCycle(ports);
}
