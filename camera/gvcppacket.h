#pragma once
// GVCP packets as the station's GigE camera re-addressing speaks them (UDP port 3956): the discovery
// command and its acknowledgement (the GigE Vision DISCOVERY_ACK), and the force-IP command of the
// camera maker's own command set (0xF008) with its acknowledgement (0xF009). Every multi-byte field
// is big-endian; offsets are from the start of the UDP payload.
//
// Replies come from the network and are checked before anything is read from them: a discovery
// acknowledgement must be exactly 256 bytes from port 3956 with answer 0x0003, status 0 and length
// 248; a force-IP acknowledgement at least its 8-byte header from port 3956 and at most the 576
// bytes a GVCP datagram may hold. What fails is dropped and counted by its kind.
//
// Header only and free of Qt, so that the fuzz target (tests/fuzz/fuzz_gvcp_reply.cpp) builds it alone.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gvcp {

constexpr std::uint16_t kPort = 3956;
constexpr std::uint16_t kDiscoveryCommand = 0x0002;
constexpr std::uint16_t kDiscoveryAnswer = 0x0003;
constexpr std::uint16_t kForceIpCommand = 0xF008;
constexpr std::uint16_t kForceIpAnswer = 0xF009;
constexpr int kHeaderSize = 8;
constexpr int kDiscoveryAckSize = 256;
constexpr int kDiscoveryPayload = 248;
constexpr int kForceIpSize = 64;
constexpr int kForceIpPayload = 0x38;
constexpr int kLargestDatagram = 576;  // the largest GVCP datagram
constexpr int kMaxDevices = 250;       // cameras one discovery object lists
constexpr int kMarkSize = 48;

inline std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
inline void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

// The GVCP command header: key 0x42, flags, command, length of what follows, request id.
struct gvcp_cmd_head_s {
    std::uint8_t key = 0x42;
    std::uint8_t flags = 0x11;  // 0x11: acknowledge required, by broadcast allowed; 0x10: none wanted
    std::uint16_t command = 0;
    std::uint16_t length = 0;
    std::uint16_t reqId = 0;

    void Write(std::uint8_t* p) const
    {
        p[0] = key;
        p[1] = flags;
        Put16(p + 2, command);
        Put16(p + 4, length);
        Put16(p + 6, reqId);
    }
};

// A discovery acknowledgement, stored whole; the fields the station reads.
struct gvcp_discovery_ack_s {
    std::uint8_t raw[kDiscoveryAckSize] = {};

    std::uint16_t status() const { return Get16(raw); }
    std::uint16_t answer() const { return Get16(raw + 2); }
    std::uint16_t length() const { return Get16(raw + 4); }
    const std::uint8_t* mac() const { return raw + 18; }   // 2 high bytes, then 4 low bytes
    const std::uint8_t* ip() const { return raw + 44; }    // current address, network order
    const std::uint8_t* mask() const { return raw + 60; }  // current subnet mask, network order
    const std::uint8_t* mark() const { return raw + 176; } // manufacturer-specific information
    std::uint32_t ipValue() const { return (std::uint32_t(ip()[0]) << 24) | (ip()[1] << 16) | (ip()[2] << 8) | ip()[3]; }
    std::uint32_t maskValue() const
    {
        return (std::uint32_t(mask()[0]) << 24) | (mask()[1] << 16) | (mask()[2] << 8) | mask()[3];
    }
};
static_assert(sizeof(gvcp_discovery_ack_s) == kDiscoveryAckSize);

// The discovery command: the header alone.
inline std::array<std::uint8_t, kHeaderSize> DiscoveryCommand(std::uint16_t reqId)
{
    std::array<std::uint8_t, kHeaderSize> b{};
    gvcp_cmd_head_s h;
    h.command = kDiscoveryCommand;
    h.length = 0;
    h.reqId = reqId;
    h.Write(b.data());
    return b;
}

// The maker's force-IP command: MAC (6 bytes as the acknowledgement holds it), new address, mask
// and gateway (4 bytes each, network order), two option bytes, zero to 64 bytes.
inline std::array<std::uint8_t, kForceIpSize> ForceIpCommand(std::uint16_t reqId, const std::uint8_t* mac,
                                                             const std::uint8_t* ip, const std::uint8_t* mask,
                                                             const std::uint8_t* gateway, std::uint8_t option1,
                                                             std::uint8_t option2, bool acknowledge)
{
    std::array<std::uint8_t, kForceIpSize> b{};
    gvcp_cmd_head_s h;
    h.flags = acknowledge ? 0x11 : 0x10;
    h.command = kForceIpCommand;
    h.length = kForceIpPayload;
    h.reqId = reqId;
    h.Write(b.data());
    std::memcpy(b.data() + 8, mac, 6);
    std::memcpy(b.data() + 14, ip, 4);
    std::memcpy(b.data() + 18, mask, 4);
    std::memcpy(b.data() + 22, gateway, 4);
    b[26] = option1;
    b[27] = option2;
    return b;
}

