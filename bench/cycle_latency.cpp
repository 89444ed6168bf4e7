// Trigger edge at the board to interlock change on the wire, over whole machine cycles of the
// station: build/clearmould with one simulated 1.3 MP camera (1280 x 1024, 30 frames per second)
// whose mould detection is judged at every cycle (ROIs and templates from build/prepare-station,
// no delay), and build/ioboard-sim playing a fast machine. From the simulator's log, per cycle:
//  - hold: the ejector-back edge (inputs 3 and 4 up at the board) to the set command that holds
//    output 4 arriving at the board;
//  - release: the same edge to the set command that releases it again, after the judging of a
//    frame taken after the edge.
// Prints p50, p99 and max in milliseconds, and the cycles that were held (alarms).
//
//   cmake -S . -B build-bench -G Ninja -DCLEARMOULD_BENCH=ON && cmake --build build-bench
//   build-bench/bench-cycle-latency [CYCLES]      (default 1000)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString Tool(const QString& name) { return QDir(QCoreApplication::applicationDirPath()).filePath(name); }

bool Run(const QString& name, const QStringList& args)
{
    QProcess p;
    p.start(Tool(name), args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double Percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(10, QString(argv[1]).toInt()) : 1000;
    QTemporaryDir prog, cams;
    if (!Run("make-program-dir", {prog.path()}) ||
        !Run("make-sim-cameras", {cams.path(), "--cameras", "1", "--maker", "ueye", "--width", "1280", "--height", "1024",
                                  "--fps", "30"}) ||
        !Run("prepare-station", {prog.path(), cams.path(), "--delay", "0"})) {
        std::fprintf(stderr, "bench-cycle-latency: the program directory could not be prepared\n");
        return 1;
    }
    const QString log = QDir(prog.path()).filePath("sim.log");
    QProcess sim;
    const QString control = QDir(prog.path()).filePath("sim.control");
    QFile(control).open(QIODevice::WriteOnly);
    sim.start(Tool("ioboard-sim"), {"--log", log, "--control", control, "--quiet", "--closed-ms", "40", "--open-ms", "20",
                                    "--eject-ms", "20", "--settle-ms", "60", "--cycles", QString::number(cycles)});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "bench-cycle-latency: no simulator\n");
        return 1;
    }
    const QString slave = QString::fromLocal8Bit(sim.readLine()).trimmed();

    QProcess station;
    station.setWorkingDirectory(prog.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("CLEARMOULD_SERIAL", slave);
    env.insert("CLEARMOULD_CAMERAS", cams.path());
    env.insert("CLEARMOULD_DIALOG_ANSWER", "no");
    env.insert("CLEARMOULD_COMMAND_LOG", QDir(prog.path()).filePath("commands.log"));
    env.remove("CLEARMOULD_LED");
    station.setProcessEnvironment(env);
    station.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    station.start(Tool("clearmould"), {});
    if (!station.waitForStarted(10000)) {
        std::fprintf(stderr, "bench-cycle-latency: the station did not start\n");
        return 1;
    }
    // The simulator ends after its cycles. A cycle held by an alarm (a false alarm of the judging)
    // is re-detected by a new edge of the mould input, as an operator would, and counted.
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = qint64(cycles) * 2000 + 60000;
    qint64 lastSize = -1, quietSince = 0;
    int redetections = 0;
    while (sim.state() != QProcess::NotRunning && clock.elapsed() < limitMs && station.state() != QProcess::NotRunning) {
        sim.waitForFinished(500);
        const qint64 size = QFileInfo(log).size();
        QFile tail(log);
        QByteArray last;
        if (tail.open(QIODevice::ReadOnly)) {
            tail.seek(std::max<qint64>(0, size - 4000));
            last = tail.readAll();
        }
        const bool held = last.lastIndexOf("close held") > last.lastIndexOf("machine: close (") &&
                          last.lastIndexOf("close held") > last.lastIndexOf("ejector back");
        if (!held || size != lastSize) {
            quietSince = clock.elapsed();
            lastSize = size;
        }
        if (held && clock.elapsed() - quietSince > 1500) {
            QFile c(control);
            if (c.open(QIODevice::Append)) {
                c.write("in 3 0\n");
                c.flush();
                QThread::msleep(100);
                c.write("in 3 1\n");
            }
            ++redetections;
            quietSince = clock.elapsed();
        }
    }
    station.kill();
    station.waitForFinished(5000);
    sim.kill();
    sim.waitForFinished(5000);

    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench-cycle-latency: no simulator log\n");
        return 1;
    }
    static const QRegularExpression edge("^([0-9.]+) machine: ejector back");
    static const QRegularExpression set("^([0-9.]+) rx 5F 01 .* set outputs 0x([0-9A-F]+)$");
    std::vector<double> hold, release;
    int held = 0, closes = 0;
    double edgeAt = -1;
    bool holdSeen = false;
    while (!f.atEnd()) {
        const QString line = QString::fromLocal8Bit(f.readLine()).trimmed();
        if (auto m = edge.match(line); m.hasMatch()) {
            edgeAt = m.captured(1).toDouble();
            holdSeen = false;
            continue;
        }
        if (line.contains("machine: close held"))
            ++held;
        if (line.contains("machine: close ("))
            ++closes;
        auto m = set.match(line);
        if (!m.hasMatch() || edgeAt < 0)
            continue;
        const bool out4 = (m.captured(2).toInt(nullptr, 16) & 0x008) != 0;
        const double t = (m.captured(1).toDouble() - edgeAt) * 1000.0;
        if (out4 && !holdSeen) {
            hold.push_back(t);
            holdSeen = true;
        } else if (!out4 && holdSeen) {
            if (t < 1000)
                release.push_back(t);  // a cycle released by a re-detection is left out
            edgeAt = -1;
        }
    }
    std::printf("machine cycles closed: %d (asked %d); waits for the station at the close: %d; alarms re-detected: %d\n",
                closes, cycles, held, redetections);
    std::printf("edge -> hold (output 4 on the wire):    n=%zu  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", hold.size(),
                Percentile(hold, 0.5), Percentile(hold, 0.99), Percentile(hold, 1.0));
    std::printf("edge -> release (judged, output 4 off): n=%zu  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", release.size(),
                Percentile(release, 0.5), Percentile(release, 0.99), Percentile(release, 1.0));
    return closes >= cycles ? 0 : 2;
}
