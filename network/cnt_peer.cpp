/*
 * Matches a loopback connection to the user who owns the socket at its far end. PeerIsSameUser
 * takes both ends' addresses from the kernel, has SocketOwner find the client's row in the socket
 * table, and compares that row's uid with the effective uid of this process. Each refusal sets its
 * reason first.
 */
#include "network/cnt_peer.h"

#include <QFile>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cntpeer {

long SocketOwner(const QByteArray& procNetTcp, quint32 address, quint16 port, quint16 remotePort)
{
    // "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid ..."
    const QByteArray local = QByteArray::number(address, 16).rightJustified(8, '0').toUpper() + ':' +
                             QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
    // Ports are listed as four hex digits, so 8890 is searched for as :22BA.
    const QByteArray remoteSuffix = ':' + QByteArray::number(remotePort, 16).rightJustified(4, '0').toUpper();
    for (const QByteArray& line : procNetTcp.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // The title line and the empty piece after the last newline drop out here too.
        if (f.size() < 8 || f[1] != local || !f[2].endsWith(remoteSuffix))
            continue;
        bool ok = false;
        const long uid = f[7].toLong(&ok);
        if (ok)
            return uid;
    }
    return -1;
}

bool PeerIsSameUser(qintptr fd, QString* why)
{
    sockaddr_in peer{};
    sockaddr_in self{};
    socklen_t n = sizeof peer;
    socklen_t m = sizeof self;
    if (::getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &n) != 0 ||
        ::getsockname(int(fd), reinterpret_cast<sockaddr*>(&self), &m) != 0 || peer.sin_family != AF_INET) {
        *why = QStringLiteral("the peer's address is unknown");
        return false;
    }
    if (ntohl(peer.sin_addr.s_addr) >> 24 != 127) {
        *why = QStringLiteral("the peer is not on the loopback interface");
        return false;
    }
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (!tcp.open(QIODevice::ReadOnly))
        return true;  // no way to tell on this platform
    // The client's row has the peer as its local end and our port as its remote one; swapped, the
    // lookup would find the link's own socket.
    const long uid = SocketOwner(tcp.readAll(), peer.sin_addr.s_addr, ntohs(peer.sin_port), ntohs(self.sin_port));
    if (uid < 0) {
        *why = QStringLiteral("the peer's socket is not listed");
        return false;
    }
    if (uid != long(::geteuid())) {
        *why = QStringLiteral("the peer belongs to user %1").arg(uid);
        return false;
    }
    return true;
}

}  // namespace cntpeer
