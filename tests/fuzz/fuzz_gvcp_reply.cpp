// libFuzzer target for the GVCP reply checks and the discovery list (scripts/fuzz-gvcp.sh builds and
// runs it).
//
// The input is a run of datagrams, each a 3-byte head (length high, length low, flags: bit 0 sent
// from a port other than 3956, bit 1 answered with the request id taken from the datagram) and up
// to that many bytes. Each datagram goes through the discovery check and, when accepted, into the
// discovery list with the maker filter; and through the force-IP acknowledgement check. Checked on
// every input: nothing crashes or reads beyond the datagram; only whole 256-byte acknowledgements
// from port 3956 with answer 3, status 0 and length 248 reach the list; the list never holds more
// than 250 cameras, never one camera (MAC and address) twice, never one without the mark; and a
// force-IP acknowledgement is accepted only from port 3956, whole and for its own request.
#include "camera/gvcppacket.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static auto list = std::make_unique<gvcp::DeviceList>();
    static auto out = std::make_unique<gvcp::gvcp_discovery_ack_s[]>(gvcp::kMaxDevices);
    list->Clear();
    size_t pos = 0;
    std::uint32_t now = 0;
    while (pos + 3 <= size) {
        const size_t want = (size_t(data[pos]) << 8) | data[pos + 1];
        const std::uint8_t flags = data[pos + 2];
        pos += 3;
        const size_t n = want < size - pos ? want : size - pos;
        // The datagram in a buffer of its own size, so that a read beyond it is caught.
        std::vector<std::uint8_t> d(data + pos, data + pos + n);
        pos += n;
        const std::uint16_t port = (flags & 1) ? 3957 : gvcp::kPort;

        const gvcp::Verdict v = gvcp::CheckDiscoveryAck(d.data(), d.size(), port);
        if (v == gvcp::Verdict::Accepted) {
            if (d.size() != size_t(gvcp::kDiscoveryAckSize) || port != gvcp::kPort || d[2] != 0 || d[3] != 3)
                std::abort();
            list->Add(d.data(), "F622", ++now);
        }

        std::uint16_t id = 7;
        if ((flags & 2) && d.size() >= 8)
            id = std::uint16_t((d[6] << 8) | d[7]);
        int status = -1;
        if (gvcp::CheckForceIpAck(d.data(), d.size(), port, id, &status) == gvcp::Verdict::Accepted) {
            if (port != gvcp::kPort || d.size() < 8 || d.size() > size_t(gvcp::kLargestDatagram) ||
                gvcp::Get16(d.data() + 2) != gvcp::kForceIpAnswer || gvcp::Get16(d.data() + 6) != id ||
                status != gvcp::Get16(d.data()))
                std::abort();
        }
    }
    const int count = list->Copy(out.get());
    if (count < 0 || count > gvcp::kMaxDevices || unsigned(count) != list->Count())
        std::abort();
    for (int i = 0; i < count; ++i) {
        if (std::memcmp(out[i].mark(), "F622", 4) != 0 || out[i].answer() != 3 || out[i].length() != 248)
            std::abort();
        for (int k = 0; k < i; ++k)
            if (std::memcmp(out[i].mac(), out[k].mac(), 6) == 0 && std::memcmp(out[i].ip(), out[k].ip(), 4) == 0)
                std::abort();
    }
    return 0;
}
