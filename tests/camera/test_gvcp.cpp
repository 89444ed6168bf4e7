// GVCP without a network: the packets byte for byte, the checks of replies, discovery's camera list
// (maker filter, duplicates, the 250 limit) and the force-IP exchange over a scripted transport,
// the subnet test and the choice of a new address, and the gate of the development build.
#include "camera/cameraip.h"
#include "camera/gevdiscovery.h"
#include "camera/gigegate.h"
#include "tests/testsupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the text two characters at a time, so a space may stand only between pairs: "42 11 0002"
// becomes 42, 11, 00, 02. A lone digit at the end is dropped, because the loop needs two
// characters to go on. A character that is not a hex digit at the start of a pair makes std::stoi
// throw.
Bytes FromHex(const char* text)
{
    Bytes b;
    for (const char* p = text; p[0] && p[1];) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        b.push_back(std::uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return b;
}

// A transport fed by the test: datagrams waiting to be received, and what was sent.
struct Wire {
    // Guards incoming and sent, which the test and the owner of the transport may touch from
    // different threads. It is not recursive, so Queue() and Sent() must not be called while it is
    // held.
    std::mutex m;
    struct Datagram {
        Bytes data;
        std::uint16_t port;
    };
    std::deque<Datagram> incoming;
    std::vector<Bytes> sent;
    // Read inside send() under the lock. A test sets it before the object that sends is built.
    bool sendFails = false;
    // Called on every send (under no lock): may queue answers.
    std::function<void(const Bytes&)> onSend;

    // Takes the lock itself, which is what lets an onSend callback queue answers from inside
    // send().
    void Queue(Bytes d, std::uint16_t port = gvcp::kPort)
    {
        std::lock_guard<std::mutex> l(m);
        incoming.push_back({std::move(d), port});
    }
    size_t Sent()
    {
        std::lock_guard<std::mutex> l(m);
        return sent.size();
    }
};

// Shares the Wire instead of owning it: the transport is moved into the object under test, and the
// test keeps its own pointer to feed answers and inspect what was sent.
class FakeTransport : public gvcp::GvcpTransport {
public:
    explicit FakeTransport(std::shared_ptr<Wire> w) : wire(std::move(w)) {}
    // Records the packet before deciding the result, so a failed send still counts in sent. With
    // sendFails set it returns -1 before the callback, and no answer is queued.
    int send(const void* buf, int len) override
    {
        const Bytes b(static_cast<const std::uint8_t*>(buf), static_cast<const std::uint8_t*>(buf) + len);
        {
            std::lock_guard<std::mutex> l(wire->m);
            wire->sent.push_back(b);
            if (wire->sendFails)
                return -1;
        }
        // Must run after the lock is released: the callback usually calls Queue(), which locks the
        // same mutex and would otherwise deadlock.
        if (wire->onSend)
            wire->onSend(b);
        return len;
    }
    // Hands over the oldest waiting datagram together with its sender's port. A return of 0 means
    // nothing was waiting, and then buf and port are left unwritten.
    int receive(void* buf, int room, int waitMs, std::uint16_t* port) override
    {
        {
            std::lock_guard<std::mutex> l(wire->m);
            if (!wire->incoming.empty()) {
                Wire::Datagram d = wire->incoming.front();
                wire->incoming.pop_front();
                std::memcpy(buf, d.data.data(), std::min<size_t>(size_t(room), d.data.size()));
                *port = d.port;
                // Returns the full size of the datagram even when only room bytes were copied, so
                // the caller can tell that it was too long instead of taking the cut version for a
                // whole one.
                return int(d.data.size());
            }
        }
        // Sleeps 2 ms at most, whatever wait was asked for. That keeps a polling caller from
        // spinning and lets the cases without an answer finish quickly.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, 2)));
        return 0;
    }
    std::shared_ptr<Wire> wire;
};

// A discovery acknowledgement of a camera.
Bytes Ack(std::uint32_t ip, std::uint32_t mask, std::uint8_t macLow, const char* mark = "F622", std::uint16_t id = 1)
{
    // An acknowledgement is 256 bytes: an 8-byte header and 248 bytes of data, the length written
    // at a[5]. The bytes not set below stay zero.
    Bytes a(256, 0);
    a[3] = 0x03;
    a[5] = 248;
    // The request id goes out high byte first: 0x1234 would give 0x12 in a[6] and 0x34 in a[7].
    a[6] = std::uint8_t(id >> 8), a[7] = std::uint8_t(id);
    const std::uint8_t mac[6] = {0x00, 0x11, 0x1C, 0x00, 0x00, macLow};
    std::memcpy(&a[18], mac, 6);
    for (int i = 0; i < 4; ++i) {
        a[size_t(44 + i)] = std::uint8_t(ip >> (24 - 8 * i));
        a[size_t(60 + i)] = std::uint8_t(mask >> (24 - 8 * i));
    }
    // At most 47 characters are copied into the zeroed buffer, so the mark stays terminated even
    // when it is longer than that.
    std::strncpy(reinterpret_cast<char*>(&a[176]), mark, 47);
    return a;
}

std::uint32_t Ip(const char* text) { return ntohl(inet_addr(text)); }

// gvcp::timing() returns a reference to settings that outlive a test. The fixture therefore keeps
// a copy, shortens the waits for the scripted transport and puts the old values back afterwards.
class Gvcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = gvcp::timing();
        gvcp::Timing& t = gvcp::timing();
        t.receiveWaitMs = 5;
        t.ackReceptions = 10;
        t.ackPauseMs = 0;
        t.collectMs = 20;
    }
    void TearDown() override { gvcp::timing() = saved; }
    gvcp::Timing saved;
    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
};

