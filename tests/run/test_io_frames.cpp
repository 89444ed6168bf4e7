// IO board frames: worked frames byte for byte (including the bytes a cooked terminal would eat:
// 0x0D, 0x11, 0x13, 0x7F), the 8-bit sum, and the scanner that takes replies out of a stream of
// reads: garbage is passed over one byte at a time and the stream comes back in step.
#include "run/ioboardframe.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <vector>

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

QByteArray command(int type, int value)
{
    unsigned char f[IO_COMMAND_LEN];
    IoBoardFrame::BuildCommand(f, type, value);
    return QByteArray(reinterpret_cast<const char*>(f), IO_COMMAND_LEN);
}

QByteArray reply(int inputs, int echo)
{
    unsigned char f[IO_REPLY_LEN];
    IoBoardFrame::BuildStateReply(f, inputs, echo);
    return QByteArray(reinterpret_cast<const char*>(f), IO_REPLY_LEN);
}

struct Found {
    std::vector<QByteArray> frames;
    size_t dropped = 0;
};

// Feeds the chunks to one scanner, scanning after each, as the polling thread does.
Found scanChunks(const std::vector<QByteArray>& chunks, IoReplyScanner* keep = nullptr)
{
    IoReplyScanner local;
    IoReplyScanner& s = keep ? *keep : local;
    Found out;
    for (const QByteArray& c : chunks) {
        s.Append(reinterpret_cast<const unsigned char*>(c.constData()), size_t(c.size()));
        out.dropped += s.Scan([&](const unsigned char* f) {
            out.frames.emplace_back(reinterpret_cast<const char*>(f), IO_REPLY_LEN);
        });
    }
    return out;
}

}  // namespace

TEST(IoFrames, CommandFramesByteForByte)
{
    struct Case {
        int type, value;
        const char* bytes;
    } cases[] = {
        {2, 0, "5F 02 00 00 61 F5"},      // poll
        {3, 0, "5F 03 00 00 62 F5"},      // pass-200 request
        {4, 0, "5F 04 00 00 63 F5"},      // pass-210 request
        {1, 0x000, "5F 01 00 00 60 F5"},  // outputs off
        {1, 0x001, "5F 01 01 00 61 F5"},  // clamp interlock on
        {1, 0x009, "5F 01 09 00 69 F5"},
        {1, 0x108, "5F 01 08 01 69 F5"},  // bit 8 in the high byte
        {1, 0x0B3, "5F 01 B3 00 13 F5"},  // check byte XOFF
        {1, 0x0B1, "5F 01 B1 00 11 F5"},  // check byte XON
        {1, 0x0AD, "5F 01 AD 00 0D F5"},  // check byte CR
        {1, 0x01F, "5F 01 1F 00 7F F5"},  // check byte DEL
        {1, 0x1FF, "5F 01 FF 01 60 F5"},
        {1, 0x12345, "5F 01 45 23 C8 F5"},  // only the low 16 bits travel
    };
    for (const Case& c : cases)
        EXPECT_EQ(command(c.type, c.value).toHex(' ').toUpper(), hex(c.bytes).toHex(' ').toUpper())
            << "type " << c.type << " value " << c.value;
}

TEST(IoFrames, StateRepliesByteForByteAndDecoded)
{
    struct Case {
        int inputs, echo;
        const char* bytes;
    } cases[] = {
        {0x009, 0x008, "5F 02 09 00 08 00 72 F5"},
        {0x00D, 0x000, "5F 02 0D 00 00 00 6E F5"},  // inputs {0,2,3}: CR in the data
        {0x011, 0x000, "5F 02 11 00 00 00 72 F5"},  // inputs {0,4}: XON in the data
        {0x0B2, 0x000, "5F 02 B2 00 00 00 13 F5"},  // check byte XOFF
        {0x07F, 0x000, "5F 02 7F 00 00 00 E0 F5"},  // DEL in the data
        {0x3FF, 0x1FF, "5F 02 FF 03 FF 01 63 F5"},
        {0x300, 0x200, "5F 02 00 03 00 02 66 F5"},  // lines 8 and 9 from bits 0..1 of bytes 3, 5
    };
    for (const Case& c : cases) {
        const QByteArray f = reply(c.inputs, c.echo);
        EXPECT_EQ(f.toHex(' ').toUpper(), hex(c.bytes).toHex(' ').toUpper());
        const auto* p = reinterpret_cast<const unsigned char*>(f.constData());
        EXPECT_TRUE(IoBoardFrame::IsFrame(p, IO_REPLY_LEN));
        EXPECT_EQ(IoBoardFrame::ReplyInputs(p), c.inputs);
        EXPECT_EQ(IoBoardFrame::ReplyEcho(p), c.echo);
    }
}

