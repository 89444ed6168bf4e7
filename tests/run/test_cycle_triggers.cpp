// The inspection cycle's passes and triggers on a fake clock: which input starts which detection
// of which group in each system function, after its delay; debounce and the no-input watchdog;
// manual triggers; start, stop and re-sampling with and without passwords; the ends of the output
// pulses; the safety door; the one-second heartbeat.
#include "tests/run/cyclefakes.h"

#include "run/cycletexts.h"

using namespace cyclefake;

namespace {

// When, after `since`, camera c was first inspected for detection d (-1: not yet).
struct Probe {
    Engine& engine;
    std::vector<std::pair<int, int>> Since(size_t from) const
    {
        return {engine.inspected.begin() + long(from), engine.inspected.end()};
    }
};

struct TriggerCase {
    const char* name;
    int sysFun;
    int cameras;
    int moldSelect;      // two-colour and turntable
    int input;           // the edge
    int group;           // the group that must run (-1: none)
    int stored;          // the detection judged
    int delay;           // 0.1 s
    int heldBits;        // outputs held from the trigger to the verdict
};

void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.name; }

class Triggers : public CycleTest, public ::testing::WithParamInterface<TriggerCase> {};

}  // namespace

TEST_P(Triggers, StartTheWiredDetectionOfTheRightGroupAfterItsDelay)
{
    const TriggerCase& tc = GetParam();
    para.sysFun = tc.sysFun;
    para.moldSelect = tc.moldSelect;
    numCamera = tc.cameras;
    if (tc.sysFun == SYSFUN_TWO_COLOR || tc.sysFun == SYSFUN_TURNTABLE) {
        // The record's own wiring of the side functions: product on input 0, mould on input 3.
        for (int g = 0; g < 2; ++g) {
            para.detectTrigger[g][0] = g == 0 ? 0 : TRIGGER_NONE;
            para.detectTrigger[g][1] = g == 0 ? 3 : 2;
            para.detectTrigger[g][2] = para.detectTrigger[g][3] = TRIGGER_NONE;
            para.detectOutput[g][0] = 1;
            para.detectOutput[g][1] = g == 0 ? 3 : 0;
        }
    }
    if (tc.sysFun == SYSFUN_MULTI_DET) {
        // Three detections on inputs 1, 3 and 4 (trigger choices 0, 1, 2).
        para.detectCount = 3;
        for (int i = 0; i < 3; ++i) {
            para.detectRow[i] = i;
            para.rowTrigger[i] = i;
        }
        const int inputs[3] = {0, 2, 3};
        for (int d = 0; d < 8; ++d) {
            para.detectTrigger[0][d] = d < 3 ? inputs[d] : TRIGGER_NONE;
            para.detectTrigger[1][d] = TRIGGER_NONE;
        }
    }
    for (int g = 0; g < 2; ++g)
        for (int d = 0; d < 8; ++d)
            para.detectDelay[g][d] = tc.delay;
    Start();

    const size_t before = engine.inspected.size();
    const qint64 edge = clock.now;
    Input(tc.input, 1);
    Run(tc.delay * 100 - 20);
    EXPECT_EQ(engine.inspected.size(), before) << "nothing is judged before the delay has run out";
    if (tc.heldBits) {
        EXPECT_EQ(io.Wire() & tc.heldBits, tc.heldBits) << "the interlock is held during the delay";
    }
    Run(200);
    const auto judged = Probe{engine}.Since(before);
    if (tc.group < 0) {
        EXPECT_TRUE(judged.empty());
        EXPECT_EQ(io.Wire(), 0);
        return;
    }
    int start = 0, end = 0;
    getStartAndEnd(tc.group, start, end);
    std::vector<std::pair<int, int>> expected;
    for (int c = start; c < end; ++c)
        expected.push_back({c, tc.stored});
    EXPECT_EQ(judged, expected);
    EXPECT_EQ(core.groupDetect[tc.group], tc.stored);
    EXPECT_EQ(io.Wire() & tc.heldBits, 0) << "the OK verdict releases the interlock";
    EXPECT_EQ(core.groupView[tc.group], VIEW_RESULT);
    (void)edge;
}

