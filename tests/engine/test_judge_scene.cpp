// build/judge-scene on a program directory laid out by the station's own code (factory databases,
// the camera's ROI table, templates as the station keeps them) with mould scenes from the scene
// generator: good shots pass, a shot with a small object fails with the ROI it lies in, an object
// in an ignore area passes, and the directory is left as it was.
#include "core/cammersingleton.h"
#include "core/factorydb.h"
#include "core/mojuwizard.h"
#include "core/paramstore.h"
#include "core/wizardpara.h"
#include "support/imagegeometry.h"
#include "tests/engine/scenegen.h"
#include "tests/testsupport.h"
#include "view/templatefiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The ROI corners and object positions below are written for this frame size; changing it means
// moving them all.
const int W = 640, H = 480;

// Expects one byte per pixel. The palette maps index i to grey i, so the stored bytes are the grey
// levels themselves.
QImage greyPicture(const cv::Mat& m)
{
    QImage img(m.cols, m.rows, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table << qRgb(i, i, i);
    img.setColorTable(table);
    // Copied row by row because QImage pads each scan line to a multiple of four bytes and a
    // cv::Mat may have a row step of its own.
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(img.scanLine(y), m.ptr(y), size_t(m.cols));
    return img;
}

struct Tool {
    int exitCode = -1;
    QStringList lines;
    QString err;
};

// Runs the built program as a child process, which inherits the working directory, so relative
// picture paths work. If it does not start or takes over 60 seconds, exitCode stays -1 and the
// exit code checks fail.
Tool judge(const QStringList& args)
{
    QProcess p;
    p.start(QDir(testsupport::buildDir()).filePath("judge-scene"), args);
    Tool t;
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits for the killed process to end, so that p is not destroyed while it still runs.
        p.waitForFinished();
        return t;
    }
    t.exitCode = p.exitCode();
    // Without SkipEmptyParts the newline at the end of the output would add an empty entry and
    // upset the line counts in the tests.
    t.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    t.err = QString::fromUtf8(p.readAllStandardError());
    return t;
}

