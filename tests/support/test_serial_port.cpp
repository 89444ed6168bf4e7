// The serial port class on a real pseudo-terminal: raw both ways (the IO board's frames carry
// bytes a cooked terminal would eat or translate), never the controlling terminal, never
// blocking, and clear failures for a device that is missing or is not a terminal.
#include "support/posix_qextserialport.h"

#include "tests/testsupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal left in the kernel's default (cooked) settings, as a real port may be found.
class Pty {
public:
    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
            char name[128];
            if (::ptsname_r(master, name, sizeof name) == 0)
                slave = QString::fromLocal8Bit(name);
        }
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
    void closeMaster()
    {
        ::close(master);
        master = -1;
    }
    QByteArray readMaster(int waitMs = 200)
    {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < waitMs) {
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                got.append(buf, int(n));
            else
                ::usleep(2000);
        }
        return got;
    }
    int master = -1;
    QString slave;
};

// Every byte value that a cooked terminal treats specially, and the frame bytes themselves.
const QByteArray kAwkward = QByteArray::fromHex("0d0a11137f03041a1c5ff5000d0d");

}  // namespace

TEST(SerialPort, OpensRawSoEveryByteValuePassesUnchangedBothWays)
{
    Pty pty;
    ASSERT_FALSE(pty.slave.isEmpty());
    Posix_QextSerialPort port(pty.slave, QextSerialBase::Polling);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.lastError().toStdString();

    // Station to board.
    EXPECT_EQ(port.write(kAwkward), kAwkward.size());
    EXPECT_EQ(pty.readMaster(), kAwkward);

    // Board to station: all 256 values, polled as the IO thread does.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    ASSERT_EQ(::write(pty.master, all.constData(), size_t(all.size())), all.size());
    QByteArray got;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            if (port.bytesAvailable() > 0)
                got += port.read(port.bytesAvailable());
            return got.size() >= all.size();
        },
        2000));
    EXPECT_EQ(got, all);
    EXPECT_EQ(port.bytesAvailable(), 0);
    EXPECT_TRUE(port.read(16).isEmpty());  // a polled read never waits
}

TEST(SerialPort, LineSettingsAre115200EightNoneOneWithoutFlowControl)
{
    Pty pty;
    Posix_QextSerialPort port(pty.slave);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite));
    port.setBaudRate(BAUD115200);
    port.setDataBits(DATA_8);
    port.setParity(PAR_NONE);
    port.setStopBits(STOP_1);
    port.setFlowControl(FLOW_OFF);
    port.setTimeout(1);
    termios t;
    ASSERT_EQ(::tcgetattr(port.handle(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B115200));
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B115200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(port.timeout(), 1);

    // Non-blocking, and the port did not become our controlling terminal.
    EXPECT_TRUE(::fcntl(port.handle(), F_GETFL) & O_NONBLOCK);
    const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY);
    if (tty >= 0) {
        char ours[128] = {};
        char theirs[128] = {};
        ::ttyname_r(tty, ours, sizeof ours);
        ::ttyname_r(port.handle(), theirs, sizeof theirs);
        EXPECT_STRNE(ours, theirs);
        ::close(tty);
    }
}

TEST(SerialPort, WriteNeverWaitsWhenTheFarEndStopsReading)
{
    Pty pty;
    Posix_QextSerialPort port(pty.slave);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite));
    QElapsedTimer t;
    t.start();
    qint64 shortWrites = 0;
    // Far more than any terminal buffer holds; nobody reads the master.
    for (int i = 0; i < 40000 && t.elapsed() < 20000; ++i) {
        if (port.write(QByteArray(6, '\x5f')) < 6)
            ++shortWrites;
    }
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_GT(shortWrites, 0);
    EXPECT_GT(port.droppedWriteBytes(), 0);
}

TEST(SerialPort, MissingDeviceNonTerminalAndEmptyNameFailWithAReason)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("not-a-tty");
    ASSERT_TRUE(testsupport::writeFile(plain, "x"));
    for (const QString& name : {QString(), dir.filePath("missing"), plain}) {
        Posix_QextSerialPort port(name);
        EXPECT_FALSE(port.open(QIODevice::ReadWrite)) << name.toStdString();
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(port.lastError().isEmpty());
        EXPECT_EQ(port.bytesAvailable(), 0);
        EXPECT_EQ(port.write("abc"), -1);
    }
}

TEST(SerialPort, ReportsTheLineLostWhenTheOtherSideCloses)
{
    Pty pty;
    Posix_QextSerialPort port(pty.slave);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite));
    EXPECT_FALSE(port.lineLost());
    pty.closeMaster();
    EXPECT_TRUE(port.lineLost());
    EXPECT_EQ(port.bytesAvailable(), 0);
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.open(QIODevice::ReadWrite));
}
