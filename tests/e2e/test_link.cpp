// The station as a process with its network link on and the Python test client on the other end:
// records with their keys, the shared screen picture, and clients that misbehave (no
// acknowledgements, junk, floods, a half-written message and a drop in the middle of a frame) while
// the station runs on, writes every record and hands each of them to a client.
#include "network/cnt_share.h"
#include "tests/run/simprocess.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/sem.h>
#include <sys/shm.h>

namespace {

QString Sqlite(const QString& db, const QString& sql)
{
    QProcess p;
    p.start("sqlite3", {"-cmd", ".timeout 5000", db, sql});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The lines of a client log.
QList<QJsonObject> LogLines(const QString& file)
{
    QList<QJsonObject> out;
    for (const QByteArray& line : testsupport::readFile(file).split('\n'))
        if (!line.isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

QList<QJsonObject> Frames(const QString& file, int id)
{
    QList<QJsonObject> out;
    for (const QJsonObject& o : LogLines(file))
        if (o.contains("id") && o["id"].toInt() == id)
            out << o;
    return out;
}

QStringList RecordTexts(const QString& file)
{
    QStringList out;
    for (const QJsonObject& o : Frames(file, 1))
        out << o["body"].toObject()["description"].toString();
    return out;
}

struct Station {
    QTemporaryDir dir;
    QTemporaryDir cameras;
    QProcess process;
    quint16 port = FreePort();
    QList<QProcess*> clients;
    int clientCount = 0;

    QString serial;  // the IO board simulator's terminal, empty: no IO board
    SimProcess sim;

    Station(int videoMode)
    {
        QProcess tool;
        tool.start(testsupport::buildDir() + "/make-program-dir", {dir.path()});
        tool.waitForFinished(30000);
        Sqlite(dir.filePath("PARAM.db"),
               QString("UPDATE sysparam SET value = '1 %1 0 0 0 6 1 10000' WHERE name = 'CntNet'").arg(videoMode));
        for (const char* name : {"cam1", "cam2"}) {
            const QString f = cameras.filePath(name);
            QDir().mkpath(f);
            testsupport::writeFile(f + "/camera.json",
                                   QString("{\"maker\":\"mindvision\",\"serial\":\"MVLINK%1\",\"width\":640,"
                                           "\"height\":480,\"color\":false,\"fps\":25}")
                                       .arg(name)
                                       .toUtf8());
            // Left half dark, right half bright: a picture whose halves survive any centred crop.
            QImage img(640, 480, QImage::Format_RGB888);
            img.fill(QColor(200, 200, 200));
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 320; ++x)
                    img.setPixelColor(x, y, QColor(60, 60, 60));
            img.save(f + "/scene.png");
        }
    }
    void Start()
    {
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        if (serial.isEmpty())
            env.remove("CLEARMOULD_SERIAL");
        else
            env.insert("CLEARMOULD_SERIAL", serial);
        env.remove("CLEARMOULD_LED");
        env.insert("CLEARMOULD_CAMERAS", cameras.path());
        env.insert("CLEARMOULD_CAMERA_RESTART_MS", "200");
        env.insert("CLEARMOULD_DIALOG_ANSWER", "yes");
        env.insert("CLEARMOULD_COMMAND_LOG", dir.filePath("RECORD/LOG/commands.log"));
        env.insert("CLEARMOULD_NET_PORT", QString::number(port));
        env.insert("CLEARMOULD_NET_ACK_MS", "400");
        env.insert("CLEARMOULD_IPC_PATH", dir.path());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(testsupport::buildDir() + "/clearmould", {});
        process.waitForStarted(10000);
    }
    QStringList Records() const { return Sqlite(dir.filePath("RECORD.db"), "SELECT remarks FROM RECORD").split('\n'); }
    bool Ready() const { return Records().filter("The system is ready").size() > 0; }
    // Starts the station (with the IO board simulator playing the machine when asked) and waits
    // until it is ready.
    bool StartReady(bool machine = false)
    {
        if (machine) {
            if (!sim.Start(dir.filePath("sim.log")))
                return false;
            serial = sim.slave;
        }
        Start();
        return testsupport::waitFor([&] { return Ready(); }, 20000);
    }

    // Starts a client with its own log; returns the log's path.
    QString Client(QStringList args)
    {
        const QString log = dir.filePath(QString("client%1.jsonl").arg(++clientCount));
        auto* p = new QProcess;
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start("/usr/bin/python3", QStringList{testsupport::buildDir() + "/netclient.py", "--port",
                                                 QString::number(port), "--log", log} +
                                         args);
        p->waitForStarted(5000);
        clients << p;
        return log;
    }
    bool WaitClient(int ms = 30000)
    {
        QProcess* p = clients.last();
        const bool done = testsupport::waitFor([p] { return p->state() == QProcess::NotRunning; }, ms);
        return done && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    }
    void PullCamera(int round)
    {
        testsupport::writeFile(cameras.filePath("cam2/unplugged"), "1");
        testsupport::waitFor([&] { return Records().contains(QString("The %1th Camera Lost, 1").arg(round)); }, 10000);
        QFile::remove(cameras.filePath("cam2/unplugged"));
        testsupport::waitFor([&] { return Records().count("Camera Restart") == round; }, 10000);
    }
    ~Station()
    {
        for (QProcess* p : clients) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        // The station never removes its shared pictures (they outlive it on purpose); the test
        // removes the ones made under its own keys.
        for (int id = 0; id < 8; ++id) {
            const int shm = shmget(cntshare::Key(dir.path(), 100, id), 0, 0);
            if (shm >= 0)
                shmctl(shm, IPC_RMID, nullptr);
            const int sem = semget(cntshare::Key(dir.path(), 200, id), 0, 0);
            if (sem >= 0)
                semctl(sem, 0, IPC_RMID);
        }
    }
};

}  // namespace

TEST(Link, ClientGetsTheRecordsWithTheirKeysAndTheSharedScreen)
{
    Station s(1);
    ASSERT_TRUE(s.StartReady()) << s.process.readAll().toStdString();
    const QString log = s.Client({"--seconds", "30", "--pictures", s.dir.filePath("pictures")});
    ASSERT_TRUE(testsupport::waitFor([&] { return RecordTexts(log).contains("The system is ready, there is 2 cameras"); },
                                     15000))
        << testsupport::readFile(log).toStdString();
    const QJsonObject record = Frames(log, 1).first()["body"].toObject();
    EXPECT_EQ(record.keys(), (QStringList{"description", "device_id", "operater", "utc"}));
    EXPECT_EQ(record["operater"].toString(), "Unlogged");
    EXPECT_NEAR(record["utc"].toString().toLongLong(), QDateTime::currentMSecsSinceEpoch(), 60000);

    // The screen is shared as picture 0 and its frames can be read.
    ASSERT_TRUE(testsupport::waitFor([&] { return !Frames(log, 9).isEmpty(); }, 10000));
    const QJsonArray shares = Frames(log, 9).first()["body"].toObject()["memoryinfo"].toArray();
    ASSERT_EQ(shares.size(), 1);
    const QJsonObject share = shares[0].toObject();
    EXPECT_EQ(share["cameraid"].toInt(), 0);
    EXPECT_EQ(share["fps"].toInt(), 5);
    EXPECT_EQ(share["size"].toInt(), share["width"].toInt() * share["height"].toInt() * 3 / 2);
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            for (const QJsonObject& o : LogLines(log))
                if (o.contains("picture") && o["size"].toInt() == share["size"].toInt())
                    return true;
            return false;
        },
        10000));
    EXPECT_EQ(QFile(s.dir.filePath("pictures/share0.yuv")).size(), share["size"].toInt());

    // Records made while the client is connected follow at once.
    s.PullCamera(1);
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            const QStringList r = RecordTexts(log);
            return r.contains("The 1th Camera Lost, 1") && r.contains("Camera Restart");
        },
        10000))
        << RecordTexts(log).join('\n').toStdString();
}