// The directory and the shots are made once and shared by all tests of the suite, so a test must
// not change them. Further pictures go into the shots folder under names of their own.
class JudgeScene : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = QDir::current().filePath("station");
        QString why;
        ASSERT_TRUE(factorydb::MakeProgramDir(dir, QString(), &why)) << why.toStdString();
        // The station's geometry while the ROI shapes are made (they are kept inside the image).
        gImageW = W;
        gImageH = H;
        gImageLen = W * H;
        // One byte per pixel, as on a grey station.
        gColorLen = gImageLen;
        {
            // The block ends the life of db and q before removeDatabase below; Qt warns of a
            // connection still in use if a copy or query outlives it.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "station");
            db.setDatabaseName(QDir(dir).filePath("PARAM.db"));
            ASSERT_TRUE(db.open());
            WizardPara p;
            int leftMould = 0;
            paramstore::Load(p, db, QSqlDatabase(), leftMould);
            // Must match the number of templates the two loops below write for each detection.
            p.tempNumber = 3;
            // The shots are shifted by up to five pixels against the templates, so they need the
            // alignment; none is turned, so the angle stays off.
            p.motionCorrect = MOTION_CORRECT_ON;
            p.correctAngle = 0;
            p.displayDetail = 1;
            p.grayChannel = 1;  // colour pictures are judged on their grey plane
            ASSERT_TRUE(paramstore::Save(p, db, 1));

            // Detection 1 of camera 0: a position target in the middle, two defect halves (an
            // object of 16 pixels is NG), an ignore area in the right half.
            auto set = std::make_unique<CammerSingleton>(0);
            QSqlQuery q(db);
            set->Load(q, nullptr);
            // Fills one ROI of detection 1. The corners come first, since setImageRect works on
            // them and on the image size set above. What p1 to p3 mean depends on func.
            auto rect = [&](int r, int func, int x1, int y1, int x2, int y2, int p1, int p2, int p3) {
                set->roiShape[1][r] = ROI_SHAPE_RECT;
                set->roiRect[1][r] = ClustomRect(x1, y1, x2, y2);
                set->roiRect[1][r].setImageRect();
                set->roiFunc[1][r] = func;
                set->roiPara1[1][r] = p1;
                set->roiPara2[1][r] = p2;
                set->roiPara3[1][r] = p3;
            };
            rect(0, ROI_FUNC_POSITION, 200, 150, 439, 329, 50, 1, 1);
            // The ROI numbers 1 and 2 are what the tool is expected to print after NG. With
            // details on, p3 is the limit: 4 differing pixels pass, 5 are NG.
            rect(1, ROI_FUNC_DEFECT, 12, 12, 309, 467, 1, 25, 4);
            rect(2, ROI_FUNC_DEFECT, 330, 12, 627, 467, 1, 25, 4);
            // Lies wholly inside ROI 2, so an object here would fail that ROI if the area were not
            // ignored.
            rect(3, ROI_FUNC_IGNORE, 400, 300, 469, 369, 0, 0, 0);
            set->roiCount[1] = 4;
            set->Save(q);

            // Camera 1, detection 0: one defect ROI over the middle, for colour templates.
            auto colourSet = std::make_unique<CammerSingleton>(1);
            colourSet->Load(q, nullptr);
            colourSet->roiShape[0][0] = ROI_SHAPE_RECT;
            colourSet->roiRect[0][0] = ClustomRect(100, 100, 539, 379);
            colourSet->roiRect[0][0].setImageRect();
            colourSet->roiFunc[0][0] = ROI_FUNC_DEFECT;
            colourSet->roiPara1[0][0] = 1;
            colourSet->roiPara2[0][0] = 25;
            colourSet->roiPara3[0][0] = 4;
            colourSet->roiCount[0] = 1;
            colourSet->Save(q);
        }
        QSqlDatabase::removeDatabase("station");

        // Templates as the station keeps them, and the shots.
        const scenegen::Mould mould = scenegen::MakeMould(W, H, 31);
        ASSERT_TRUE(QDir().mkpath(templatefiles::FolderPath(0, 1, dir)));
        // The templates differ in noise and slightly in gain (1.00, 1.02, 1.04) but are not
        // shifted, so the ROI corners fit them directly.
        for (int k = 0; k < 3; ++k) {
            scenegen::Shot s;
            s.noise = 2.0;
            s.seed = 10 + k;
            s.gain = 1.0 + 0.02 * k;
            ASSERT_TRUE(greyPicture(scenegen::Render(mould, s)).save(templatefiles::TemplatePath(0, 1, k, dir)));
        }
        ASSERT_TRUE(QDir().mkpath(templatefiles::FolderPath(1, 0, dir)));
        for (int k = 0; k < 3; ++k) {
            scenegen::Shot s;
            s.noise = 2.0;
            s.seed = 20 + k;
            const QImage colour = greyPicture(scenegen::Render(mould, s)).convertToFormat(QImage::Format_RGB32);
            // Makes sure the templates really are stored as colour; as 8-bit pictures they would
            // leave the colour path untested.
            ASSERT_EQ(colour.depth(), 32);
            ASSERT_TRUE(colour.save(templatefiles::TemplatePath(1, 0, k, dir)));
        }
        QDir().mkpath("shots");
        // Renders the template mould under other light and position, and appends the path to
        // shots. The order of the calls is the order of the expected lines in the first test. A
        // failed ASSERT leaves only this lambda.
        auto shot = [&](const QString& name, double dx, double dy, double gain, unsigned seed,
                        std::vector<scenegen::Object> objects) {
            scenegen::Shot s;
            s.dx = dx;
            s.dy = dy;
            s.gain = gain;
            s.offset = 4;
            s.noise = 2.0;
            s.seed = seed;
            s.objects = std::move(objects);
            const QString path = QDir("shots").filePath(name);
            ASSERT_TRUE(greyPicture(scenegen::Render(mould, s)).convertToFormat(QImage::Format_Grayscale8).save(path));
            shots << path;
        };
        shot("good1.png", 3, -2, 1.06, 1, {});
        shot("good2.png", -4, 1, 0.94, 2, {});
        shot("good3.png", 0, 5, 1.0, 3, {});
        // A 5 x 5 square around x 150 lies in ROI 1 (12 to 309); its 25 pixels are well above the
        // limit of 4.
        shot("left.png", 2, 2, 1.03, 4, {{150, 240, 5, 40, scenegen::OBJECT_SQUARE}});
        shot("right.png", -3, 0, 0.97, 5, {{520, 100, 5, -40, scenegen::OBJECT_DISC}});
        // Larger and stronger than the two objects that fail, and centred in ROI 3 (400 to 469,
        // 300 to 369), so only the ignore area can let it pass.
        shot("ignored.png", 1, -1, 1.0, 6, {{435, 335, 8, 60, scenegen::OBJECT_DISC}});
    }

    static QString dir;
    static QStringList shots;
};
QString JudgeScene::dir;
QStringList JudgeScene::shots;

