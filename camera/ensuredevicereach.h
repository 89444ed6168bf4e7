#pragma once
// Re-addressing of Hikvision GigE cameras through their SDK (EnsureDeviceReach, camera/gigegate.h),
// before every Hikvision enumeration: a camera whose address lies outside the subnet of the panel
// interface it was found on gets a free address in that subnet, near its old host number, tested
// free with ping, and the gateway .254 of that subnet.
//
// Pings run through the command runner (platform/commandrunner.h): the development build records
// them, so there nothing is free and nothing moves. An address counts as free only when ping ran
// and got no reply; when ping cannot tell, the search ends without moving the camera.
#include "sdk/hikvision.h"

#include <functional>

struct _ALL_NET_INFO_ITEM {
    char name[256];
    unsigned int address;  // host byte order
    unsigned int mask;     // host byte order
};

struct _ALL_NET_INFO {
    int count;
    _ALL_NET_INFO_ITEM info[64];
};

// Every interface with an IPv4 address (at most 64); 0, or -1 for a null argument or when the
// interface list cannot be read.
int GetNetInfo(_ALL_NET_INFO* info);
// Searches a free host number in the /24 network `network` (last octet 0), from `start` upward to
// 254, then downward from start - 1 to 1 (a start of 0 or 255 is taken as 1 or 254; each host is
// tried once). With a mask narrower than /24 only the hosts of the interface's own subnet
// (`interfaceAddress` AND `mask`) are tried, not its network and broadcast addresses. Returns 1
// with the address in *chosen, 0 when none was free or ping could not tell.
int bChooseNoUseIp(unsigned int network, unsigned int start, unsigned int* chosen, unsigned int mask = 0xFFFFFF00u,
                   unsigned int interfaceAddress = 0);
// 1 when a ping of the dotted address got no reply within 1 s.
int IsFreeIp(const char* address);
// The dotted text of a host-order address, written into `text` (room for 16) and returned.
char* getStrIp(unsigned long address, char* text);
// Sets the camera's address through the SDK; 1 when it was set.
int DoForceIp(hikvision::MV_CC_DEVICE_INFO* device, unsigned int address, unsigned int mask, unsigned int gateway);

namespace ensurereach {
// Tests hand in the interface table GetNetInfo returns; an empty function restores the system's.
void SetNetInfoSource(std::function<int(_ALL_NET_INFO*)> source);
}  // namespace ensurereach