TEST(Link, MisbehavingClientsNeitherStopTheStationNorLoseARecord)
{
    Station s(0);
    ASSERT_TRUE(s.StartReady()) << s.process.readAll().toStdString();

    // 1. No acknowledgements: each message comes twice, then the station goes on to the next one.
    const QString silent = s.Client({"--no-ack", "--seconds", "2"});
    ASSERT_TRUE(s.WaitClient());
    const QStringList twice = RecordTexts(silent);
    ASSERT_GE(twice.size(), 2) << testsupport::readFile(silent).toStdString();
    EXPECT_EQ(twice[0], twice[1]);
    EXPECT_NE(twice.value(2), twice[0]);

    // 2. Ten thousand heartbeats and junk messages at once, then junk between the acknowledgements.
    const QString flood = s.Client({"--flood", "10000", "--garbage", "40", "--split", "--seconds", "8"});
    s.PullCamera(1);
    ASSERT_TRUE(testsupport::waitFor([&] { return RecordTexts(flood).contains("Camera Restart"); }, 10000))
        << testsupport::readFile(flood).toStdString();
    ASSERT_TRUE(s.WaitClient());

    // 3. Records made while nobody listens; a client that drops out in the middle of the first.
    s.PullCamera(2);
    const QString dropper = s.Client({"--disconnect-after", "0", "--mid-frame", "--seconds", "5"});
    ASSERT_TRUE(s.WaitClient());
    EXPECT_TRUE(RecordTexts(dropper).isEmpty());

    // 4. A well-behaved client gets what waited, in order.
    const QString good = s.Client({"--seconds", "20", "--coalesce"});
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            const QStringList r = RecordTexts(good);
            return r.contains("The 2th Camera Lost, 1") && r.count("Camera Restart") == 1;
        },
        10000))
        << testsupport::readFile(good).toStdString();
    const QStringList got = RecordTexts(good);
    EXPECT_LT(got.indexOf("The 2th Camera Lost, 1"), got.indexOf("Camera Restart"));

    // The station ran on, stored every record, and each record reached a client.
    EXPECT_EQ(s.process.state(), QProcess::Running);
    QStringList received;
    for (const QString& log : {silent, flood, good})
        received += RecordTexts(log);
    for (const QString& r : s.Records())
        EXPECT_TRUE(received.contains(r)) << r.toStdString();
    EXPECT_EQ(s.Records().count("Camera Restart"), 2);
    for (const QString& log : {silent, flood, dropper, good})
        for (const QJsonObject& o : LogLines(log))
            EXPECT_FALSE(o.contains("error")) << log.toStdString() << ": " << QJsonDocument(o).toJson().toStdString();
}

