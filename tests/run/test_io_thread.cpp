// The polling pass, driven pass by pass on a scripted port: the poll schedule, the echo rule that
// carries the output word to the board, the input word, garbled and split replies, and the link
// fault (port not open, board silent, output never echoed) with its end.
#include "run/iothread.h"

#include "core/globals.h"

#include <QIODevice>
#include <QMutexLocker>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// A port whose incoming bytes the test queues and whose written bytes the test reads back.
class ScriptPort : public QIODevice {
public:
    ScriptPort() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return incoming.size() + QIODevice::bytesAvailable(); }
    QByteArray incoming;
    QByteArray written;

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, incoming.size());
        memcpy(data, incoming.constData(), size_t(n));
        incoming.remove(0, n);
        ++reads;
        return n;
    }
    qint64 writeData(const char* data, qint64 n) override
    {
        written.append(data, int(n));
        return n;
    }

public:
    int reads = 0;
};

QByteArray reply(int inputs, int echo)
{
    unsigned char f[IO_REPLY_LEN];
    IoBoardFrame::BuildStateReply(f, inputs, echo);
    return QByteArray(reinterpret_cast<const char*>(f), IO_REPLY_LEN);
}

// The board's answer to a request of type 3 or 4.
QByteArray requestReply(int type)
{
    unsigned char f[IO_REPLY_LEN];
    const unsigned char payload[4] = {};
    IoBoardFrame::BuildReply(f, type, payload);
    return QByteArray(reinterpret_cast<const char*>(f), IO_REPLY_LEN);
}

struct Cmd {
    int type, value;
};

// The written bytes as whole command frames (every write is one frame).
std::vector<Cmd> takeCommands(ScriptPort& port)
{
    std::vector<Cmd> out;
    const QByteArray w = port.written;
    port.written.clear();
    EXPECT_EQ(w.size() % IO_COMMAND_LEN, 0);
    for (int i = 0; i + IO_COMMAND_LEN <= w.size(); i += IO_COMMAND_LEN) {
        const auto* p = reinterpret_cast<const unsigned char*>(w.constData() + i);
        EXPECT_TRUE(IoBoardFrame::IsFrame(p, IO_COMMAND_LEN));
        out.push_back({p[1], IoBoardFrame::CommandValue(p)});
    }
    return out;
}

int dataIn()
{
    QMutexLocker lock(pMutexIO);
    return gDataIn;
}

void setDataOut(int word)
{
    QMutexLocker lock(pMutexIO);
    gDataOut = word;
}

class IoPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pMutexIO)
            CreateProcessMutexes();
        setDataOut(0);
        QMutexLocker lock(pMutexIO);
        gDataIn = 0;
        thread.SetPort(&port);
    }
    // One pass at the test's clock, 5 ms after the previous one.
    void pass(qint64 stepMs = 5)
    {
        now += stepMs;
        thread.Pass(now);
    }

    ScriptPort port;
    IOThread thread;  // never started: the test runs its passes
    qint64 now = 1000;
};

}  // namespace

TEST_F(IoPass, PollsWithType2AndSendsType3AtPass200AndType4AtPass210)
{
    for (int series = 0; series < 2; ++series) {
        for (int n = 1; n <= 210; ++n) {
            pass();
            const std::vector<Cmd> c = takeCommands(port);
            ASSERT_EQ(c.size(), 1u) << "pass " << n;
            const int want = n == 200 ? 3 : n == 210 ? 4 : 2;
            EXPECT_EQ(c[0].type, want) << "series " << series << " pass " << n;
            EXPECT_EQ(c[0].value, 0);
        }
    }
}

TEST_F(IoPass, OutputWordReachesTheBoardOnlyThroughTheEcho)
{
    setDataOut(0x0B3);
    pass();  // no reply yet: nothing to compare, only the poll
    std::vector<Cmd> c = takeCommands(port);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].type, 2);

    // Echo differs: the set command goes out after the replies, before the poll, every pass.
    for (int i = 0; i < 3; ++i) {
        port.incoming += reply(0, 0x000);
        pass();
        c = takeCommands(port);
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(c[0].type, 1);
        EXPECT_EQ(c[0].value, 0x0B3);
        EXPECT_EQ(c[1].type, 2);
    }
    // Echo matches: never sent again.
    for (int i = 0; i < 3; ++i) {
        port.incoming += reply(0, 0x0B3);
        pass();
        c = takeCommands(port);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].type, 2);
    }
    // A pass without a reply compares nothing.
    setDataOut(0x001);
    pass();
    c = takeCommands(port);
    ASSERT_EQ(c.size(), 1u);
}