INSTANTIATE_TEST_SUITE_P(
    Cycle, Triggers,
    ::testing::Values(
        TriggerCase{"StandardOpenStartsTheProductDetection", SYSFUN_STANDARD, 2, 0, 0, 0, 0, 5, B_EJECT},
        TriggerCase{"StandardInput4StartsGroup0sMould", SYSFUN_STANDARD, 2, 0, 3, 0, 1, 10, B_OUT4},
        TriggerCase{"StandardBackStartsGroup1sMould", SYSFUN_STANDARD, 4, 0, 2, 1, 1, 10, B_CLAMP},
        TriggerCase{"StandardBackWithoutGroup1IsNothing", SYSFUN_STANDARD, 2, 0, 2, -1, 0, 10, 0},
        TriggerCase{"StandardSafetyInputStartsNothing", SYSFUN_STANDARD, 2, 0, 1, -1, 0, 10, 0},
        TriggerCase{"AutoPartsIsWiredAsStandard", SYSFUN_AUTO_PARTS, 2, 0, 3, 0, 1, 3, B_OUT4},
        TriggerCase{"TwoColourLeftMould", SYSFUN_TWO_COLOR, 2, MOLD_LEFT, 3, 0, 1, 4, B_OUT4},
        TriggerCase{"TwoColourRightMouldJudgesDetection3", SYSFUN_TWO_COLOR, 2, MOLD_RIGHT, 3, 0, 3, 4, B_OUT4},
        TriggerCase{"TwoColourRightMouldProductIsDetection2", SYSFUN_TWO_COLOR, 2, MOLD_RIGHT, 0, 0, 2, 4, 0},
        TriggerCase{"TurntableShiftLeftIsTheLeftSide", SYSFUN_TURNTABLE, 2, MOLD_ALL, 0, 0, 0, 2, B_EJECT},
        TriggerCase{"TurntableShiftRightIsTheRightSide", SYSFUN_TURNTABLE, 2, MOLD_ALL, 3, 0, 3, 2, B_OUT4},
        TriggerCase{"MultiDetectionSecondDetectionOnInput3", SYSFUN_MULTI_DET, 2, 0, 2, 0, 1, 3, 0},
        TriggerCase{"MultiDetectionThirdDetectionOnInput4", SYSFUN_MULTI_DET, 2, 0, 3, 0, 2, 3, 0}),
    [](const ::testing::TestParamInfo<TriggerCase>& i) { return std::string(i.param.name); });

TEST_F(CycleTest, ZeroDelayJudgesOnTheFirstFrameAfterTheTrigger)
{
    para.detectDelay[0][1] = 0;
    Start();
    const size_t before = engine.inspected.size();
    const qint64 edge = clock.now;
    Input(3, 1);
    Run(3);  // the pass that sees the edge
    // No frame since the trigger yet: the detection waits for one (the frames are 40 ms apart).
    const qint64 judgedAt = [&] {
        while (engine.inspected.size() == before && clock.now < edge + 200)
            Run(1);
        return clock.now;
    }();
    ASSERT_EQ(engine.inspected.size(), before + 2);
    EXPECT_LE(judgedAt - edge, 40 + 4);
    EXPECT_GE(core.workStamp[0].timeMs, edge);
    EXPECT_EQ(io.Wire() & B_OUT4, 0);
}

TEST_F(CycleTest, AGroupWhoseDelayRunsIgnoresAnEdgeThatTheOtherGroupTakes)
{
    numCamera = 4;
    Start();
    // Both groups' mould detections on input 4: group 0 with 1.0 s, group 1 with 0.3 s.
    para.detectTrigger[1][1] = 3;
    para.detectDelay[1][1] = 3;
    Pulse(3);
    Run(470);
    // Group 1 has judged, group 0 is still delaying: a second edge counts for group 1 only.
    ASSERT_TRUE(core.delayTimer[0][1]->isActive());
    ASSERT_FALSE(core.delayTimer[1][1]->isActive());
    Pulse(3);
    Run(1500);
    int group0 = 0, group1 = 0;
    for (const auto& [c, d] : engine.inspected)
        (c < 2 ? group0 : group1)++;
    EXPECT_EQ(group0, 2) << "one detection of group 0 (two cameras)";
    EXPECT_EQ(group1, 4) << "two detections of group 1";
}