TEST(Link, MachineCyclesSendStatisticsAndPicturePathsAndTheCamerasAreShared)
{
    Station s(2);
    ASSERT_TRUE(s.StartReady(true)) << s.process.readAll().toStdString();
    const QString log = s.Client({"--seconds", "40", "--pictures", s.dir.filePath("pictures")});

    // One camera share per opened camera, described once.
    ASSERT_TRUE(testsupport::waitFor([&] { return !Frames(log, 9).isEmpty(); }, 10000))
        << testsupport::readFile(log).toStdString();
    const QJsonArray shares = Frames(log, 9).first()["body"].toObject()["memoryinfo"].toArray();
    ASSERT_EQ(shares.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject share = shares[i].toObject();
        EXPECT_EQ(share["cameraid"].toInt(), i);
        EXPECT_GE(share["shmid"].toInt(), 0);
        EXPECT_EQ(share["size"].toInt(), share["width"].toInt() * share["height"].toInt() * 3 / 2);
    }

    // The machine cycles: at the end of each the statistics ("ng_image" "null"), with the measured
    // cycle time.
    const auto endOfCycle = [&] {
        QList<QJsonObject> out;
        for (const QJsonObject& o : Frames(log, 7))
            if (o["body"].toObject()["ng_image"].toString() == "null")
                out << o["body"].toObject();
        return out;
    };
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return endOfCycle().size() >= 2 && endOfCycle().last()["watch_circle"].toInt() > 0; }, 30000))
        << testsupport::readFile(log).toStdString();
    const QJsonObject stats = endOfCycle().last();
    for (const char* key : {"device_id", "state", "product_name", "product_serial", "products_num", "start_utc",
                            "real_produce", "utc_watch_total", "total_stop_alarm_timelen", "watch_count_total",
                            "ng_count_total", "ng_notification_rate", "watch_circle", "utc", "ng_image", "camera"})
        EXPECT_TRUE(stats.contains(key)) << key;
    EXPECT_EQ(stats["state"].toInt(), 0) << "detection runs";
    EXPECT_GT(stats["watch_count_total"].toInt(), 0) << "the pictures were counted";
    EXPECT_TRUE(stats["camera"].toObject()["ng"].isArray());
    EXPECT_EQ(testsupport::readFile(s.dir.filePath("cnt_net/data/Statistics")).isEmpty(), false);

    // Every stored picture: its absolute path, then the statistics naming it relative to the
    // program directory.
    ASSERT_TRUE(testsupport::waitFor([&] { return !Frames(log, 5).isEmpty(); }, 20000))
        << testsupport::readFile(log).toStdString();
    const QString picture = Frames(log, 5).first()["body"].toString();
    EXPECT_TRUE(picture.startsWith(QDir(s.dir.path()).canonicalPath() + "/alarmimage/camera") ||
                picture.startsWith(s.dir.path() + "/alarmimage/camera"))
        << picture.toStdString();
    EXPECT_TRUE(picture.endsWith(".jpg"));
    EXPECT_TRUE(QFile::exists(picture)) << picture.toStdString();
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            for (const QJsonObject& o : Frames(log, 7))
                if (o["body"].toObject()["ng_image"].toString().startsWith("./alarmimage/camera"))
                    return true;
            return false;
        },
        10000));
    EXPECT_EQ(s.process.state(), QProcess::Running);
}

