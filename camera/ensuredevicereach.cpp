/*
 * Brings GigE cameras into the subnet of the network interface they are seen on. EnsureDeviceReach
 * reads the interfaces through GetNetInfo, compares each camera's subnet with its interface's, and
 * where they differ lets bChooseNoUseIp ping for a free address and DoForceIp write it. Addresses
 * are handled in host byte order, with the first octet in the highest byte. The source set by
 * SetNetInfoSource, if there is one, replaces the system's interface list.
 */
#include "camera/ensuredevicereach.h"

#include "camera/gigegate.h"
#include "platform/commandrunner.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex gSourceMutex;
std::function<int(_ALL_NET_INFO*)> gNetInfoSource;

enum class Ping { Free, Used, Unknown };

// A ping of one address with a 1 s deadline. It tells only when it ran: a reply line ("ttl") means
// in use; no reply with ping's own "no reply" exit code 1 means free; anything else (not
// installed, not started, recorded instead of run) cannot tell.
Ping ping(const char* address)
{
    const platform::CommandResult r =
        platform::runner().run(QStringLiteral("ping"), {QString::fromLatin1(address), QStringLiteral("-w"), QStringLiteral("1")}, 3000);
    if (r.output.toLower().contains("ttl"))
        return Ping::Used;
    return r.exitCode == 1 ? Ping::Free : Ping::Unknown;
}

}  // namespace

namespace ensurereach {
void SetNetInfoSource(std::function<int(_ALL_NET_INFO*)> source)
{
    std::lock_guard<std::mutex> l(gSourceMutex);
    gNetInfoSource = std::move(source);
}
}  // namespace ensurereach

int GetNetInfo(_ALL_NET_INFO* info)
{
    if (!info)
        return -1;
    std::function<int(_ALL_NET_INFO*)> source;
    {
        // The source is copied under the lock and called outside it, so a slow source does not
        // block SetNetInfoSource.
        std::lock_guard<std::mutex> l(gSourceMutex);
        source = gNetInfoSource;
    }
    std::memset(info, 0, sizeof *info);
    if (source)
        return source(info);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return -1;
    // The table is filled up to 64 entries; further interfaces are dropped.
    for (ifaddrs* a = list; a && info->count < 64; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        _ALL_NET_INFO_ITEM& item = info->info[info->count++];
        std::strncpy(item.name, a->ifa_name, sizeof item.name - 1);
        item.address = ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        item.mask = a->ifa_netmask ? ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr) : 0;
    }
    freeifaddrs(list);
    return 0;
}

char* getStrIp(unsigned long address, char* text)
{
    std::snprintf(text, 16, "%lu.%lu.%lu.%lu", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                  address & 0xFF);
    return text;
}

// An address whose ping could not tell counts as not free.
int IsFreeIp(const char* address) { return ping(address) == Ping::Free ? 1 : 0; }

// Tries the host numbers from start up to 254, then from start - 1 down to 1: start 200 goes
// 200..254, then 199..1. Returns 1 at the first free one; otherwise 0, with chosen left untouched.
int bChooseNoUseIp(unsigned int network, unsigned int start, unsigned int* chosen, unsigned int mask,
                   unsigned int interfaceAddress)
{
    start = std::clamp(start, 1u, 254u);
    // With a mask narrower than /24 the /24 holds addresses of other subnets.
    const bool narrow = (mask & 0xFFu) != 0;
    const unsigned subnet = interfaceAddress & mask;
    auto usable = [&](unsigned n) {
        if (!narrow)
            return true;
        const unsigned a = network + n;
        const unsigned host = a & ~mask;
        // With a mask ending in 128 and the interface at host 10, hosts 1..126 except 10 pass: 0
        // is the network, 127 the broadcast address and 128 upwards another subnet.
        return (a & mask) == subnet && host != 0 && host != (~mask) && a != interfaceAddress;
    };
    auto tryHost = [&](unsigned n, bool* stop) {
        char text[16];
        getStrIp(network + n, text);
        const Ping p = ping(text);
        std::printf("nSetDeviceIp: %s, bFreeIp: %d\n", text, p == Ping::Free ? 1 : 0);
        std::fflush(stdout);
        // An undecided ping ends the whole search, so no address is assigned on a guess.
        if (p == Ping::Unknown)
            *stop = true;
        return p == Ping::Free;
    };
    bool stop = false;
    for (unsigned n = start; n <= 254 && !stop; ++n)
        if (usable(n) && tryHost(n, &stop)) {
            *chosen = network + n;
            return 1;
        }
    for (unsigned n = start - 1; n >= 1 && !stop; --n)
        if (usable(n) && tryHost(n, &stop)) {
            *chosen = network + n;
            return 1;
        }
    return 0;
}

int DoForceIp(hikvision::MV_CC_DEVICE_INFO* device, unsigned int address, unsigned int mask, unsigned int gateway)
{
    using namespace hikvision;
    void* handle = nullptr;
    int r = MV_CC_CreateHandle(&handle, device);
    if (r != MV_OK) {
        std::printf("1 MV_CC_CreateHandle fail! nRet [%x]\n", unsigned(r));
        return 0;
    }
    r = MV_GIGE_ForceIpEx(handle, address, mask, gateway);
    if (r != MV_OK) {
        std::printf("1 MV_GIGE_ForceIpEx fail! nRet [%x]\n", unsigned(r));
        MV_CC_DestroyHandle(handle);
        return 0;
    }
    r = MV_CC_DestroyHandle(handle);
    if (r != MV_OK) {
        std::printf("1 MV_CC_DestroyHandle fail! nRet [%x]\n", unsigned(r));
        return 0;
    }
    return 1;
}

int EnsureDeviceReach()
{
    using namespace hikvision;
    _ALL_NET_INFO info;
    if (GetNetInfo(&info) != 0)
        return -1;
    MV_CC_DEVICE_INFO_LIST list;
    if (MV_CC_EnumDevices(MV_GIGE_DEVICE, &list) != MV_OK || list.nDeviceNum == 0)
        return 0;
    int counted = 0;
    for (unsigned i = 0; i < list.nDeviceNum; ++i) {
        MV_CC_DEVICE_INFO* dev = list.pDeviceInfo[i];
        if (!dev || dev->nTLayerType != MV_GIGE_DEVICE)
            continue;
        const unsigned h = dev->stGigEInfo.nNetExport, d = dev->stGigEInfo.nCurrentIp;
        unsigned m = dev->stGigEInfo.nCurrentSubNetMask;
        // Prefers the mask of the interface that sees the camera; the camera's own stands if no
        // address matches.
        for (int k = 0; k < info.count; ++k)
            if (info.info[k].address == h)
                m = info.info[k].mask;  // the last interface with that address
        if ((m & d) != (m & h)) {
            unsigned chosen = 0;
            const unsigned network = h & 0xFFFFFF00u;
            // The search starts at the camera's present host number, so 57 stays 57 if it is free
            // in the new network. Host 254 is set as gateway.
            if (bChooseNoUseIp(network, d & 0xFFu, &chosen, m, h) && DoForceIp(dev, chosen, m, network | 254u) == 1)
                ++counted;
        } else if (MV_CC_IsDeviceAccessible(dev, MV_ACCESS_EXCLUSIVE)) {
            ++counted;
        }
    }
    // The number of listed devices not made reachable: 3 listed and 2 counted gives 1. 0 also
    // stands for a failed or empty listing, -1 for unreadable interfaces.
    return int(list.nDeviceNum) - counted;
}
