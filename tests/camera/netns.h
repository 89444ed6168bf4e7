#pragma once
// A small network of a test's own for the GigE re-addressing: a station namespace and (optionally)
// a camera namespace, joined by a veth pair made inside them (st0 on the station side, cam0 on the
// camera's), and the simulated GigE camera (build/gvcp-sim-camera) running in the camera namespace.
// Nothing is connected to the machine's own network: what the station side sends can only reach
// the camera namespace. Code runs inside the station namespace on a thread of its own (InStation).
//
// Needs root (ip netns); Make() says why when it cannot be done, and the test skips. Namespaces of
// earlier runs that ended without cleaning up (their process is gone) are removed first.
#include "tests/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

class TestNetwork {
public:
    ~TestNetwork()
    {
        StopCamera();
        for (const QString& ns : {station, camera})
            if (!ns.isEmpty())
                Ip({"netns", "del", ns});
    }

    // The station's addresses on st0 and the camera namespace's on cam0 ("10.77.1.5/24", ...); no
    // camera addresses: no camera namespace. False with the reason when namespaces are refused.
    bool Make(const QStringList& stationAddresses, const QStringList& cameraAddresses, QString* why)
    {
        SweepStale();
        static std::atomic<int> serial{0};
        const QString base = QStringLiteral("cmgv-%1-%2").arg(getpid()).arg(++serial);
        station = base + "-st";
        if (Ip({"netns", "add", station}) != 0) {
            station.clear();
            *why = QStringLiteral("network namespaces cannot be made here (ip netns add refused; root needed)");
            return false;
        }
        Ip({"-n", station, "link", "set", "lo", "up"});
        if (cameraAddresses.isEmpty())
            return true;
        camera = base + "-cam";
        bool ok = Ip({"netns", "add", camera}) == 0 && Ip({"-n", camera, "link", "set", "lo", "up"}) == 0 &&
                  Ip({"-n", station, "link", "add", "st0", "type", "veth", "peer", "name", "cam0", "netns", camera}) == 0;
        for (const QString& a : stationAddresses)
            ok = ok && Ip({"-n", station, "addr", "add", a, "dev", "st0"}) == 0;
        for (const QString& a : cameraAddresses)
            ok = ok && Ip({"-n", camera, "addr", "add", a, "dev", "cam0"}) == 0;
        ok = ok && Ip({"-n", station, "link", "set", "st0", "up"}) == 0 && Ip({"-n", camera, "link", "set", "cam0", "up"}) == 0;
        // The pair carries frames once both ends are up; before that the first packets are lost.
        ok = ok && testsupport::waitFor([&] { return LinkUp(station, "st0") && LinkUp(camera, "cam0"); }, 10000);
        if (!ok)
            *why = QStringLiteral("the veth pair between the test namespaces could not be set up");
        return ok;
    }

    // Runs f on a thread inside the station namespace and waits for it.
    template <class F>
    void InStation(F f)
    {
        const QByteArray path = QByteArray("/run/netns/") + station.toLocal8Bit();
        std::thread t([&] {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
                if (fd >= 0)
                    ::close(fd);
                ADD_FAILURE() << "cannot enter " << path.constData();
                return;
            }
            ::close(fd);
            f();
        });
        t.join();
    }

    // Starts the simulated camera on cam0 with its log at `logPath`; waits until it listens.
    bool StartCamera(const QStringList& args, const QString& logPath)
    {
        log = logPath;
        QFile::remove(log);
        cameraProcess.setProgram(QStringLiteral("ip"));
        cameraProcess.setArguments(QStringList{"netns", "exec", camera, testsupport::buildDir() + "/gvcp-sim-camera",
                                               "--interface", "cam0", "--log", log, "--max-seconds", "120"} +
                                   args);
        cameraProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cameraProcess.start();
        if (!cameraProcess.waitForStarted(5000))
            return false;
        return testsupport::waitFor([&] { return LogLines().contains("ready"); }, 5000);
    }
    void StopCamera()
    {
        if (cameraProcess.state() == QProcess::NotRunning)
            return;
        cameraProcess.terminate();
        if (!cameraProcess.waitForFinished(3000)) {
            cameraProcess.kill();
            cameraProcess.waitForFinished(3000);
        }
    }
    QStringList LogLines() const { return testsupport::readLines(log); }
    // The log lines of one kind ("rx", "tx", "forceip", "junk"), without the kind.
    QStringList Lines(const QString& kind) const
    {
        QStringList out;
        for (const QString& l : LogLines())
            if (l.startsWith(kind + ' '))
                out << l.mid(kind.size() + 1);
        return out;
    }
    // Received datagrams by their hex text (without the sender's port).
    QStringList Received() const
    {
        QStringList out;
        for (const QString& l : Lines("rx"))
            out << l.section(' ', 1);
        return out;
    }

    QString station;
    QString camera;
    QString log;
    QProcess cameraProcess;

private:
    static int Ip(const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("ip"), args);
        if (!p.waitForFinished(10000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    static bool LinkUp(const QString& ns, const QString& link)
    {
        QProcess p;
        p.start(QStringLiteral("ip"), {"-n", ns, "-o", "link", "show", link});
        if (!p.waitForFinished(10000))
            return false;
        const QByteArray out = p.readAllStandardOutput();
        return out.contains("LOWER_UP") && out.contains("state UP");
    }
    // Namespaces of test processes that have ended.
    static void SweepStale()
    {
        for (const QString& name : QDir(QStringLiteral("/run/netns")).entryList(QDir::Files | QDir::System)) {
            if (!name.startsWith(QLatin1String("cmgv-")))
                continue;
            const int pid = name.section('-', 1, 1).toInt();
            if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
                Ip({"netns", "del", name});
        }
    }
};
