// The whole station with simulated cameras: it finds the maker, counts the cameras, makes their
// image folders, and the served pictures reach the frame buffers.
#include "tests/camera/simcameras.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct StationRun {
    QString name;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> station;
    QString want;       // the line of the camera count
    QString firstFrame; // text of the first-frame line of camera 1 and 2
    int folders = 0;    // camera folders expected under ./alarmimage
};

// A program directory: laid out by make-program-dir when the build has it, else left empty (the
// station then makes its own files, answering its questions with yes).
void LayOut(const QString& dir)
{
    const QString tool = testsupport::buildDir() + "/make-program-dir";
    if (QFile::exists(tool)) {
        QProcess p;
        p.start(tool, {dir});
        p.waitForFinished(30000);
    }
}

}  // namespace

TEST(Station, CountsItsSimulatedCamerasAndMakesTheirImageFolders)
{
    QTemporaryDir camsRoot;
    ASSERT_TRUE(camsRoot.isValid());
    struct Setup {
        const char* maker;
        int code;
        int w, h;
        const char* frame;
    } setups[] = {
        // The factory contrast 100 is a software contrast factor of 50 on Daheng cameras, which
        // the stand-in's contrast stretches about mid-grey by 1.5: 200 becomes 236.
        {"daheng", 4, 1280, 1024, "first frame 1120x840 mean 236"},
        {"ueye", 5, 1280, 1024, "first frame 1280x1024 mean 200"},
        {"mindvision", 6, 1600, 1200, "first frame 1300x1000 mean 200"},
        {"hikvision", 7, 640, 480, "first frame 640x480 mean 200"},
    };
    std::vector<StationRun> runs;
    auto start = [&](StationRun& r, const QProcessEnvironment& env) {
        r.dir = std::make_unique<QTemporaryDir>();
        LayOut(r.dir->path());
        r.station = std::make_unique<QProcess>();
        r.station->setWorkingDirectory(r.dir->path());
        QProcessEnvironment e = env;
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("CLEARMOULD_DIALOG_ANSWER", "yes");
        e.insert("CLEARMOULD_COMMAND_LOG", r.dir->filePath("commands.log"));
        e.remove("CLEARMOULD_SERIAL");
        e.remove("CLEARMOULD_LED");
        r.station->setProcessEnvironment(e);
        r.station->setProcessChannelMode(QProcess::MergedChannels);
        r.station->start(testsupport::buildDir() + "/clearmould", {});
    };
    const QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    for (const Setup& s : setups) {
        // Two cameras of one maker, each serving a flat grey 200 picture.
        const QString root = camsRoot.filePath(s.maker);
        for (int i = 1; i <= 2; ++i) {
            const QString f = root + QString("/cam%1").arg(i);
            QDir().mkpath(f);
            testsupport::writeFile(f + "/camera.json",
                                   QString("{\"maker\":\"%1\",\"serial\":\"SIM%2\",\"width\":%3,\"height\":%4,"
                                           "\"color\":false,\"fps\":20}")
                                       .arg(s.maker)
                                       .arg(i, 6, 10, QChar('0'))
                                       .arg(s.w)
                                       .arg(s.h)
                                       .toUtf8());
            SimCameras::picture(f + "/scene.png", QColor(200, 200, 200), s.w, s.h);
        }
        StationRun r;
        r.name = s.maker;
        r.want = QString("cameras: maker %1, found 2, in use 2").arg(s.code);
        r.firstFrame = s.frame;
        r.folders = 2;
        QProcessEnvironment env = base;
        env.insert("CLEARMOULD_CAMERAS", root);
        runs.push_back(std::move(r));
        start(runs.back(), env);
    }
    {
        // The V4L2 path fed by a file of raw grey frames.
        StationRun r;
        r.name = "v4l2";
        r.want = "cameras: maker 9, found 2, in use 2";
        r.firstFrame = "first frame 960x540";
        r.folders = 2;
        runs.push_back(std::move(r));
        StationRun& v = runs.back();
        const QString raw = camsRoot.filePath("frames.gray");
        testsupport::writeFile(raw, QByteArray(320 * 240 * 300, char(200)));
        testsupport::writeFile(camsRoot.filePath("input.txt"), "N: Name=\"USB Camera\"\nN: Name=\"USB Camera\"\n");
        QProcessEnvironment env = base;
        env.remove("CLEARMOULD_CAMERAS");
        env.insert("CLEARMOULD_INPUT_DEVICES", camsRoot.filePath("input.txt"));
        env.insert("CLEARMOULD_V4L2_FORMAT", "rawvideo");
        env.insert("CLEARMOULD_V4L2_URL", raw);
        env.insert("CLEARMOULD_V4L2_OPTIONS", "pixel_format=gray|video_size=320x240");
        start(v, env);
    }
    {
        // Without simulated cameras: the camera-less station with its four views.
        StationRun r;
        r.name = "none";
        r.want = "cameras: maker 0, found 4, in use 4";
        r.folders = 4;
        runs.push_back(std::move(r));
        QProcessEnvironment env = base;
        env.remove("CLEARMOULD_CAMERAS");
        start(runs.back(), env);
    }

    for (StationRun& r : runs) {
        SCOPED_TRACE(r.name.toStdString());
        ASSERT_TRUE(r.station->waitForStarted(10000));
        const QString dir = r.dir->path();
        EXPECT_TRUE(testsupport::waitFor(
            [&] {
                const QString log = testsupport::diagnosticLog(dir);
                // The folders come a little after the count, once the screens are built.
                return log.contains(r.want) &&
                       QDir(dir + QString("/alarmimage/camera%1/detect8/OK").arg(r.folders)).exists() &&
                       (r.firstFrame.isEmpty() ||
                        (log.contains("camera 1 " + r.firstFrame) && log.contains("camera 2 " + r.firstFrame)));
            },
            40000))
            << testsupport::diagnosticLog(dir).toStdString() << r.station->readAll().toStdString();
        for (int c = 1; c <= 8; ++c) {
            const bool want = c <= r.folders;
            EXPECT_EQ(QDir(dir + QString("/alarmimage/camera%1/detect1/NG").arg(c)).exists(), want) << c;
            EXPECT_EQ(QDir(dir + QString("/alarmimage/camera%1/detect8/OK").arg(c)).exists(), want) << c;
        }
        EXPECT_EQ(r.station->state(), QProcess::Running) << r.station->readAll().toStdString();
    }
    for (StationRun& r : runs) {
        r.station->kill();
        r.station->waitForFinished(5000);
    }
}