TEST_F(CycleTest, DebounceCountsAnEdgeOnlyWhenTheInputIsStillActiveWhenItsTimeEnds)
{
    para.debounceTime = 5;
    Start();
    // A pulse of 0.3 s starts nothing.
    Pulse(3, 300);
    Run(2000);
    EXPECT_TRUE(engine.inspected.empty());
    EXPECT_EQ(io.Wire(), 0);
    // A level held for 0.6 s starts the detection once, in the first pass after 0.5 s.
    const qint64 edge = clock.now;
    Input(3, 1);
    Run(600);
    Input(3, 0);
    ASSERT_FALSE(io.published.empty());
    const auto held = std::find_if(io.published.begin(), io.published.end(), [](const auto& p) { return p.second & B_OUT4; });
    ASSERT_NE(held, io.published.end());
    EXPECT_GE(held->first - edge, 500);
    EXPECT_LE(held->first - edge, 500 + 8);
    Run(2000);
    EXPECT_EQ(engine.inspected.size(), 2u) << "one detection, both cameras";
}

TEST_F(CycleTest, NoInputForTheInputTimeoutHoldsTheClampAndWarnsUntilTheNextOpen)
{
    para.inputTimeout = 30;
    para.enableFirstDetect = 0;  // input 0 only marks the cycle
    Start();
    Pulse(0);
    Run(29000);
    EXPECT_TRUE(host.warning.isEmpty());
    Run(1100);
    const QString text = gaLanStr[335][gLan];
    EXPECT_EQ(host.warning, text);
    EXPECT_TRUE(host.records.contains(text));
    EXPECT_TRUE(io.Wire() & B_CLAMP);
    EXPECT_TRUE(core.noInputWarnOpen);
    // The next open hides the warning without restarting the watchdog at that edge.
    Pulse(0);
    Run(10);
    EXPECT_TRUE(host.warning.isEmpty());
    EXPECT_FALSE(core.inputTimeoutTimer->isActive());
    // The following one restarts it.
    Pulse(0);
    Run(10);
    EXPECT_TRUE(core.inputTimeoutTimer->isActive());
    EXPECT_EQ(host.records.count(text), 1);
}

TEST_F(CycleTest, TheCycleTimeIsTheTimeBetweenTwoOpens)
{
    para.enableFirstDetect = 0;
    Start();
    Pulse(0);
    Run(12300 - 30);
    Pulse(0);
    Run(10);
    EXPECT_NEAR(core.cycleTime, 123, 1);
}

namespace {
struct ManualCase {
    const char* name;
    void (CycleCore::*slot)();
    int cameras;
    bool productEnabled;
    bool stopGroup1;
    int group;     // -1: nothing runs
    int detection;
    bool warns;    // message 145
};
void PrintTo(const ManualCase& c, std::ostream* os) { *os << c.name; }
class Manual : public CycleTest, public ::testing::WithParamInterface<ManualCase> {};
}  // namespace

TEST_P(Manual, ManualTriggersRunTheirDetectionAtOnceOrNotAtAll)
{
    const ManualCase& mc = GetParam();
    numCamera = mc.cameras;
    para.enableFirstDetect = mc.productEnabled ? 1 : 0;
    para.detectDelay[0][0] = para.detectDelay[0][1] = para.detectDelay[1][1] = 30;
    Start();
    if (mc.stopGroup1)
        core.SetStopDetect(1);
    const size_t before = engine.inspected.size();
    (core.*mc.slot)();
    Run(100);  // the next pass takes it; the detection waits only for a new frame, not the delay
    const auto judged = Probe{engine}.Since(before);
    EXPECT_EQ(host.modal.contains(gaLanStr[145][gLan]), mc.warns);
    if (mc.group < 0) {
        EXPECT_TRUE(judged.empty());
        return;
    }
    int start = 0, end = 0;
    getStartAndEnd(mc.group, start, end);
    std::vector<std::pair<int, int>> expected;
    for (int c = start; c < end; ++c)
        expected.push_back({c, mc.detection});
    EXPECT_EQ(judged, expected);
    EXPECT_EQ(core.manualTrigActive, 0) << "the verdict ends the manual detection";
}

