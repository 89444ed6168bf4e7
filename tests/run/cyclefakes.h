#pragma once
// A station around the inspection cycle for tests: a fake clock whose timers fire in due order as
// the test advances time (so every 3 ms a pass runs), an IO port that keeps every published output
// word with its time, cameras that deliver a frame every frame period until frozen or lost, an
// engine that judges as the test scripts, and a host that records what the cycle asks of the
// screens, dialogs, records and lamps. The fixture sets the globals the cycle reads (parameter
// record, camera and detection counts, geometry) and starts the cycle as the station does.
#include "camera/cameraid.h"
#include "core/iowiring.h"
#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "engine/cammerdata.h"
#include "run/controlport.h"
#include "run/cyclecore.h"
#include "support/imagegeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

extern int numCamera;
extern int gNumberOfCameraDivisions;
extern int gPicNumNG;
extern int gPicNumOK;

namespace cyclefake {

class Clock;

class Timer : public CycleTimer {
public:
    Timer(Clock* clock, bool single, std::function<void()> fn) : clock_(clock), single_(single), fn_(std::move(fn)) {}
    void start(int ms) override;
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    Clock* clock_;
    bool single_;
    std::function<void()> fn_;
    bool active_ = false;
    qint64 due_ = 0;
    int period_ = 0;
    quint64 order_ = 0;
};

class Clock : public CycleClock {
public:
    qint64 NowMs() override { return now; }
    QDateTime Wall() override { return wallStart.addMSecs(now); }
    CycleTimer* MakeTimer(bool single, std::function<void()> fn) override
    {
        auto* t = new Timer(this, single, std::move(fn));
        timers.push_back(t);
        return t;
    }
    // Runs every timer that falls due up to now + ms, in order.
    void Advance(qint64 ms)
    {
        const qint64 end = now + ms;
        for (;;) {
            Timer* next = nullptr;
            for (Timer* t : timers)
                if (t->active_ && t->due_ <= end && (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->order_ < next->order_)))
                    next = t;
            if (!next)
                break;
            now = std::max(now, next->due_);
            if (next->single_) {
                next->active_ = false;
            } else {
                next->due_ += next->period_;
                next->order_ = ++order;
            }
            next->fn_();
        }
        now = end;
    }

    qint64 now = 100000;
    QDateTime wallStart = QDateTime(QDate(2024, 3, 1), QTime(8, 0));
    std::vector<Timer*> timers;  // owned by the cycle
    quint64 order = 0;
};

inline void Timer::start(int ms)
{
    active_ = true;
    period_ = std::max(1, ms);
    due_ = clock_->now + std::max(0, ms);
    order_ = ++clock_->order;
}

class Io : public CycleIo {
public:
    explicit Io(Clock* clock) : clock_(clock) {}
    void IOSetOut(int bit, int on) override
    {
        if (bit < 0 || bit > 8)
            return;
        out = on ? out | (1 << bit) : out & ~(1 << bit);
    }
    void IOResetAllOut() override { out = 0; }
    void IOFlashOut() override
    {
        if (published.empty() || published.back().second != out)
            published.push_back({clock_->now, out});
    }
    int IOState(int kind, int bit) override { return ((kind ? out : in) >> bit) & 1; }
    int IOInTrigger(int input) override
    {
        const int level = (in >> input) & 1;
        const int edge = !last[input] && level;
        last[input] = level;
        return edge;
    }
    bool LinkHealthy() override { return healthy; }

    // The word the board has been given last.
    int Wire() const { return published.empty() ? 0 : published.back().second; }
    // True when some word published since `since` lacks one of `bits`.
    bool Released(qint64 since, int bits) const
    {
        for (const auto& [t, w] : published)
            if (t >= since && (w & bits) != bits)
                return true;
        return false;
    }

    Clock* clock_;
    int out = 0;
    int in = 0;
    int last[4] = {};
    bool healthy = true;
    std::vector<std::pair<qint64, int>> published;
};

class Cameras : public CycleCameras {
public:
    explicit Cameras(Clock* clock) : clock_(clock) {}
    int LossPass() override
    {
        ++lossPasses;
        return restarting ? 3000 : 0;
    }
    void StallSecond() override { ++stallSeconds; }
    bool Restarting() override { return restarting; }
    bool Lost(int c) override { return lost.count(c) > 0 || restarting; }
    bool TakeFrame(int c, FrameStamp* stamp) override
    {
        if (frozen.count(c) || lost.count(c) || restarting)
            return false;
        qint64& next = nextFrame[c];
        if (next == 0)
            next = clock_->now;
        if (clock_->now < next)
            return false;
        // The newest frame: the last one due (frames that came between passes are dropped).
        const qint64 arrival = next + ((clock_->now - next) / periodMs) * periodMs;
        next = arrival + periodMs;
        stamp->seq = ++seq[c];
        stamp->timeMs = arrival;
        return true;
    }
    void SetWB(int) override {}

