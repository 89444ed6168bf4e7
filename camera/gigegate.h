#pragma once
// GigE camera re-addressing as the maker detection calls it, and the gate in front of the network.
//
// Re-addressing broadcasts GVCP discovery and force-IP commands, ARP requests and pings on the
// panel's network; on any other machine that could move somebody else's camera. The gate decides
// which interfaces the re-addressing may use:
//   - the panel build: every interface;
//   - the development build: only the interfaces named by CLEARMOULD_GIGE_INTERFACES (blank or
//     comma separated) or by AllowInterfaces(), and only from a thread inside a network namespace
//     other than the machine's own (the one of process 1, or where that cannot be read, the one of
//     the process's main thread): the namespaces a test makes for itself.
//     So its start-up never sends anything, and no setting can make it use a real interface.
#include <cstdint>
#include <string>
#include <vector>

// Moves GigE cameras outside the panel's subnet into it over GVCP (camera/cameraip.cpp); returns
// the number of cameras moved, -1 when the panel has no usable interface.
int RepairAllCameraIP();
// Makes every listed Hikvision GigE camera reachable through its SDK (camera/ensuredevicereach.cpp);
// returns the number of listed cameras neither moved nor accessible, -1 without interface list.
int EnsureDeviceReach();

namespace gigegate {

// True when the re-addressing may reach the network at all from the calling thread.
bool Open();
// True when GVCP, ARP and pings may go out of the interface `name`.
bool InterfaceAllowed(const std::string& name);
// The interfaces the development build may use, in place of CLEARMOULD_GIGE_INTERFACES (tests).
void AllowInterfaces(const std::vector<std::string>& names);
// True when the calling thread works in a network namespace other than the machine's own.
bool InPrivateNamespace();
// The interface holding the IPv4 address (host order) in the calling thread's namespace; empty
// when none does.
std::string InterfaceOf(std::uint32_t address);

}  // namespace gigegate
