// The whole station (build/clearmould) on the board simulator: it polls with type 2 about every
// 5 ms, sends type 3 at pass 200 and type 4 at pass 210, switches the first output on at start,
// and records the IO link fault of a silent board and its end in the operation records.
#include "tests/run/simprocess.h"
#include "tests/testsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

bool makeProgramDir(const QString& dir)
{
    QProcess tool;
    tool.start(testsupport::buildDir() + "/make-program-dir", {dir});
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QString records(const QString& dir)
{
    QProcess p;
    p.start("sqlite3", {dir + "/RECORD.db", "SELECT remarks FROM RECORD"});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The commands the board received, in order: type and time of each.
struct Received {
    int type;
    double t;
};
std::vector<Received> received(const SimProcess& sim)
{
    static const QRegularExpression re("^([0-9.]+) rx 5F 0([1-4]) ");
    std::vector<Received> out;
    for (const QString& l : sim.LogLines()) {
        const auto m = re.match(l);
        if (m.hasMatch())
            out.push_back({m.captured(2).toInt(), m.captured(1).toDouble()});
    }
    return out;
}

}  // namespace

TEST(StationIo, PollsTheBoardOnScheduleSwitchesOutputOneOnAndRecordsTheLinkFault)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(makeProgramDir(dir.path()));
    SimProcess sim;
    ASSERT_TRUE(sim.Start(dir.filePath("sim.log"), {"--no-machine"}));

    QProcess station;
    station.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("CLEARMOULD_SERIAL", sim.slave);
    env.remove("CLEARMOULD_CAMERAS");
    env.remove("CLEARMOULD_LED");
    env.insert("CLEARMOULD_DIALOG_ANSWER", "yes");
    env.insert("CLEARMOULD_COMMAND_LOG", dir.filePath("RECORD/LOG/commands.log"));
    station.setProcessEnvironment(env);
    station.setProcessChannelMode(QProcess::MergedChannels);
    station.start(testsupport::buildDir() + "/clearmould", {});
    ASSERT_TRUE(station.waitForStarted(10000));

    // The clamp interlock (output 1) is switched on at start and reaches the board; the other
    // outputs stand at their inactive levels (the factory settings invert some of them).
    ASSERT_TRUE(sim.WaitForLog("^rx 5F 01 .. .. .. F5  set outputs 0x...$", 20000)) << station.readAll().toStdString();
    const QString set = sim.Matching("^rx 5F 01 ").first();
    const int word = set.section("0x", -1).toInt(nullptr, 16);
    EXPECT_EQ(word & 1, 1) << set.toStdString();
    const QString echo = QString("%1").arg(word, 3, 16, QChar('0')).toUpper();
    EXPECT_TRUE(sim.WaitForLog("^tx 5F 02 .. .. .. .. .. F5  inputs 0x... echo 0x" + echo + "$", 5000));

    // Two whole series of polls.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            const auto r = received(sim);
            return std::count_if(r.begin(), r.end(), [](const Received& x) { return x.type == 3; }) >= 2;
        },
        20000));
    std::vector<Received> polls;
    for (const Received& r : received(sim))
        if (r.type != 1)
            polls.push_back(r);
    std::vector<size_t> threes;
    for (size_t i = 0; i < polls.size(); ++i)
        if (polls[i].type == 3)
            threes.push_back(i);
    ASSERT_GE(threes.size(), 2u);
    // From one type 3 to the next: 9 polls, type 4, 199 polls, type 3; a series of 210 passes.
    EXPECT_EQ(threes[1] - threes[0], 210u);
    for (size_t i = threes[0] + 1; i < threes[1]; ++i)
        EXPECT_EQ(polls[i].type, i == threes[0] + 10 ? 4 : 2) << "pass " << i - threes[0];
    // Paced by the 5 ms pause of every pass: a series never takes less than 210 of them (how fast
    // the board is polled on a loaded machine is the latency benchmark's business).
    EXPECT_GE(polls[threes[1]].t - polls[threes[0]].t, 210 * 0.0045);

    // A silent board is an IO link fault, recorded; its answer again ends it, recorded too.
    sim.Send("silence on");
    const QRegularExpression fault("IO link fault: IO board not answering|IO链路故障：IO板无应答|IO鏈路故障：IO板無應答");
    EXPECT_TRUE(testsupport::waitFor([&] { return records(dir.path()).contains(fault); }, 10000))
        << records(dir.path()).toStdString();
    sim.Send("silence off");
    const QRegularExpression restored("IO link restored|IO链路已恢复|IO鏈路已恢復");
    EXPECT_TRUE(testsupport::waitFor([&] { return records(dir.path()).contains(restored); }, 10000))
        << records(dir.path()).toStdString();

    EXPECT_EQ(station.state(), QProcess::Running);
    station.kill();
    station.waitForFinished(5000);
    // The station's end closes the line: the simulator ends by itself.
    EXPECT_TRUE(sim.proc.waitForFinished(5000));
}