// The shared picture of each camera is its live frame (the dark left and bright right half of the
// simulated scene) with the time stamp in its bottom band.
TEST(Link, SharedPicturesAreTheCamerasFrames)
{
    Station s(2);
    ASSERT_TRUE(s.StartReady(true)) << s.process.readAll().toStdString();
    const QString log = s.Client({"--seconds", "30", "--pictures", s.dir.filePath("pictures")});
    ASSERT_TRUE(testsupport::waitFor([&] { return !Frames(log, 9).isEmpty(); }, 10000));
    const QJsonArray shares = Frames(log, 9).first()["body"].toObject()["memoryinfo"].toArray();
    ASSERT_EQ(shares.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const int w = shares[i].toObject()["width"].toInt();
        const int h = shares[i].toObject()["height"].toInt();
        const QString file = s.dir.filePath(QString("pictures/share%1.yuv").arg(i));
        // Y of grey v in the I420 of OpenCV: 16 + v * 219 / 255.
        const auto lumaAt = [&](const QByteArray& yuv, int x, int y) { return int(uchar(yuv[y * w + x])); };
        EXPECT_TRUE(testsupport::waitFor(
            [&] {
                const QByteArray yuv = testsupport::readFile(file);
                if (yuv.size() != w * h * 3 / 2)
                    return false;
                return std::abs(lumaAt(yuv, w / 4, h / 3) - (16 + 60 * 219 / 255)) <= 3 &&
                       std::abs(lumaAt(yuv, 3 * w / 4, h / 3) - (16 + 200 * 219 / 255)) <= 3;
            },
            20000))
            << file.toStdString();
    }
}

TEST(Link, AFloodingClientDoesNotHoldUpTheMachine)
{
    Station s(0);
    ASSERT_TRUE(s.StartReady(true)) << s.process.readAll().toStdString();
    const QString log = s.Client({"--flood", "10000", "--garbage", "300", "--split", "--seconds", "25"});
    // Each cycle ends with its statistics; their cycle times stay what the machine takes.
    QList<int> cycles;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            cycles.clear();
            for (const QJsonObject& o : Frames(log, 7))
                if (o["body"].toObject()["ng_image"].toString() == "null" && o["body"].toObject()["watch_circle"].toInt() > 0)
                    cycles << o["body"].toObject()["watch_circle"].toInt();
            return cycles.size() >= 5;
        },
        25000))
        << testsupport::readFile(log).toStdString();
    // The first cycle is counted from the start; the others are whole machine cycles.
    for (int c : cycles.mid(2))
        EXPECT_NEAR(c, cycles[1], cycles[1] / 5) << "cycle times in ms";
    EXPECT_TRUE(s.Records().filter("IO link fault").size() <= 1) << s.Records().join('\n').toStdString();
    EXPECT_EQ(s.process.state(), QProcess::Running);
}