INSTANTIATE_TEST_SUITE_P(
    Cycle, Manual,
    ::testing::Values(ManualCase{"Snapshot1OfCameras12IsTheProduct", &CycleCore::SlotManualTrig0, 2, true, false, 0, 0, false},
                      ManualCase{"Snapshot2OfCameras12IsTheMould", &CycleCore::SlotManualTrig2, 2, true, false, 0, 1, false},
                      ManualCase{"Snapshot2OfCameras34", &CycleCore::SlotManualTrig1, 4, true, false, 1, 1, false},
                      ManualCase{"ProductDisabledWarnsAndRunsNothing", &CycleCore::SlotManualTrig0, 2, false, false, -1, 0, true},
                      ManualCase{"AStoppedGroupIsIgnoredSilently", &CycleCore::SlotManualTrig1, 4, true, true, -1, 0, false}),
    [](const ::testing::TestParamInfo<ManualCase>& i) { return std::string(i.param.name); });

TEST_F(CycleTest, ManualTriggersAreRefusedWhileTheSettingsOrThePanelAreShown)
{
    Start();
    host.settingsVisible = true;
    core.SlotManualTrig2();
    Run(200);
    host.settingsVisible = false;
    host.panelVisible = true;
    core.SlotManualTrig2();
    Run(200);
    EXPECT_TRUE(engine.inspected.empty());
}

TEST_F(CycleTest, StopAsksForThePasswordAndAConfirmationStartNeedsNeither)
{
    para.stopClampOnStop = 1;
    Start();
    // Refused password: nothing changes.
    host.passwordLevel = 0;
    core.SlotStartStop();
    EXPECT_EQ(core.runState, DETECT_RUNNING);
    EXPECT_TRUE(host.asked.isEmpty());
    // Granted, but "No": nothing changes.
    host.passwordLevel = 1;
    host.answers = {false};
    core.SlotStartStop();
    EXPECT_EQ(core.runState, DETECT_RUNNING);
    EXPECT_EQ(host.asked, QStringList{gaLanStr[140][gLan]});
    // "Yes": both groups stop, only the clamp stays on.
    host.answers = {true};
    core.SlotStartStop();
    EXPECT_EQ(core.runState, DETECT_STOPPED);
    EXPECT_EQ(core.groupState[0], DETECT_STOPPED);
    EXPECT_EQ(core.groupState[1], DETECT_STOPPED);
    EXPECT_EQ(io.Wire(), B_CLAMP);
    EXPECT_TRUE(host.records.contains(gaLanStr[141][gLan]));
    EXPECT_EQ(host.leds[4], 0);
    EXPECT_EQ(host.startStopText, gaLanStr[136][gLan]);
    EXPECT_EQ(host.passwordAsks, 3);
    // Stopped: triggers are ignored, the heartbeat lamp is steady.
    Pulse(3);
    Run(2000);
    EXPECT_TRUE(engine.inspected.empty());
    EXPECT_EQ(host.leds[5], 1);
    // Start: no password, no question.
    core.SlotStartStop();
    EXPECT_EQ(core.runState, DETECT_RUNNING);
    EXPECT_EQ(io.Wire(), 0);
    EXPECT_TRUE(host.records.contains(gaLanStr[142][gLan]));
    EXPECT_EQ(host.leds[4], 1);
    EXPECT_EQ(host.passwordAsks, 3);
    EXPECT_EQ(host.startStopText, gaLanStr[127][gLan]);
}

