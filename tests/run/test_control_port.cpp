// The machine IO port on its own (no IO board): the pending output word and its publication, the
// initial-state inversion, the output-4 mirror and input-4 copy, input edges, the safety-door rule,
// and the IO link fault it reports when the board's port cannot be opened.
#include "run/controlport.h"

#include "core/globals.h"
#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "run/iothread.h"
#include "tests/testsupport.h"
#include "widgets/colorbutton.h"
#include "widgets/warnbox.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

int dataOut()
{
    QMutexLocker lock(pMutexIO);
    return gDataOut;
}

void setDataIn(int word)
{
    QMutexLocker lock(pMutexIO);
    gDataIn = word;
}

class Port : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pMutexIO)
            CreateProcessMutexes();
        qunsetenv("CLEARMOULD_SERIAL");  // no IO board
        if (!gpWPara)
            gpWPara = new WizardPara;
        *gpWPara = WizardPara();
        gpWPara->sysFun = SYSFUN_STANDARD;
        setDataIn(0);
        gisSafeDoorOpen = false;
    }
    void TearDown() override { port.reset(); }

    ControlPort& make()
    {
        port = std::make_unique<ControlPort>();
        return *port;
    }
    // Polls inputs 0..3 in the cycle's order; returns the edges as a bit mask.
    int poll(ControlPort& p)
    {
        int edges = 0;
        for (int i = 0; i < 4; ++i)
            edges |= p.IOInTrigger(i) << i;
        return edges;
    }

    std::unique_ptr<ControlPort> port;
};

}  // namespace

TEST_F(Port, ConstructionPublishesTheResetWordWithInvertedOutputsSet)
{
    gpWPara->outputInitState[2] = OUTPUT_CLOSE;
    gpWPara->outputInitState[8] = OUTPUT_CLOSE;
    ControlPort& p = make();
    EXPECT_EQ(dataOut(), 0x104);
    EXPECT_EQ(p.IOState(1, 2), 1);
    EXPECT_EQ(p.IOState(1, 0), 0);
    EXPECT_EQ(p.inBits, 0u);
}

TEST_F(Port, OutputsChangeTheBoardWordOnlyWhenFlashed)
{
    ControlPort& p = make();
    p.IOSetOut(0, 1);
    p.IOSetOut(8, 5);  // any non-zero is on
    EXPECT_EQ(p.outBits, 0x101u);
    EXPECT_EQ(dataOut(), 0);
    p.IOFlashOut();
    EXPECT_EQ(dataOut(), 0x101);
    // A pulse as the cycle makes one: on and published, later off and published.
    p.IOSetOut(2, 1);
    p.IOFlashOut();
    EXPECT_EQ(dataOut(), 0x105);
    p.IOSetOut(2, 0);
    p.IOFlashOut();
    EXPECT_EQ(dataOut(), 0x101);
    // Out of range: nothing.
    p.IOSetOut(9, 1);
    p.IOSetOut(-1, 1);
    EXPECT_EQ(p.outBits, 0x101u);
    p.IOResetAllOut();
    p.IOFlashOut();
    EXPECT_EQ(dataOut(), 0);
}

TEST_F(Port, OutputFourMirrorsTheNamedOutputAtItsWrittenLevel)
{
    struct Case {
        int sync, initState1, bit, on;
        uint32_t want;
    } cases[] = {
        {2, OUTPUT_BREAK, 1, 1, 0x00A},  // "Thim" mirrored onto output 4
        {2, OUTPUT_CLOSE, 1, 1, 0x000},  // inverted level, mirrored as written
        {2, OUTPUT_CLOSE, 1, 0, 0x00A},
        {1, OUTPUT_BREAK, 1, 1, 0x002},  // mirror names another output
        {0, OUTPUT_BREAK, 1, 1, 0x002},
    };
    for (const Case& c : cases) {
        *gpWPara = WizardPara();
        gpWPara->output4Sync = c.sync;
        gpWPara->outputInitState[1] = c.initState1;
        ControlPort p;
        p.outBits = 0;
        p.IOSetOut(c.bit, c.on);
        EXPECT_EQ(p.outBits, c.want) << "sync " << c.sync << " init " << c.initState1 << " on " << c.on;
    }
    *gpWPara = WizardPara();
    gpWPara->output4Sync = 2;
    ControlPort& p = make();
    p.IOSetOut(1, 1);
    EXPECT_EQ(p.outBits, 0x00Au);
    p.IOSetOut(3, 0);  // output 4 itself: bit 3 alone
    EXPECT_EQ(p.outBits, 0x002u);
}

TEST_F(Port, RisingEdgesOnlyAndAnInputHeldAtStartIsNoTrigger)
{
    setDataIn(0x001);
    ControlPort& p = make();
    poll(p);  // the start-up seeding call
    EXPECT_EQ(poll(p), 0);
    EXPECT_EQ(p.IOState(0, 0), 1);
    setDataIn(0x000);
    EXPECT_EQ(poll(p), 0);  // falling: no trigger
    setDataIn(0x00D);
    EXPECT_EQ(poll(p), 0x00D);
    EXPECT_EQ(poll(p), 0);  // held: once only
    setDataIn(0x3F0);       // lines 4..9 are shown, never triggers
    EXPECT_EQ(poll(p), 0);
    EXPECT_EQ(p.IOState(0, 9), 1);
    EXPECT_EQ(p.IOInTrigger(4), 0);
    EXPECT_EQ(p.IOInTrigger(-1), 0);
}