TEST_F(IoPass, TwoRepliesInOnePassLastInputsWinOneSetCommand)
{
    setDataOut(0x004);
    port.incoming += reply(0x001, 0x000) + reply(0x00D, 0x004);
    pass();
    EXPECT_EQ(dataIn(), 0x00D);
    const std::vector<Cmd> c = takeCommands(port);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].type, 1);
    EXPECT_EQ(c[0].value, 0x004);
}

TEST_F(IoPass, InputLines8And9ComeFromTheLowBitsOfByte3)
{
    unsigned char f[IO_REPLY_LEN] = {0x5F, 0x02, 0x81, 0xFE, 0x00, 0xFC, 0, 0xF5};
    f[6] = calcLRC(f, 6);
    port.incoming += QByteArray(reinterpret_cast<const char*>(f), IO_REPLY_LEN);
    pass();
    EXPECT_EQ(dataIn(), 0x281);
    // Echo 0 once the upper bits are ignored: it matches the word 0, no set command.
    EXPECT_EQ(takeCommands(port).size(), 1u);
}

TEST_F(IoPass, GarbledRepliesChangeNothingAndTheNextGoodOneIsTaken)
{
    port.incoming += reply(0x001, 0);
    pass();
    ASSERT_EQ(dataIn(), 0x001);

    QByteArray bad = reply(0x3FF, 0);
    bad[6] = char(bad[6] + 1);
    port.incoming += bad + reply(0x3FF, 0).left(5);  // bad sum, then a cut-off frame
    pass();
    EXPECT_EQ(dataIn(), 0x001);

    const QByteArray good = reply(0x004, 0);
    port.incoming += good.left(4);  // split across two passes
    pass();
    EXPECT_EQ(dataIn(), 0x001);
    port.incoming += good.mid(4);
    pass();
    EXPECT_EQ(dataIn(), 0x004);
    EXPECT_GT(thread.BytesDropped(), 0u);

    // Replies of other types are consumed whole and change nothing.
    const unsigned char payload[4] = {0xFF, 0x03, 0xFF, 0x03};
    unsigned char f[IO_REPLY_LEN];
    IoBoardFrame::BuildReply(f, 3, payload);
    port.incoming += QByteArray(reinterpret_cast<const char*>(f), IO_REPLY_LEN);
    pass();
    EXPECT_EQ(dataIn(), 0x004);
    EXPECT_EQ(takeCommands(port).back().type, 2);
}

TEST_F(IoPass, MoreThanTheBufferWaitingIsReadOverLaterPassesWithoutLoss)
{
    for (int i = 0; i < 200; ++i)
        port.incoming += reply(i, 0);
    pass();
    EXPECT_EQ(port.incoming.size(), 1600 - IO_BUFFER_LEN);
    EXPECT_EQ(thread.RepliesSeen(), quint64(IO_BUFFER_LEN / IO_REPLY_LEN));
    pass();
    EXPECT_EQ(thread.RepliesSeen(), 200u);
    EXPECT_EQ(thread.BytesDropped(), 0u);
    EXPECT_EQ(dataIn(), 199);
}

TEST_F(IoPass, PortNotOpenIsALinkFaultAndSendsNothing)
{
    QSignalSpy spy(&thread, &IOThread::LinkStateChanged);
    port.close();
    pass();
    EXPECT_EQ(thread.LinkState(), IO_LINK_NOT_OPEN);
    EXPECT_TRUE(port.written.isEmpty());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), IO_LINK_NOT_OPEN);
}

TEST_F(IoPass, LinkConfirmedByTheFirstMatchingEcho)
{
    EXPECT_EQ(thread.LinkState(), IO_LINK_STARTING);
    setDataOut(0x001);
    port.incoming += reply(0, 0x000);
    pass();
    EXPECT_EQ(thread.LinkState(), IO_LINK_STARTING);  // the set command is on its way
    port.incoming += reply(0, 0x001);
    pass();
    EXPECT_EQ(thread.LinkState(), IO_LINK_OK);
}

