// The IO port and its polling thread against the board simulator over a real pseudo-terminal:
// byte-exact frames, outputs echoed, the machine's inputs seen as edges, the machine held by the
// interlocks, and the IO link fault raised by the simulator's faults and cleared when the board
// answers again, without a wrong input edge.
#include "run/controlport.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "run/iothread.h"
#include "tests/run/simprocess.h"
#include "tests/testsupport.h"
#include "widgets/warnbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

class BoardLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pMutexIO)
            CreateProcessMutexes();
        if (!gpWPara)
            gpWPara = new WizardPara;
        *gpWPara = WizardPara();
        ASSERT_TRUE(dir.isValid());
        gpWarnBox = &box;
    }
    void TearDown() override
    {
        port.reset();
        sim.Stop();
        qunsetenv("CLEARMOULD_SERIAL");
        gpWarnBox = nullptr;
    }

    void startSim(QStringList args = {"--no-machine"})
    {
        ASSERT_TRUE(sim.Start(dir.filePath("sim.log"), args)) << sim.proc.readAllStandardError().toStdString();
    }
    // The station's port on the simulator's terminal, with the link confirmed.
    void connect(const QString& device = QString())
    {
        qputenv("CLEARMOULD_SERIAL", (device.isEmpty() ? sim.slave : device).toLocal8Bit());
        port = std::make_unique<ControlPort>();
        ASSERT_TRUE(testsupport::waitFor([&] { return port->LinkHealthy(); }, 5000))
            << "link state " << port->LinkState();
        poll();  // seed the input levels as the start-up does; levels at start are no edges
        clearEdges();
    }
    // Inputs 0..3 in the cycle's order; rising edges added to edges[].
    void poll()
    {
        for (int i = 0; i < 4; ++i)
            edges[i] += port->IOInTrigger(i);
    }
    // Polls as the cycle does, every 3 ms, for `ms` or until done().
    template <class F>
    bool pollUntil(F done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            poll();
            if (done())
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            QThread::msleep(3);
        }
        return done();
    }
    void pollFor(int ms)
    {
        pollUntil([] { return false; }, ms);
    }
    void setOutputs(std::initializer_list<std::pair<int, int>> bits)
    {
        for (auto [bit, on] : bits)
            port->IOSetOut(bit, on);
        port->IOFlashOut();
    }
    void clearEdges()
    {
        for (int& e : edges)
            e = 0;
    }

    QTemporaryDir dir;
    SimProcess sim;
    WarnBox box;
    std::unique_ptr<ControlPort> port;
    int edges[4] = {};
};

}  // namespace

TEST_F(BoardLink, FramesOnTheWireAreByteExactAndOutputsAreEchoed)
{
    startSim();
    connect();
    // Output word 0x0B3: check byte 0x13 (XOFF on a cooked line).
    setOutputs({{0, 1}, {1, 1}, {4, 1}, {5, 1}, {7, 1}});
    ASSERT_EQ(port->outBits, 0x0B3u);
    EXPECT_TRUE(sim.WaitForLog("^rx 5F 01 B3 00 13 F5  set outputs 0x0B3$", 3000));
    EXPECT_TRUE(sim.WaitForLog("^board outputs 0x000 -> 0x0B3$", 3000));
    EXPECT_TRUE(testsupport::waitFor([&] { return !sim.Matching("^tx 5F 02 .. .. B3 00").isEmpty(); }, 3000));
    ASSERT_TRUE(testsupport::waitFor([&] { return port->LinkHealthy(); }, 3000));
    // Sent until echoed (once or a few times, as the echo comes back), then never again.
    const int sets = sim.Matching("^rx 5F 01 ").size();
    EXPECT_GE(sets, 1);
    pollFor(200);
    EXPECT_EQ(sim.Matching("^rx 5F 01 ").size(), sets);

    // Inputs {0,2,3}: 0x0D in the reply; seen as three edges.
    sim.Send("inputs 0x00D");
    EXPECT_TRUE(pollUntil([&] { return edges[0] && edges[2] && edges[3]; }, 3000));
    EXPECT_FALSE(sim.Matching("^tx 5F 02 0D 00 B3 00 21 F5  inputs 0x00D echo 0x0B3$").isEmpty());
    EXPECT_EQ(edges[1], 0);
    EXPECT_EQ(port->IOState(0, 2), 1);
    EXPECT_EQ(port->IOState(0, 1), 0);
    // Inputs {0,4}: 0x11 in the reply; input 0 held, so no new edge.
    sim.Send("inputs 0x011");
    EXPECT_TRUE(pollUntil([&] { return port->IOState(0, 4) == 1; }, 3000));
    EXPECT_FALSE(sim.Matching("^tx 5F 02 11 00 B3 00 25 F5").isEmpty());
    EXPECT_EQ(edges[0], 1);
    // Every poll was a whole, well-formed frame: the board saw no garbage.
    EXPECT_TRUE(sim.Matching("garbage").isEmpty());
}