TEST_F(Port, InputFourCopiesTheNamedInput)
{
    gpWPara->input4Sync = 1;
    ControlPort& p = make();
    poll(p);
    setDataIn(0x008);  // the wire of input 4 itself no longer counts
    EXPECT_EQ(poll(p), 0);
    EXPECT_EQ(p.IOState(0, 3), 0);
    setDataIn(0x001);
    EXPECT_EQ(poll(p), 0x009);  // an edge of input 1 is an edge of input 4
    EXPECT_EQ(p.IOState(0, 3), 1);
}

TEST_F(Port, OpeningTheSafetyDoorSwitchesTheAlarmOffAndIsRemembered)
{
    struct Case {
        int sysFun, alarmInit;
        bool ruleApplies;
    } cases[] = {
        {SYSFUN_STANDARD, OUTPUT_BREAK, true},
        {SYSFUN_AUTO_PARTS, OUTPUT_BREAK, true},
        {SYSFUN_MULTI_DET, OUTPUT_BREAK, true},
        {SYSFUN_STANDARD, OUTPUT_CLOSE, true},  // alarm on is written 0: left as it is
        {SYSFUN_TWO_COLOR, OUTPUT_BREAK, false},
        {SYSFUN_TURNTABLE, OUTPUT_BREAK, false},
    };
    for (const Case& c : cases) {
        *gpWPara = WizardPara();
        gpWPara->sysFun = c.sysFun;
        gpWPara->outputInitState[2] = c.alarmInit;
        gisSafeDoorOpen = false;
        setDataIn(0x002);  // door closed
        ControlPort p;
        poll(p);
        p.IOSetOut(2, 1);  // alarm on, not yet published
        p.IOSetOut(0, 1);
        const uint32_t before = p.outBits;
        setDataIn(0x000);  // door opened
        p.IOInTrigger(0);  // the rule runs at the call for any input
        if (!c.ruleApplies) {
            EXPECT_FALSE(gisSafeDoorOpen) << c.sysFun;
            EXPECT_EQ(p.outBits, before);
            EXPECT_EQ(dataOut(), 0);  // nothing published
            continue;
        }
        EXPECT_TRUE(gisSafeDoorOpen) << c.sysFun;
        if (c.alarmInit == OUTPUT_CLOSE)
            EXPECT_EQ(p.outBits, before);  // bit 2 was 0: nothing to switch off
        else
            EXPECT_EQ(p.outBits, before & ~0x4u);
        EXPECT_EQ(uint32_t(dataOut()), p.outBits);  // published, clamp bit with it
        gisSafeDoorOpen = false;
        p.IOInTrigger(1);
        EXPECT_TRUE(gisSafeDoorOpen);  // same opening seen again by the call for input 1
        gisSafeDoorOpen = false;
        poll(p);
        EXPECT_FALSE(gisSafeDoorOpen);  // door stays open: no new opening
    }
}

TEST_F(Port, WithoutAnIoBoardTheLinkIsFaultedShownAndNeverHealthy)
{
    WarnBox box;
    gpWarnBox = &box;
    ControlPort& p = make();
    EXPECT_FALSE(p.LinkHealthy());
    EXPECT_TRUE(testsupport::waitFor([&] { return p.ioLinkFault == IO_LINK_NOT_OPEN; }, 3000));
    EXPECT_EQ(p.LinkState(), IO_LINK_NOT_OPEN);
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.Text(), gaLanStr[40][gLan]);
    EXPECT_FALSE(ControlPort::FaultRecordText(IO_LINK_NOT_OPEN).isEmpty());
    port.reset();
    gpWarnBox = nullptr;
}

TEST_F(Port, TheLinkFaultWarningStandsThroughOtherMessagesAndNeverReplacesOne)
{
    WarnBox box;
    gpWarnBox = &box;
    const QString fault = gaLanStr[40][gLan];
    const auto faultShown = [&] { return box.isVisible() && !box.isModal() && box.Text() == fault; };
    // The fault arises while a modal message waits for its answer: the message stays on screen.
    const QString message = QStringLiteral("Camera parameter file error!");
    bool sawMessageKept = false;
    QTimer::singleShot(0, &box, [&] {
        make();
        testsupport::waitFor([&] { return port->ioLinkFault == IO_LINK_NOT_OPEN; }, 3000);
        QCoreApplication::processEvents();
        sawMessageKept = box.isVisible() && box.isModal() && box.Text() == message;
        box.confirmButton->click();
    });
    box.ShowModal(message);
    EXPECT_TRUE(sawMessageKept) << "text on screen: " << box.Text().toStdString();
    ASSERT_EQ(port->ioLinkFault, IO_LINK_NOT_OPEN);
    EXPECT_TRUE(testsupport::waitFor(faultShown, 3000)) << "the warning follows the answered message";

    // Other notices come and go, and the start-up's end takes down its own notice only.
    box.HideNotice(gaLanStr[133][gLan]);
    EXPECT_TRUE(faultShown());
    box.ShowNotice(QStringLiteral("Warnning: No Input Signal"));
    box.HideNotice(QStringLiteral("Warnning: No Input Signal"));
    EXPECT_TRUE(testsupport::waitFor(faultShown, 3000));
    // Any hide at all: the standing fault comes back.
    box.hide();
    EXPECT_TRUE(testsupport::waitFor(faultShown, 3000));
    // A modal message covers it and is answered: back again.
    QTimer::singleShot(0, &box, [&] { box.confirmButton->click(); });
    box.ShowModal(message);
    EXPECT_TRUE(testsupport::waitFor(faultShown, 3000));

    // The operator's own Confirm acknowledges it (the IO status strip goes on showing the fault).
    box.confirmButton->click();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(port->ioLinkFault, IO_LINK_NOT_OPEN);
    port.reset();
    gpWarnBox = nullptr;
}
