/*
 * Speaks GVCP over a pair of UDP sockets to list the cameras behind one interface and to give a
 * camera a new address. A discovery object starts its receive thread on construction;
 * SendDiscovery empties the list and broadcasts a request, the thread checks and adds the answers,
 * and GetDiscoveryList copies them, so the caller must leave time between the two. One mutex
 * guards the list they share. Force-IP has no thread: it sends and waits in the caller.
 */
#include "camera/gevdiscovery.h"

#include "camera/gigegate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glog/logging.h>

#include <chrono>
#include <ctime>
#include <random>

// Setting the system's date does not move this clock: 12 s and 345678901 ns give 12345. The value
// wraps to 0 after 2^32 ms, about 49.7 days.
unsigned int GetTickCount()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return unsigned(t.tv_sec * 1000u + t.tv_nsec / 1000000);
}

namespace gvcp {

Timing& timing()
{
    static Timing t;
    return t;
}

}  // namespace gvcp

namespace {

// Request ids of force-IP commands, shared by every force-IP object of the process.
std::atomic<std::uint16_t> gForceIpId{0};

// Leaves -1 in the caller's variable, so a second call on it does nothing.
void closeSocket(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int broadcastSocket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool bindTo(int fd, std::uint32_t address, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

void sleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

CBroadcastSocket::CBroadcastSocket(unsigned int interfaceAddress, unsigned short port)
    : m_interfaceAddress(interfaceAddress), m_port(port)
{
    m_dest.sin_family = AF_INET;
    m_dest.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    m_dest.sin_port = htons(m_port);
    // An address that no interface holds gives an empty name, which the gate refuses too. The
    // descriptors then stay -1, so send and receive return -1.
    if (!gigegate::InterfaceAllowed(gigegate::InterfaceOf(interfaceAddress))) {
        LOG(INFO) << "GVCP: interface " << inet_ntoa(in_addr{htonl(interfaceAddress)}) << " not open to re-addressing";
        return;
    }
    Init();
}

CBroadcastSocket::~CBroadcastSocket()
{
    closeSocket(m_sendSocket);
    closeSocket(m_recvSocket);
}

// Tries up to 1000 random ports for one that is free on both addresses; failing to create a socket
// also uses up a try. Both sockets need the same port because cameras answer to the port the
// request came from. The members are set only after both binds, so the object holds both sockets
// or none.
void CBroadcastSocket::Init()
{
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> ports(10001, 65535);
    int first = broadcastSocket(), second = broadcastSocket();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (first < 0 || second < 0) {
            closeSocket(first);
            closeSocket(second);
            first = broadcastSocket();
            second = broadcastSocket();
            continue;
        }
        const std::uint16_t p = std::uint16_t(ports(random));
        if (!bindTo(first, INADDR_BROADCAST, p))
            continue;  // a socket that failed to bind can bind again
        if (!bindTo(second, m_interfaceAddress, p)) {
            // The first is bound now: both are made anew.
            closeSocket(first);
            closeSocket(second);
            first = broadcastSocket();
            second = broadcastSocket();
            continue;
        }
        m_recvSocket = first;
        m_sendSocket = second;
        m_localPort = p;
        return;
    }
    closeSocket(first);
    closeSocket(second);
    LOG(WARNING) << "GVCP: no socket pair could be bound";
}

int CBroadcastSocket::send(const void* buf, int len)
{
    if (m_sendSocket < 0)
        return -1;
    return int(::sendto(m_sendSocket, buf, size_t(len), 0, reinterpret_cast<const sockaddr*>(&m_dest), sizeof m_dest));
}

int CBroadcastSocket::recv(void* buf, int len)
{
    std::uint16_t port = 0;
    const int n = receive(buf, len, gvcp::timing().receiveWaitMs, &port);
    return n > len ? len : n;
}

int CBroadcastSocket::receive(void* buf, int room, int waitMs, std::uint16_t* sourcePort)
{
    if (m_recvSocket < 0)
        return -1;
    // Cameras in another subnet answer by broadcast (the receive socket); a camera may also answer
    // the sender directly (the send socket).
    pollfd fds[2] = {{m_recvSocket, POLLIN, 0}, {m_sendSocket, POLLIN, 0}};
    if (::poll(fds, 2, waitMs) <= 0)
        return 0;
    // When both are ready the receive socket goes first; the other datagram stays queued for the
    // next call.
    const int fd = (fds[0].revents & POLLIN) ? m_recvSocket : (fds[1].revents & POLLIN) ? m_sendSocket : -1;
    if (fd < 0)
        return 0;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    // MSG_TRUNC returns the real length even when the buffer was too small, so the packet checks
    // can recognise an oversized datagram.
    const ssize_t n = ::recvfrom(fd, buf, size_t(room), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0)
        return 0;
    if (sourcePort)
        *sourcePort = ntohs(from.sin_port);
    return int(n);
}

CGevDiscovery::CGevDiscovery(const char* filter, unsigned int interfaceAddress)
    : CGevDiscovery(filter, std::make_unique<CBroadcastSocket>(interfaceAddress))
{
}

// Keeps the filter pointer, not a copy, so the text must outlive the object. The thread starts in
// the body, when m_stop, declared after it, is initialised too.
CGevDiscovery::CGevDiscovery(const char* filter, std::unique_ptr<gvcp::GvcpTransport> transport)
    : m_transport(std::move(transport)), m_filter(filter), m_list(std::make_unique<gvcp::DeviceList>())
{
    Start();
}

// The thread looks at m_stop between receives, so the join can last one receive wait, 200 ms by
// default.
CGevDiscovery::~CGevDiscovery()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CGevDiscovery::Start()
{
    m_thread = std::thread([this] { ReceiveLoop(); });
}

void CGevDiscovery::ReceiveLoop()
{
    // Room for one byte more than any GVCP datagram: a longer one shows by its length.
    std::uint8_t buf[gvcp::kLargestDatagram + 1];
    while (!m_stop) {
        std::uint16_t port = 0;
        const int n = m_transport ? m_transport->receive(buf, sizeof buf, gvcp::timing().receiveWaitMs, &port) : -1;
        if (n > 0)
            Take(buf, n, port);
        else if (n < 0)
            sleepMs(gvcp::timing().receiveWaitMs);  // no socket: nothing will come
    }
}

// The check must come first, because Add copies 256 bytes without knowing the length. Add can
// still turn Accepted into Filtered, Duplicate or Full, and that final verdict is the one counted.
gvcp::Verdict CGevDiscovery::Take(const std::uint8_t* data, int length, std::uint16_t sourcePort)
{
    gvcp::Verdict v = gvcp::CheckDiscoveryAck(data, length > 0 ? std::size_t(length) : 0, sourcePort);
    if (v == gvcp::Verdict::Accepted) {
        std::lock_guard<std::recursive_mutex> l(m_mutex);
        v = m_list->Add(data, m_filter, GetTickCount());
    }
    m_counts.Count(v);
    return v;
}

int CGevDiscovery::SendDiscovery()
{
    {
        // Emptied before the request goes out, otherwise a quick answer could be wiped.
        std::lock_guard<std::recursive_mutex> l(m_mutex);
        m_list->Clear();
    }
    const auto cmd = gvcp::DiscoveryCommand(std::uint16_t(++m_requestId));
    if (m_transport)
        m_transport->send(cmd.data(), int(cmd.size()));
    return 0;
}

int CGevDiscovery::GetDiscoveryList(gvcp::gvcp_discovery_ack_s* out)
{
    std::lock_guard<std::recursive_mutex> l(m_mutex);
    return m_list->Copy(out);
}

CGevForceIp::CGevForceIp(unsigned int interfaceAddress) : m_transport(std::make_unique<CBroadcastSocket>(interfaceAddress)) {}

CGevForceIp::CGevForceIp(std::unique_ptr<gvcp::GvcpTransport> transport) : m_transport(std::move(transport)) {}

// All sends carry one request id, so a late acknowledgement of the first send still counts after
// the second. With the default timing a silent camera can hold the caller for 4 x 200 x (200 + 5)
// ms, about 164 s.
int CGevForceIp::GevSetForceIpCustom(const unsigned char* mac, const unsigned char* ip, const unsigned char* mask,
                                     const unsigned char* gateway, unsigned char option1, unsigned char option2,
                                     int acknowledge)
{
    if (!m_transport)
        return 0;
    m_lastId = ++gForceIpId;
    const auto cmd = gvcp::ForceIpCommand(m_lastId, mac, ip, mask, gateway, option1, option2, acknowledge != 0);
    const gvcp::Timing& t = gvcp::timing();
    std::uint8_t buf[gvcp::kLargestDatagram + 1];
    for (int sends = 0; sends < t.forceIpSends; ++sends) {
        if (m_transport->send(cmd.data(), int(cmd.size())) <= 0)
            return 0;
        if (!acknowledge)
            return 1;
        for (int r = 0; r < t.ackReceptions; ++r) {
            std::uint16_t port = 0;
            const int n = m_transport->receive(buf, sizeof buf, t.receiveWaitMs, &port);
            sleepMs(t.ackPauseMs);
            if (n <= 0)
                continue;
            int status = -1;
            const gvcp::Verdict v = gvcp::CheckForceIpAck(buf, std::size_t(n), port, m_lastId, &status);
            m_counts.Count(v);
            // An accepted acknowledgement ends the wait whatever its status; an error status is
            // not sent again. Other datagrams only use up a reception.
            if (v == gvcp::Verdict::Accepted)
                return status == 0 ? 1 : 0;
        }
    }
    return 0;
}
