// The link server with a client on a real loopback socket: sending on acknowledgement, the one
// resend, the queue across connections, heartbeats and client restarts, coalesced and split client
// writes, replies, switches, and what a closed link does.
#include "engine/cammerdata.h"
#include "network/cnt_peer.h"
#include "tests/network/linkfixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <arpa/inet.h>

using linktest::Client;
using linktest::LinkTest;

namespace {

// Matches the whole recorded command line, so a start with other arguments or another path would
// count as zero.
int restarts(const platform::MemoryRunner& r) { return int(r.lines.count("python3 ./cnt_net/runNetClient.py &")); }

}  // namespace

TEST(SendQueue, BoundedDroppingTheOldestLowPriorityFirst)
{
    // The limits are four frames and 1 MiB, so here the frame count alone decides. The fifth
    // Append is the first that has to evict something.
    CNT_SendQueue q(4, 1 << 20);
    q.Append(SESSION_RECORD, "r1");
    q.Append(SESSION_STATISTICS, "s1");
    q.Append(SESSION_RECORD, "r2");
    q.Append(SESSION_PARAM, "p1");
    q.Append(SESSION_RECORD, "r3");  // drops s1
    q.Append(SESSION_RECORD, "r4");  // drops p1
    EXPECT_EQ(q.Frames(), (QList<QByteArray>{"r1", "r2", "r3", "r4"}));
    q.Append(SESSION_RECORD, "r5");  // nothing of low priority left: the oldest goes
    EXPECT_EQ(q.Frames(), (QList<QByteArray>{"r2", "r3", "r4", "r5"}));
    // The total is s1, p1 and r1. The counters kept for one id split the same three, so statistics
    // and records show one each.
    EXPECT_EQ(q.Dropped(), 3);
    EXPECT_EQ(q.Dropped(SESSION_STATISTICS), 1);
    EXPECT_EQ(q.Dropped(SESSION_RECORD), 1);

    // Now the byte limit decides: 5 + 5 = 10 still fits, and three more bytes would make 13, so
    // "12345" goes and 8 bytes remain.
    CNT_SendQueue bytes(100, 10);
    bytes.Append(SESSION_RECORD, "12345");
    bytes.Append(SESSION_RECORD, "67890");
    bytes.Append(SESSION_RECORD, "abc");
    EXPECT_EQ(bytes.Frames(), (QList<QByteArray>{"67890", "abc"}));
    EXPECT_EQ(bytes.Bytes(), 8);
}

TEST_F(LinkTest, ClosedLinkQueuesNothingWhateverTheCallerTests)
{
    // Replaces the row that SetUp wrote, and has to come before start(). The fixture's para.cntNet
    // is still 1, so the closed state comes from this row and not from the record.
    linktest::writeParamDb("0 1 3 0 0 6 1 10000");
    CNT_Net& net = start();
    EXPECT_FALSE(net.serverOpen);
    // None of these calls is guarded by serverOpen, as a careless caller might do it; every sender
    // has to refuse by itself. The last ones also write files, which is why the two paths are
    // checked below. SetUp removed both, so their absence means something.
    net.CNT_SendRecord(QDateTime::currentDateTime(), "Unlogged", "x");
    net.CNT_SendParam();
    net.CNT_SendAlarmPic("/a.jpg");
    net.CNT_SendTempPic("/t.bmp");
    net.CNT_SendROIParam(0, 0);
    net.CNT_SendDelTempPic(1, 1, "template0.bmp");
    net.CNT_SendGetProduct();
    net.CNT_SendGetRemindList();
    net.CNT_SendSaveNgVideo(1, 1);
    net.CNT_SendTelInfo(0, 2);
    net.CNT_SendStatistics_Once({}, true, 1);
    net.CNT_SendCancle();
    net.CNT_SendManualStop();
    net.CNT_SendStatistics("null");
    net.CNT_SendMemoryInfo();
    EXPECT_EQ(net.sendQueue.Size(), 0);
    EXPECT_FALSE(QFile::exists("cnt_net/data/ManualStop"));
    EXPECT_FALSE(QFile::exists("cnt_net/data/Statistics"));
}

