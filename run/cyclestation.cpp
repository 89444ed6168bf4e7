/*
 * Connects the inspection cycle to the real station by implementing the interfaces of
 * run/cycleports.h over the window, the IO port, the camera buffers and the recognizers.
 * AttachStationCycle hands one long-lived adapter of each kind to the cycle, which from then on
 * calls the station through them. A frame goes from the shared live buffer into a view's work
 * image by TakeFrame, and is then judged by Inspect, which leaves its results in the view.
 * InspectAhead may judge several cameras at once and park the results until each camera's Inspect
 * collects them. Most adapters keep no state of their own; the engine holds the parked results,
 * the host a picture counter and two spare flags.
 */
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
#include "engine/groupinspect.h"
#include "engine/judging.h"
#include "network/cnt_net.h"
#include "platform/clock.h"
#include "run/controlport.h"
#include "run/cyclecore.h"
#include "run/failimage.h"
#include "run/iostatuswidget.h"
#include "view/cammerwidget.h"
#include "view/drawroiwidget.h"
#include "widgets/colorbutton.h"
#include "view/templatefiles.h"
#include "view/viewsource.h"
#include "widgets/indexbutton.h"
#include "widgets/passwordbox.h"
#include "widgets/warnbox.h"

#include <QImage>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Gives the view of a slot, or null when there is no window, c lies outside 0..7, or the view is
// absent or incomplete. The adapters below test for null, so a slot without a built view does
// nothing or yields a neutral value such as 0 or false.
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
        // Qt's default coarse timers may be off by about 5 percent of the period, which would show
        // in output pulses and delays.
        timer_.setTimerType(Qt::PreciseTimer);
        // The timer itself is the context object, so the callback runs in the timer's thread and
        // the connection ends when the timer is destroyed.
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

// Forwards straight to gpControlIO without testing it. AttachStationCycle therefore refuses to
// connect the cycle while that pointer is null.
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
            // Copy, flag and stamp share one lock with the camera's buffer, so the stamp belongs
            // to exactly the pixels copied. Split up, a newer frame could arrive in between and an
            // old picture would carry a fresh time, which the cycle relies on to judge only frames
            // after a trigger.
            QMutexLocker lock(pMutex[c]);
            if (!isImageFill[c])
                return false;
            std::memcpy(v->workImage, v->liveImage, size_t(gColorLen));
            // Clearing the flag hands out each frame once: a second call before the next arrival
            // returns false and leaves the work image and *stamp as they were.
            isImageFill[c] = false;
            stamp->seq = gFrameSeq[c];
            stamp->timeMs = gFrameTime[c];
        }
        // The mean grey level of the frame, outside the lock.
        if (gImageW > 0 && gImageH > 0)
            v->meanGray = int(cv::mean(cv::Mat(gImageH, gImageW, CV_8UC1, v->workImage))[0]);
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
    // Uses the results parked by InspectAhead when they fit this detection and recognizer, else
    // aligns and judges here. Either way the results end up in the view, and a failure reaches the
    // caller as an exception.
    void Inspect(int c, int d) override
    {
        CammerWidget* v = View(c);
        if (!v || !v->recognizer) {
            if (v)
                v->resultOk = 0;
            return;
        }
        if (c >= 0 && c < 8 && ahead_[c].held) {
            Ahead a = ahead_[c];
            // The entry is emptied before it is used, so parked results serve one call only and
            // the slot is clean even if the rethrow below leaves the method.
            ahead_[c] = Ahead();
            // Both must match. Results parked for detection 1, for example, are no use to
            // Inspect(c, 0): they are dropped below and the camera is inspected afresh. The same
            // goes for a view that has since been given another recognizer.
            if (a.detect == d && a.engine == v->recognizer) {
                // Inspected with its group: its results are in place; what the judging writes
                // elsewhere is written now, where it would have been.
                v->ShowPicture(v->workImage);
                if (a.failed) {
                    v->recognizer->DropHeld();
                    // The failure happened during the joint run but is raised here, so the caller
                    // meets it at the camera concerned, as with a direct inspection. Only the text
                    // survives, not the original exception type.
                    throw std::runtime_error(a.error);
                }
                v->recognizer->FlushHeld();
                return;
            }
            if (a.engine == v->recognizer)
                v->recognizer->DropHeld();
        }
        v->recognizer->ShapeMatch();
        v->ShowPicture(v->workImage);
        v->recognizer->Run(d);
    }
    void InspectAhead(const std::vector<int>& cameras, int d) override
    {
        // Whatever an earlier group left unused is dropped.
        for (Ahead& a : ahead_) {
            if (a.held && a.engine)
                a.engine->DropHeld();
            a = Ahead();
        }
        std::vector<engine::GroupJob> jobs;
        std::vector<int> cams;
        for (int c : cameras) {
            CammerWidget* v = c >= 0 && c < 8 ? View(c) : nullptr;
            if (!v || !v->recognizer)
                continue;
            engine::GroupJob j;
            j.engine = v->recognizer;
            j.detect = d;
            jobs.push_back(j);
            // cams grows in step with jobs, so job i belongs to slot cams[i]. With cameras 0, 2, 3
            // and no view in slot 2, there are two jobs and cams holds 0, 3; indexing by job
            // number alone would park camera 3's results in slot 1.
            cams.push_back(c);
        }
        if (jobs.size() < 2)
            return;  // one camera is inspected where it stands
        // The jobs are read right after this call, so it must not return before all of them have
        // finished.
        engine::InspectTogether(jobs);
        for (size_t i = 0; i < jobs.size(); ++i) {
            Ahead& a = ahead_[cams[i]];
            a.held = true;
            a.engine = jobs[i].engine;
            a.detect = d;
            a.failed = jobs[i].failed;
            a.error = jobs[i].error;
        }
    }
    void Retrain(int c, int d) override
    {
        CammerWidget* v = View(c);
        if (!v || !v->recognizer)
            return;
        // Parked results were judged with the training about to be replaced, so they must not be
        // handed over afterwards.
        if (c >= 0 && c < 8 && ahead_[c].held && ahead_[c].engine == v->recognizer) {
            v->recognizer->DropHeld();
            ahead_[c] = Ahead();
        }
        v->recognizer->CreateShape(d);
        v->recognizer->VarTrain(d);
    }

