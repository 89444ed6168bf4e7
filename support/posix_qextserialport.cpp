/*
 * Runs a serial line on one non-blocking descriptor, fd_, where -1 means closed. open() gets the
 * descriptor, checks that it is a terminal, pushes the stored settings through applySettings() and
 * only then opens the QIODevice side. From there QIODevice's reads and writes end in readData()
 * and writeData(), which work straight on the descriptor, while the owner polls bytesAvailable()
 * and lineLost().
 */
#include "support/posix_qextserialport.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Call it right after the failing call, as a later library call may overwrite errno.
QString errnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

speed_t speedOf(BaudRateType rate)
{
    switch (rate) {
    case BAUD9600: return B9600;
    case BAUD19200: return B19200;
    case BAUD38400: return B38400;
    case BAUD57600: return B57600;
    case BAUD115200: return B115200;
    }
    // Reached only by a value outside the enumerators, such as a number cast to the type.
    return B115200;
}

tcflag_t sizeOf(DataBitsType bits)
{
    switch (bits) {
    case DATA_5: return CS5;
    case DATA_6: return CS6;
    case DATA_7: return CS7;
    case DATA_8: return CS8;
    }
    return CS8;
}

}  // namespace

Posix_QextSerialPort::Posix_QextSerialPort(const QString& name, QueryMode mode) : QextSerialBase(name, mode) {}

Posix_QextSerialPort::~Posix_QextSerialPort() { close(); }

bool Posix_QextSerialPort::open(OpenMode mode)
{
    if (isOpen())
        return true;
    setLastError(QString());
    if (portName_.isEmpty()) {
        setLastError(QStringLiteral("no serial device named"));
        return false;
    }
    // O_NONBLOCK also keeps the open itself from waiting for a carrier, as CLOCAL is not set yet;
    // O_CLOEXEC keeps the descriptor out of programs started later.
    int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    // ReadWrite is two bits, so both are compared; a plain bit test would also accept ReadOnly.
    if ((mode & ReadWrite) == ReadWrite)
        flags |= O_RDWR;
    else if (mode & WriteOnly)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    const QByteArray path = portName_.toLocal8Bit();
    fd_ = ::open(path.constData(), flags);
    if (fd_ < 0) {
        setLastError(errnoText(path.constData()));
        return false;
    }
    if (!::isatty(fd_)) {
        setLastError(QStringLiteral("%1: not a terminal device").arg(portName_));
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Needs only fd_, not isOpen(), so it can run before the device counts as open.
    if (!applySettings()) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Bytes that waited from before the open belong to nobody.
    ::tcflush(fd_, TCIOFLUSH);
    // Comes last so that isOpen() is true only for a configured line. Unbuffered leaves waiting
    // bytes in the driver, where bytesAvailable() counts them.
    QIODevice::open(mode | Unbuffered);
    return true;
}

void Posix_QextSerialPort::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (isOpen())
        QIODevice::close();
}

bool Posix_QextSerialPort::applySettings()
{
    if (fd_ < 0)
        return false;
    termios t;
    if (::tcgetattr(fd_, &t) != 0) {
        setLastError(errnoText("tcgetattr"));
        return false;
    }
    ::cfmakeraw(&t);
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK | BRKINT);
    // Without this flag a break on the line would be read as a zero byte.
    t.c_iflag |= IGNBRK;
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
    // The size is a field of several bits, so it is emptied first: CS7 merged into an old CS8
    // would still be CS8.
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | sizeOf(dataBits_);
    if (parity_ != PAR_NONE) {
        t.c_cflag |= PARENB;
        if (parity_ == PAR_ODD)
            t.c_cflag |= PARODD;
    }
    if (stopBits_ == STOP_2)
        t.c_cflag |= CSTOPB;
    if (flow_ == FLOW_HARDWARE)
        t.c_cflag |= CRTSCTS;
    else if (flow_ == FLOW_XONXOFF)
        t.c_iflag |= IXON | IXOFF;
    // Polled reads: return at once with whatever is there.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speedOf(baudRate_));
    ::cfsetospeed(&t, speedOf(baudRate_));
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
        setLastError(errnoText("tcsetattr"));
        return false;
    }
    return true;
}

qint64 Posix_QextSerialPort::bytesAvailable() const
{
    if (fd_ < 0)
        return 0;
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0 || n < 0)
        return 0;
    // The base class adds bytes put back into the device, such as by ungetChar().
    return qint64(n) + QIODevice::bytesAvailable();
}

// Needed because a read that returns 0 looks the same on a quiet line and on a hung-up one.
bool Posix_QextSerialPort::lineLost() const
{
    if (fd_ < 0)
        return true;
    pollfd p{fd_, POLLIN, 0};
    // A failed poll tells nothing about the line, so it does not count as lost.
    if (::poll(&p, 1, 0) < 0)
        return false;
    // poll() reports these three even though only POLLIN was asked for.
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

qint64 Posix_QextSerialPort::readData(char* data, qint64 maxSize)
{
    if (fd_ < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::read(fd_, data, size_t(maxSize));
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        setLastError(errnoText("read"));
        return -1;
    }
}

qint64 Posix_QextSerialPort::writeData(const char* data, qint64 size)
{
    if (fd_ < 0)
        return -1;
    // With 10 bytes to send, a write that takes 6 and a next one that finds the line full give a
    // return of 6 and add 4 to droppedWrite_.
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size_t(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            setLastError(errnoText("write"));
            // After a partial write the count is returned instead of -1, and the error shows only
            // in lastError().
            if (done == 0)
                return -1;
        }
        break;  // the line is full: what did not fit is dropped, never waited for
    }
    // The rest is not kept: a polled line's owner sends its next frame in the next pass anyway.
    droppedWrite_ += size - done;
    return done;
}
