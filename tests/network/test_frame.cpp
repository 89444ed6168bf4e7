// The wire format without sockets: outbound frames, one inbound message, and cutting the client's
// byte stream into messages however its writes were coalesced or split.
#include "network/cnt_frame.h"

#include <QList>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace cntframe;

namespace {

QList<QByteArray> assemble(const QList<QByteArray>& reads)
{
    InboundAssembler a;
    QList<QByteArray> out;
    for (const QByteArray& r : reads) {
        a.Append(r.constData(), r.size());
        QByteArray m;
        while (a.Next(&m))
            out << m;
    }
    return out;
}

const QByteArray kAck = "POST /back/ HTTP/1.1\r\n\r\n";
const QByteArray kHeart = "GET /heart/ HTTP/1.1\r\n\r\n";
const QByteArray kReply = "POST /reply HTTP/1.1\r\nSessionId:14\r\n\r\n{\"result\":[{\"product_name\":\"a}\\\"b{\"}]}";

}  // namespace

TEST(Frame, HeadCountsBodyBytes)
{
    EXPECT_EQ(MakeFrame(6, "abc"), QByteArray("6:3:..!abc"));
    EXPECT_EQ(MakeFrame(17, {}), QByteArray("17:0:..!"));
    const QByteArray chinese = QString::fromUtf8("停止检测").toUtf8();
    EXPECT_EQ(MakeFrame(1, chinese), "1:12:..!" + chinese);
}

TEST(Frame, ReaderCutsFramesAndStopsAtABrokenStream)
{
    FrameReader r;
    const QByteArray stream = MakeFrame(6, "abc") + MakeFrame(14, {}) + MakeFrame(2, "{\n}");
    // Byte by byte: nothing is taken before it is whole.
    QList<QPair<int, QByteArray>> got;
    for (char c : stream) {
        r.Append(QByteArray(1, c));
        int id;
        QByteArray body;
        while (r.Next(&id, &body))
            got.append({id, body});
    }
    EXPECT_EQ(got, (QList<QPair<int, QByteArray>>{{6, "abc"}, {14, ""}, {2, "{\n}"}}));
    EXPECT_EQ(r.Buffered(), 0);

    for (const QByteArray& bad : {QByteArray("x1:0:..!"), QByteArray("1:a:..!"), QByteArray("1:0:.,!"),
                                  QByteArray("12345678901:0:..!")}) {
        FrameReader b;
        b.Append(bad);
        int id;
        QByteArray body;
        EXPECT_FALSE(b.Next(&id, &body)) << bad.constData();
        EXPECT_TRUE(b.Broken()) << bad.constData();
    }
}

TEST(Frame, OneInboundMessage)
{
    struct Case {
        QByteArray text;
        InKind kind;
        int replyId;
    } cases[] = {
        {kAck, InKind::Ack, 0},
        {kHeart, InKind::Heart, 0},
        {"GET /reline/ HTTP/1.1\r\n\r\n", InKind::Reline, 0},
        {"xx GET /heart/ and more\r\nHost: a\r\n\r\n", InKind::Heart, 0},  // anywhere in the first line
        {"POST /back/ /heart/\r\n\r\n", InKind::Ack, 0},                   // both: an acknowledgement only
        {"POST /x\r\n/back/\r\n\r\n", InKind::Reply, 0},                   // a marker on another line is none
        {kAck + kAck, InKind::Ignored, 0},                                 // two header ends: not one message
        {"POST /back/ HTTP/1.1\r\n", InKind::Ignored, 0},                  // no header end
        {"R\r\nSessionId:14\r\n\r\n{}", InKind::Reply, 14},
        {"R\r\nSessionId: 17\r\n\r\n{}", InKind::Reply, 17},              // a blank before the number
        {"R\r\nSessionId:14\r\nSessionId:a:b\r\n\r\n{}", InKind::Reply, 14}, // three pieces leave the id
        {"R\r\nSessionId:14\r\nSessionId:17\r\n\r\n{}", InKind::Reply, 17},  // the last line wins
        {QByteArray("POST /back/\0\r\n\r\n", 16), InKind::Ignored, 0},       // text ends at a zero byte
    };
    for (const Case& c : cases) {
        const InMessage m = ParseMessage(c.text);
        EXPECT_EQ(int(m.kind), int(c.kind)) << c.text.toStdString();
        EXPECT_EQ(m.replyId, c.replyId) << c.text.toStdString();
    }
    EXPECT_EQ(ParseMessage(kReply).body, kReply.mid(kReply.indexOf("{")));
}

TEST(Frame, StreamIsCutIntoMessagesHoweverTheReadsFall)
{
    const QByteArray stream = kAck + kHeart + kReply + "\r\n" + kAck + "garbage\r\n\r\n" + kAck;
    const QList<QByteArray> whole = assemble({stream});
    ASSERT_EQ(whole.size(), 6);
    EXPECT_EQ(whole[2], kReply) << "a reply takes its JSON body, braces inside strings included";
    EXPECT_EQ(whole[3], kAck) << "line breaks between messages belong to none";
    EXPECT_EQ(whole[4], "garbage\r\n\r\n");
    EXPECT_EQ(int(ParseMessage(whole[4]).kind), int(InKind::Reply));

    // Every cut of the stream into reads gives the same messages.
    for (int cut = 1; cut < stream.size(); ++cut)
        ASSERT_EQ(assemble({stream.left(cut), stream.mid(cut)}), whole) << "cut at " << cut;
    QRandomGenerator rng(7);
    for (int round = 0; round < 200; ++round) {
        QList<QByteArray> reads;
        for (int at = 0; at < stream.size();) {
            const int n = 1 + int(rng.bounded(12));
            reads << stream.mid(at, n);
            at += n;
        }
        ASSERT_EQ(assemble(reads), whole) << "round " << round;
    }
}

TEST(Frame, ZeroBytesEndARead)
{
    // A client that pads its writes with zeros: the padding is dropped, the next read counts again.
    const QByteArray padded = kAck + QByteArray(40, '\0');
    EXPECT_EQ(assemble({padded, padded + "junk after zeros", kHeart}), (QList<QByteArray>{kAck, kAck, kHeart}));
}

TEST(Frame, AnOverlongMessageIsDroppedAndTheStreamGoesOn)
{
    InboundAssembler a;
    const QByteArray head = "R\r\nSessionId:14\r\n\r\n{\"x\":\"";
    a.Append(head.constData(), head.size());
    const QByteArray chunk(65536, 'y');
    QByteArray m;
    for (int i = 0; i < 20; ++i) {
        a.Append(chunk.constData(), chunk.size());
        EXPECT_FALSE(a.Next(&m));
        EXPECT_LE(a.Buffered(), InboundAssembler::kMaxBuffered + chunk.size());
    }
    EXPECT_GT(a.Overflowed(), 0);
    // The rest of the overlong body, then a heartbeat: the heartbeat still counts once the
    // string closes (the rest is garbage up to it and forms one ignored message).
    const QByteArray rest = "\"}" + kAck;
    a.Append(rest.constData(), rest.size());
    QList<InKind> kinds;
    while (a.Next(&m))
        kinds << ParseMessage(m).kind;
    ASSERT_FALSE(kinds.isEmpty());
    EXPECT_EQ(int(kinds.last()), int(InKind::Ack));
}
