#pragma once
// Who is on the other end of a loopback TCP connection. The link serves only the station's own
// client: a local process of the station's user. Linux names the owner of every TCP socket in
// /proc/net/tcp; elsewhere the peer cannot be checked and is taken on trust.
#include <QByteArray>
#include <QString>

namespace cntpeer {

// The uid owning the IPv4 TCP socket whose local end is `address`:`port` (address as the kernel
// stores it, network byte order in memory) and whose remote port is `remotePort`, read from the
// text of /proc/net/tcp; -1 when no such socket is listed.
long SocketOwner(const QByteArray& procNetTcp, quint32 address, quint16 port, quint16 remotePort);

// The connection on `fd` comes from a process of this user; false with the reason otherwise.
// True when the platform gives no way to tell.
bool PeerIsSameUser(qintptr fd, QString* why);

}  // namespace cntpeer