TEST_F(LinkTest, QueuedWhileAwayGoInOrderEachAsSoonAsTheLastIsAcknowledged)
{
    CNT_Net& net = start();
    ASSERT_TRUE(net.serverOpen && net.isListening());
    EXPECT_EQ(net.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    // No client is connected yet, so nothing can leave the queue and the count after the loop is
    // exact.
    for (int i = 0; i < 200; ++i)
        net.CNT_SendRecord(QDateTime::currentDateTime(), "Unlogged", QString("record %1").arg(i));
    EXPECT_EQ(net.sendQueue.Size(), 200);

    // A lost wake-up would cost a full acknowledgement wait (5 s) per message.
    net.timings.ackMs = 5000;
    QElapsedTimer t;
    t.start();
    Client client(port());
    // The limit of 4000 ms is below one acknowledgement wait of 5000 ms, so a single missed
    // wake-up among the 200 messages fails the test.
    ASSERT_TRUE(client.waitFrames(200, 4000)) << client.frames.size();
    EXPECT_LT(t.elapsed(), 4000);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(client.frames[i].second.endsWith(QString("description=record %1").arg(i).toUtf8())) << i;
    // The last frame reaches the client before its acknowledgement gets back to the link, so the
    // queue may hold one message for a moment longer.
    EXPECT_TRUE(testsupport::waitFor([&] { return net.sendQueue.Size() == 0; }, 2000));
    // Exactly one write for each message: nothing was sent a second time on the way.
    EXPECT_EQ(net.framesWritten.load(), 200);
}

// With ackMs at 300 the expected course is /first.bmp at once, again after about 300 ms, then
// /second.bmp after a further wait, and its own resend: four frames for two messages.
TEST_F(LinkTest, UnacknowledgedMessageIsWrittenTwiceThenDropped)
{
    CNT_Net& net = start();
    Client client(port(), Client::AckNone);
    ASSERT_TRUE(served());
    QElapsedTimer t;
    t.start();
    net.CNT_SendTempPic("/first.bmp");
    net.CNT_SendTempPic("/second.bmp");
    ASSERT_TRUE(client.waitFrames(1));
    ASSERT_TRUE(client.waitFrames(2));
    const qint64 resentAfter = t.elapsed();
    ASSERT_TRUE(client.waitFrames(3));
    EXPECT_EQ(client.bodies(SESSION_TEMP_PIC), (QList<QByteArray>{"/first.bmp", "/first.bmp", "/second.bmp"}));
    // The clock started before the message was queued, so the resend should show at 300 ms or
    // later; 50 ms are allowed for timer inaccuracy.
    EXPECT_GE(resentAfter, net.timings.ackMs - 50);
    ASSERT_TRUE(client.waitFrames(4));
    EXPECT_TRUE(testsupport::waitFor([&] { return net.sendQueue.Size() == 0; }, 2000));
    // Counts messages given up, not writes: two messages, although four frames went out.
    EXPECT_EQ(net.framesUnacked.load(), 2);
    EXPECT_EQ(client.frames.size(), 4);
}

TEST_F(LinkTest, CoalescedAndSplitClientWritesAreEachTakenWhole)
{
    CNT_Net& net = start();
    Client client(port(), Client::AckNone);
    ASSERT_TRUE(served());
    QSignalSpy replies(&net, &CNT_Net::SignalReply);
    // The client acknowledges nothing by itself, so /a goes out and the other two wait. The test
    // has to answer within the 300 ms wait, or a resend would upset the frame counts; the sleeps
    // below stay well under that.
    for (const char* p : {"/a", "/b", "/c"})
        net.CNT_SendTempPic(p);
    ASSERT_TRUE(client.waitFrames(1));
    // A heartbeat and an acknowledgement in one write both count.
    const qint64 heartBefore = net.lastHeartbeat.load();
    // Lets the millisecond clock move on, so that the new heartbeat time can be strictly greater
    // than the one just read.
    QThread::msleep(5);
    client.send("GET /heart/ HTTP/1.1\r\n\r\nPOST /back/ HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(client.waitFrames(2));
    EXPECT_EQ(net.framesAcked.load(), 1);
    EXPECT_GT(net.lastHeartbeat.load(), heartBefore);
    // A reply split over three writes, with an acknowledgement glued to its end.
    const QByteArray body = QString::fromUtf8("{\"result\":[{\"product_name\":\"杯子\"}]}").toUtf8();
    // The reply has no length header, so its end has to be found from the JSON braces. The cuts at
    // 10 and 40 bytes fall inside the request line and two bytes into the body, since the headers
    // take 38 bytes.
    const QByteArray reply = "POST /reply HTTP/1.1\r\nSessionId:14\r\n\r\n" + body + "POST /back/ HTTP/1.1\r\n\r\n";
    client.send(reply.left(10));
    QThread::msleep(30);
    client.send(reply.mid(10, 30));
    QThread::msleep(30);
    client.send(reply.mid(40));
    // The third frame is /c, released by the acknowledgement that was glued to the reply; it shows
    // that the bytes after the closing brace were kept.
    ASSERT_TRUE(testsupport::waitFor([&] { return replies.size() == 1 && client.frames.size() == 3; }, 3000))
        << replies.size() << " " << client.frames.size();
    client.send("POST /back/ HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(testsupport::waitFor([&] { return net.sendQueue.Size() == 0; }, 3000));
    EXPECT_EQ(replies[0][0].toInt(), 14);
    EXPECT_EQ(replies[0][1].toString(), QString::fromUtf8(body));
    EXPECT_EQ(client.bodies(SESSION_TEMP_PIC), (QList<QByteArray>{"/a", "/b", "/c"}));
    EXPECT_EQ(net.framesUnacked.load(), 0);
}

TEST_F(LinkTest, StrayAcknowledgementDropsNothingUnsent)
{
    CNT_Net& net = start();
    Client client(port(), Client::AckNone);
    ASSERT_TRUE(served());
    client.send("POST /back/ HTTP/1.1\r\n\r\n");
    // The stray acknowledgement must be dealt with before a message is queued. Otherwise it could
    // arrive while /only.bmp is in flight and be taken for its answer.
    ASSERT_TRUE(testsupport::waitFor([&] { return net.acksWithoutMessage.load() == 1; }, 3000));
    net.CNT_SendTempPic("/only.bmp");
    ASSERT_TRUE(client.waitFrames(1));
    // A written message stays in the queue until it is acknowledged or given up, so the size is 1
    // and not 0.
    EXPECT_EQ(net.sendQueue.Size(), 1) << "still waiting for its own acknowledgement";
}

TEST_F(LinkTest, MessageInFlightWhenTheClientDropsGoesToTheNextClient)
{
    CNT_Net& net = start();
    auto first = std::make_unique<Client>(port(), Client::AckNone);
    ASSERT_TRUE(served(1));
    net.CNT_SendTempPic("/in-flight.bmp");
    net.CNT_SendTempPic("/queued.bmp");
    ASSERT_TRUE(first->waitFrames(1));
    // abort() closes the socket at once, while /in-flight.bmp is written but unacknowledged and
    // /queued.bmp is still behind it.
    first->socket.abort();
    first.reset();
    // Waits until the link has noticed the loss, so that the second client meets an empty place
    // and does not replace a live connection.
    ASSERT_TRUE(testsupport::waitFor([&] { return !net.clientConnected && !net.clientAlive; }, 3000));
    Client second(port());
    ASSERT_TRUE(second.waitFrames(2));
    EXPECT_EQ(second.bodies(SESSION_TEMP_PIC), (QList<QByteArray>{"/in-flight.bmp", "/queued.bmp"}));
}

TEST_F(LinkTest, ANewerClientReplacesTheOlderAndTheOlderGoodbyeChangesNothing)
{
    CNT_Net& net = start();
    auto older = std::make_unique<Client>(port());
    ASSERT_TRUE(served(1));
    Client newer(port());
    // connectionId counts up with the connections taken over, so 2 means that the link now serves
    // the newer client, while the older socket is still open on the test's side.
    ASSERT_TRUE(served(2));
    older->socket.disconnectFromHost();
    older.reset();
    // The older client's goodbye should have no visible effect, so there is no condition to wait
    // for; the pause gives the link time to handle it.
    QThread::msleep(100);
    net.CNT_SendTempPic("/after.bmp");
    ASSERT_TRUE(newer.waitFrames(1));
    EXPECT_EQ(newer.bodies(SESSION_TEMP_PIC), QList<QByteArray>{"/after.bmp"});
    EXPECT_TRUE(net.clientAlive);
}

// SetUp calls the virtual timings() and installs the result as the default before a test calls
// start(), so overriding it is enough. The tolerance lies 10 ms below the check interval: a client
// silent since the previous check is at least 250 ms old at the next and counts as stale.
class LinkHeartbeat : public LinkTest {
protected:
    CNT_LinkTimings timings() const override
    {
        CNT_LinkTimings t;
        t.ackMs = 300;
        t.heartbeatMs = 250;
        t.heartbeatToleranceMs = 240;
        return t;
    }
};

TEST_F(LinkHeartbeat, WithoutHeartbeatsTheClientIsStartedAgainAtEveryCheck)
{
    // No client connects in this test. The script's content does not matter, because the recording
    // runner only notes the command.
    testsupport::writeFile("cnt_net/runNetClient.py", "print('client')\n");
    CNT_Net& net = start();
    ASSERT_TRUE(testsupport::waitFor([&] { return net.heartbeatChecks.load() >= 3; }, 3000));
    EXPECT_EQ(restarts(*runner), net.heartbeatChecks.load()) << "one start per check";
    EXPECT_FALSE(net.clientAlive);
    // SetUp does not remove the script, so it would otherwise remain for the tests that follow in
    // the same directory.
    QFile::remove("cnt_net/runNetClient.py");
}

TEST_F(LinkHeartbeat, AStaleClientIsNotServedUntilItsNextHeartbeat)
{
    CNT_Net& net = start();
    Client client(port());
    ASSERT_TRUE(served());
    ASSERT_TRUE(testsupport::waitFor([&] { return !net.clientAlive; }, 3000)) << "no heartbeat: stale";
    net.CNT_SendTempPic("/waiting.bmp");
    // Waits for one more check after queueing, so that the message is shown to outlast a check
    // without being sent to the stale client, which is still connected.
    const int checks = net.heartbeatChecks.load();
    ASSERT_TRUE(testsupport::waitFor([&] { return net.heartbeatChecks.load() > checks; }, 3000));
    EXPECT_TRUE(client.frames.isEmpty());
    client.send("GET /heart/ HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(client.waitFrames(1, 2000)) << "a heartbeat resumes sending at once";
    EXPECT_EQ(client.bodies(SESSION_TEMP_PIC), QList<QByteArray>{"/waiting.bmp"});
}

TEST_F(LinkHeartbeat, ADisconnectedClientIsNotAliveAtTheNextCheck)
{
    CNT_Net& net = start();
    {
        Client client(port());
        ASSERT_TRUE(served());
        // The heartbeat is sent just before the goodbye, so its time is recent when the following
        // checks run; the age of the heartbeat alone would call this client alive.
        client.send("GET /heart/ HTTP/1.1\r\n\r\n");
        client.socket.disconnectFromHost();
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return !net.clientConnected; }, 3000));
    // Checks come and go; a recent heartbeat does not bring back a client that is not there.
    for (int i = 0; i < 3; ++i) {
        // Reads the counter anew in every round, so the three rounds look at the flag after three
        // different checks.
        const int checks = net.heartbeatChecks.load();
        ASSERT_TRUE(testsupport::waitFor([&] { return net.heartbeatChecks.load() > checks; }, 3000));
        EXPECT_FALSE(net.clientAlive);
    }
}

TEST_F(LinkTest, RestartRequestStartsTheClientAndOnlyTheStationsOwnScript)
{
    CNT_Net& net = start();
    Client client(port());
    ASSERT_TRUE(served());
    testsupport::writeFile("cnt_net/runNetClient.py", "print('client')\n");
    client.send("GET /reline/ HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(testsupport::waitFor([&] { return restarts(*runner) == 1; }, 3000));
    EXPECT_FALSE(net.clientAlive);

    // Adds the write permission for others and keeps the remaining bits, so this is the one
    // difference from the script that was started above. The direct call to CNT_ReStart() must
    // then leave the count at 1.
    QFile::setPermissions("cnt_net/runNetClient.py", QFile::permissions("cnt_net/runNetClient.py") | QFile::WriteOther);
    net.CNT_ReStart();
    EXPECT_EQ(restarts(*runner), 1) << "a script anybody may change is not run";
    QFile::remove("cnt_net/runNetClient.py");
}

TEST_F(LinkTest, FloodsAndGarbageLeaveTheLinkServing)
{
    CNT_Net& net = start();
    Client client(port());
    ASSERT_TRUE(served());
    QByteArray flood;
    // Every third block is a heartbeat, 3334 of the 10000. A garbage block has a header end too,
    // so it is cut out as a message of its own and must not pass for an acknowledgement.
    for (int i = 0; i < 10000; ++i)
        flood += (i % 3 == 0) ? QByteArray("GET /heart/ HTTP/1.1\r\n\r\n") : QByteArray("\x01\xfe garbage \r\n\r\n");
    flood += QByteArray(3 << 20, 'z');  // an endless line
    client.send(flood);
    // The header end closes the endless line, so the heartbeat behind it is a message again.
    client.send("\r\n\r\nGET /heart/ HTTP/1.1\r\n\r\n");
    net.CNT_SendTempPic("/still.bmp");
    ASSERT_TRUE(client.waitFrames(1, 5000));
    EXPECT_TRUE(testsupport::waitFor([&] { return net.sendQueue.Size() == 0; }, 3000));
}

TEST_F(LinkTest, SwitchFileTurnsSingleMessagesOff)
{
    // Keys are message ids. Only a JSON false turns one off: 0 and null leave it on, and so does a
    // file that is not JSON or not an object.
    struct Case {
        const char* file;  // nullptr: no file
        QList<int> off;
    } cases[] = {
        {nullptr, {}},
        {"{\"7\":false,\"8\":0}", {7}},
        {"{\"1\":false,\"20\":false,\"2\":true,\"5\":null}", {1, 20}},
        {"not json {", {}},
        {"[false,false]", {}},
    };
    for (const Case& c : cases) {
        if (c.file)
            testsupport::writeFile("cnt_net/whichsend.config", c.file);
        else
            QFile::remove("cnt_net/whichsend.config");
        // A new link is started after the file is in place, and dropped at the end of the round,
        // so no case sees the switches of the one before.
        CNT_Net& net = start();
        for (int id = 0; id < SESSION_COUNT; ++id)
            EXPECT_EQ(net.SwitchOn(id), !c.off.contains(id)) << (c.file ? c.file : "(none)") << " id " << id;
        link.reset();
    }
    testsupport::writeFile("cnt_net/whichsend.config", "{\"6\":false}");
    CNT_Net& net = start();
    net.CNT_SendTempPic("/off.bmp");
    net.CNT_SendAlarmPic("/on.jpg");
    // Without a client the queue keeps its frames, so what was let through can be compared
    // directly: id 6 was refused and id 5 was queued.
    EXPECT_EQ(net.sendQueue.Frames(), QList<QByteArray>{cntframe::MakeFrame(5, "/on.jpg")});
}

TEST(LinkPeer, OwnerOfTheClientSocketFromTheKernelTable)
{
    // 127.0.0.1:50000 -> 127.0.0.1:8890 owned by uid 1000, and the station's accepted end.
    const QByteArray table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:22BA 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:C350 0100007F:22BA 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
        "   2: 0100007F:22BA 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 3 1\n";
    const quint32 loopback = htonl(0x7F000001);
    EXPECT_EQ(cntpeer::SocketOwner(table, loopback, 50000, 8890), 1000);
    // With the ports swapped the other end of the same connection is found, which belongs to uid
    // 0.
    EXPECT_EQ(cntpeer::SocketOwner(table, loopback, 8890, 50000), 0);
    // No match gives -1, because 0 is a real uid. The address counts as well as the ports, as the
    // next case shows.
    EXPECT_EQ(cntpeer::SocketOwner(table, loopback, 50001, 8890), -1);
    EXPECT_EQ(cntpeer::SocketOwner(table, htonl(0x7F000002), 50000, 8890), -1);
}
