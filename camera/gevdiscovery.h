#pragma once
// The station's small GVCP client: finds the GigE cameras behind one network interface, also those
// in another subnet (they answer by broadcast), and gives a camera a new address with the camera
// maker's force-IP command.
//
//   CBroadcastSocket  a pair of UDP broadcast sockets on one interface (the datagram transport)
//   CGevDiscovery     discovery requests and the list of cameras that answered, with its receive thread
//   CGevForceIp       the force-IP command and its acknowledgement
//
// Discovery and force-IP take their datagrams through a GvcpTransport: CBroadcastSocket on the
// network, or whatever a test hands in. Packets and their checks: camera/gvcppacket.h. Nothing is
// opened on an interface that the gate (camera/gigegate.h) does not allow.
#include "camera/gvcppacket.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <netinet/in.h>

// The monotonic clock in milliseconds.
unsigned int GetTickCount();

namespace gvcp {

// The waits of discovery, force-IP and the ARP probe; tests shorten them.
struct Timing {
    int receiveWaitMs = 200;  // one receive
    int ackReceptions = 200;  // receptions per force-IP send before it is sent again
    int ackPauseMs = 5;       // pause after each reception
    int forceIpSends = 4;     // sends of one force-IP command in all
    int collectMs = 200;      // discovery answers collected after the requests
    int arpWaitMs = 1000;     // an ARP probe's wait for a reply
};
Timing& timing();

// One interface's datagram exchange with the cameras.
class GvcpTransport {
public:
    virtual ~GvcpTransport() = default;
    // Sends one datagram to the cameras; the byte count, or -1 without a socket.
    virtual int send(const void* buf, int len) = 0;
    // Waits up to waitMs for one datagram: its whole length (when above `room`, only `room` bytes
    // were kept), 0 on time-out or error, -1 without a socket. *sourcePort: the sender's port.
    virtual int receive(void* buf, int room, int waitMs, std::uint16_t* sourcePort) = 0;
};

}  // namespace gvcp

class CBroadcastSocket : public gvcp::GvcpTransport {
public:
    // Opens the pair on the interface with this address (host order); the port is always 3956.
    CBroadcastSocket(unsigned int interfaceAddress, unsigned short port = gvcp::kPort);
    ~CBroadcastSocket() override;
    CBroadcastSocket(const CBroadcastSocket&) = delete;
    CBroadcastSocket& operator=(const CBroadcastSocket&) = delete;

    // Sends to 255.255.255.255:3956 from the send socket.
    int send(const void* buf, int len) override;
    // Waits up to 200 ms for a datagram on the receive socket; its byte count, 0 on time-out.
    int recv(void* buf, int len);
    int receive(void* buf, int room, int waitMs, std::uint16_t* sourcePort) override;
    bool HasSockets() const { return m_recvSocket >= 0 && m_sendSocket >= 0; }
    // The local port both sockets are bound to (0 without sockets).
    unsigned short LocalPort() const { return m_localPort; }

private:
    void Init();

    int m_sendSocket = -1;  // bound to the interface address and the local port
    int m_recvSocket = -1;  // bound to 255.255.255.255 and the same port: gets the broadcast answers
    sockaddr_in m_dest{};   // 255.255.255.255:3956
    unsigned int m_interfaceAddress = 0;
    unsigned short m_port = gvcp::kPort;
    unsigned short m_localPort = 0;
};

class CGevDiscovery {
public:
    // Discovery on the interface with this address (host order); the station passes "F622".
    CGevDiscovery(const char* filter, unsigned int interfaceAddress);
    // The same over a given transport (tests).
    CGevDiscovery(const char* filter, std::unique_ptr<gvcp::GvcpTransport> transport);
    ~CGevDiscovery();
    CGevDiscovery(const CGevDiscovery&) = delete;
    CGevDiscovery& operator=(const CGevDiscovery&) = delete;

    // Empties the list and sends one discovery command. Returns 0.
    int SendDiscovery();
    // Copies the cameras listed, in order, into `out` (room for 250); returns their number.
    int GetDiscoveryList(gvcp::gvcp_discovery_ack_s* out);
    // Takes one received datagram (the receive thread's work; tests feed it directly).
    gvcp::Verdict Take(const std::uint8_t* data, int length, std::uint16_t sourcePort);
    const gvcp::ReplyCounts& Counts() const { return m_counts; }
    // Request id of the last discovery command sent.
    std::uint32_t LastRequestId() const { return m_requestId; }

private:
    void Start();
    void ReceiveLoop();

    std::unique_ptr<gvcp::GvcpTransport> m_transport;
    std::recursive_mutex m_mutex;  // guards the list
    std::uint32_t m_requestId = 0;
    const char* m_filter = nullptr;
    std::unique_ptr<gvcp::DeviceList> m_list;
    gvcp::ReplyCounts m_counts;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

class CGevForceIp {
public:
    // Force-IP from the interface with this address (host order).
    explicit CGevForceIp(unsigned int interfaceAddress);
    explicit CGevForceIp(std::unique_ptr<gvcp::GvcpTransport> transport);

    // Sends the force-IP command for the camera with this MAC (6 bytes, as its discovery
    // acknowledgement holds them) with the new address, mask and gateway (4 bytes each, network
    // order). With acknowledge: 1 when the camera acknowledged with status 0, 0 on another status
    // or when it never answered (after timing().forceIpSends sends); without: 1 when sent.
    int GevSetForceIpCustom(const unsigned char* mac, const unsigned char* ip, const unsigned char* mask,
                            const unsigned char* gateway, unsigned char option1, unsigned char option2, int acknowledge);
    const gvcp::ReplyCounts& Counts() const { return m_counts; }
    // Request id of the last command sent.
    std::uint16_t LastRequestId() const { return m_lastId; }

private:
    std::unique_ptr<gvcp::GvcpTransport> m_transport;
    gvcp::ReplyCounts m_counts;
    std::uint16_t m_lastId = 0;
};
