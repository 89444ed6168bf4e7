// The station as a process with simulated cameras: the serial-number questions at start-up (a
// recorded reboot ends the run with exit code 3) and a camera pulled and plugged back while it runs.
#include "tests/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the query in a separate sqlite3 process and returns its trimmed standard output. A failed
// start or a query error is not reported, it just gives an empty or short text.
QString Sqlite(const QString& db, const QString& sql)
{
    QProcess p;
    // The 5 s lock timeout is shorter than the 10 s wait below, so a locked database ends the tool
    // before the wait does.
    p.start("sqlite3", {"-cmd", ".timeout 5000", db, sql});  // waits while the station writes
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The lines of the diagnostic log files, each line once (the same line is in more than one file).
QString DiagnosticLog(const QString& dir)
{
    QStringList lines;
    QDirIterator it(dir + "/cnt_net/cnt_log_app", QDir::Files);
    while (it.hasNext())
        lines += QString::fromUtf8(testsupport::readFile(it.next())).split('\n');
    // Equal lines within one file fold together too, so the counts taken from this text are counts
    // of distinct lines.
    lines.removeDuplicates();
    return lines.join('\n');
}

// Joins the bound serials in slot order, for example "MVE2E0002,MVE2E0001,0,0,0,0,0,0" with slots
// 0 and 1 bound.
QString SerialRows(const QString& dir)
{
    return Sqlite(dir + "/SN.db",
                  "SELECT group_concat(value, ',') FROM (SELECT value FROM sysparam WHERE name LIKE 'serialNB%' "
                  "ORDER BY name)");
}

// One run of the program in its own temporary folder. Cameras and bindings are set up before
// Start, since the process gets its environment and finds its files from there on.
struct Station {
    QTemporaryDir dir;
    QTemporaryDir cameras;
    QProcess process;

    Station()
    {
        QProcess tool;
        tool.start(testsupport::buildDir() + "/make-program-dir", {dir.path()});
        tool.waitForFinished(30000);
    }
    void Camera(const QString& name, const QString& serial)
    {
        const QString f = cameras.filePath(name);
        QDir().mkpath(f);
        testsupport::writeFile(f + "/camera.json",
                               QString("{\"maker\":\"mindvision\",\"serial\":\"%1\",\"width\":640,\"height\":480,"
                                       "\"color\":false,\"fps\":25}")
                                   .arg(serial)
                                   .toUtf8());
        QImage img(640, 480, QImage::Format_RGB888);
        img.fill(QColor(150, 150, 150));
        img.save(f + "/scene.png");
    }
    // Slots count from 0, while the station's records count from 1: slot 0 shows up as "Mind Open
    // 1". UPDATE changes an existing row and adds none.
    void Bind(int slot, const QString& serial)
    {
        Sqlite(dir.filePath("SN.db"),
               QString("UPDATE sysparam SET value = '%1' WHERE name = 'serialNB%2'").arg(serial).arg(slot));
    }
    void Start(const char* answer, bool withCameras = true)
    {
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The variables of the calling shell are inherited, so those that could change the run are
        // taken out.
        env.remove("CLEARMOULD_SERIAL");
        env.remove("CLEARMOULD_LED");
        if (withCameras)
            env.insert("CLEARMOULD_CAMERAS", cameras.path());
        else
            env.remove("CLEARMOULD_CAMERAS");
        env.insert("CLEARMOULD_CAMERA_RESTART_MS", "200");
        env.insert("CLEARMOULD_DIALOG_ANSWER", answer);
        env.insert("CLEARMOULD_COMMAND_LOG", dir.filePath("RECORD/LOG/commands.log"));
        process.setProcessEnvironment(env);
        // Error output joins standard output, so readAll in a failed check shows both.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(testsupport::buildDir() + "/clearmould", {});
        process.waitForStarted(10000);
    }
    QStringList Records() const { return Sqlite(dir.filePath("RECORD.db"), "SELECT remarks FROM RECORD").split('\n'); }
    // Looks for the text anywhere in a remark, whereas the contains checks in the tests need the
    // whole remark to match.
    bool Ready() const { return Records().filter("The system is ready").size() > 0; }
    QStringList Commands() const { return testsupport::readLines(dir.filePath("RECORD/LOG/commands.log")); }
    // The process has to be gone before the temporary folders it works in are removed, which
    // happens after this body.
    ~Station()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

}  // namespace

TEST(Cameras, MoreCamerasThanBoundAndYesClearsTheBindingAndRestartsThePanel)
{
    Station s;
    s.Camera("a", "MVE2E0001");
    s.Camera("b", "MVE2E0002");
    s.Camera("c", "MVE2E0003");
    // Two serials are bound for three cameras, and in the opposite order to the folders.
    s.Bind(0, "MVE2E0002");
    s.Bind(1, "MVE2E0001");
    s.Start("yes");
    ASSERT_TRUE(s.process.waitForFinished(30000)) << s.process.readAll().toStdString();
    EXPECT_EQ(s.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s.process.exitCode(), 3) << "a recorded reboot";
    // Comparing the whole filtered list also proves that the reboot was asked for only once.
    EXPECT_EQ(s.Commands().filter("reboot"), QStringList{"reboot"});
    EXPECT_EQ(SerialRows(s.dir.path()), "0,0,0,0,0,0,0,0");
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(s.Records().contains(QString("Save SN %1: 0").arg(n))) << n;
}

TEST(Cameras, MoreCamerasThanBoundAndNoKeepsTheBindingAndRunsOn)
{
    Station s;
    s.Camera("a", "MVE2E0001");
    s.Camera("b", "MVE2E0002");
    s.Camera("c", "MVE2E0003");
    s.Bind(0, "MVE2E0002");
    s.Bind(1, "MVE2E0001");
    s.Start("no");
    EXPECT_TRUE(testsupport::waitFor([&] { return s.Ready(); }, 20000)) << s.process.readAll().toStdString();
    EXPECT_EQ(s.process.state(), QProcess::Running);
    EXPECT_EQ(SerialRows(s.dir.path()), "MVE2E0002,MVE2E0001,0,0,0,0,0,0");
    EXPECT_TRUE(s.Commands().filter("reboot").isEmpty());
    // The opening order follows the binding, not the folder names: slot 0 holds the serial of
    // camera "b".
    EXPECT_TRUE(s.Records().contains("Mind Open 1 = MVE2E0002"));
    EXPECT_TRUE(s.Records().contains("Mind Open 2 = MVE2E0001"));
}

TEST(Cameras, NoCameraAndYesDropsTheBindingAndRunsOn)
{
    Station s;
    s.Bind(0, "MVE2E0001");
    // One serial is bound but no camera folder is passed on, so the question arises from a missing
    // camera.
    s.Start("yes", false);
    EXPECT_TRUE(testsupport::waitFor([&] { return s.Ready(); }, 20000)) << s.process.readAll().toStdString();
    EXPECT_EQ(s.process.state(), QProcess::Running);
    EXPECT_EQ(SerialRows(s.dir.path()), "0,0,0,0,0,0,0,0");
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(s.Records().contains(QString("Save SN %1: 0").arg(n))) << n;
    // Clearing the binding leads to a reboot when three cameras are present, but not here, where
    // the process stays up.
    EXPECT_TRUE(s.Commands().filter("reboot").isEmpty());
}

TEST(Cameras, APulledCameraIsRecordedAndComesBackWithItsFrames)
{
    Station s;
    s.Camera("cam1", "MVE2E0001");
    s.Camera("cam2", "MVE2E0002");
    s.Start("yes");
    // Waits for the first frame of camera 2 as well, so the rounds below start from a known count
    // of 1.
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return s.Ready() && DiagnosticLog(s.dir.path()).count("camera 2 first frame") == 1; }, 20000))
        << DiagnosticLog(s.dir.path()).toStdString();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The marker file stands for the pulled cable; removing it further down plugs the camera
        // back in.
        testsupport::writeFile(s.cameras.filePath("cam2/unplugged"), "1");
        EXPECT_TRUE(testsupport::waitFor(
            [&] { return s.Records().contains(QString("The %1th Camera Lost, 1").arg(round)); }, 10000))
            << s.Records().join('\n').toStdString();
        QFile::remove(s.cameras.filePath("cam2/unplugged"));
        EXPECT_TRUE(testsupport::waitFor(
            [&] {
                const QString log = DiagnosticLog(s.dir.path());
                // Both cameras deliver a new first frame after a restart, though only one was
                // pulled: round 1 expects 2 for each, round 2 expects 3. The counts must match
                // exactly, so one restart too many runs into the timeout.
                return s.Records().count("Camera Restart") == round && log.count("camera 1 first frame") == round + 1 &&
                       log.count("camera 2 first frame") == round + 1;
            },
            10000))
            << s.Records().join('\n').toStdString() << DiagnosticLog(s.dir.path()).toStdString();
    }
    EXPECT_EQ(s.process.state(), QProcess::Running);
}
