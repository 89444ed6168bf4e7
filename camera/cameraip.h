#pragma once
// GigE re-addressing over GVCP at start-up (RepairAllCameraIP, camera/gigegate.h): on every usable
// IPv4 interface the cameras carrying the maker mark "F622" are discovered, and each one outside
// its interface's subnet is moved to a free random address inside it with the maker's force-IP
// command. An address is free when nobody answers an ARP request for it within a second.
//
// Where the probe cannot tell (no packet socket, no privilege) or no free address is found, the
// camera is not moved: an address conflict on the machine network is worse than a camera that
// stays out of reach.
#include "camera/gvcppacket.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CGevDiscovery;
class CGevForceIp;

// One interface: name, hardware address, IPv4 address and mask (network byte order).
struct IpInterfaceRecord {
    char name[256] = {};
    unsigned char mac[6] = {};
    unsigned char ip[4] = {};
    unsigned char mask[4] = {};
};

class CIpConfig {
public:
    enum { kMaxInterfaces = 32, kMaxDevices = kMaxInterfaces * gvcp::kMaxDevices };

    CIpConfig();
    ~CIpConfig();
    CIpConfig(const CIpConfig&) = delete;
    CIpConfig& operator=(const CIpConfig&) = delete;

    // Reads the interfaces (those the gate allows) and makes their discovery objects; returns the
    // interface count (0 when there is none or the list cannot be read).
    int DeviceEnumeInit();
    // One discovery pass on every interface; returns the device count.
    int RefreshDevList();
    // 1 when the device may stay where it is, 0 when it must move (or the index is out of range).
    int IsDevIPValid(int device);
    // Moves the device to a free address of its interface's subnet; true when the camera
    // acknowledged the command.
    bool AutoSetIpAddr(int device);

    // Tests fill the tables directly. Returns the interface's index.
    int AddInterface(const IpInterfaceRecord& record);
    void AddDevice(const gvcp::gvcp_discovery_ack_s& ack, int interfaceIndex);

    // The seams of AutoSetIpAddr. arpProbe answers like arpping; sendForceIp sends the command on
    // the interface with the given address (host order) and says whether it was acknowledged.
    std::function<int(unsigned target, unsigned sender, const unsigned char* mac, const char* name)> arpProbe;
    std::function<bool(unsigned interfaceAddress, const unsigned char* mac, const unsigned char* ip,
                       const unsigned char* mask, const unsigned char* gateway)>
        sendForceIp;

    CGevDiscovery* discovery[kMaxInterfaces] = {};
    std::unique_ptr<CGevForceIp> forceIp;
    std::vector<gvcp::gvcp_discovery_ack_s> deviceList;  // up to kMaxDevices
    std::vector<int> deviceInterface;                     // interface of each device
    int deviceCount = 0;
    IpInterfaceRecord interfaces[kMaxInterfaces];
    int interfaceCount = 0;
    unsigned lastCandidate = 0;  // the address AutoSetIpAddr chose last (host order), 0 none

private:
    void DeleteDiscovery();
};

// An ARP request for `target` out of the interface `name`, from `senderAddress` and `senderMac`
// (addresses in network byte order): 0 when some host answered within a second (the address is in
// use), 1 when none did, -1 when the probe could not be made (no packet socket, an interface the
// gate does not allow).
int arpping(unsigned int target, unsigned int senderAddress, const unsigned char* senderMac, const char* interfaceName);

namespace cameraip {

// Whether DeviceEnumeInit keeps an interface of this address (host order): not 0.x.x.x,
// 255.x.x.x, 127.0.0.1 or 224.0.0.1.
bool UsableAddress(std::uint32_t address);
// The random numbers AutoSetIpAddr draws its candidates from (default: rand() seeded from the
// monotonic clock at each call); tests set a known sequence, an empty function restores the default.
void SetRandomSource(std::function<unsigned()> source);

}  // namespace cameraip