TEST_F(JudgeScene, GoodShotsPassAndAnObjectFailsItsRoi)
{
    const QByteArray paramBefore = testsupport::readFile(QDir(dir).filePath("PARAM.db"));
    const Tool t = judge(QStringList{dir, "--camera", "0", "--detection", "1"} + shots);
    ASSERT_EQ(t.exitCode, 0) << t.err.toStdString();
    // Six verdicts and the closing summary line.
    ASSERT_EQ(t.lines.size(), 7) << t.lines.join('\n').toStdString() << t.err.toStdString();
    const QStringList expected{"good1.png OK", "good2.png OK", "good3.png OK", "left.png NG 1", "right.png NG 2",
                               "ignored.png OK"};
    // filePath merely puts the folder in front, so "left.png NG 1" becomes the whole expected line
    // "shots/left.png NG 1".
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t.lines[i], QDir("shots").filePath(expected[i])) << t.err.toStdString();
    // The time differs from run to run, so only the text around it is checked.
    EXPECT_TRUE(t.lines[6].startsWith("judged 6 images, median ")) << t.lines[6].toStdString();
    EXPECT_TRUE(t.lines[6].endsWith(" ms"));
    // The program directory is only read.
    EXPECT_EQ(testsupport::readFile(QDir(dir).filePath("PARAM.db")), paramBefore);
}

TEST_F(JudgeScene, ColourTemplatesJudgeColourPictures)
{
    // The same arguments as in SetUpTestSuite, so that these pictures show the mould of camera 1's
    // templates.
    const scenegen::Mould mould = scenegen::MakeMould(W, H, 31);
    QStringList pictures;
    for (int i = 0; i < 2; ++i) {
        scenegen::Shot s;
        s.gain = 1.05;
        s.noise = 2.0;
        s.seed = 30 + i;
        // Only the second picture gets an object, at the frame's centre and so inside camera 1's
        // single ROI, number 0.
        if (i == 1)
            s.objects = {{320, 240, 6, 50, scenegen::OBJECT_DISC}};
        const QString path = QString("shots/colour%1.png").arg(i);
        ASSERT_TRUE(greyPicture(scenegen::Render(mould, s)).convertToFormat(QImage::Format_RGB32).save(path));
        pictures << path;
    }
    // The directory stands between the options here, unlike in the first test: its place among the
    // arguments must not matter.
    const Tool t = judge(QStringList{"--camera", "1", dir, "--detection", "0"} + pictures);
    ASSERT_EQ(t.exitCode, 0) << t.err.toStdString();
    ASSERT_EQ(t.lines.size(), 3) << t.lines.join('\n').toStdString();
    EXPECT_EQ(t.lines[0], pictures[0] + " OK");
    EXPECT_EQ(t.lines[1], pictures[1] + " NG 0");
}

// Two kinds of failure are told apart: arguments that allow no judging give exit code 2, while
// unusable pictures give 1 and the remaining pictures are still judged.
TEST_F(JudgeScene, BadArgumentsAndPicturesAreReported)
{
    EXPECT_EQ(judge({dir}).exitCode, 2);                                   // no image
    EXPECT_EQ(judge({dir, "--camera", "9", shots[0]}).exitCode, 2);        // no such camera
    EXPECT_EQ(judge({dir, "--detection", "4", shots[0]}).exitCode, 2);     // no templates there
    EXPECT_EQ(judge({QDir::current().filePath("nowhere"), shots[0]}).exitCode, 2);

    ASSERT_TRUE(testsupport::writeFile("shots/broken.png", "not a picture"));
    QImage small(20, 20, QImage::Format_Grayscale8);
    // A new QImage holds uninitialised memory, so it is filled before saving.
    small.fill(0);
    ASSERT_TRUE(small.save("shots/small.png"));
    // Neither camera nor detection is named, yet shots[0] is expected to pass, although the setup
    // writes camera 0's templates for detection 1 only.
    const Tool t = judge({dir, "shots/broken.png", "shots/small.png", shots[0]});
    EXPECT_EQ(t.exitCode, 1);
    ASSERT_EQ(t.lines.size(), 4);
    EXPECT_TRUE(t.lines[0].startsWith("shots/broken.png ERROR"));
    EXPECT_TRUE(t.lines[1].startsWith("shots/small.png ERROR"));
    EXPECT_EQ(t.lines[2], shots[0] + " OK");
    // The summary counts only pictures that were judged: of three given, two end in ERROR and one
    // remains.
    EXPECT_TRUE(t.lines[3].startsWith("judged 1 images"));
}

}  // namespace
