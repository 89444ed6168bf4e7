// The decisive test of the station: build/clearmould in a fresh program directory with
// build/ioboard-sim playing the moulding machine and two simulated cameras whose mould detection has
// ROIs and templates (build/prepare-station; factory settings otherwise, with a 0.6 s mould delay).
// From the simulator's log and the station's records:
//  - a good scene: the machine opens, ejects and closes at least 20 times, without an alarm;
//  - an object in a camera's picture: the next close is held and the alarm stands until the
//    operator re-detects on a clear picture; then the NG picture (stamped) and its OK picture are
//    stored;
//  - a camera unplugged, its picture frozen, or the board silent during the delay: the close of that
//    cycle is held, never released, until the operator re-detects.
#include "core/messagetable.h"
#include "tests/run/simprocess.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

bool Tool(const QString& name, const QStringList& args)
{
    QProcess p;
    p.start(QDir(testsupport::buildDir()).filePath(name), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList Records(const QString& dir)
{
    QProcess p;
    p.start("sqlite3", {"-cmd", ".timeout 5000", QDir(dir).filePath("RECORD.db"), "SELECT remarks FROM RECORD"});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Writes a file by renaming it into place, so the camera never reads half of it.
bool Put(const QString& path, const QImage& picture)
{
    const QString tmp = path + ".new.png";
    return picture.save(tmp) && (QFile::remove(path) || !QFile::exists(path)) && QFile::rename(tmp, path);
}

bool Touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

class CycleStation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prog.isValid() && cams.isValid());
        ASSERT_TRUE(Tool("make-program-dir", {prog.path()}));
        ASSERT_TRUE(Tool("make-sim-cameras",
                         {cams.path(), "--cameras", "2", "--maker", "mindvision", "--width", "640", "--height", "480",
                          "--fps", "20"}));
        ASSERT_TRUE(Tool("prepare-station", {prog.path(), cams.path(), "--delay", "6"}));
        // The picture with an object: a good picture of camera 1 with a dark disc on the mould.
        QImage object(QDir(cams.path()).filePath("cam1/frame003.png"));
        ASSERT_FALSE(object.isNull());
        object = object.convertToFormat(QImage::Format_RGB32);
        {
            QPainter p(&object);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(20, 20, 20));
            p.drawEllipse(QPoint(160, 240), 22, 22);
        }
        objectPicture = object;

        ASSERT_TRUE(sim.Start(QDir(prog.path()).filePath("sim.log"),
                              {"--closed-ms", "300", "--open-ms", "100", "--eject-ms", "100", "--settle-ms", "150"}));
        station.setWorkingDirectory(prog.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("CLEARMOULD_SERIAL", sim.slave);
        env.insert("CLEARMOULD_CAMERAS", cams.path());
        env.insert("CLEARMOULD_CAMERA_RESTART_MS", "300");
        env.insert("CLEARMOULD_DIALOG_ANSWER", "no");
        env.remove("CLEARMOULD_LED");
        env.insert("CLEARMOULD_COMMAND_LOG", QDir(prog.path()).filePath("RECORD/LOG/commands.log"));
        station.setProcessEnvironment(env);
        station.setProcessChannelMode(QProcess::MergedChannels);
        station.start(QDir(testsupport::buildDir()).filePath("clearmould"), {});
        ASSERT_TRUE(station.waitForStarted(10000));
    }
    void TearDown() override
    {
        station.kill();
        station.waitForFinished(5000);
        sim.Stop();
    }

    int Count(const QString& pattern) const { return sim.Matching(pattern).size(); }
    int Closes() const { return Count("^machine: close \\("); }
    int Triggers() const { return Count("^machine: ejector back"); }
    bool Recorded(const QString& text) const { return Records(prog.path()).contains(text); }
    int Alarms() const { return Records(prog.path()).filter(QRegularExpression(gaLanStr[152][LANG_EN] + "$")).size(); }
    QStringList NgPictures() const
    {
        return QDir(QDir(prog.path()).filePath("alarmimage/camera1/detect2/NG")).entryList({"*.jpg"}, QDir::Files);
    }

    // Waits for the next trigger of the mould detection and for its hold (output 4) to reach the
    // board: the delay has begun.
    void NextDelay()
    {
        const int triggers = Triggers();
        ASSERT_TRUE(testsupport::waitFor([&] { return Triggers() > triggers; }, 20000)) << Tail();
        const int holds = Count("^rx 5F 01 .* set outputs 0x..[89A-F]$");
        ASSERT_TRUE(testsupport::waitFor([&] { return Count("^rx 5F 01 .* set outputs 0x..[89A-F]$") > holds; }, 2000))
            << Tail();
    }
    // Set commands that released output 4 (the mould's interlock), as the board took them.
    int Releases() const { return Count("^rx 5F 01 .* set outputs 0x..[0-7]$"); }
    // Puts a doubt (`inject`) into the next mould delay and returns the closes before it. When the
    // cycle's release reached the board before the doubt did (this test came too late for that
    // delay), the doubt is taken back (`undo`, which waits until it is over), a standing alarm is
    // re-detected, and the next delay is tried.
    int DuringDelay(const std::function<void()>& inject, const std::function<void()>& undo)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            NextDelay();
            if (HasFatalFailure())
                return -1;
            const int releases = Releases();
            const int closes = Closes();
            const int alarms = Alarms();
            alarmsBeforeDoubt = alarms;
            inject();
            if (Releases() == releases)
                return closes;
            undo();
            if (Alarms() > alarms)
                ReDetectUntilReleased(closes);
        }
        ADD_FAILURE() << "no mould delay was caught before its release\n" << Tail();
        return -1;
    }
    // The close stays held for `ms`.
    void HeldFor(int ms, int closes)
    {
        QThread::msleep(ulong(ms));
        EXPECT_EQ(Closes(), closes) << "released on a cycle that was not judged good\n" << Tail();
        EXPECT_FALSE(sim.Matching("^machine: close held").isEmpty());
    }
    // The operator re-detects the standing alarm: a new edge of the mould input.
    void ReDetect()
    {
        sim.Send("in 3 0");
        QThread::msleep(60);
        sim.Send("in 3 1");
    }
    // The operator re-detects until the machine closes again, as long as `ready` says a good verdict
    // can come (a picture, a camera or a link just back may take a moment to be judged good).
    void ReDetectUntilReleased(int closes, const std::function<bool()>& ready = [] { return true; })
    {
        for (int attempt = 0; attempt < 5 && Closes() <= closes; ++attempt) {
            ASSERT_TRUE(testsupport::waitFor(ready, 5000)) << Tail();
            ReDetect();
            testsupport::waitFor([&] { return Closes() > closes; }, 4000);
        }
        ClosesAgain(closes);
    }
    void ClosesAgain(int closes)
    {
        EXPECT_TRUE(testsupport::waitFor([&] { return Closes() > closes; }, 15000)) << Tail();
    }
    std::string Tail() const
    {
        const QStringList lines = sim.Matching("^(machine|fault|input)");
        return (lines.mid(std::max<qsizetype>(0, lines.size() - 12)).join('\n') + "\n" +
                Records(prog.path()).mid(std::max(0, int(Records(prog.path()).size()) - 8)).join('\n'))
            .toStdString();
    }

    QTemporaryDir prog, cams;
    int alarmsBeforeDoubt = 0;
    QImage objectPicture;
    SimProcess sim;
    QProcess station;
};

}  // namespace