TEST_F(BoardLink, OutputPulseReachesTheBoardAndEnds)
{
    startSim();
    connect();
    setOutputs({{2, 1}});
    EXPECT_TRUE(sim.WaitForLog("^board outputs 0x000 -> 0x004$", 3000));
    QThread::msleep(100);
    setOutputs({{2, 0}});
    EXPECT_TRUE(sim.WaitForLog("^board outputs 0x004 -> 0x000$", 3000));
    EXPECT_TRUE(testsupport::waitFor([&] { return port->LinkHealthy(); }, 3000));
}

TEST_F(BoardLink, MachineTriggersTheInputsAndWaitsForTheInterlocks)
{
    startSim({"--closed-ms", "200", "--open-ms", "100", "--eject-ms", "100", "--settle-ms", "100"});
    connect();
    // Clamp interlock on: the machine opens, ejects, comes back, and may not close.
    setOutputs({{0, 1}});
    ASSERT_TRUE(pollUntil([&] { return !sim.Matching("^machine: close held by outputs 0x001$").isEmpty(); }, 5000));
    pollFor(100);
    EXPECT_EQ(edges[0], 1);  // mould open
    EXPECT_EQ(edges[2], 1);  // ejector back
    EXPECT_EQ(edges[3], 1);  // mould detection trigger
    EXPECT_EQ(edges[1], 0);  // the door stayed closed
    EXPECT_EQ(port->IOState(0, 1), 1);
    pollFor(300);
    EXPECT_TRUE(sim.Matching("^machine: close \\(").isEmpty());

    // Released: it closes. Then the ejector interlock holds the next cycle after the opening.
    setOutputs({{0, 0}, {1, 1}});
    ASSERT_TRUE(pollUntil([&] { return !sim.Matching("^machine: close \\(outputs 0x002\\)").isEmpty(); }, 5000));
    clearEdges();
    ASSERT_TRUE(pollUntil([&] { return !sim.Matching("^machine: ejector held by outputs 0x002$").isEmpty(); }, 5000));
    pollFor(300);
    EXPECT_EQ(edges[0], 1);
    EXPECT_EQ(edges[2], 0);  // no ejector movement while held
    setOutputs({{1, 0}});
    EXPECT_TRUE(pollUntil([&] { return edges[2] == 1 && edges[3] == 1; }, 5000));
    EXPECT_FALSE(sim.Matching("^machine: eject \\(outputs 0x000\\)$").isEmpty());
}