    Clock* clock_;
    int periodMs = 40;
    std::set<int> frozen, lost;
    bool restarting = false;
    std::map<int, qint64> nextFrame;
    std::map<int, quint64> seq;
    int lossPasses = 0;
    int stallSeconds = 0;
};

// One scripted verdict of a camera.
struct Verdict {
    Verdict(bool ok_ = true, std::vector<int> failed = {}, bool throws_ = false)
        : ok(ok_), failedRois(std::move(failed)), throws(throws_) {}
    bool ok;
    std::vector<int> failedRois;
    bool throws;
};

class Engine : public CycleEngine {
public:
    Engine()
    {
        for (auto& d : data)
            d = std::make_unique<CammerData>();
    }
    CammerData* Data(int c) override { return c >= 0 && c < 8 && c < numCamera ? data[c].get() : nullptr; }
    int RoiCount(int, int) override { return rois; }
    int RoiOutput(int, int r) override { return r % 4; }
    bool Trained(int c, int d) override { return untrained.count({c, d}) == 0; }
    void Inspect(int c, int d) override
    {
        inspected.push_back({c, d});
        Verdict v;
        if (!script[c].empty()) {
            v = script[c].front();
            script[c].pop_front();
        } else {
            v.ok = defaultOk;
        }
        if (v.throws)
            throw std::runtime_error("scripted engine failure");
        CammerData& x = *data[c];
        x.resultOk = v.ok ? 1 : 0;
        for (int r = 0; r < 50; ++r)
            x.roiOk[d][r] = 1;
        for (int r : v.failedRois)
            x.roiOk[d][r] = 0;
        if (!v.ok && v.failedRois.empty())
            x.roiOk[d][0] = 0;
    }
    void Retrain(int c, int d) override { retrained.push_back({c, d}); }
    void InspectAhead(const std::vector<int>& cameras, int d) override
    {
        ahead.push_back({cameras, d, int(inspected.size())});
    }
    struct Ahead {
        std::vector<int> cameras;
        int detect;
        int before;  // inspections so far
        bool operator==(const Ahead& o) const { return cameras == o.cameras && detect == o.detect && before == o.before; }
    };
    std::vector<Ahead> ahead;

    // Inspections of a camera since the test last asked.
    int Inspections(int c)
    {
        return int(std::count_if(inspected.begin(), inspected.end(), [c](const auto& x) { return x.first == c; }));
    }

    std::unique_ptr<CammerData> data[8];
    int rois = 3;
    bool defaultOk = true;
    std::map<int, std::deque<Verdict>> script;
    std::set<std::pair<int, int>> untrained;
    std::vector<std::pair<int, int>> inspected;
    std::vector<std::pair<int, int>> retrained;
};