TEST_F(CycleTest, TheStopPasswordDialogGuardsStopWhenPasswordUseIsOff)
{
    para.pswStopDetect = 1;
    para.isPswUsed = 0;
    Start();
    host.stopPasswordLevel = 0;
    core.SlotStartStop();
    EXPECT_EQ(core.runState, DETECT_RUNNING);
    EXPECT_EQ(host.stopPasswordAsks, 1);
    EXPECT_EQ(host.passwordAsks, 0);
    host.stopPasswordLevel = 1;
    host.answers = {true};
    core.SlotStartStop();
    EXPECT_EQ(core.runState, DETECT_STOPPED);
}

TEST_F(CycleTest, StopIsRefusedWhileTheSettingsScreenIsShown)
{
    Start();
    host.settingsVisible = true;
    host.answers = {true};
    core.SlotStartStop();
    EXPECT_EQ(core.runState, DETECT_RUNNING);
    EXPECT_EQ(host.passwordAsks, 0);
}

TEST_F(CycleTest, ResamplingTakesTheNextTriggersFramesAsTemplatesThenRunsAgain)
{
    Start();
    host.passwordLevel = 0;
    core.SlotReTrain0();
    EXPECT_EQ(core.runState, DETECT_RUNNING) << "refused password";
    host.passwordLevel = 2;
    host.answers = {true};
    core.SlotReTrain0();
    EXPECT_EQ(host.asked.last(), gaLanStr[137][gLan]);
    EXPECT_EQ(core.runState, DETECT_LEARNING);
    EXPECT_EQ(core.groupState[0], DETECT_LEARNING);
    EXPECT_EQ(host.templatesDeleted, std::vector<int>{0});
    EXPECT_TRUE(host.reTrain[0][0] && host.reTrain[0][1] && host.reTrain[1][0] && host.reTrain[1][1]);
    EXPECT_EQ(host.ignoreCleared.size(), 4u);
    EXPECT_TRUE(host.records.contains(gaLanStr[139][gLan]));
    EXPECT_EQ(host.saveSn, 1);

    // The product trigger takes the frames of detection 0 as templates, without judging them.
    Pulse(0);
    Run(700);
    EXPECT_TRUE(engine.inspected.empty());
    EXPECT_EQ(host.templatesTaken, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(core.groupState[0], DETECT_LEARNING) << "the mould templates are still due";
    // The mould trigger takes detection 1; the group runs again and the models are rebuilt after
    // the result display.
    Pulse(3);
    Run(1200);
    EXPECT_EQ(host.templatesTaken.size(), 4u);
    EXPECT_EQ(core.groupState[0], DETECT_RUNNING);
    EXPECT_EQ(core.runState, DETECT_RUNNING);
    EXPECT_TRUE(gisReTrain);
    Run(2100);
    EXPECT_FALSE(gisReTrain);
    EXPECT_EQ(engine.retrained, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    // The next cycle is judged again.
    Pulse(3);
    Run(1200);
    EXPECT_EQ(engine.inspected.size(), 2u);
}

TEST_F(CycleTest, ResamplingAStoppedGroup1StartsItFirst)
{
    numCamera = 4;
    Start();
    host.answers = {true};
    core.SlotStartStop();
    ASSERT_EQ(core.runState, DETECT_STOPPED);
    host.answers = {true};
    core.SlotReTrain1();
    EXPECT_EQ(core.groupState[1], DETECT_LEARNING);
    EXPECT_EQ(core.groupState[0], DETECT_STOPPED);
    EXPECT_EQ(core.runState, DETECT_LEARNING);
    EXPECT_EQ(host.leds[4], 1);
    EXPECT_EQ(host.templatesDeleted, std::vector<int>{1});
}

TEST_F(CycleTest, SkipModeAsksRestartsTheRunAndDropsAPendingDelayButStillInspects)
{
    para.skipDetect = 1;
    para.skipCount = 3;
    para.cutEjectorOnClamp = 1;
    Start();
    core.skipCount = 7;
    // "No" changes nothing. The question names the number of times not detected.
    const int lan = gLan;
    gLan = LANG_ZH_CN;
    host.answers = {false};
    core.SlotStartSkipDetect();
    gLan = lan;
    ASSERT_EQ(host.asked.size(), 1);
    EXPECT_EQ(host.asked[0], gaLanStr[574][LANG_ZH_CN].arg(3));
    EXPECT_FALSE(core.skipDetect);
    EXPECT_TRUE(host.skipText.isEmpty());

    // "Yes" during a mould delay: the delay is dropped, the outputs start afresh, the count is 0,
    // and the mould nobody judged keeps the clamp held.
    Pulse(3);
    Run(300);
    ASSERT_TRUE(core.delayTimer[0][1]->isActive());
    host.answers = {true};
    core.SlotStartSkipDetect();
    EXPECT_TRUE(core.skipDetect);
    EXPECT_EQ(host.skipText, gaLanStr[576][gLan]);
    EXPECT_EQ(core.skipCount, 0);
    EXPECT_FALSE(core.delayTimer[0][1]->isActive());
    EXPECT_EQ(core.runState, DETECT_RUNNING);
    EXPECT_EQ(io.Wire(), B_EJECT | B_CLAMP) << "as a start leaves them, and the unjudged mould's clamp held";
    const size_t before = engine.inspected.size();
    Run(1000);
    EXPECT_EQ(engine.inspected.size(), before) << "the dropped delay judges nothing";
    EXPECT_EQ(io.Wire() & B_CLAMP, B_CLAMP);
    Pulse(3);
    Run(1150);
    EXPECT_EQ(io.Wire() & B_CLAMP, 0) << "the next good mould releases it";

    // And back, on its own question; between two cycles nothing is held.
    host.asked.clear();
    host.answers = {true};
    core.SlotStartSkipDetect();
    EXPECT_EQ(host.asked, QStringList{gaLanStr[578][gLan]});
    EXPECT_FALSE(core.skipDetect);
    EXPECT_EQ(host.skipText, gaLanStr[573][gLan]);
    EXPECT_EQ(io.Wire(), B_EJECT);

    // Skip mode is shown, not a bypass: the next mould is inspected and an NG still stops; while
    // the alarm stands the toggle is refused.
    host.answers = {true};
    core.SlotStartSkipDetect();
    ASSERT_TRUE(core.skipDetect);
    const size_t judged = engine.inspected.size();
    engine.script[0] = {Verdict{false}};
    Pulse(3);
    Run(1150);
    EXPECT_GT(engine.inspected.size(), judged);
    EXPECT_EQ(core.viewState, VIEW_ALARM);
    EXPECT_TRUE(io.Wire() & B_ALARM);
    host.asked.clear();
    host.answers = {true};
    core.SlotStartSkipDetect();
    EXPECT_TRUE(host.asked.isEmpty());
    EXPECT_TRUE(core.skipDetect);
    EXPECT_EQ(core.viewState, VIEW_ALARM);
    EXPECT_TRUE(io.Wire() & B_ALARM);
}

TEST_F(CycleTest, ClampPulseAfterAMouldOkHoldsTheClampAgainUnlessTheGroupStopped)
{
    para.cutClampAfterMoldOk = 1;
    para.clampPulse = 5;
    Start();
    Pulse(3);
    Run(1100);
    ASSERT_EQ(io.Wire() & (B_OUT4 | B_CLAMP), 0) << "mould OK";
    Run(500);
    EXPECT_EQ(io.Wire() & B_CLAMP, B_CLAMP) << "the pulse ended: the clamp is held again";

    // A pulse that ends after the operator stopped detection leaves the clamp as the stop left it.
    Pulse(3);
    Run(1100);
    host.answers = {true};
    core.SlotStartStop();
    ASSERT_EQ(io.Wire(), 0);
    Run(600);
    EXPECT_EQ(io.Wire(), 0);
}

TEST_F(CycleTest, EjectorPulseAfterAProductOk)
{
    para.cutEjectorAfterProdOk = 1;
    para.ejectorPulse = 3;
    Start();
    Pulse(0);
    Run(620);
    ASSERT_EQ(io.Wire() & B_EJECT, 0) << "product OK";
    Run(300);
    EXPECT_EQ(io.Wire() & B_EJECT, B_EJECT);
}

TEST_F(CycleTest, OkAndNgPulsesNeverStopTheMachine)
{
    para.okNgPulse = 1;
    para.clampPulse = 4;
    para.redetectTimes = 3;  // not used in pulse mode
    Start();
    engine.script[1] = {Verdict{false}};
    Pulse(3);
    Run(1100);
    EXPECT_EQ(io.Wire() & (B_CLAMP | B_EJECT | B_ALARM), B_CLAMP | B_ALARM) << "NG pulse";
    EXPECT_EQ(core.groupState[0], DETECT_RUNNING);
    EXPECT_EQ(engine.inspected.size(), 2u) << "no re-detection";
    EXPECT_EQ(core.resultState[1][1], RESULT_IDLE);
    EXPECT_EQ(host.Count('H', 0), 1) << "the NG picture goes to the writer at once";
    Run(450);
    EXPECT_EQ(io.Wire() & (B_CLAMP | B_EJECT | B_ALARM), 0);
    Pulse(3);
    Run(1100);
    EXPECT_EQ(io.Wire() & (B_CLAMP | B_EJECT | B_ALARM), B_EJECT) << "OK pulse";
    Run(450);
    EXPECT_EQ(io.Wire() & (B_CLAMP | B_EJECT | B_ALARM), 0);
}

TEST_F(CycleTest, TheSafetyDoorJudgesTheMouldAtMostOnceInTwoSeconds)
{
    para.triggerSafety = 1;
    Start();
    Pulse(1);
    Run(100);
    EXPECT_EQ(engine.inspected, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    Pulse(1);
    Run(100);
    EXPECT_EQ(engine.inspected.size(), 2u) << "within the 2 s guard";
    Run(2000);
    Pulse(1);
    Run(100);
    EXPECT_EQ(engine.inspected.size(), 4u);
    EXPECT_EQ(core.safeDoorTrig, 0);
}

TEST_F(CycleTest, TheHeartbeatBlinksCountsFramesAndRunsTheStallCheck)
{
    Start();
    Run(1000);
    const int lamp = host.leds[5];
    Run(1000);
    EXPECT_NE(host.leds[5], lamp) << "blinks while running";
    EXPECT_NEAR(core.fps[0], 25, 1);
    EXPECT_NEAR(core.fps[1], 25, 1);
    const int checks = cameras.stallSeconds;
    cameras.frozen.insert(0);
    Run(6000);
    EXPECT_EQ(cameras.stallSeconds, checks + 6) << "the stall check runs every second";
    EXPECT_EQ(core.fps[0], 0);
}

TEST_F(CycleTest, ALostCameraPausesThePassesForTheRestartPeriod)
{
    Start();
    const int passes = cameras.lossPasses;
    Run(30);
    EXPECT_GE(cameras.lossPasses - passes, 8) << "a pass every 3 ms plus its time";
    cameras.restarting = true;
    Run(10);
    const int lost = cameras.lossPasses;
    Run(2900);
    EXPECT_EQ(cameras.lossPasses, lost) << "3000 ms between passes while a camera is lost";
    Run(200);
    EXPECT_EQ(cameras.lossPasses, lost + 1);
}

TEST_F(CycleTest, WithoutCamerasAManualTriggerJudgesItsTestPictureAndNothingElse)
{
    gCameraID = MAKER_NONE;
    numCamera = 4;
    cameras.frozen = {0, 1, 2, 3};  // no camera delivers anything
    Start();
    // The test picture went into camera 0's work image: camera 0 is judged on it; camera 1 has
    // nothing new and is NG.
    host.testPictureCamera = 0;
    core.SlotManualTrig2();
    Run(1500);
    EXPECT_EQ(engine.inspected, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_TRUE(host.records.contains(CycleText(TEXT_NOT_FRESH).arg(2)));
    // Without a test picture nothing is judged.
    host.testPictureCamera = -1;
    core.StartDetect(2);
    engine.inspected.clear();
    core.SlotManualTrig2();
    Run(1500);
    EXPECT_TRUE(engine.inspected.empty());
    gCameraID = MAKER_V4L2;
}
