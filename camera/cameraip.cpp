/*
 * Finds cameras whose address does not fit the interface they answered on and gives them a new
 * one. RepairAllCameraIP drives one CIpConfig in a fixed order: DeviceEnumeInit fills the
 * interface table, RefreshDevList fills the device table from the discovery replies, then
 * IsDevIPValid decides and AutoSetIpAddr acts for one device index at a time. The deviceInterface
 * entry links a device to the interface that saw it. Addresses are compared and computed in host
 * order, while records, ARP frames and the arpProbe arguments carry network order.
 */
#include "camera/cameraip.h"

#include "camera/gevdiscovery.h"
#include "camera/gigegate.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glog/logging.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr const char* kMakerMark = "F622";

std::mutex gRandomMutex;
std::function<unsigned()> gRandom;

std::uint32_t hostOrder(const unsigned char* b)
{
    // The casts come before the shifts because a plain unsigned char promotes to int, and a first
    // byte of 128 or more shifted by 24 would reach the sign bit.
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

void toBytes(std::uint32_t v, unsigned char* b)
{
    b[0] = (unsigned char)(v >> 24);
    b[1] = (unsigned char)(v >> 16);
    b[2] = (unsigned char)(v >> 8);
    b[3] = (unsigned char)v;
}

std::string dotted(std::uint32_t hostAddress)
{
    in_addr a{htonl(hostAddress)};
    // inet_ntoa returns a shared static buffer; returning a std::string copies it, so two calls
    // can stand in one log line.
    return inet_ntoa(a);
}

// The hardware address of an interface, zero when it cannot be read.
void readMac(const char* name, unsigned char* mac)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return;
    ifreq r{};
    std::strncpy(r.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(fd, SIOCGIFHWADDR, &r) == 0)
        std::memcpy(mac, r.ifr_hwaddr.sa_data, 6);
    ::close(fd);
}

}  // namespace

namespace cameraip {

bool UsableAddress(std::uint32_t address)
{
    const unsigned first = address >> 24;
    return first != 0 && first != 255 && address != 0x7F000001u && address != 0xE0000001u;
}

void SetRandomSource(std::function<unsigned()> source)
{
    std::lock_guard<std::mutex> l(gRandomMutex);
    gRandom = std::move(source);
}

}  // namespace cameraip

// Both vectors get their full size here, so AddDevice writes by index and deviceCount alone tells
// which entries are valid.
CIpConfig::CIpConfig() : deviceList(size_t(kMaxDevices)), deviceInterface(size_t(kMaxDevices), 0)
{
    arpProbe = [](unsigned target, unsigned sender, const unsigned char* mac, const char* name) {
        return arpping(target, sender, mac, name);
    };
    sendForceIp = [this](unsigned address, const unsigned char* mac, const unsigned char* ip, const unsigned char* mask,
                         const unsigned char* gateway) {
        // The sender is kept in a member and replaced on each call, so it lives on until the next
        // command or the destructor.
        forceIp = std::make_unique<CGevForceIp>(address);
        return forceIp->GevSetForceIpCustom(mac, ip, mask, gateway, 0, 1, 1) == 1;
    };
}

// Defined here and not in the header, where CGevForceIp is only forward-declared and the
// unique_ptr could not delete it.
CIpConfig::~CIpConfig() { DeleteDiscovery(); }

void CIpConfig::DeleteDiscovery()
{
    for (CGevDiscovery*& d : discovery) {
        delete d;
        d = nullptr;
    }
}

int CIpConfig::AddInterface(const IpInterfaceRecord& record)
{
    if (interfaceCount >= kMaxInterfaces)
        return -1;
    interfaces[interfaceCount] = record;
    return interfaceCount++;
}

// interfaceIndex must name a filled entry of interfaces, since IsDevIPValid and AutoSetIpAddr
// index the table with it. Devices beyond the table's size are dropped silently.
void CIpConfig::AddDevice(const gvcp::gvcp_discovery_ack_s& ack, int interfaceIndex)
{
    if (deviceCount >= kMaxDevices)
        return;
    deviceList[size_t(deviceCount)] = ack;
    deviceInterface[size_t(deviceCount)] = interfaceIndex;
    ++deviceCount;
}