class Host : public CycleHost {
public:
    void InsertRecord(const QString& text) override { records << text; }
    void ShowWarning(const QString& text) override { warning = text; }
    void HideWarning(const QString& text) override
    {
        if (warning == text)
            warning.clear();
    }
    void ShowModalWarning(const QString& text) override { modal << text; }
    bool Ask(const QString& q) override
    {
        asked << q;
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    int CheckPassword() override
    {
        ++passwordAsks;
        return passwordLevel;
    }
    int StopPassword() override
    {
        ++stopPasswordAsks;
        return stopPasswordLevel;
    }
    void LED(int lamp, int on) override { leds[lamp] = on; }
    void CountWrite() override { ++countWrites; }
    void SaveSN() override { ++saveSn; }
    void ShowAlarm() override { ++alarmsShown; }
    void PanelRestart() override { ++panelRestarts; }
    void ClickReCheck() override
    {
        ++reCheckClicks;
        if (core) {
            core->ReCheckGroup(0);
            core->ReCheckGroup(1);
        }
    }
    void SetStartStopText(const QString& t) override { startStopText = t; }
    void SetSkipText(const QString& t) override { skipText = t; }
    bool SettingsVisible() override { return settingsVisible; }
    bool PanelVisible() override { return panelVisible; }
    bool& NoCheck(int c, int d) override { return noCheck[c & 7][d & 7]; }
    bool& ReTrainPending(int c, int d) override { return reTrain[c & 7][d & 7]; }
    void SaveReTrainImage(int c, int d) override { templatesTaken.push_back({c, d}); }
    void DeleteTemplates(int g) override { templatesDeleted.push_back(g); }
    void ClearIgnoreMap(int c, int d) override { ignoreCleared.push_back({c, d}); }
    void SaveFailImage(int c, int d, int kind) override { images.push_back({c, d, kind, 'S'}); }
    void UpdateFailImage(int c, int d, int kind) override { images.push_back({c, d, kind, 'U'}); }
    void HandOver(int c, int d, int kind) override { images.push_back({c, d, kind, 'H'}); }
    int LoadTestPicture() override { return testPictureCamera; }

    struct Image {
        int c, d, kind;
        char what;  // S rendered, U stamped, H handed to the writer
        bool operator==(const Image& o) const { return c == o.c && d == o.d && kind == o.kind && what == o.what; }
    };
    int Count(char what, int kind) const
    {
        return int(std::count_if(images.begin(), images.end(), [&](const Image& i) { return i.what == what && i.kind == kind; }));
    }

    CycleCore* core = nullptr;
    QStringList records, modal, asked;
    QString warning;
    std::deque<bool> answers;
    int passwordLevel = 2, stopPasswordLevel = 2, passwordAsks = 0, stopPasswordAsks = 0;
    int leds[8] = {};
    int countWrites = 0, saveSn = 0, alarmsShown = 0, panelRestarts = 0, reCheckClicks = 0;
    QString startStopText, skipText;
    bool settingsVisible = false, panelVisible = false;
    bool noCheck[8][8] = {};
    bool reTrain[8][8] = {};
    std::vector<std::pair<int, int>> templatesTaken, ignoreCleared;
    std::vector<int> templatesDeleted;
    std::vector<Image> images;
    int testPictureCamera = -1;
};

// Output bits of the standard functions.
enum { B_CLAMP = 1 << 0, B_EJECT = 1 << 1, B_ALARM = 1 << 2, B_OUT4 = 1 << 3 };

// The cycle on fakes, set up as the station starts it: SYSFUN_STANDARD, cameras 0-1 in group 0,
// factory-like settings without special modes, detection delays of 0.5 s (product) and 1.0 s
// (mould), NG and OK records kept. Tests change the record before Start().
class CycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        para = WizardPara();
        para.sysFun = SYSFUN_STANDARD;
        para.enableFirstDetect = 1;
        para.detectDelay[0][0] = 5;
        para.detectDelay[0][1] = 10;
        para.detectDelay[1][1] = 10;
        para.inputTimeout = 0;
        para.saveProductOk = 1;
        gpWPara = &para;
        numCamera = 2;
        gNumberOfCameraDivisions = 2;
        gCameraID = MAKER_V4L2;
        gPicNumNG = 5;
        gPicNumOK = 5;
        gImageW = 16;
        gImageH = 12;
        gImageLen = gColorLen = 16 * 12;
        gisSafeDoorOpen = false;
        gFromTrain = 0;
        gisReTrain = gisReShape = false;
        gReTrainGroup = 0;
        host.core = &core;
    }
    void TearDown() override { gpWPara = nullptr; }

    // Derives the wiring, attaches and starts the cycle; then runs 50 ms so frames are flowing.
    void Start()
    {
        int detections = 0;
        int left = 1;
        WiringOptions o = WiringOptions::AtLoad();
        o.nameFile = false;
        DeriveWiring(para, o, detections, left);
        gDNum = detections;
        core.leftMould = left;
        CyclePorts ports{&clock, &io, &cameras, &engine, &host};
        core.AttachCycle(ports);
        core.StartDetect(2);
        core.SeedInputs();
        core.StartCycle();
        io.published.clear();
        clock.Advance(50);
    }
    void Input(int bit, int level)
    {
        io.in = level ? io.in | (1 << bit) : io.in & ~(1 << bit);
    }
    // A rising edge held for `holdMs`, then dropped.
    void Pulse(int bit, int holdMs = 30)
    {
        Input(bit, 1);
        clock.Advance(holdMs);
        Input(bit, 0);
    }
    void Run(qint64 ms) { clock.Advance(ms); }

    WizardPara para;
    Clock clock;
    Io io{&clock};
    Cameras cameras{&clock};
    Engine engine;
    Host host;
    CycleCore core;
};

}  // namespace cyclefake
