// The verdict on a fake clock: OK releases the interlocks, NG re-detects as often as set and then
// stops the group with an alarm, and the machine is never released on a picture older than the
// trigger, a lost camera, an unconfirmed IO link or a failing engine. The pictures the verdict
// keeps, the release of a standing alarm, pre-cut, two alarmed groups.
#include "tests/run/cyclefakes.h"

#include "run/cycletexts.h"

using namespace cyclefake;

namespace {

// Runs one mould cycle of group 0 (input 4, 1.0 s delay) and a little more.
void MouldCycle(CycleTest* t, void (CycleTest::*pulse)(int, int), void (CycleTest::*run)(qint64))
{
    (t->*pulse)(3, 30);
    (t->*run)(1150);
}

// The alarm record: the failing cameras' names, the last blank removed, then "Alarm".
QString AlarmRecord(const QString& cameras) { return cameras + gaLanStr[152][gLan]; }

class Verdict_ : public CycleTest {
protected:
    void Mould() { MouldCycle(this, &Verdict_::Pulse, &Verdict_::Run); }
};

}  // namespace

TEST_F(Verdict_, AGoodMouldIsReleasedShownForTwoSecondsAndItsPicturesStored)
{
    Start();
    Pulse(3);
    Run(500);
    EXPECT_EQ(io.Wire(), B_OUT4) << "group 0's mould interlock held during the delay";
    EXPECT_EQ(core.cyclePhase, CYCLE_DETECTING);
    Run(650);
    EXPECT_EQ(io.Wire(), 0);
    EXPECT_EQ(core.viewState, VIEW_RESULT);
    EXPECT_EQ(core.groupView[0], VIEW_RESULT);
    EXPECT_EQ(host.leds[6], 1);
    EXPECT_EQ(host.leds[7], 0);
    EXPECT_EQ(host.images, (std::vector<Host::Image>{{0, 1, 1, 'S'}, {1, 1, 1, 'S'}, {0, 1, 1, 'H'}, {1, 1, 1, 'H'}}));
    EXPECT_EQ(core.resultState[0][1], RESULT_IDLE);
    EXPECT_EQ(host.countWrites, 1) << "the last detection of the cycle saves the counters";
    Run(2000);
    EXPECT_EQ(core.viewState, VIEW_LIVE);
    EXPECT_EQ(core.groupView[0], VIEW_LIVE);
    EXPECT_EQ(core.cyclePhase, CYCLE_WAITING);
    EXPECT_TRUE(host.records.isEmpty());
}

namespace {
struct RedetectCase {
    const char* name;
    int redetectTimes;
    std::vector<bool> verdicts;  // camera 1's verdicts in order (camera 0 always OK)
    int inspections;             // of camera 1
    bool alarm;
};
void PrintTo(const RedetectCase& c, std::ostream* os) { *os << c.name; }
class Redetect : public CycleTest, public ::testing::WithParamInterface<RedetectCase> {};
}  // namespace