int CIpConfig::DeviceEnumeInit()
{
    DeleteDiscovery();
    interfaceCount = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    for (ifaddrs* a = list; a && interfaceCount < kMaxInterfaces; a = a->ifa_next) {
        // getifaddrs lists entries without an address too, so the pointer is tested before the
        // family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_netmask)
            continue;
        const std::uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        const std::uint32_t mask = ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
        if (!cameraip::UsableAddress(address))
            continue;
        if (!gigegate::InterfaceAllowed(a->ifa_name)) {
            LOG(INFO) << "GVCP: interface " << a->ifa_name << " not open to re-addressing";
            continue;
        }
        IpInterfaceRecord& r = interfaces[interfaceCount];
        // Clears what an earlier enumeration left in this slot: the name stays terminated after
        // strncpy, and the hardware address stays zero if readMac fails.
        r = IpInterfaceRecord();
        std::strncpy(r.name, a->ifa_name, sizeof r.name - 1);
        readMac(r.name, r.mac);
        toBytes(address, r.ip);
        toBytes(mask, r.mask);
        ++interfaceCount;
    }
    freeifaddrs(list);
    for (int i = 0; i < interfaceCount; ++i)
        if (!discovery[i])
            discovery[i] = new CGevDiscovery(kMakerMark, hostOrder(interfaces[i].ip));
    return interfaceCount;
}

int CIpConfig::RefreshDevList()
{
    // All requests go out before the single wait, so the collecting time is spent once and not
    // once per interface.
    for (int i = 0; i < interfaceCount; ++i)
        if (discovery[i])
            discovery[i]->SendDiscovery();
    std::this_thread::sleep_for(std::chrono::milliseconds(gvcp::timing().collectMs));
    deviceCount = 0;
    std::vector<gvcp::gvcp_discovery_ack_s> found(size_t(gvcp::kMaxDevices));
    for (int i = 0; i < interfaceCount; ++i) {
        if (!discovery[i])
            continue;
        const int n = discovery[i]->GetDiscoveryList(found.data());
        for (int k = 0; k < n; ++k)
            AddDevice(found[size_t(k)], i);
    }
    return deviceCount;
}

int CIpConfig::IsDevIPValid(int device)
{
    if (device < 0 || device >= deviceCount)
        return 0;
    const gvcp::gvcp_discovery_ack_s& ack = deviceList[size_t(device)];
    const IpInterfaceRecord& r = interfaces[deviceInterface[size_t(device)]];
    const std::uint32_t d = ack.ipValue(), dm = ack.maskValue();
    const std::uint32_t a = hostOrder(r.ip), m = hostOrder(r.mask);
    if (d == a)
        return 0;
    // The camera's own mask on its side: a camera inside the subnet with another mask moves too.
    return (a & m) == (d & dm) ? 1 : 0;
}

bool CIpConfig::AutoSetIpAddr(int device)
{
    lastCandidate = 0;
    if (device < 0 || device >= deviceCount)
        return false;
    const gvcp::gvcp_discovery_ack_s& ack = deviceList[size_t(device)];
    const IpInterfaceRecord& r = interfaces[deviceInterface[size_t(device)]];
    const std::uint32_t a = hostOrder(r.ip), m = hostOrder(r.mask);

    std::function<unsigned()> random;
    {
        // The source is copied under the lock and called outside it, so SetRandomSource may
        // replace it while this call keeps its own copy.
        std::lock_guard<std::mutex> l(gRandomMutex);
        random = gRandom;
    }
    std::minstd_rand seeded(GetTickCount());
    auto draw = [&]() -> unsigned { return random ? random() : unsigned(seeded()); };

    bool free = false;
    std::uint32_t candidate = 0;
    for (int attempt = 0; attempt < 5 && !free; ++attempt) {
        bool drawn = false;
        for (int k = 0; k < 100 && !drawn; ++k) {
            std::uint32_t bytes = 0;
            // Each byte falls in 10 to 254; a draw of 300 gives 300 % 245 + 10 = 65.
            for (int b = 0; b < 4; ++b)
                bytes = (bytes << 8) | (draw() % 245u + 10u);
            candidate = (bytes & ~m) | (a & m);
            // Not the interface itself, nor the subnet's network or broadcast address (masks
            // narrower than /24 can draw them).
            const std::uint32_t host = candidate & ~m;
            drawn = candidate != a && host != 0 && host != ~m;
        }
        // Masks of /31 and /32 leave no acceptable host part, so every attempt ends here and the
        // camera stays where it is.
        if (!drawn)
            continue;
        const int probe = arpProbe(htonl(candidate), htonl(a), r.mac, r.name);
        if (probe < 0) {
            LOG(WARNING) << "GVCP: cannot tell whether " << dotted(candidate) << " is free on " << r.name
                         << "; camera at " << dotted(ack.ipValue()) << " not moved";
            return false;
        }
        free = probe != 0;
    }
    if (!free) {
        LOG(WARNING) << "GVCP: no free address found on " << r.name << "; camera at " << dotted(ack.ipValue())
                     << " not moved";
        return false;
    }
    // Set before the command is sent, so it keeps the chosen address even when the camera does not
    // acknowledge it.
    lastCandidate = candidate;
    unsigned char ip[4], mask[4];
    const unsigned char gateway[4] = {0, 0, 0, 0};
    toBytes(candidate, ip);
    toBytes(m, mask);
    const bool done = sendForceIp(a, ack.mac(), ip, mask, gateway);
    LOG(INFO) << "GVCP: camera at " << dotted(ack.ipValue()) << " on " << r.name << (done ? " moved to " : " did not take ")
              << dotted(candidate);
    return done;
}