TEST_F(Gvcp, CommandsAreByteExact)
{
    const auto d = gvcp::DiscoveryCommand(1);
    EXPECT_EQ(Bytes(d.begin(), d.end()), FromHex("42 11 0002 0000 0001"));
    const std::uint8_t mac[6] = {0x00, 0x11, 0x1C, 0xAB, 0xCD, 0xEF};
    const std::uint8_t ip[4] = {192, 168, 1, 77}, mask[4] = {255, 255, 255, 0}, gw[4] = {0, 0, 0, 0};
    const auto f = gvcp::ForceIpCommand(0x1234, mac, ip, mask, gw, 0, 1, true);
    // The text gives the first 28 bytes: an 8-byte header, then MAC, address, mask, gateway and
    // the two arguments 0 and 1. The length 0x0038 is 56, and 8 + 56 gives the 64 bytes to which
    // the rest is filled with zeros.
    Bytes expected = FromHex("42 11 f008 0038 1234 00111cabcdef c0a8014d ffffff00 00000000 00 01");
    expected.resize(64, 0);
    EXPECT_EQ(Bytes(f.begin(), f.end()), expected);
    // The last argument asks for an acknowledgement. Without it the second byte drops its lowest
    // bit, from 0x11 to 0x10.
    const auto quiet = gvcp::ForceIpCommand(0x1234, mac, ip, mask, gw, 0, 1, false);
    EXPECT_EQ(quiet[1], 0x10);
}

