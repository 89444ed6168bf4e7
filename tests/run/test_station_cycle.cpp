// The inspection cycle in the whole station (the main window in this process, two simulated
// cameras, build/ioboard-sim as the board): the machine's inputs reach the cycle and the outputs on
// the wire follow the run state (a held mould detection, stop with the clamp held, start, template
// re-sampling); the IO strip at the bottom logs out on a touch; a camera whose picture stalls for
// more than 5 s is handled as lost and holds the machine.
#include "tests/run/simstation.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "run/controlport.h"
#include "run/iostatuswidget.h"
#include "support/imagegeometry.h"
#include "tests/testsupport.h"
#include "view/cammerwidget.h"
#include "view/templatefiles.h"
#include "widgets/dialogseam.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList Records() { return testsupport::recordRemarks(gpWin->dbRecord); }

class StationCycle : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(station.Start(QStringLiteral("MVCYC"), 25, 200));
        cams = station.cams;
        sim = station.board;
        dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
        new MoJuWizard;
    }
    static void TearDownTestSuite()
    {
        station.Stop();
        sim = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::waitFor([] { return gpControlIO->LinkHealthy(); }, 10000)) << "the board answers";
        // Running, inputs and outputs at rest.
        sim->Send("inputs 000");
        QTest::qWait(50);
        gpWin->StartDetect(2);
    }
    // The last output word the board was given.
    static int Wire()
    {
        const QStringList set = sim->Matching("^rx 5F 01 .* set outputs 0x");
        return set.isEmpty() ? -1 : set.last().section("0x", -1).toInt(nullptr, 16);
    }
    static bool WireIs(int word, int ms = 3000)
    {
        return testsupport::waitFor([word] { return Wire() == word; }, ms);
    }
    // The word at rest as the station writes it (inverted outputs set).
    static int Rest()
    {
        int w = 0;
        for (int b = 0; b < 9; ++b)
            w |= gpWPara->outputInitState[b] == OUTPUT_CLOSE ? 1 << b : 0;
        return w;
    }

    static SimCameras* cams;
    static SimProcess* sim;
    static SimStation station;
};

SimCameras* StationCycle::cams = nullptr;
SimProcess* StationCycle::sim = nullptr;
SimStation StationCycle::station;

}  // namespace

TEST_F(StationCycle, InputsReachTheCycleAndTheOutputsFollowTheRunState)
{
    ASSERT_EQ(numCamera, 2);
    ASSERT_TRUE(WireIs(Rest())) << "running: everything at rest";
    // A mould trigger holds output 4 on the wire for the 0.5 s delay, then the verdict (no ROIs:
    // nothing to find) releases it.
    gpWPara->detectDelay[0][1] = 5;
    sim->Send("in 3 1");
    EXPECT_TRUE(WireIs(Rest() | 0x008, 2000));
    EXPECT_TRUE(WireIs(Rest(), 3000));
    EXPECT_EQ(gpWin->groupView[0], VIEW_RESULT);
    sim->Send("in 3 0");

    // Stop with "Stop clamping when stopping detection": the clamp alone.
    gpWPara->stopClampOnStop = 1;
    gpWin->SlotStartStop();
    EXPECT_EQ(gpWin->runState, DETECT_STOPPED);
    EXPECT_TRUE(WireIs(Rest() | 0x001));
    EXPECT_TRUE(Records().contains(gaLanStr[141][gLan]));
    // Stopped, a trigger holds nothing.
    sim->Send("in 3 1");
    QTest::qWait(800);
    EXPECT_EQ(Wire(), Rest() | 0x001);
    sim->Send("in 3 0");
    // Start: at rest.
    gpWin->SlotStartStop();
    EXPECT_EQ(gpWin->runState, DETECT_RUNNING);
    EXPECT_TRUE(WireIs(Rest()));

    // Re-sampling group 0: the next mould trigger's frames become the templates, then it runs.
    const QString tpl = templatefiles::TemplatePath(0, 1, 0);
    const QDateTime before = QFileInfo(tpl).lastModified();
    gpWin->SlotReTrain0();
    ASSERT_EQ(gpWin->runState, DETECT_LEARNING);
    QTest::qWait(20);
    sim->Send("in 3 1");
    EXPECT_TRUE(testsupport::waitFor([] { return gpWin->runState == DETECT_RUNNING; }, 3000));
    EXPECT_TRUE(QFileInfo(tpl).exists() && QFileInfo(tpl).lastModified() != before);
    EXPECT_TRUE(WireIs(Rest()));
    sim->Send("in 3 0");
}

TEST_F(StationCycle, TheStripAtTheBottomLogsOutOnATouch)
{
    IOStatusWidget* strip = gpWin->ioStatusWidget;
    ASSERT_NE(strip, nullptr);
    const int h = StripMetrics::For(gShowW).height;
    EXPECT_EQ(strip->geometry(), QRect(0, gShowH - h, gShowW, h));
    gpWin->accessLevel = ACCESS_ADVANCED;
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(gpWin->accessLevel, ACCESS_UNLOGGED);
}

TEST_F(StationCycle, ACameraWhosePictureStallsForMoreThanFiveSecondsIsHandledAsLost)
{
    ASSERT_TRUE(WireIs(Rest()));
    const int lost = gLost;
    testsupport::writeFile(cams->folder("cam1") + "/frozen", "1");
    QTest::qWait(4000);
    EXPECT_EQ(gLost, lost) << "not yet";
    EXPECT_TRUE(testsupport::waitFor([&] { return gLost == lost + 1; }, 4000));
    EXPECT_TRUE(Records().contains(gaLanStr[332][gLan].arg(lost + 1).arg(1)));
    EXPECT_TRUE(WireIs(Rest() | 0x001)) << "the machine is held";
    QFile::remove(cams->folder("cam1") + "/frozen");
    EXPECT_TRUE(testsupport::waitFor([] { return gisLost == 0; }, 5000));
    EXPECT_TRUE(Records().contains("Camera Restart"));
}
