// gvcp-sim-camera: a GigE camera as the station's re-addressing sees it, on the GVCP port 3956 of one
// network interface. It answers discovery with a 256-byte DISCOVERY_ACK and the maker's force-IP
// command (0xF008) for its MAC with an acknowledgement (0xF009), takes the new address, and logs
// every datagram it receives and sends. Its answers go out by broadcast to the sender's port, as a
// camera in another subnet answers.
//
// It is meant for a network namespace of its own (tests start it with `ip netns exec`): it binds to
// the named interface only. It ends on SIGTERM/SIGINT, after --max-seconds, after --max-requests,
// and with the process that started it.
//
//   gvcp-sim-camera --interface IF --ip A.B.C.D [--mask M] [--mac aa:bb:cc:dd:ee:ff] [--mark TEXT]
//                   [--log FILE] [--status N] [--wrong-id N] [--drop N] [--junk]
//                   [--max-seconds N] [--max-requests N]
//
//   --status N     status of the force-IP acknowledgements (default 0: success)
//   --wrong-id N   the first N force-IP acknowledgements carry another request id (-1: all)
//   --drop N       the first N force-IP commands go unanswered
//   --junk         before each answer: a short, an oversized and a malformed datagram, and a
//                  well-formed answer from another port than 3956
//
// Log lines: "ready", "rx PORT HEX", "tx HEX", "junk HEX", "forceip IP MASK GATEWAY OPT1 OPT2".
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

struct Options {
    std::string interfaceName;
    std::uint32_t ip = 0, mask = 0xFFFFFF00u, gateway = 0;
    std::uint8_t mac[6] = {0x02, 0x00, 0x4D, 0x00, 0x00, 0x01};
    std::string mark = "F622";
    std::string log;
    int status = 0;
    int wrongId = 0;
    int drop = 0;
    bool junk = false;
    int maxSeconds = 30;
    int maxRequests = 100;
};

FILE* gLog = nullptr;

void logLine(const std::string& line)
{
    if (!gLog)
        return;
    std::fprintf(gLog, "%s\n", line.c_str());
    std::fflush(gLog);
}

std::string hex(const std::uint8_t* p, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::string dotted(std::uint32_t a)
{
    in_addr x{htonl(a)};
    return inet_ntoa(x);
}

bool parseIp(const char* text, std::uint32_t* out)
{
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1)
        return false;
    *out = ntohl(a.s_addr);
    return true;
}