TEST_F(Gvcp, RepliesAreCheckedBeforeTheyAreRead)
{
    using gvcp::Verdict;
    const Bytes good = Ack(Ip("192.168.0.20"), Ip("255.255.255.0"), 1);
    // Changes one byte of a good reply, so each row that uses it fails for that byte alone and not
    // for its size or port.
    auto with = [&](size_t at, std::uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    Bytes longer = good;
    longer.push_back(0);
    struct Case {
        const char* name;
        Bytes data;
        std::uint16_t port;
        Verdict verdict;
    } discovery[] = {
        {"well formed", good, 3956, Verdict::Accepted},
        {"one byte short", Bytes(good.begin(), good.end() - 1), 3956, Verdict::Short},
        {"a header only", Bytes(good.begin(), good.begin() + 8), 3956, Verdict::Short},
        {"one byte long", longer, 3956, Verdict::Oversized},
        {"answer 2", with(3, 0x02), 3956, Verdict::Malformed},
        {"status set", with(0, 0x80), 3956, Verdict::Malformed},
        {"length 0", with(5, 0), 3956, Verdict::Malformed},
        {"from port 3957", good, 3957, Verdict::ForeignPort},
    };
    for (const Case& c : discovery)
        EXPECT_EQ(gvcp::CheckDiscoveryAck(c.data.data(), c.data.size(), c.port), c.verdict) << c.name;

    // The last two bytes are the request id, here 7, which must match the id passed to
    // CheckForceIpAck below.
    const Bytes ack = FromHex("0000 f009 0000 0007");
    Bytes big = ack;
    // The header stays that of the valid acknowledgement, so only the size can cause the
    // rejection.
    big.resize(577, 0);
    int status = -1;
    struct AckCase {
        const char* name;
        Bytes data;
        std::uint16_t port;
        Verdict verdict;
        int status;
    } acks[] = {
        {"success", ack, 3956, Verdict::Accepted, 0},
        {"refused", FromHex("8006 f009 0000 0007"), 3956, Verdict::Accepted, 0x8006},
        {"seven bytes", Bytes(ack.begin(), ack.end() - 1), 3956, Verdict::Short, -1},
        {"too long", big, 3956, Verdict::Oversized, -1},
        {"not an answer to force-IP", FromHex("0000 0003 0000 0007"), 3956, Verdict::Malformed, -1},
        {"another request", FromHex("0000 f009 0000 0008"), 3956, Verdict::WrongId, -1},
        {"from another port", ack, 40000, Verdict::ForeignPort, -1},
    };
    for (const AckCase& c : acks) {
        // Reset for each row, because a rejected reply must leave status untouched. Without the
        // reset, the 0x8006 of the refused row would still be there when the seven-byte row
        // expects -1.
        status = -1;
        // A refusal is still an Accepted reply: the verdict says that the packet answers this
        // request, and status carries what the camera said.
        EXPECT_EQ(gvcp::CheckForceIpAck(c.data.data(), c.data.size(), c.port, 7, &status), c.verdict) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
}

// Cameras are listed once each, only with the maker's mark; malformed datagrams count as ignored;
// each request empties the list and carries the next id, the first 1.
TEST_F(Gvcp, DiscoveryListsEachMarkedCameraOnce)
{
    CGevDiscovery discovery("F622", std::make_unique<FakeTransport>(wire));
    // The request goes out before the answers are queued. As it empties the list, cameras taken
    // earlier could be lost again.
    EXPECT_EQ(discovery.SendDiscovery(), 0);
    const std::uint32_t mask = Ip("255.255.255.0");
    wire->Queue(Ack(Ip("192.168.0.20"), mask, 1));
    wire->Queue(Ack(Ip("192.168.0.20"), mask, 1));     // the same camera again
    // Counts as a new entry: a camera is a duplicate here only when its MAC and its address both
    // repeat.
    wire->Queue(Ack(Ip("192.168.0.21"), mask, 1));     // the same MAC at a new address
    // A shorter text that merely begins like the mark is not enough, and the next one differs only
    // in its first letter. Both are counted as filtered, not as ignored.
    wire->Queue(Ack(Ip("192.168.0.22"), mask, 2, "F62"));  // another maker
    wire->Queue(Ack(Ip("192.168.0.23"), mask, 3, "X622"));
    wire->Queue(Bytes(40, 0x42));                          // short
    wire->Queue(Ack(Ip("192.168.0.24"), mask, 4), 1234);  // not from the camera port
    wire->Queue(Ack(Ip("192.168.0.25"), mask, 5));
    // Answers are taken in while the test waits, so the counts are polled. Three are accepted:
    // .20, .21 and .25.
    ASSERT_TRUE(testsupport::waitFor([&] { return discovery.Counts().accepted == 3; }, 5000));
    ASSERT_TRUE(testsupport::waitFor([&] { std::lock_guard<std::mutex> l(wire->m); return wire->incoming.empty(); }, 5000));
    // An empty queue shows only that the last datagram was handed over, not that it was judged, so
    // this count is awaited too. The two are the short datagram and the one from port 1234;
    // duplicates and filtered cameras are counted apart.
    ASSERT_TRUE(testsupport::waitFor([&] { return discovery.Counts().Ignored() == 2; }, 5000));

    // GetDiscoveryList gets no size, so the array must have room for the full 250 entries.
    std::vector<gvcp::gvcp_discovery_ack_s> list(250);
    ASSERT_EQ(discovery.GetDiscoveryList(list.data()), 3);
    EXPECT_EQ(list[0].ipValue(), Ip("192.168.0.20"));
    EXPECT_EQ(list[1].ipValue(), Ip("192.168.0.21"));
    EXPECT_EQ(list[2].ipValue(), Ip("192.168.0.25"));
    EXPECT_EQ(list[2].mac()[5], 5);
    EXPECT_EQ(discovery.Counts().duplicates, 1u);
    EXPECT_EQ(discovery.Counts().filtered, 2u);

    discovery.SendDiscovery();
    EXPECT_EQ(discovery.GetDiscoveryList(list.data()), 0);
    // The discovery object is still alive, so sent is read under the lock.
    std::lock_guard<std::mutex> l(wire->m);
    ASSERT_EQ(wire->sent.size(), 2u);
    EXPECT_EQ(wire->sent[0], FromHex("42 11 0002 0000 0001"));
    EXPECT_EQ(wire->sent[1], FromHex("42 11 0002 0000 0002"));
}

TEST_F(Gvcp, The251stCameraIsDroppedAndTheListStaysUsable)
{
    CGevDiscovery discovery("F622", std::make_unique<FakeTransport>(wire));
    for (int i = 0; i < 251; ++i) {
        const Bytes a = Ack(Ip("10.0.0.0") + std::uint32_t(i + 1), Ip("255.255.0.0"), std::uint8_t(i));
        discovery.Take(a.data(), int(a.size()), gvcp::kPort);
    }
    // With the list full, a camera already in it is still recognised as a duplicate, so the full
    // count below stays at 1.
    const Bytes again = Ack(Ip("10.0.0.1"), Ip("255.255.0.0"), 0);
    EXPECT_EQ(discovery.Take(again.data(), int(again.size()), gvcp::kPort), gvcp::Verdict::Duplicate);
    std::vector<gvcp::gvcp_discovery_ack_s> list(250);
    ASSERT_EQ(discovery.GetDiscoveryList(list.data()), 250);
    EXPECT_EQ(list[249].ipValue(), Ip("10.0.0.250"));
    EXPECT_EQ(discovery.Counts().full, 1u);
}

// The force-IP exchange against the camera's answers: what it returns and how often it sends.
TEST_F(Gvcp, ForceIpWaitsForTheAcknowledgementOfItsOwnRequest)
{
    enum Script { ACK_OK, ACK_REFUSED, WRONG_ID_THEN_OK, JUNK_THEN_OK, SILENT, SEND_FAILS, NO_ACK_WANTED };
    struct Case {
        const char* name;
        Script script;
        int result;
        size_t sends;
    } cases[] = {
        {"acknowledged", ACK_OK, 1, 1},
        {"refused: no resend", ACK_REFUSED, 0, 1},
        {"another request's answer is ignored", WRONG_ID_THEN_OK, 1, 1},
        {"short and foreign answers are ignored", JUNK_THEN_OK, 1, 1},
        {"never answered: four sends", SILENT, 0, 4},
        {"send fails", SEND_FAILS, 0, 1},
        {"no acknowledgement wanted", NO_ACK_WANTED, 1, 1},
    };
    const std::uint8_t mac[6] = {0, 0x11, 0x1C, 0, 0, 1}, ip[4] = {10, 77, 1, 78}, mask[4] = {255, 255, 255, 0},
                       gw[4] = {0, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = std::make_shared<Wire>();
        w->sendFails = c.script == SEND_FAILS;
        w->onSend = [&, w](const Bytes& cmd) {
            // The id is taken from the command itself, because request ids run on from one object
            // to the next and cannot be fixed in the table.
            const std::uint16_t id = std::uint16_t((cmd[6] << 8) | cmd[7]);
            auto ack = [&](std::uint16_t status, std::uint16_t answerId) {
                return Bytes{std::uint8_t(status >> 8), std::uint8_t(status), 0xF0, 0x09, 0, 0,
                             std::uint8_t(answerId >> 8), std::uint8_t(answerId)};
            };
            switch (c.script) {
            case ACK_OK: w->Queue(ack(0, id)); break;
            case ACK_REFUSED: w->Queue(ack(0x8006, id)); break;
            case WRONG_ID_THEN_OK:
                // The foreign answer carries a refusal on purpose: if its id were not checked, the
                // exchange would return 0 instead of 1.
                w->Queue(ack(0x8006, std::uint16_t(id + 1)));
                w->Queue(ack(0, id));
                break;
            case JUNK_THEN_OK:
                w->Queue(Bytes{0, 0, 0xF0});
                // Right id but wrong port, again with a refusal, so that accepting it would change
                // the result. The three bytes before it are too short to be an answer.
                w->Queue(ack(0x8006, id), 3957);
                w->Queue(ack(0, id));
                break;
            // The remaining scripts queue nothing. SEND_FAILS does not even get here, as send()
            // returns before the callback.
            default: break;
            }
        };
        CGevForceIp force(std::make_unique<FakeTransport>(w));
        EXPECT_EQ(force.GevSetForceIpCustom(mac, ip, mask, gw, 0, 1, c.script == NO_ACK_WANTED ? 0 : 1), c.result);
        // Sent() locks the mutex itself, so it has to be called before the lock below is taken.
        EXPECT_EQ(w->Sent(), c.sends);
        std::lock_guard<std::mutex> l(w->m);
        ASSERT_FALSE(w->sent.empty());
        EXPECT_EQ(w->sent[0].size(), 64u);
        EXPECT_EQ(w->sent[0][1], c.script == NO_ACK_WANTED ? 0x10 : 0x11);
        for (const Bytes& b : w->sent)
            EXPECT_EQ(b, w->sent[0]);  // a resend is the same command
        if (c.script == WRONG_ID_THEN_OK)
            EXPECT_EQ(force.Counts().wrongId, 1u);
        // The two are the three-byte datagram and the one from port 3957.
        if (c.script == JUNK_THEN_OK)
            EXPECT_EQ(force.Counts().Ignored(), 2u);
    }
}

TEST_F(Gvcp, ForceIpRequestIdsCountOnAcrossObjects)
{
    // All zeros will do, since no acknowledgement is asked for and only the ids matter.
    const std::uint8_t mac[6] = {}, ip[4] = {}, mask[4] = {}, gw[4] = {};
    CGevForceIp a(std::make_unique<FakeTransport>(wire)), b(std::make_unique<FakeTransport>(wire));
    a.GevSetForceIpCustom(mac, ip, mask, gw, 0, 1, 0);
    b.GevSetForceIpCustom(mac, ip, mask, gw, 0, 1, 0);
    // The cast back to 16 bits lets the difference survive a wrap of the counter: 0 following
    // 65535 still gives 1.
    EXPECT_EQ(std::uint16_t(b.LastRequestId() - a.LastRequestId()), 1);
    std::lock_guard<std::mutex> l(wire->m);
    // Both objects write to the same wire, so the second packet is b's, and byte 7 is the low half
    // of its id.
    EXPECT_EQ(wire->sent[1][7], std::uint8_t(b.LastRequestId()));
}

// --- The subnet test and the choice of a new address ---

IpInterfaceRecord Interface(const char* name, const char* ip, const char* mask)
{
    IpInterfaceRecord r;
    std::strncpy(r.name, name, sizeof r.name - 1);
    const std::uint8_t mac[6] = {0x02, 0, 0, 0, 0, 0x05};
    std::memcpy(r.mac, mac, 6);
    const std::uint32_t a = Ip(ip), m = Ip(mask);
    for (int i = 0; i < 4; ++i) {
        r.ip[i] = std::uint8_t(a >> (24 - 8 * i));
        r.mask[i] = std::uint8_t(m >> (24 - 8 * i));
    }
    return r;
}

gvcp::gvcp_discovery_ack_s Device(const char* ip, const char* mask)
{
    gvcp::gvcp_discovery_ack_s a;
    const Bytes b = Ack(Ip(ip), Ip(mask), 9);
    // raw holds the acknowledgement as received, so the helper goes through the same bytes a
    // camera would send.
    std::memcpy(a.raw, b.data(), 256);
    return a;
}

TEST(GvcpSubnet, ACameraStaysOnlyInsideItsInterfacesSubnet)
{
    struct Case {
        const char* name;
        const char* camera;
        const char* cameraMask;
        const char* interfaceMask;
        int valid;
    } cases[] = {
        {"another subnet", "192.168.0.20", "255.255.255.0", "255.255.255.0", 0},
        {"inside, other mask", "192.168.1.20", "255.255.0.0", "255.255.255.0", 0},
        {"the interface's own address", "192.168.1.5", "255.255.255.0", "255.255.255.0", 0},
        {"inside", "192.168.1.20", "255.255.255.0", "255.255.255.0", 1},
        {"inside a /16", "192.168.7.9", "255.255.0.0", "255.255.0.0", 1},
    };
    for (const Case& c : cases) {
        CIpConfig config;
        config.AddInterface(Interface("st0", "192.168.1.5", c.interfaceMask));
        config.AddDevice(Device(c.camera, c.cameraMask), 0);
        EXPECT_EQ(config.IsDevIPValid(0), c.valid) << c.name;
        // Only device 0 exists. An index past the end or below zero must give 0, not read outside
        // the list.
        EXPECT_EQ(config.IsDevIPValid(1), 0);
        EXPECT_EQ(config.IsDevIPValid(-1), 0);
    }
    // Two interfaces: the camera heard on both is judged against each.
    CIpConfig two;
    two.AddInterface(Interface("st0", "192.168.1.5", "255.255.255.0"));
    two.AddInterface(Interface("st1", "192.168.0.5", "255.255.255.0"));
    two.AddDevice(Device("192.168.0.20", "255.255.255.0"), 0);
    two.AddDevice(Device("192.168.0.20", "255.255.255.0"), 1);
    EXPECT_EQ(two.IsDevIPValid(0), 0);
    EXPECT_EQ(two.IsDevIPValid(1), 1);
}

class GvcpNewAddress : public ::testing::Test {
protected:
    // The random source is shared beyond one test, and the one set below refers to local variables
    // of its test, so it must be dropped before another test draws from it.
    void TearDown() override { cameraip::SetRandomSource(nullptr); }
    // A config with one interface and one camera outside it; ARP answers from `used`, the force-IP
    // is captured.
    std::unique_ptr<CIpConfig> Config(const char* mask, std::vector<std::uint32_t> used, int probeResult = 1)
    {
        auto c = std::make_unique<CIpConfig>();
        c->AddInterface(Interface("st0", "192.168.1.5", mask));
        c->AddDevice(Device("10.9.9.9", "255.255.255.0"), 0);
        // used and probeResult are captured by value because the callback outlives this call. The
        // recorded probes live in the fixture, which outlives the config.
        c->arpProbe = [this, used, probeResult](unsigned target, unsigned sender, const unsigned char* mac, const char* name) {
            // The probe receives addresses in network order, and they are recorded in host order
            // to compare with Ip().
            probes.push_back(ntohl(target));
            EXPECT_EQ(ntohl(sender), Ip("192.168.1.5"));
            EXPECT_EQ(mac[5], 0x05);
            EXPECT_STREQ(name, "st0");
            // A negative result stands for a probe that could not be made and takes precedence
            // over the list of used addresses. Otherwise 0 means in use and 1 means free.
            if (probeResult < 0)
                return probeResult;
            for (std::uint32_t u : used)
                if (u == ntohl(target))
                    return 0;
            return 1;
        };
        c->sendForceIp = [this](unsigned address, const unsigned char* mac, const unsigned char* ip,
                                const unsigned char* m, const unsigned char* gw) {
            // Copies the bytes behind the pointers, so the test can check them after AutoSetIpAddr
            // has returned. The interface address arrives in host order, unlike the probe's.
            sent.push_back({address, Bytes(mac, mac + 6), Bytes(ip, ip + 4), Bytes(m, m + 4), Bytes(gw, gw + 4)});
            return true;
        };
        return c;
    }
    struct Sent {
        unsigned interfaceAddress;
        Bytes mac, ip, mask, gateway;
    };
    std::vector<std::uint32_t> probes;
    std::vector<Sent> sent;
};

TEST_F(GvcpNewAddress, AFreeRandomHostOfTheInterfacesSubnet)
{
    // The draws are really random here, so the range is checked over twenty rounds rather than on
    // one lucky value.
    for (int round = 0; round < 20; ++round) {
        probes.clear();
        sent.clear();
        auto c = Config("255.255.255.0", {});
        ASSERT_TRUE(c->AutoSetIpAddr(0));
        ASSERT_EQ(sent.size(), 1u);
        const Sent& s = sent[0];
        EXPECT_EQ(s.interfaceAddress, Ip("192.168.1.5"));
        EXPECT_EQ(s.mac, Bytes({0x00, 0x11, 0x1C, 0x00, 0x00, 9}));
        EXPECT_EQ(Bytes(s.ip.begin(), s.ip.begin() + 3), Bytes({192, 168, 1}));
        EXPECT_GE(s.ip[3], 10);
        EXPECT_LE(s.ip[3], 254);
        EXPECT_NE(s.ip[3], 5);
        EXPECT_EQ(s.mask, Bytes({255, 255, 255, 0}));
        EXPECT_EQ(s.gateway, Bytes({0, 0, 0, 0}));
        // With no address in use, the first candidate is probed once and taken; the address probed
        // must be the one finally chosen.
        EXPECT_EQ(probes, std::vector<std::uint32_t>{c->lastCandidate});
    }
}

TEST_F(GvcpNewAddress, UsedAddressesAreSkippedAndDoubtMeansNoMove)
{
    // Known draws: host bytes 77, then 78 (each candidate takes four draws, the last byte last).
    std::vector<unsigned> draws{0, 0, 0, 67, 0, 0, 0, 68};
    size_t next = 0;
    auto sequence = [&]() { return draws[next++ % draws.size()]; };
    struct Case {
        const char* name;
        const char* mask;
        std::vector<unsigned> draws;
        std::vector<std::uint32_t> used;
        int probe;
        bool moved;
        std::vector<std::uint32_t> probed;
        std::uint32_t address;
    } cases[] = {
        {"first in use, second free", "255.255.255.0", {0, 0, 0, 67, 0, 0, 0, 68}, {Ip("192.168.1.77")}, 1, true,
         {Ip("192.168.1.77"), Ip("192.168.1.78")}, Ip("192.168.1.78")},
        {"every candidate in use: nothing sent", "255.255.255.0", {0, 0, 0, 67}, {Ip("192.168.1.77")}, 1, false,
         std::vector<std::uint32_t>(5, Ip("192.168.1.77")), 0},
        {"the probe cannot be made: nothing sent", "255.255.255.0", {0, 0, 0, 67}, {}, -1, false, {Ip("192.168.1.77")}, 0},
        // /25: 128 & 0x7F is the network, 255 cannot be drawn, 244 & 0x7F = 116 is a host.
        {"network address drawn again", "255.255.255.128", {0, 0, 0, 118, 0, 0, 0, 234}, {}, 1, true,
         {Ip("192.168.1.116")}, Ip("192.168.1.116")},
        {"a /31 has no host to move to", "255.255.255.254", {0, 0, 0, 67}, {}, 1, false, {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // sequence refers to draws and next, so both are set anew for each row; a leftover
        // position would start the row in the middle of a candidate.
        draws = k.draws;
        next = 0;
        probes.clear();
        sent.clear();
        cameraip::SetRandomSource(sequence);
        auto c = Config(k.mask, k.used, k.probe);
        EXPECT_EQ(c->AutoSetIpAddr(0), k.moved);
        // Compares the order as well as the addresses. A candidate that is the network address is
        // passed over without a probe, so the /25 row lists only .116 and the /31 row none.
        EXPECT_EQ(probes, k.probed);
        // Stops the test on a mismatch, since sent[0] is read below.
        ASSERT_EQ(sent.size(), k.moved ? 1u : 0u);
        if (k.moved) {
            const std::uint32_t got = (std::uint32_t(sent[0].ip[0]) << 24) | (sent[0].ip[1] << 16) | (sent[0].ip[2] << 8) | sent[0].ip[3];
            EXPECT_EQ(got, k.address);
        }
    }
}

TEST(GvcpInterfaces, LoopbackMulticastAndUnsetAddressesAreNotUsed)
{
    struct Case {
        const char* address;
        bool usable;
    } cases[] = {{"127.0.0.1", false}, {"224.0.0.1", false}, {"0.1.2.3", false}, {"255.1.2.3", false},
                 {"192.168.1.5", true},  {"10.77.1.5", true},  {"127.0.0.2", true}};
    for (const Case& c : cases)
        EXPECT_EQ(cameraip::UsableAddress(Ip(c.address)), c.usable) << c.address;
}

// The development build: in the machine's own network namespace nothing is allowed, whatever the
// list of interfaces says; re-addressing returns at once.
TEST(GvcpGate, ClosedInTheMachinesOwnNamespace)
{
#ifdef CLEARMOULD_PANEL
    GTEST_SKIP() << "the panel build opens the gate";
#else
    // Everything below depends on this, so the test stops here if it runs inside a private
    // namespace.
    ASSERT_FALSE(gigegate::InPrivateNamespace());
    // Names the interfaces explicitly, so that the refusals below come from the namespace and not
    // from an empty list.
    gigegate::AllowInterfaces({"lo", "eth0"});
    EXPECT_FALSE(gigegate::Open());
    EXPECT_FALSE(gigegate::InterfaceAllowed("lo"));
    EXPECT_FALSE(gigegate::InterfaceAllowed("eth0"));
    EXPECT_EQ(RepairAllCameraIP(), 0);
    const std::uint8_t mac[6] = {};
    // -1 means that no probe was made, which callers must keep apart from 0, in use, and 1, free.
    EXPECT_EQ(arpping(inet_addr("127.0.0.2"), inet_addr("127.0.0.1"), mac, "lo"), -1);
    CBroadcastSocket socket(Ip("127.0.0.1"));
    EXPECT_FALSE(socket.HasSockets());
    EXPECT_EQ(socket.send("x", 1), -1);
    // The list is shared with the tests that follow, so it is emptied again.
    gigegate::AllowInterfaces({});
#endif
}

}  // namespace
