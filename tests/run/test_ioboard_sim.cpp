// The board simulator as a program: it prints its terminal first, answers raw frames, and always
// ends by itself (signal, the station closing the line, its time limit, the end of the process
// that started it), leaving no process behind.
#include "tests/run/simprocess.h"
#include "tests/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString sim() { return testsupport::buildDir() + "/ioboard-sim"; }

// Gone, or ended and waiting for whoever adopted it to collect it.
bool processGone(pid_t pid)
{
    // Signal 0 delivers nothing and only probes whether the id exists. ESRCH alone counts as gone;
    // any other error leaves the decision to the process state below.
    return testsupport::waitFor(
        [&] {
            if (::kill(pid, 0) != 0 && errno == ESRCH)
                return true;
            const QByteArray stat = testsupport::readFile(QString("/proc/%1/stat").arg(pid));
            // The process name stands in parentheses and may itself hold spaces or a ')', so the
            // search runs from the end. In "123 (sh) Z 1" the last ')' is at 7 and the state
            // letter at 9, hence close + 2.
            const int close = stat.lastIndexOf(')');
            return close > 0 && stat.mid(close + 2, 1) == "Z";
        },
        5000);
}

// Opens the slave side as a plain raw terminal, as any station would.
int openSlave(const QString& path)
{
    // O_NOCTTY keeps the line from becoming this process's controlling terminal. O_NONBLOCK makes
    // a read return at once when nothing waits, which readFor needs to keep to its time.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        termios t;
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

// Collects for the whole of ms, even once a reply is in, so surplus bytes after the expected frame
// also fail a comparison. A read that gives nothing or an error is simply tried again 2 ms later.
QByteArray readFor(int fd, int ms)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            got.append(buf, int(n));
        else
            QThread::msleep(2);
    }
    return got;
}

}  // namespace

TEST(IoBoardSim, AnswersAPollAndStopsWhenTheStationClosesTheLine)
{
    // Declared before the simulator's object and so destroyed after it: the log's directory
    // outlives its user.
    QTemporaryDir dir;
    SimProcess s;
    ASSERT_TRUE(s.Start(dir.filePath("sim.log"), {"--no-machine", "--cmd", "inputs 0x07F"}));
    const int fd = openSlave(s.slave);
    ASSERT_GE(fd, 0);
    // The fifth byte is the sum of those before it: 0x5F + 0x02 = 0x61. In the reply below, the
    // inputs add 0x7F, giving 0xE0.
    const QByteArray poll = QByteArray::fromHex("5f02000061f5");
    ASSERT_EQ(::write(fd, poll.constData(), 6), 6);
    // Inputs 0..6: the reply carries 0x7F (DEL) and reaches us unchanged.
    EXPECT_EQ(readFor(fd, 300).toHex(' '), QByteArray("5f 02 7f 00 00 00 e0 f5"));
    ::close(fd);
    EXPECT_TRUE(s.proc.waitForFinished(5000));
    EXPECT_EQ(s.proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s.proc.exitCode(), 0);
    EXPECT_FALSE(s.Matching("^board stops: station closed the line$").isEmpty());
    EXPECT_FALSE(s.Matching("^rx 5F 02 00 00 61 F5  poll$").isEmpty());
}

TEST(IoBoardSim, StopsOnSigtermAndAtItsTimeLimit)
{
    QTemporaryDir dir;
    {
        SimProcess s;
        ASSERT_TRUE(s.Start(dir.filePath("a.log"), {}));
        ::kill(pid_t(s.proc.processId()), SIGTERM);
        EXPECT_TRUE(s.proc.waitForFinished(5000));
        EXPECT_EQ(s.proc.exitCode(), 0);
    }
    {
        SimProcess s;
        ASSERT_TRUE(s.Start(dir.filePath("b.log"), {"--seconds", "1"}));
        EXPECT_TRUE(s.proc.waitForFinished(6000));
        EXPECT_EQ(s.proc.exitCode(), 0);
        EXPECT_FALSE(s.Matching("^board stops: time limit$").isEmpty());
    }
}

TEST(IoBoardSim, EndsWithTheProcessThatStartedIt)
{
    QTemporaryDir dir;
    QProcess shell;
    // The shell starts the simulator in the background, prints its id and ends.
    shell.start("/bin/sh", {"-c", QString("'%1' --quiet > '%2' 2>&1 & echo $!; sleep 0.5")
                                      .arg(sim(), dir.filePath("out.txt"))});
    ASSERT_TRUE(shell.waitForFinished(5000));
    // Only the id is on the shell's output, because the simulator's own goes to the file. Text
    // that is no number becomes 0, which must not reach kill(): there it means the caller's whole
    // process group.
    const pid_t pid = pid_t(shell.readAllStandardOutput().trimmed().toLong());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(processGone(pid));
}

TEST(IoBoardSim, RejectsUnknownOptionsAndCommands)
{
    QProcess p;
    p.start(sim(), {"--no-such-option"});
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 2);

    QTemporaryDir dir;
    SimProcess s;
    ASSERT_TRUE(s.Start(dir.filePath("c.log"), {}));
    s.Send("fly to the moon");
    // A known command with an input number out of range is reported just like an unknown word.
    s.Send("in 12 1");
    EXPECT_TRUE(s.WaitForLog("^unknown command: fly to the moon$", 3000));
    EXPECT_TRUE(s.WaitForLog("^unknown command: in 12 1$", 3000));
    s.Send("quit");
    EXPECT_TRUE(s.proc.waitForFinished(5000));
}

TEST(IoBoardSim, TakesCommandsAppendedToItsControlFile)
{
    QTemporaryDir dir;
    const QString control = dir.filePath("control.txt");
    ASSERT_TRUE(testsupport::writeFile(control, "inputs 0x3FF\n"));
    QProcess p;
    p.start(sim(), {"--quiet", "--no-machine", "--control", control, "--log", dir.filePath("d.log")});
    ASSERT_TRUE(p.waitForStarted(5000));
    // Waiting for the first command in the log shows that text already in the file at the start is
    // taken, and keeps it apart from the lines appended next.
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return testsupport::readFile(dir.filePath("d.log")).contains("inputs 0x3FF"); }, 3000));
    QFile f(control);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("silence on\nquit\n");
    f.close();
    EXPECT_TRUE(p.waitForFinished(5000));
    const QByteArray log = testsupport::readFile(dir.filePath("d.log"));
    EXPECT_TRUE(log.contains("fault: silence on"));
    EXPECT_TRUE(log.contains("board stops: quit"));
    // Reached even when the expectations above fail, so a simulator that ignored "quit" is not
    // left running.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
    }
}