TEST_F(BoardLink, SimulatorFaultsRaiseTheLinkFaultAndTheAnswerClearsIt)
{
    struct Case {
        const char* fault;
        const char* logged;  // the simulator's log line once it has taken the fault
        const char* clear;
        int state;
        bool output7On;  // output 7 switched on with the fault: the board must echo it
    } cases[] = {
        {"silence on", "^fault: silence on$", "silence off", IO_LINK_SILENT, false},
        {"badsum on", "^fault: badsum on$", "badsum off", IO_LINK_SILENT, false},
        {"badend on", "^fault: badend on$", "badend off", IO_LINK_SILENT, false},
        {"short on", "^fault: short on$", "short off", IO_LINK_SILENT, false},
        {"deaf on", "^fault: deaf on$", "deaf off", IO_LINK_NO_ECHO, true},  // ignores the set command
        {"stuck-out 6 0", "^fault: stuck-out 6 0$", "stuck-out 6 off", IO_LINK_NO_ECHO, true},  // output 7 stuck off
        {"delay 2000", "^reply delay 2000 ms$", "delay 0", IO_LINK_LATE, false},  // every reply 2 s late
    };
    startSim();
    connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(pollUntil([&] { return port->LinkHealthy() && port->ioLinkFault == 0; }, 5000));
        clearEdges();
        sim.Send(c.fault);
        // The output changes only once the board has taken the fault, or it might echo it first.
        ASSERT_TRUE(sim.WaitForLog(c.logged, 5000));
        if (c.output7On)
            setOutputs({{6, 1}});
        ASSERT_TRUE(pollUntil([&] { return port->ioLinkFault == c.state; }, 8000))
            << "state " << port->LinkState() << " reported " << port->ioLinkFault;
        EXPECT_FALSE(port->LinkHealthy());
        EXPECT_TRUE(box.isVisible());
        EXPECT_EQ(box.Text(), ControlPort::FaultWarningText(c.state));
        if (c.state == IO_LINK_SILENT) {
            // Inputs that change while the board cannot be heard give no edge.
            sim.Send("inputs 0x001");
            pollFor(150);
            EXPECT_EQ(edges[0], 0);
        }
        sim.Send(c.clear);
        EXPECT_TRUE(pollUntil([&] { return port->LinkHealthy() && port->ioLinkFault == 0; }, 8000))
            << "state " << port->LinkState();
        EXPECT_FALSE(box.isVisible());
        if (c.state == IO_LINK_SILENT) {
            pollFor(50);
            EXPECT_EQ(edges[0], 1);  // the edge, once, when the board is heard again
            sim.Send("inputs 0x000");
            pollFor(50);
        }
        EXPECT_EQ(edges[1] + edges[2] + edges[3], 0);
        setOutputs({{6, 0}});
    }
}

TEST_F(BoardLink, GarbledTrafficNeverGivesAWrongEdge)
{
    startSim();
    connect();
    sim.Send("split on");
    sim.Send("double on");
    clearEdges();
    const int toggles = 8;
    for (int i = 0; i < toggles; ++i) {
        sim.Send("noise 23");
        sim.Send(i % 2 ? "badsum 2" : "short 2");
        sim.Send("inputs 0x001");
        ASSERT_TRUE(pollUntil([&] { return port->IOState(0, 0) == 1; }, 3000)) << "toggle " << i;
        pollFor(40);
        sim.Send("inputs 0x000");
        ASSERT_TRUE(pollUntil([&] { return port->IOState(0, 0) == 0; }, 3000)) << "toggle " << i;
        pollFor(40);
    }
    EXPECT_EQ(edges[0], toggles);
    EXPECT_EQ(edges[1] + edges[2] + edges[3], 0);
    EXPECT_FALSE(sim.Matching("^tx\\(split 2/2\\)").isEmpty());
    EXPECT_GT(port->ioThread->BytesDropped(), 0u);
    sim.Send("clear");
    EXPECT_TRUE(pollUntil([&] { return port->LinkHealthy(); }, 5000));
}

TEST_F(BoardLink, LostLineIsAFaultAndTheBoardComingBackIsFound)
{
    const QString link = dir.filePath("ttyIO");
    startSim({"--no-machine", "--link", link});
    connect(link);
    sim.Stop();
    EXPECT_TRUE(pollUntil([&] { return port->ioLinkFault == IO_LINK_NOT_OPEN; }, 5000))
        << "state " << port->LinkState();
    EXPECT_EQ(box.Text(), gaLanStr[40][gLan]);

    SimProcess again;
    ASSERT_TRUE(again.Start(dir.filePath("sim2.log"), {"--no-machine", "--link", link}));
    EXPECT_TRUE(pollUntil([&] { return port->LinkHealthy() && port->ioLinkFault == 0; }, 8000))
        << "state " << port->LinkState();
    EXPECT_TRUE(again.WaitForLog("^rx 5F 02 00 00 61 F5  poll$", 3000));
    port.reset();
}
