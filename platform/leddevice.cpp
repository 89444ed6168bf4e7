#include "platform/leddevice.h"

#include "platform/devicepaths.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

int openLedDevice()
{
    const QByteArray path = ledDevicePath().toLocal8Bit();
    if (path.isEmpty())
        return -1;
#ifdef CLEARMOULD_PANEL
    return ::open(path.constData(), O_RDWR | O_CLOEXEC);
#else
    return ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
#endif
}

void ledRequest(int fd, unsigned long request)
{
    if (fd < 0)
        return;
#ifdef CLEARMOULD_PANEL
    ::ioctl(fd, request);
#else
    char line[24];
    const int n = std::snprintf(line, sizeof line, "%08lX\n", request);
    if (::write(fd, line, n) != n) {
        // A recorder that cannot be written loses the line; the lamps have no other effect here.
    }
#endif
}

}  // namespace platform
