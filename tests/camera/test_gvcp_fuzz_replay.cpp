// The GVCP fuzz target (tests/fuzz/fuzz_gvcp_reply.cpp, run with libFuzzer by scripts/fuzz-gvcp.sh)
// replayed without libFuzzer on every build: its seeds, 300 cameras (the list stops at 250), one
// camera answering over and over, and byte-wise mutations of the seeds. The target aborts when a
// datagram it checks breaks an invariant, so this keeps the target building and its checks holding.
#include "camera/gvcppacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Ack(std::uint8_t macLow, std::uint8_t ipLow, const char* mark = "F622")
{
    Bytes a(256, 0);
    a[3] = 3;
    a[5] = 248;
    a[7] = 1;
    const std::uint8_t mac[6] = {0, 0x11, 0x1c, 0, 1, macLow};
    std::memcpy(&a[18], mac, 6);
    const std::uint8_t ip[4] = {192, 168, 0, ipLow}, mask[4] = {255, 255, 255, 0};
    std::memcpy(&a[44], ip, 4);
    std::memcpy(&a[60], mask, 4);
    std::memcpy(&a[176], mark, std::strlen(mark));
    return a;
}

// One datagram as the target reads it: length (2 bytes), flags, the bytes.
void Record(Bytes& into, const Bytes& d, std::uint8_t flags = 0)
{
    into.push_back(std::uint8_t(d.size() >> 8));
    into.push_back(std::uint8_t(d.size()));
    into.push_back(flags);
    into.insert(into.end(), d.begin(), d.end());
}

int Feed(const Bytes& input) { return LLVMFuzzerTestOneInput(input.data(), input.size()); }

TEST(GvcpFuzzReplay, SeedsManyCamerasAndMutationsKeepTheInvariants)
{
    const Bytes force = {0, 0, 0xf0, 0x09, 0, 0, 0, 7};
    std::vector<Bytes> seeds;
    {
        Bytes s;
        const Bytes ack = Ack(1, 20);
        Record(s, ack);
        Record(s, ack);
        Record(s, Bytes(ack.begin(), ack.begin() + 200));
        seeds.push_back(s);
    }
    {
        Bytes s;
        Record(s, force);
        Record(s, Bytes(force.begin(), force.begin() + 5));
        Record(s, force, 1);
        Record(s, force, 2);
        seeds.push_back(s);
    }
    {
        // 300 cameras, every other one also answering a second time and with a foreign mark.
        Bytes s;
        for (int i = 0; i < 300; ++i) {
            Record(s, Ack(std::uint8_t(i), std::uint8_t(i / 256 + 1)));
            if (i % 2 == 0) {
                Record(s, Ack(std::uint8_t(i), std::uint8_t(i / 256 + 1)));
                Record(s, Ack(std::uint8_t(i), 99, "X999"));
            }
        }
        seeds.push_back(s);
    }
    for (const Bytes& s : seeds)
        EXPECT_EQ(Feed(s), 0);

    std::mt19937 random(1);
    for (int round = 0; round < 3000; ++round) {
        Bytes m = seeds[size_t(round) % seeds.size()];
        const int edits = 1 + int(random() % 16);
        for (int e = 0; e < edits && !m.empty(); ++e) {
            switch (random() % 3) {
            case 0: m[random() % m.size()] = std::uint8_t(random()); break;
            case 1: m.erase(m.begin() + long(random() % m.size())); break;
            default: m.insert(m.begin() + long(random() % (m.size() + 1)), std::uint8_t(random())); break;
            }
        }
        ASSERT_EQ(Feed(m), 0) << "round " << round;
    }
}

}  // namespace