bool parseMac(const char* text, std::uint8_t* mac)
{
    unsigned v[6];
    if (std::sscanf(text, "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        mac[i] = std::uint8_t(v[i]);
    return true;
}

void put16(std::uint8_t* p, unsigned v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
void put32(std::uint8_t* p, std::uint32_t v)
{
    put16(p, v >> 16);
    put16(p + 2, v & 0xFFFF);
}

int udpSocket(const std::string& ifname, std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, ifname.c_str(), socklen_t(ifname.size())) != 0) {
        close(fd);
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void broadcast(int fd, std::uint16_t port, const std::uint8_t* data, size_t n, const char* tag)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    to.sin_port = htons(port);
    sendto(fd, data, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    logLine(std::string(tag) + " " + hex(data, n));
}

// The GigE Vision DISCOVERY_ACK of this camera.
std::vector<std::uint8_t> discoveryAck(const Options& o, unsigned reqId)
{
    std::vector<std::uint8_t> a(256, 0);
    put16(&a[0], 0);       // status
    put16(&a[2], 0x0003);  // answer
    put16(&a[4], 248);     // length
    put16(&a[6], reqId);
    put16(&a[8], 1);  // version 1.2
    put16(&a[10], 2);
    std::memcpy(&a[18], o.mac, 6);
    put32(&a[24], 0x80000007u);  // supported: persistent, DHCP, LLA
    put32(&a[28], 0x00000006u);  // current: DHCP, LLA
    put32(&a[44], o.ip);
    put32(&a[60], o.mask);
    put32(&a[76], o.gateway);
    std::strncpy(reinterpret_cast<char*>(&a[80]), "Simulated", 31);
    std::strncpy(reinterpret_cast<char*>(&a[112]), "GVCP-SIM", 31);
    std::strncpy(reinterpret_cast<char*>(&a[144]), "1.0", 31);
    std::strncpy(reinterpret_cast<char*>(&a[176]), o.mark.c_str(), 47);
    std::strncpy(reinterpret_cast<char*>(&a[224]), "SIM0001", 15);
    return a;
}

void junk(int fd, int otherPortFd, std::uint16_t port, const std::vector<std::uint8_t>& real)
{
    std::vector<std::uint8_t> shortOne(real.begin(), real.begin() + 100);
    broadcast(fd, port, shortOne.data(), shortOne.size(), "junk");
    std::vector<std::uint8_t> big(real);
    big.resize(300, 0xEE);
    broadcast(fd, port, big.data(), big.size(), "junk");
    std::vector<std::uint8_t> bad(real);
    put16(&bad[2], 0x0004);
    broadcast(fd, port, bad.data(), bad.size(), "junk");
    if (otherPortFd >= 0)
        broadcast(otherPortFd, port, real.data(), real.size(), "junk");
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--interface" && more)
            o.interfaceName = argv[++i];
        else if (a == "--ip" && more && parseIp(argv[i + 1], &o.ip))
            ++i;
        else if (a == "--mask" && more && parseIp(argv[i + 1], &o.mask))
            ++i;
        else if (a == "--mac" && more && parseMac(argv[i + 1], o.mac))
            ++i;
        else if (a == "--mark" && more)
            o.mark = argv[++i];
        else if (a == "--log" && more)
            o.log = argv[++i];
        else if (a == "--status" && more)
            o.status = std::atoi(argv[++i]);
        else if (a == "--wrong-id" && more)
            o.wrongId = std::atoi(argv[++i]);
        else if (a == "--drop" && more)
            o.drop = std::atoi(argv[++i]);
        else if (a == "--junk")
            o.junk = true;
        else if (a == "--max-seconds" && more)
            o.maxSeconds = std::atoi(argv[++i]);
        else if (a == "--max-requests" && more)
            o.maxRequests = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "gvcp-sim-camera: bad argument %s\n", a.c_str());
            return 2;
        }
    }
    if (o.interfaceName.empty() || o.ip == 0) {
        std::fprintf(stderr, "usage: gvcp-sim-camera --interface IF --ip A.B.C.D [options] (see the source)\n");
        return 2;
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    if (!o.log.empty())
        gLog = std::fopen(o.log.c_str(), "a");

    const int fd = udpSocket(o.interfaceName, 3956);
    if (fd < 0) {
        std::perror("gvcp-sim-camera: port 3956");
        return 1;
    }
    const int otherPort = o.junk ? udpSocket(o.interfaceName, 3957) : -1;
    logLine("ready");

    const time_t end = time(nullptr) + o.maxSeconds;
    int requests = 0, forceIps = 0;
    while (!gStop && time(nullptr) < end && requests < o.maxRequests) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        std::uint8_t buf[1500];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0)
            continue;
        const std::uint16_t port = ntohs(from.sin_port);
        logLine("rx " + std::to_string(port) + " " + hex(buf, size_t(n)));
        if (n < 8 || buf[0] != 0x42)
            continue;
        ++requests;
        const unsigned command = (buf[2] << 8) | buf[3], reqId = (buf[6] << 8) | buf[7];
        if (command == 0x0002) {
            const std::vector<std::uint8_t> ack = discoveryAck(o, reqId);
            if (o.junk)
                junk(fd, otherPort, port, ack);
            broadcast(fd, port, ack.data(), ack.size(), "tx");
        } else if (command == 0xF008 && n >= 64 && std::memcmp(buf + 8, o.mac, 6) == 0) {
            const int k = forceIps++;
            if (k < o.drop)
                continue;
            std::uint8_t ack[8] = {};
            put16(ack, unsigned(o.status));
            put16(ack + 2, 0xF009);
            put16(ack + 4, 0);
            const bool wrong = o.wrongId < 0 || k - o.drop < o.wrongId;
            put16(ack + 6, wrong ? (reqId + 1) & 0xFFFF : reqId);
            if (o.status == 0 && !wrong) {
                o.ip = (std::uint32_t(buf[14]) << 24) | (buf[15] << 16) | (buf[16] << 8) | buf[17];
                o.mask = (std::uint32_t(buf[18]) << 24) | (buf[19] << 16) | (buf[20] << 8) | buf[21];
                o.gateway = (std::uint32_t(buf[22]) << 24) | (buf[23] << 16) | (buf[24] << 8) | buf[25];
                logLine("forceip " + dotted(o.ip) + " " + dotted(o.mask) + " " + dotted(o.gateway) + " " +
                        std::to_string(buf[26]) + " " + std::to_string(buf[27]));
            }
            if (o.junk) {
                std::uint8_t shortAck[4] = {ack[0], ack[1], ack[2], ack[3]};
                broadcast(fd, port, shortAck, sizeof shortAck, "junk");
                if (otherPort >= 0)
                    broadcast(otherPort, port, ack, sizeof ack, "junk");
            }
            broadcast(fd, port, ack, sizeof ack, "tx");
        }
    }
    close(fd);
    if (otherPort >= 0)
        close(otherPort);
    if (gLog)
        std::fclose(gLog);
    return 0;
}