TEST_F(CycleStation, TheMachineRunsOnAGoodMouldAndIsHeldByEveryDoubt)
{
    const QString cam1 = QDir(cams.path()).filePath("cam1");

    // A good scene: twenty machine cycles and more, none alarmed.
    ASSERT_TRUE(testsupport::waitFor([&] { return Closes() >= 20; }, 120000)) << Tail();
    EXPECT_EQ(Alarms(), 0) << Tail();
    EXPECT_TRUE(NgPictures().isEmpty());
    EXPECT_FALSE(QDir(QDir(prog.path()).filePath("alarmimage/camera1/detect2/OK")).entryList({"*.jpg"}).isEmpty())
        << "the good moulds' pictures are kept";

    {
        SCOPED_TRACE("an object in camera 1's picture");
        const int closes = DuringDelay([&] { ASSERT_TRUE(Put(cam1 + "/live.png", objectPicture)); },
                                       [&] { ASSERT_TRUE(QFile::remove(cam1 + "/live.png")); });
        ASSERT_GE(closes, 0);
        ASSERT_TRUE(testsupport::waitFor([&] { return Alarms() == alarmsBeforeDoubt + 1; }, 10000)) << Tail();
        EXPECT_TRUE(Recorded("Camera 1" + gaLanStr[152][LANG_EN]));
        HeldFor(1500, closes);
        EXPECT_TRUE(NgPictures().isEmpty()) << "the NG picture waits for the alarm's release";
        // The operator re-detects while the object is still there: the alarm stands.
        ReDetect();
        HeldFor(1000, closes);
        // The object removed, the re-detection releases the machine; the NG picture, stamped with
        // the release, and the OK picture of the re-detection are stored.
        ASSERT_TRUE(QFile::remove(cam1 + "/live.png"));
        ReDetectUntilReleased(closes);
        EXPECT_TRUE(testsupport::waitFor([&] { return NgPictures().size() == 2; }, 5000));
        const QStringList ng = NgPictures();
        ASSERT_FALSE(ng.isEmpty());
        EXPECT_TRUE(QRegularExpression("^[23]_").match(ng.first()).hasMatch()) << ng.join(' ').toStdString();
    }

    {
        SCOPED_TRACE("camera 1 unplugged during the delay");
        const int closes = DuringDelay([&] { ASSERT_TRUE(Touch(cam1 + "/unplugged")); },
                                       [&] {
                                           const int restarts = Records(prog.path()).count("Camera Restart");
                                           ASSERT_TRUE(QFile::remove(cam1 + "/unplugged"));
                                           testsupport::waitFor([&] {
                                               return Records(prog.path()).count("Camera Restart") > restarts;
                                           }, 5000);
                                       });
        ASSERT_GE(closes, 0);
        HeldFor(2000, closes);
        EXPECT_FALSE(Records(prog.path()).filter(QRegularExpression(" Camera Lost, ")).isEmpty());
        const int restarts = Records(prog.path()).count("Camera Restart");
        ASSERT_TRUE(QFile::remove(cam1 + "/unplugged"));
        ASSERT_TRUE(testsupport::waitFor([&] { return Records(prog.path()).count("Camera Restart") > restarts; }, 10000));
        HeldFor(500, closes);
        ReDetectUntilReleased(closes);
    }

    {
        SCOPED_TRACE("camera 1's picture frozen during the delay");
        const int closes = DuringDelay([&] { ASSERT_TRUE(Touch(cam1 + "/frozen")); },
                                       [&] { ASSERT_TRUE(QFile::remove(cam1 + "/frozen")); });
        ASSERT_GE(closes, 0);
        HeldFor(2000, closes);
        EXPECT_FALSE(Records(prog.path()).filter("no new picture").isEmpty()) << Tail();
        ASSERT_TRUE(QFile::remove(cam1 + "/frozen"));
        HeldFor(500, closes);
        ReDetectUntilReleased(closes);
    }

    {
        SCOPED_TRACE("the board silent during the delay");
        const auto silence = [&](const char* how) {
            const int before = Count(QString("^fault: silence %1$").arg(how));
            sim.Send(QString("silence %1").arg(how));
            ASSERT_TRUE(testsupport::waitFor([&] { return Count(QString("^fault: silence %1$").arg(how)) > before; },
                                             2000));
        };
        const auto restored = [&] { return int(Records(prog.path()).count("IO link restored")); };
        int restores = restored();
        const int closes = DuringDelay([&] { restores = restored(), silence("on"); },
                                       [&] {
                                           silence("off");
                                           testsupport::waitFor([&] { return restored() > restores; }, 5000);
                                       });
        ASSERT_GE(closes, 0);
        HeldFor(2000, closes);
        EXPECT_TRUE(testsupport::waitFor([&] { return Recorded("IO link fault: IO board not answering"); }, 3000));
        silence("off");
        ASSERT_TRUE(testsupport::waitFor([&] { return restored() > restores; }, 5000));
        HeldFor(500, closes);
        // Just back, the link may take the replies lost in the silence for late ones for a moment
        // (a fault again, so a re-detection then is NG): the operator re-detects once it is steady.
        const auto steady = [&] {
            const QStringList link = Records(prog.path()).filter(QRegularExpression("^IO link (fault|restored)"));
            return !link.isEmpty() && link.last() == "IO link restored";
        };
        ReDetectUntilReleased(closes, steady);
    }

    // And the machine runs on.
    const int closes = Closes();
    EXPECT_TRUE(testsupport::waitFor([&] { return Closes() >= closes + 3; }, 20000)) << Tail();
    EXPECT_EQ(station.state(), QProcess::Running);
}