TEST(IoFrames, SumIsModulo256AndZeroForNothing)
{
    const unsigned char bytes[] = {0xFF, 0xFF, 0x03, 0x5F};
    EXPECT_EQ(calcLRC(bytes, 0), 0);
    EXPECT_EQ(calcLRC(bytes, 1), 0xFF);
    EXPECT_EQ(calcLRC(bytes, 3), 0x01);
    EXPECT_EQ(calcLRC(bytes, 4), 0x60);
}

TEST(IoFrames, UpperBitsOfTheHighBytesNeverReachTheWords)
{
    // Board sets bits 2..7 of bytes 3 and 5; the sum is right, so the frame stands.
    unsigned char p[IO_REPLY_LEN] = {0x5F, 0x02, 0x01, 0xFD, 0x02, 0xFE, 0, 0xF5};
    p[6] = calcLRC(p, 6);
    ASSERT_TRUE(IoBoardFrame::IsFrame(p, IO_REPLY_LEN));
    EXPECT_EQ(IoBoardFrame::ReplyInputs(p), 0x101);
    EXPECT_EQ(IoBoardFrame::ReplyEcho(p), 0x202);
}

TEST(IoFrames, ScannerRejectsGarbageAndResynchronises)
{
    const QByteArray good1 = reply(0x00D, 0x001);
    const QByteArray good2 = reply(0x011, 0x0B3);
    QByteArray badSum = good1;
    badSum[6] = char(badSum[6] ^ 0x40);
    QByteArray badEnd = good1;
    badEnd[7] = char(0xF4);
    QByteArray badStart = good1;
    badStart[0] = char(0x5E);
    const QByteArray noise = hex("5F 0D 11 13 7F F5 0A 5F 02 00");
    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;
        std::vector<QByteArray> want;
    } cases[] = {
        {"two frames", {good1 + good2}, {good1, good2}},
        {"bad sum then good", {badSum + good2}, {good2}},
        {"bad end then good", {badEnd + good2}, {good2}},
        {"bad start then good", {badStart + good2}, {good2}},
        {"short frame then good", {good1.left(5) + good2}, {good2}},
        {"split across reads", {good1.left(3), good1.mid(3)}, {good1}},
        {"split in every place", {good1.left(1), good1.mid(1, 6), good1.mid(7) + good2.left(7), good2.mid(7)},
         {good1, good2}},
        {"noise before and between", {noise + good1 + noise.left(4) + good2}, {good1, good2}},
        {"a doubled start byte", {QByteArray(1, '\x5F') + good2}, {good2}},
        {"command frames are not replies", {command(2, 0) + command(1, 0x0B3) + good1}, {good1}},
        {"nothing but garbage", {noise + noise}, {}},
    };
    for (const Case& c : cases) {
        IoReplyScanner s;
        const Found f = scanChunks(c.chunks, &s);
        ASSERT_EQ(f.frames.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(f.frames[i].toHex(' '), c.want[i].toHex(' ')) << c.name << " frame " << i;
        EXPECT_LT(s.Count(), size_t(IO_REPLY_LEN)) << c.name;
    }
}

TEST(IoFrames, ScannerKeepsAnUnfinishedFrameForTheNextRead)
{
    IoReplyScanner s;
    const QByteArray good = reply(0x3FF, 0x1FF);
    Found f = scanChunks({good.left(7)}, &s);
    EXPECT_TRUE(f.frames.empty());
    EXPECT_EQ(f.dropped, 0u);
    EXPECT_EQ(s.Count(), 7u);
    f = scanChunks({good.mid(7)}, &s);
    ASSERT_EQ(f.frames.size(), 1u);
    EXPECT_EQ(s.Count(), 0u);
}

TEST(IoFrames, ScannerTakesOnlyWhatFitsItsBuffer)
{
    IoReplyScanner s;
    QByteArray many;
    for (int i = 0; i < 200; ++i)
        many += reply(i & 0x3FF, 0);
    ASSERT_EQ(many.size(), 1600);
    const auto* p = reinterpret_cast<const unsigned char*>(many.constData());
    EXPECT_EQ(s.Append(p, size_t(many.size())), size_t(IO_BUFFER_LEN));
    EXPECT_EQ(s.Room(), 0u);
    int frames = 0;
    s.Scan([&](const unsigned char*) { ++frames; });
    EXPECT_EQ(frames, IO_BUFFER_LEN / IO_REPLY_LEN);
    EXPECT_EQ(s.Count(), 0u);
}