TEST_F(IoPass, SilenceRaisesTheFaultAfterTheFaultTimeAndAnAnswerClearsIt)
{
    port.incoming += reply(0, 0);
    pass();
    ASSERT_EQ(thread.LinkState(), IO_LINK_OK);
    // A polling thread held up by the scheduler is not a silent board: one late pass with the
    // answer still waiting.
    port.incoming += reply(0, 0);
    pass(400);
    EXPECT_EQ(thread.LinkState(), IO_LINK_OK);

    int passes = 0;
    while (thread.LinkState() == IO_LINK_OK && passes < 100) {
        pass();
        ++passes;
    }
    EXPECT_EQ(thread.LinkState(), IO_LINK_SILENT);
    EXPECT_GE(passes * 5, 100);
    EXPECT_LE(passes * 5, 110);

    // Answers with the wrong echo end the silence but do not confirm the link; nor do the right
    // ones, until the board has answered two requests sent after the silence, in time.
    setDataOut(0x002);
    port.incoming += reply(0, 0);
    pass();
    EXPECT_EQ(thread.LinkState(), IO_LINK_SILENT);
    port.incoming += reply(0, 0x002);
    pass();
    EXPECT_EQ(thread.LinkState(), IO_LINK_SILENT);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(thread.LinkState(), IO_LINK_SILENT) << i;
        port.incoming += requestReply(IO_CMD_POLL_3) + reply(0, 0x002);
        pass();
    }
    EXPECT_EQ(thread.LinkState(), IO_LINK_OK);
}

TEST_F(IoPass, AnOutputNeverEchoedRaisesTheFaultAndTheEchoClearsIt)
{
    port.incoming += reply(0, 0);
    pass();
    ASSERT_EQ(thread.LinkState(), IO_LINK_OK);
    setDataOut(0x005);
    // Echo lagging a pass or two is normal.
    for (int i = 0; i < 2; ++i) {
        port.incoming += reply(0, 0);
        pass();
    }
    port.incoming += reply(0, 0x005);
    pass();
    EXPECT_EQ(thread.LinkState(), IO_LINK_OK);

    // A board whose output 2 is stuck off.
    setDataOut(0x004);
    int passes = 0;
    while (thread.LinkState() == IO_LINK_OK && passes < 100) {
        port.incoming += reply(0, 0x000);
        pass();
        ++passes;
    }
    EXPECT_EQ(thread.LinkState(), IO_LINK_NO_ECHO);
    EXPECT_GE(passes * 5, 100);
    EXPECT_LE(passes * 5, 110);
    EXPECT_GE(thread.Resends(), quint64(passes));

    port.incoming += reply(0, 0x004);
    pass();
    EXPECT_EQ(thread.LinkState(), IO_LINK_OK);
}

namespace {

// A board behind the scripted port: it answers each poll `delayMs` after it took it, in the order
// it took them (as a board with a backlog does), optionally losing every n-th reply or sending
// each one twice; a set command changes its outputs at once.
struct ScriptBoard {
    ScriptPort& port;
    qint64 delayMs = 0;
    int loseEvery = 0;
    bool twice = false;
    int outputs = 0;
    int inputs = 0;
    int answered = 0;
    std::deque<std::pair<qint64, QByteArray>> queued;
    bool silent = false;  // takes every command and answers none

    void Take(qint64 now)
    {
        for (const Cmd& c : takeCommands(port)) {
            if (c.type == IO_CMD_SET_OUTPUTS) {
                outputs = c.value;
                continue;
            }
            if (silent)
                continue;
            unsigned char f[IO_REPLY_LEN];
            if (c.type == IO_CMD_POLL) {
                IoBoardFrame::BuildStateReply(f, inputs, outputs);
            } else {
                const unsigned char payload[4] = {};
                IoBoardFrame::BuildReply(f, c.type, payload);
            }
            if (loseEvery > 0 && ++answered % loseEvery == 0)
                continue;
            const QByteArray frame(reinterpret_cast<const char*>(f), IO_REPLY_LEN);
            queued.emplace_back(now + delayMs, twice ? frame + frame : frame);
        }
    }
    void Deliver(qint64 now)
    {
        while (!queued.empty() && queued.front().first <= now) {
            port.incoming += queued.front().second;
            queued.pop_front();
        }
    }
};

}  // namespace