private:
    // A camera inspected ahead with its group, waiting for its Inspect.
    struct Ahead {
        bool held = false;
        // Not owned; kept to tell whether the view still has the recognizer that produced the
        // results.
        CammerRecong* engine = nullptr;
        int detect = -1;
        bool failed = false;
        std::string error;
    };
    // One entry per camera slot, filled by InspectAhead and emptied by Inspect, Retrain or the
    // next InspectAhead.
    Ahead ahead_[8];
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
        // Repaints just the countdown corner instead of the whole picture. The position scales
        // with the grid cell while the size stays 130 by 36: at a scale of 0.5 the corner is x
        // 260, y 2.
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
        // numCamera is one past the last camera slot and so selects no single view, which stands
        // for the grid. It has to be set before ChangeCammer, which gets no argument.
        gpWin->shownCamera = numCamera;
        gpWin->ChangeCammer();
        for (QWidget* w : std::initializer_list<QWidget*>{gpWin->helpWidget, gpWin->wizardParaWidget, gpWin->indexButton})
            if (w)
                w->hide();
        if (gpWin->drawROIWidget)
            gpWin->drawROIWidget->Reset(false);
    }
    void PanelRestart() override
    {
        if (gpWin->drawROIWidget)
            gpWin->drawROIWidget->Restart();
    }
    // An input edge re-detects through the panel's "Re-detected" button (pending edits committed),
    // clicked once the pass has ended, so a question of the commit never holds a pass open.
    void ClickReCheck() override
    {
        if (gpWin->drawROIWidget) {
            QMetaObject::invokeMethod(gpWin->drawROIWidget->reCheckButton, &QAbstractButton::click, Qt::QueuedConnection);
        } else {
            // Without the panel there are no pending edits to commit, so both groups are asked
            // directly, within the running pass.
            gpWin->ReCheckGroup(0);
            gpWin->ReCheckGroup(1);
        }
    }
    void PanelVerdict(int group) override
    {
        if (gpWin->drawROIWidget)
            gpWin->drawROIWidget->ReCheckDone(group);
    }
    void SetStartStopText(const QString&) override
    {
        if (gpWin->indexButton)
            gpWin->indexButton->UpdateRunCaption();
    }
    // The text passed in is ignored and the caption follows gpWin->skipDetect, so the cycle has to
    // change that flag before it calls this.
    void SetSkipText(const QString&) override
    {
        if (gpWin->indexButton)
            gpWin->indexButton->SetSkipCaption(gpWin->skipDetect);
    }
    void WakeScreen() override
    {
        LCDOnOff(1);
        // Restarts the screen-off countdown from now, so an alarm gets the full time. The setting
        // is in seconds: 60 gives 60000 ms, and 0 leaves the timer alone.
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
        // Hides the box only while it still shows this very notice. The box is shared, so without
        // the text and modality tests a later message or a modal warning would vanish unread.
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
        // Any result other than 1 counts as no, as does a missing box above.
        return gpChooseBox->exec() == 1;
    }
    int CheckPassword() override { return gpWin->CheckPassword(); }
    int StopPassword() override
    {
        // Built at the first request and reused afterwards, with the window as its parent.
        static PasswordDialog* dialog = new PasswordDialog(gpWin);
        if (dialog->exec() != 1)
            return 0;
        return dialog->dialogLevel;
    }
    void LED(int lamp, int on) override { LEDOnOff(lamp, on); }
    void CountWrite() override { gpWin->CountWrite(); }
    // The leading :: is needed to reach the global function, since the plain name would find this
    // method, which takes no argument.
    void SaveSN() override { ::SaveSN(0); }

    bool& NoCheck(int c, int d) override
    {
        CammerWidget* v = View(c);
        // Callers write through the reference, so a missing view still needs something to refer
        // to. The mask keeps the index within 0..7; detection 8 would wrap to 0.
        return v ? v->noCheck[d & 7] : spare_[0];
    }
    bool& ReTrainPending(int c, int d) override
    {
        CammerWidget* v = View(c);
        return v ? v->reTrainPending[d & 7] : spare_[1];
    }
    void SaveReTrainImage(int c, int d) override
    {
        if (CammerWidget* v = View(c))
            v->SaveReTrainImage(d);
    }
    void DeleteTemplates(int group) override
    {
        if (gpWin->drawROIWidget)
            gpWin->drawROIWidget->SlotTempDeleteAll(group);
    }
    void ClearIgnoreMap(int c, int d) override
    {
        CammerWidget* v = View(c);
        if (!v || d < 0 || d >= 8 || !v->ignoreMap[d] || gImageLen <= 0)
            return;
        std::memset(v->ignoreMap[d], 0, size_t(gImageLen));
        v->SaveIgnorePoint(d);
    }
    void KeepRecentNg(int c, int d) override
    {
        CammerWidget* v = View(c);
        if (!v || d < 0 || d >= 8 || !v->failImage || gColorLen <= 0)
            return;
        // The count runs on and its remainder picks one of three buffers: counts 0, 1, 2 fill
        // slots 0, 1, 2, and count 3 overwrites slot 0, the oldest. It is raised only after a
        // copy, so a missing buffer does not shift the ring.
        unsigned char* slot = v->recentNgImage[d][v->recentNgCount[d] % 3];
        if (!slot)
            return;
        std::memcpy(slot, v->failImage, size_t(gColorLen));
        ++v->recentNgCount[d];
    }
    void SaveTestImage(int c, int d) override
    {
        CammerWidget* v = View(c);
        if (!v || !v->workImage || gImageW <= 0 || gImageH <= 0)
            return;
        QImage picture;
        if (gisColor) {
            picture = QImage(v->workImage, gImageW, gImageH, gImageW * 4, QImage::Format_RGB32).copy();
        } else {
            // The line length is given because QImage otherwise expects lines padded to 4 bytes:
            // at a width of 642 it would step 644 and skew the picture. copy() detaches it from
            // the work image, which the next frame overwrites.
            picture = QImage(v->workImage, gImageW, gImageH, gImageW, QImage::Format_Indexed8).copy();
            if (gpWin->grayTable)
                picture.setColorTable(*gpWin->grayTable);
        }
        // Camera and detection count from 1 in the folder name, so camera 0 with detection 1 goes
        // to cammer12. The folder must exist already, as saving creates none; milliseconds in the
        // name keep quick successive pictures apart.
        const QString name = QStringLiteral("./originalimage/cammer%1%2/template%3.bmp")
                                 .arg(c + 1)
                                 .arg(d + 1)
                                 .arg(platform::now().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz")));
        picture.save(name, "BMP");
    }
    void StartAlarmBlink(int c) override
    {
        CammerWidget* v = View(c);
        if (v && v->alarmBlinkTimer)
            v->alarmBlinkTimer->start(1000);
    }
    void SaveFailImage(int c, int d, int kind) override
    {
        if (CammerWidget* v = View(c))
            v->SaveFailImage(d, kind);
    }
    void UpdateFailImage(int c, int d, int kind) override
    {
        if (CammerWidget* v = View(c))
            v->UpdateFailImage(d, kind);
    }
    void HandOver(int c, int d, int kind) override { archive::HandOver(c, d, kind); }

    // The sending methods below use gpNet without a test, so the cycle must ask this first.
    bool LinkUp() override { return gpWPara && gpWPara->cntNet && gpNet && gpNet->serverOpen; }
    bool LinkAlive() override { return gpNet && gpNet->clientAlive; }
    void SendStatisticsOnce(bool ng, int manual) override { gpNet->CNT_SendStatistics_Once(g_listParamROI, ng, manual); }
    void ClearParamRoi() override { g_listParamROI.clear(); }
    // The duration comes from wall-clock times and may be negative after the clock is set back. It
    // is held to the range of an int: -5 becomes 0, and 3000000000 becomes 2147483647.
    void AddNgTimes(qint64 ms) override { gpNet->CNT_AddNgTimes(int(std::clamp<qint64>(ms, 0, 0x7FFFFFFF))); }
    void SendSaveNgVideo(int a, int b) override { gpNet->CNT_SendSaveNgVideo(a, b); }
    void SendCancel() override { gpNet->CNT_SendCancle(); }
    void SendTelInfo(int k, int n) override { gpNet->CNT_SendTelInfo(k, n); }
    void AddStatisticsItem(int c, int d, int r) override { gpNet->ChkandAddStaticticsItem(c, d, r); }
    void SendStatistics(const QString& what) override { gpNet->CNT_SendStatistics(what); }
    void SendManualStop() override { gpNet->CNT_SendManualStop(); }
    int LoadTestPicture() override
    {
        // In the grid view shownCamera equals numCamera, and the picture then goes to slot 0.
        const int c = gpWin->shownCamera < numCamera ? gpWin->shownCamera : 0;
        CammerWidget* v = View(c);
        const int k = testPicture_;
        // Moves on before anything can fail, so the pictures run 0, 1, 2, 0 and an unreadable one
        // does not block the next.
        testPicture_ = (testPicture_ + 1) % 3;
        if (!v || !v->workImage)
            return -1;
        const QImage picture(QStringLiteral("cammer11/template%1.bmp").arg(k));
        return templatefiles::CopyPixels(picture, v->workImage, gColorLen) ? c : -1;
    }
    int ChosenTrigger() override { return gpWin->indexButton ? gpWin->indexButton->CurChooseTrig() : 0; }
    bool SaveAllTestImages() override { return gpWin->saveAllTestImages; }

private:
    // isVisible is also false when a parent is hidden, so this means really on screen, not just
    // not hidden.
    static bool Visible(QWidget* w) { return w && w->isVisible(); }

    // Shared by all such slots: element 0 serves NoCheck, element 1 ReTrainPending.
    bool spare_[2] = {};  // the flags of a slot without a built view
    int testPicture_ = 0;
};

}  // namespace

// The adapters are function statics because the cycle keeps plain pointers to them; they outlive
// this call, and a second call would pass on the same objects with their state. Without a window
// or IO port nothing is attached, and CycleAttached stays as it was.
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