// Returns -1 when no interface can be used, 0 when the gate is closed or no camera answers,
// otherwise the number of cameras that acknowledged their move.
int RepairAllCameraIP()
{
    // The development build never touches the machine's network (camera/gigegate.h).
    if (!gigegate::Open())
        return 0;
    auto config = std::make_unique<CIpConfig>();
    if (config->DeviceEnumeInit() <= 0)
        return -1;
    if (config->RefreshDevList() == 0)
        return 0;
    int moved = 0;
    for (int d = 0; d < config->deviceCount; ++d)
        if (config->IsDevIPValid(d) == 0 && config->AutoSetIpAddr(d))
            ++moved;
    return moved;
}

int arpping(unsigned int target, unsigned int senderAddress, const unsigned char* senderMac, const char* interfaceName)
{
    if (!interfaceName || !senderMac || !gigegate::InterfaceAllowed(interfaceName))
        return -1;
    const unsigned index = if_nametoindex(interfaceName);
    if (index == 0)
        return -1;
    const int fd = ::socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ARP));
    if (fd < 0)
        return -1;
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_ARP);
    link.sll_ifindex = int(index);
    // Binding to the interface index limits reception to ARP frames of this interface; replies
    // seen on another one say nothing about this subnet.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&link), sizeof link) != 0) {
        ::close(fd);
        return -1;
    }

    // A 60-byte Ethernet frame: broadcast, ARP request for the target.
    unsigned char frame[60] = {};
    std::memset(frame, 0xFF, 6);
    std::memcpy(frame + 6, senderMac, 6);
    frame[12] = 0x08, frame[13] = 0x06;
    frame[14] = 0x00, frame[15] = 0x01;  // Ethernet
    frame[16] = 0x08, frame[17] = 0x00;  // IPv4
    frame[18] = 6, frame[19] = 4;
    frame[20] = 0x00, frame[21] = 0x01;  // request
    std::memcpy(frame + 22, senderMac, 6);
    // Both addresses are already in network order and are copied unchanged. Bytes 32 to 37, the
    // target's hardware address, stay zero because it is what the request asks for.
    std::memcpy(frame + 28, &senderAddress, 4);
    std::memcpy(frame + 38, &target, 4);
    link.sll_halen = 6;
    std::memset(link.sll_addr, 0xFF, 6);
    if (::sendto(fd, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&link), sizeof link) != ssize_t(sizeof frame)) {
        ::close(fd);
        return -1;
    }

    int result = 1;
    // The deadline is fixed once, so unrelated ARP traffic cannot prolong the wait: with 1000 ms
    // allowed, a foreign frame after 400 ms leaves 600 for the next poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gvcp::timing().arpWaitMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready == 0)
            break;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            result = 0;  // cannot tell: counted as in use
            break;
        }
        unsigned char in[1514];
        const ssize_t n = ::recv(fd, in, sizeof in, 0);
        if (n < 0) {
            // A failed read counts as in use, so AutoSetIpAddr tries another candidate instead of
            // taking an unproven one.
            result = 0;
            break;
        }
        // An ARP reply to us from the target address: the address is in use.
        if (n >= 42 && in[12] == 0x08 && in[13] == 0x06 && in[20] == 0x00 && in[21] == 0x02 &&
            std::memcmp(in + 32, senderMac, 6) == 0 && std::memcmp(in + 28, &target, 4) == 0) {
            result = 0;
            break;
        }
    }
    ::close(fd);
    return result;
}