TEST_P(Redetect, AnNgIsRedetectedOnNewFramesAsOftenAsSetThenRaisesTheAlarm)
{
    const RedetectCase& rc = GetParam();
    para.redetectTimes = rc.redetectTimes;
    Start();
    for (bool ok : rc.verdicts)
        engine.script[1].push_back(Verdict{ok});
    Pulse(3);
    Run(1150 + 400 * rc.redetectTimes);
    EXPECT_EQ(engine.Inspections(1), rc.inspections);
    EXPECT_EQ(core.viewState == VIEW_ALARM, rc.alarm);
    EXPECT_EQ(core.groupState[0] == DETECT_STOPPED, rc.alarm);
    EXPECT_EQ(core.reCheckPending, 0);
    if (rc.alarm) {
        EXPECT_EQ(io.Wire(), B_OUT4 | B_ALARM | B_CLAMP * (rc.redetectTimes > 0));
        EXPECT_EQ(host.records.count(AlarmRecord(gaLanStr[151][gLan].arg(2).chopped(1))), 1);
        EXPECT_EQ(core.resultState[1][1], RESULT_NG);
        EXPECT_EQ(host.Count('S', 0), 1) << "the NG picture waits in its slot";
        EXPECT_EQ(host.Count('H', 0), 0);
        EXPECT_EQ(host.alarmsShown, 1);
        EXPECT_EQ(host.leds[7], 1);
    } else {
        EXPECT_EQ(io.Wire(), 0) << "an OK re-detection releases everything it held";
        EXPECT_TRUE(host.records.isEmpty());
        EXPECT_EQ(host.Count('S', 0), 0) << "no NG picture";
        EXPECT_EQ(host.Count('H', 1), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Cycle, Redetect,
                         ::testing::Values(RedetectCase{"NoRedetectionAlarmsAtOnce", 0, {false}, 1, true},
                                           RedetectCase{"OneRedetectionOk", 1, {false, true}, 2, false},
                                           RedetectCase{"OneRedetectionNgAlarms", 1, {false, false}, 2, true},
                                           RedetectCase{"TwoRedetectionsNgAlarmsAfterTheThird", 2, {false, false, false}, 3, true},
                                           RedetectCase{"TwoRedetectionsOkAtTheSecond", 2, {false, false, true}, 3, false}),
                         [](const ::testing::TestParamInfo<RedetectCase>& i) { return std::string(i.param.name); });

TEST_F(Verdict_, TheClampARedetectionHeldIsNotReleasedWhileTheOtherGroupsMouldWaits)
{
    numCamera = 4;
    para.redetectTimes = 1;
    para.detectDelay[1][1] = 30;
    Start();
    // Group 1's mould detection (its interlock is output 1) is delaying.
    Pulse(2);
    Run(100);
    ASSERT_EQ(io.Wire() & B_CLAMP, B_CLAMP);
    // Group 0: NG, then OK on re-detection; it releases its own interlock but not the clamp.
    engine.script[1] = {Verdict{false}, Verdict{true}};
    Mould();
    Run(400);
    EXPECT_EQ(io.Wire() & B_OUT4, 0);
    EXPECT_EQ(io.Wire() & B_CLAMP, B_CLAMP) << "group 1 still holds the clamp";
    // Group 1's OK releases it.
    Run(2000);
    EXPECT_EQ(io.Wire(), 0);
}

TEST_F(Verdict_, AnAlarmStopsTheGroupUntilAnInputEdgeRedetectsItOk)
{
    Start();
    engine.script[0] = {Verdict{false, {2}}, Verdict{false, {2}}};
    Mould();
    ASSERT_EQ(core.viewState, VIEW_ALARM);
    EXPECT_EQ(io.Wire(), B_OUT4 | B_ALARM);
    EXPECT_EQ(host.records, QStringList{AlarmRecord(gaLanStr[151][gLan].arg(1).chopped(1))});
    EXPECT_EQ(core.groupState[0], DETECT_STOPPED);
    // An edge of one of the group's trigger inputs starts no detection of its own: it re-detects
    // the standing alarm on a new frame; still NG, the alarm stands.
    Pulse(0);
    Run(200);
    EXPECT_EQ(host.reCheckClicks, 1);
    EXPECT_EQ(engine.inspected.size(), 4u);
    EXPECT_FALSE(core.delayTimer[0][0]->isActive());
    EXPECT_EQ(core.viewState, VIEW_ALARM);
    EXPECT_EQ(io.Wire(), B_CLAMP | B_OUT4 | B_ALARM);
    EXPECT_EQ(host.records.size(), 1) << "no second alarm record";
    // The next edge re-detects OK: released, the result display follows.
    Pulse(3);
    Run(200);
    EXPECT_EQ(engine.inspected.size(), 6u);
    EXPECT_EQ(core.viewState, VIEW_RESULT);
    EXPECT_EQ(core.groupState[0], DETECT_RUNNING);
    EXPECT_EQ(io.Wire(), 0);
    EXPECT_EQ(host.panelRestarts, 1);
    // The NG picture stamped with the release and its OK picture follow it to the writer.
    EXPECT_EQ(host.images, (std::vector<Host::Image>{{0, 1, 0, 'S'}, {1, 1, 1, 'S'}, {0, 1, 0, 'U'}, {0, 1, 1, 'S'},
                                                     {0, 1, 1, 'U'}, {0, 1, 1, 'H'}, {0, 1, 0, 'H'}, {1, 1, 1, 'H'}}));
    EXPECT_EQ(core.resultState[0][1], RESULT_IDLE);
    Run(2100);
    EXPECT_EQ(core.viewState, VIEW_LIVE);
}

TEST_F(Verdict_, ACameraLostDuringTheDelayIsNgAndTheMachineIsNeverReleased)
{
    Start();
    Pulse(3);
    Run(400);
    const qint64 since = clock.now;
    cameras.lost.insert(1);
    Run(1000);
    EXPECT_FALSE(io.Released(since, B_OUT4)) << "no word without group 0's interlock";
    EXPECT_EQ(engine.Inspections(1), 0) << "a lost camera is not judged on its old picture";
    EXPECT_EQ(core.viewState, VIEW_ALARM);
    EXPECT_TRUE(host.records.contains(CycleText(TEXT_LOST).arg(2)));
    EXPECT_TRUE(io.Wire() & B_ALARM);
}

TEST_F(Verdict_, TheGroupsFreshCamerasAreHandedToTheEngineTogetherBeforeTheirVerdicts)
{
    Start();
    Mould();
    ASSERT_EQ(engine.ahead.size(), 1u);
    EXPECT_EQ(engine.ahead[0], (Engine::Ahead{{0, 1}, 1, 0}));
    EXPECT_EQ(engine.inspected, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));

    // A camera lost before the verdict is not among them; the one left is inspected on its own.
    engine.ahead.clear();
    engine.inspected.clear();
    Run(3000);
    Pulse(3);
    Run(400);
    cameras.lost.insert(1);
    Run(1000);
    EXPECT_TRUE(engine.ahead.empty());
    EXPECT_EQ(engine.inspected, (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST_F(Verdict_, APictureFrozenDuringTheDelayIsNotJudgedTheDetectionWaitsBoundedThenNg)
{
    Start();
    Pulse(3);
    const qint64 since = clock.now;
    Run(500);
    // Frames came after the trigger, but none from the end of the delay on.
    cameras.frozen.insert(0);
    Run(530);
    EXPECT_EQ(core.viewState, VIEW_LIVE) << "waiting for a new picture";
    Run(1500);
    EXPECT_FALSE(io.Released(since, B_OUT4));
    EXPECT_EQ(engine.Inspections(0), 0);
    EXPECT_EQ(core.viewState, VIEW_ALARM);
    EXPECT_TRUE(host.records.contains(CycleText(TEXT_NOT_FRESH).arg(1)));
}

TEST_F(Verdict_, WhileTheIoLinkIsNotConfirmedNoVerdictReleases)
{
    Start();
    Pulse(3);
    Run(500);
    const qint64 since = clock.now;
    io.healthy = false;
    Run(700);
    EXPECT_FALSE(io.Released(since, B_OUT4));
    EXPECT_EQ(core.viewState, VIEW_ALARM);
    EXPECT_TRUE(host.records.contains(CycleText(TEXT_IO_LINK)));
    // Back, the operator's re-detection can release it.
    io.healthy = true;
    Pulse(3);
    Run(200);
    EXPECT_EQ(core.viewState, VIEW_RESULT);
    EXPECT_EQ(io.Wire(), 0);
}

TEST_F(Verdict_, ALinkFaultBeforeTheBoardConfirmedAReleaseRevokesItAndRaisesTheAlarm)
{
    Start();
    // The board falls silent just after the OK: the released word may never have reached it.
    Pulse(3);
    Run(1100);
    ASSERT_EQ(io.Wire(), 0);
    ASSERT_EQ(core.viewState, VIEW_RESULT);
    io.healthy = false;
    Run(10);
    EXPECT_EQ(io.Wire() & (B_OUT4 | B_ALARM | B_CLAMP), B_OUT4 | B_ALARM | B_CLAMP);
    EXPECT_EQ(core.viewState, VIEW_ALARM);
    EXPECT_EQ(core.groupState[0], DETECT_STOPPED);
    EXPECT_TRUE(host.records.contains(CycleText(TEXT_UNCONFIRMED)));
    // Only a re-detection on a confirmed link releases it.
    io.healthy = true;
    Run(100);
    EXPECT_EQ(core.viewState, VIEW_ALARM);
    Pulse(3);
    Run(300);
    EXPECT_EQ(core.viewState, VIEW_RESULT);
    EXPECT_EQ(io.Wire(), 0);

    // A release the link has carried for a while is confirmed: a later fault takes nothing back.
    Mould();
    Run(600);
    const int records = int(host.records.size());
    io.healthy = false;
    Run(10);
    EXPECT_EQ(io.Wire(), 0);
    EXPECT_NE(core.viewState, VIEW_ALARM);
    EXPECT_EQ(int(host.records.size()), records);
}

TEST_F(Verdict_, AStartWhileTheIoLinkIsDownKeepsTheClampHeldUntilAGoodMouldOnTheLinkBack)
{
    Start();
    core.StopDetect(2);
    Run(20);
    io.healthy = false;
    Run(20);
    core.SlotStartStop();
    ASSERT_EQ(core.runState, DETECT_RUNNING);
    EXPECT_EQ(io.Wire(), B_CLAMP) << "the start's reset releases nothing the board cannot confirm";
    io.healthy = true;
    Run(100);
    EXPECT_EQ(io.Wire(), B_CLAMP) << "the link coming back releases nothing by itself";
    Mould();
    EXPECT_EQ(io.Wire(), 0);
}

TEST_F(Verdict_, AnEngineFailureIsNgWithARecordNotACrash)
{
    Start();
    engine.script[1] = {Verdict{true, {}, true}};
    Mould();
    EXPECT_EQ(core.viewState, VIEW_ALARM);
    EXPECT_TRUE(host.records.contains(CycleText(TEXT_FAILED).arg(2)));
    EXPECT_TRUE(io.Wire() & B_OUT4);
}

TEST_F(Verdict_, AnUntrainedDetectionNeverPasses)
{
    Start();
    engine.untrained.insert({0, 1});
    Mould();
    EXPECT_EQ(core.viewState, VIEW_ALARM);
    EXPECT_TRUE(host.records.contains(CycleText(TEXT_UNTRAINED).arg(1).arg(2)));
    EXPECT_TRUE(io.Wire() & B_OUT4);
}

TEST_F(Verdict_, PreCutHoldsTheClampThisLongBeforeTheMouldIsJudged)
{
    para.preCutTime = 5;
    para.detectDelay[0][1] = 20;
    Start();
    const qint64 edge = clock.now;
    Pulse(3);
    EXPECT_EQ(io.Wire() & B_OUT4, 0) << "with pre-cut the trigger holds nothing";
    while (!(io.Wire() & B_CLAMP) && clock.now < edge + 3000)
        Run(5);
    // Held 0.4 s before the run (at tick 16 of 20, counted in whole ticks).
    EXPECT_NEAR(double(clock.now - edge), 1600, 10);
    Run(1000);
    EXPECT_EQ(io.Wire(), 0) << "the mould OK ends the pre-cut";
}

TEST_F(Verdict_, AnAlarmOfBothGroupsIsReleasedOnlyWhenTheSecondTurnsOk)
{
    numCamera = 4;
    Start();
    engine.script[0] = {Verdict{false}};
    engine.script[2] = {Verdict{false}};
    Pulse(3);
    Pulse(2);
    Run(1200);
    ASSERT_EQ(core.groupView[0], VIEW_ALARM);
    ASSERT_EQ(core.groupView[1], VIEW_ALARM);
    EXPECT_EQ(core.groupState[1], DETECT_STOPPED) << "each alarmed group is stopped";
    EXPECT_EQ(host.records.size(), 2);
    // Group 0 re-detected OK: its view and state only.
    core.ReCheckGroup(0);
    Run(100);
    EXPECT_NE(core.groupView[0], VIEW_ALARM);
    EXPECT_EQ(core.groupState[0], DETECT_RUNNING);
    EXPECT_EQ(core.viewState, VIEW_ALARM);
    EXPECT_TRUE(io.Wire() & B_ALARM);
    EXPECT_TRUE(io.Wire() & B_CLAMP) << "group 1's interlock";
    EXPECT_EQ(host.panelRestarts, 0);
    core.ReCheckGroup(1);
    Run(100);
    EXPECT_NE(core.viewState, VIEW_ALARM);
    EXPECT_EQ(io.Wire(), 0);
    EXPECT_FALSE(io.Wire() & B_ALARM);
    EXPECT_EQ(host.panelRestarts, 1);
}

TEST_F(Verdict_, TheProductPulseModeSetsTheNgOutputsOfTheFailedRoisWithoutAnAlarm)
{
    para.prodPulseNoAlarm = 1;
    para.ejectorPulse = 4;
    Start();
    engine.script[0] = {Verdict{false, {1, 2}}};
    Pulse(0);
    Run(600);
    EXPECT_EQ(core.viewState, VIEW_RESULT);
    EXPECT_EQ(core.groupState[0], DETECT_RUNNING);
    EXPECT_EQ(io.Wire() & 0xF0, (1 << 5) | (1 << 6)) << "outputs 6 and 7 for ROIs 2 and 3";
    EXPECT_EQ(io.Wire() & B_ALARM, 0);
    Run(450);
    EXPECT_EQ(io.Wire() & 0xF0, 0);
}

TEST_F(Verdict_, TwoColourRightMouldJudgesAndStoresDetection2)
{
    para.sysFun = SYSFUN_TWO_COLOR;
    para.moldSelect = MOLD_RIGHT;
    para.detectDelay[0][0] = 2;
    Start();
    para.detectTrigger[0][0] = 0;
    para.detectOutput[0][0] = 1;
    ASSERT_EQ(core.leftMould, 0);
    Pulse(0);
    Run(400);
    EXPECT_EQ(engine.inspected, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
    EXPECT_EQ(host.images, (std::vector<Host::Image>{{0, 2, 1, 'S'}, {1, 2, 1, 'S'}, {0, 2, 1, 'H'}, {1, 2, 1, 'H'}}));
}

TEST_F(Verdict_, TemplateAutoUpdateTakesTheGoodMouldAsTemplateAndRebuildsAfterTheDisplay)
{
    para.templateAutoUpdate = 1;
    Start();
    Mould();
    EXPECT_EQ(host.templatesTaken, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    Run(2100);
    EXPECT_EQ(engine.retrained, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    // Not after an NG.
    engine.script[0] = {Verdict{false}};
    Mould();
    EXPECT_EQ(host.templatesTaken.size(), 2u);
}

TEST_F(Verdict_, TheClampHeldForALostCameraOrAMissingInputEndsWithTheNextGoodMould)
{
    para.inputTimeout = 2;
    Start();
    // A camera lost between two cycles holds the clamp, also after its restart...
    cameras.restarting = true;
    Run(100);
    EXPECT_EQ(io.Wire() & B_CLAMP, B_CLAMP);
    cameras.restarting = false;
    Run(3100);
    EXPECT_EQ(io.Wire() & B_CLAMP, B_CLAMP);
    // ...until a mould is judged OK on fresh frames.
    Mould();
    EXPECT_EQ(io.Wire(), 0);

    // No open for the input time: the clamp is held; the next open ends the warning, the next
    // good mould the hold.
    Pulse(0);
    Run(2100);
    ASSERT_TRUE(core.noInputWarnOpen);
    EXPECT_EQ(io.Wire() & B_CLAMP, B_CLAMP);
    Pulse(0);
    Run(700);
    EXPECT_EQ(io.Wire() & B_CLAMP, B_CLAMP) << "the product detection does not end the mould's hold";
    Mould();
    EXPECT_EQ(io.Wire(), 0);
}