TEST_F(IoPass, RepliesOlderThanTheFaultTimeAreALinkFaultWhateverTheirEcho)
{
    struct Case {
        const char* name;
        qint64 delayMs;
        int loseEvery;
        bool twice;
        bool healthy;  // the link is confirmed and stays so
    } cases[] = {
        {"prompt", 0, 0, false, true},
        {"40 ms late", 40, 0, false, true},
        {"one reply in 20 lost", 0, 20, false, true},
        {"every reply twice", 0, 0, true, true},
        {"every reply 2 s late", 2000, 0, false, false},
        {"every reply 150 ms late", 150, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IOThread link;
        link.SetPort(&port);
        port.incoming.clear();
        port.written.clear();
        setDataOut(0);  // the board's outputs as they are: only the age of the replies can fault
        ScriptBoard board{port, c.delayMs, c.loseEvery, c.twice, 0, 0, 0, {}};
        int okPasses = 0, latePasses = 0, passes = 0;
        // Six seconds of 5 ms passes; the first two (the board's backlog building up) not judged.
        for (int i = 0; i < 1200; ++i) {
            now += 5;
            board.Deliver(now);
            link.Pass(now);
            board.Take(now);
            if (i < 400)
                continue;
            ++passes;
            okPasses += link.LinkState() == IO_LINK_OK;
            latePasses += link.LinkState() == IO_LINK_LATE;
        }
        if (c.healthy) {
            EXPECT_EQ(okPasses, passes);
        } else {
            EXPECT_EQ(okPasses, 0) << "a late board is never healthy";
            EXPECT_GT(latePasses, passes * 9 / 10);
            EXPECT_EQ(link.LinkState(), IO_LINK_LATE);
        }
    }
}

TEST_F(IoPass, ALateBoardIsHealthyAgainOnceItsRepliesAreFresh)
{
    setDataOut(0x001);
    ScriptBoard board{port, 0, 0, false, 0, 0, 0, {}};
    auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 5) {
            now += 5;
            board.Deliver(now);
            thread.Pass(now);
            board.Take(now);
        }
    };
    run(500);
    ASSERT_EQ(thread.LinkState(), IO_LINK_OK);
    // Inputs change at the board while its replies come 2 s late: the link is faulted before the
    // late replies could show the change as if it were new.
    board.delayMs = 2000;
    board.inputs = 0x001;
    run(2000);
    EXPECT_NE(thread.LinkState(), IO_LINK_OK);
    run(3000);
    EXPECT_EQ(thread.LinkState(), IO_LINK_LATE);
    // Prompt again: the backlog drains, and the link is confirmed within two series of requests.
    board.delayMs = 0;
    int passes = 0;
    while (thread.LinkState() != IO_LINK_OK && passes < 2000) {
        run(5);
        ++passes;
    }
    EXPECT_EQ(thread.LinkState(), IO_LINK_OK);
    EXPECT_LE(passes * 5, 2000 + 2 * 1050 + 100);
    EXPECT_EQ(dataIn(), 0x001);
}

TEST_F(IoPass, ABoardAnsweringAgainAfterASilenceIsConfirmedAtOnceAndNeverTakenForALateOne)
{
    // Silences of different lengths (across the requests of types 3 and 4 or not), each followed
    // by prompt answers: what the board left unanswered in the silence is lost, not late.
    ScriptBoard board{port, 0, 0, false, 0, 0, 0, {}};
    auto run = [&](int ms, int* late = nullptr) {
        for (int t = 0; t < ms; t += 5) {
            now += 5;
            board.Deliver(now);
            thread.Pass(now);
            board.Take(now);
            if (late && thread.LinkState() == IO_LINK_LATE)
                ++*late;
        }
    };
    run(500);
    ASSERT_EQ(thread.LinkState(), IO_LINK_OK);
    for (int silenceMs : {150, 400, 1000, 1100, 2500}) {
        SCOPED_TRACE(silenceMs);
        board.silent = true;
        run(silenceMs);
        EXPECT_EQ(thread.LinkState(), IO_LINK_SILENT);
        board.silent = false;
        int late = 0, passes = 0;
        while (thread.LinkState() != IO_LINK_OK && passes < 400) {
            run(5, &late);
            ++passes;
        }
        EXPECT_EQ(thread.LinkState(), IO_LINK_OK);
        EXPECT_LE(passes, 10) << "confirmed within a few round trips";
        run(3000, &late);
        EXPECT_EQ(late, 0) << "never reported late";
        EXPECT_EQ(thread.LinkState(), IO_LINK_OK);
    }
}