// What became of one received datagram.
enum class Verdict {
    Accepted,
    Short,        // shorter than the packet it claims to be
    Oversized,    // longer than the packet (or than any GVCP datagram)
    Malformed,    // wrong answer code, status or length field
    ForeignPort,  // not sent from port 3956
    WrongId,      // an acknowledgement of another request
    Filtered,     // a camera of another maker
    Duplicate,    // a camera listed already (seen again)
    Full,         // the list holds kMaxDevices cameras already
};

// Dropped and accepted replies by kind; read by tests and the diagnostic log.
struct ReplyCounts {
    std::atomic<unsigned> accepted{0}, shortPackets{0}, oversized{0}, malformed{0}, foreignPort{0}, wrongId{0},
        filtered{0}, duplicates{0}, full{0};

    void Count(Verdict v)
    {
        switch (v) {
        case Verdict::Accepted: ++accepted; break;
        case Verdict::Short: ++shortPackets; break;
        case Verdict::Oversized: ++oversized; break;
        case Verdict::Malformed: ++malformed; break;
        case Verdict::ForeignPort: ++foreignPort; break;
        case Verdict::WrongId: ++wrongId; break;
        case Verdict::Filtered: ++filtered; break;
        case Verdict::Duplicate: ++duplicates; break;
        case Verdict::Full: ++full; break;
        }
    }
    // Datagrams ignored as not well-formed (short, oversized, malformed, foreign port).
    unsigned Ignored() const { return shortPackets + oversized + malformed + foreignPort; }
};

// `length` is the datagram's whole length (it may exceed the bytes in `data`, which then hold its
// beginning); `data` holds min(length, room) bytes.
inline Verdict CheckDiscoveryAck(const std::uint8_t* data, std::size_t length, std::uint16_t sourcePort)
{
    if (sourcePort != kPort)
        return Verdict::ForeignPort;
    if (length < std::size_t(kDiscoveryAckSize))
        return Verdict::Short;
    if (length > std::size_t(kDiscoveryAckSize))
        return Verdict::Oversized;
    if (Get16(data) != 0 || Get16(data + 2) != kDiscoveryAnswer || Get16(data + 4) != kDiscoveryPayload)
        return Verdict::Malformed;
    return Verdict::Accepted;
}

// A force-IP acknowledgement answering request `reqId`; *status receives its status on Accepted.
inline Verdict CheckForceIpAck(const std::uint8_t* data, std::size_t length, std::uint16_t sourcePort,
                               std::uint16_t reqId, int* status)
{
    if (sourcePort != kPort)
        return Verdict::ForeignPort;
    if (length < std::size_t(kHeaderSize))
        return Verdict::Short;
    if (length > std::size_t(kLargestDatagram))
        return Verdict::Oversized;
    if (Get16(data + 2) != kForceIpAnswer)
        return Verdict::Malformed;
    if (Get16(data + 6) != reqId)
        return Verdict::WrongId;
    if (status)
        *status = Get16(data);
    return Verdict::Accepted;
}

// The cameras one discovery object has heard, in the order they first answered. Not locked: its
// owner locks around every call.
class DeviceList {
public:
    // Adds a checked acknowledgement (kDiscoveryAckSize bytes) heard at `now` (ms). A set filter
    // drops a camera whose manufacturer-specific information does not begin with it; a camera with
    // the MAC and address of a listed one only renews that entry's time.
    Verdict Add(const std::uint8_t* ack, const char* filter, std::uint32_t now)
    {
        gvcp_discovery_ack_s a;
        std::memcpy(a.raw, ack, kDiscoveryAckSize);
        if (filter) {
            const std::size_t n = strnlen(filter, kMarkSize);
            if (std::memcmp(a.mark(), filter, n) != 0)
                return Verdict::Filtered;
        }
        for (unsigned i = 0; i < count_; ++i)
            if (valid_[i] && std::memcmp(list_[i].mac(), a.mac(), 6) == 0 && std::memcmp(list_[i].ip(), a.ip(), 4) == 0) {
                seen_[i] = now;
                return Verdict::Duplicate;
            }
        if (count_ >= unsigned(kMaxDevices))
            return Verdict::Full;
        list_[count_] = a;
        valid_[count_] = 1;
        seen_[count_] = now;
        ++count_;
        return Verdict::Accepted;
    }
    void Clear()
    {
        count_ = 0;
        std::memset(valid_, 0, sizeof valid_);
        std::memset(seen_, 0, sizeof seen_);
    }
    // Copies the valid entries in order into `out` (room for kMaxDevices); returns their number.
    int Copy(gvcp_discovery_ack_s* out) const
    {
        int n = 0;
        for (unsigned i = 0; i < count_; ++i)
            if (valid_[i])
                out[n++] = list_[i];
        return n;
    }
    unsigned Count() const { return count_; }
    std::uint32_t LastSeen(unsigned i) const { return i < count_ ? seen_[i] : 0; }

private:
    gvcp_discovery_ack_s list_[kMaxDevices];
    std::uint32_t valid_[kMaxDevices] = {};
    std::uint32_t seen_[kMaxDevices] = {};
    unsigned count_ = 0;
};

}  // namespace gvcp
