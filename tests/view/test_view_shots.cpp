// Pictures of one camera view for a person to review (CLEARMOULD_SHOTS): rectangle, circle and
// polygon ROIs of several functions judged by the station's engine on an OK and an NG frame of a
// mould scene (result, alarm with its map blinking on and off), the template source with its ignore
// points and size hints, the single-region preview, the recorded and the recent NG pictures; at
// 1024 x 768 and 1920 x 1080, in Chinese and English.
#include "tests/view/viewfixture.h"

#include "engine/cammerrecongnize.h"
#include "tests/engine/scenegen.h"

#include <QDir>

#include <cstring>

namespace {

class ViewShots : public ViewTest {};

cv::Mat shot(const scenegen::Mould& mould, unsigned seed, std::vector<scenegen::Object> objects = {})
{
    scenegen::Shot s;
    s.noise = 2.0;
    s.seed = seed;
    s.objects = std::move(objects);
    return scenegen::Render(mould, s);
}

}  // namespace

TEST_F(ViewShots, OneCameraOnEverySourceAtBothScreensInBothLanguages)
{
    const QString dir = qEnvironmentVariable("CLEARMOULD_SHOTS");
    if (dir.isEmpty())
        GTEST_SKIP() << "CLEARMOULD_SHOTS is not set";
    QDir().mkpath(dir);

    const int W = 1280, H = 960;
    const scenegen::Mould mould = scenegen::MakeMould(W, H, 7);
    const cv::Mat ok = shot(mould, 11);
    const cv::Mat ng = shot(mould, 12,
                            {{300, 260, 26, 70, scenegen::OBJECT_BLOB},
                             {480, 380, 14, -60, scenegen::OBJECT_DISC},
                             {1010, 300, 30, 150, scenegen::OBJECT_DISC},
                             {560, 700, 22, 80, scenegen::OBJECT_SQUARE}});

    for (const QSize screen : {QSize(1024, 768), QSize(1920, 1080)}) {
        SetUpStation(W, H, false, 3, 2, screen.width(), screen.height());
        record->detectEnable[0] = 1;
        record->displayDetail = 1;
        record->showRoiLive = 1;
        record->minSpot = 2;
        record->minimumSize = 3;
        record->minimumArea = 40;
        CammerWidget& v = View(0);
        v.resize(screen);
        for (int k = 0; k < 3; ++k) {
            const cv::Mat t = shot(mould, 100 + k);
            std::memcpy(v.templateImage[0][k], t.data, size_t(gImageLen));
            v.templateValid[0][k] = 1;
        }
        v.templateCount[0] = 3;
        CammerSingleton& set = *v.activeSet;
        Rect(set, v.activeMask, 0, 0, ROI_FUNC_DEFECT, 180, 160, 640, 470, 3, 25, 40);
        Ring(set, v.activeMask, 0, 1, ROI_FUNC_WHITE_AREA, 930, 330, 130, 40, 3, 230, 150);
        Polygon(set, v.activeMask, 0, 2, ROI_FUNC_DEFECT, {{420, 600}, {760, 560}, {820, 800}, {520, 880}, {380, 760}}, 3, 25, 40);
        Rect(set, v.activeMask, 0, 3, ROI_FUNC_SIMILARITY, 900, 620, 1180, 880, 3, 60, 100);
        Rect(set, v.activeMask, 0, 4, ROI_FUNC_POSITION, 1100, 80, 1220, 180);
        v.recognizer->VarTrain(0);

        auto judge = [&](const cv::Mat& frame) {
            std::memcpy(v.workImage, frame.data, size_t(gImageLen));
            v.recognizer->ShapeMatch(0);
            v.recognizer->Run(0);
            v.ShowPicture(v.failImage);
        };
        auto save = [&](const QString& state, const ViewScene& s) {
            const QString name = QStringLiteral("view-%1-%2-%3.png")
                                     .arg(state, screen.width() > 1024 ? "large" : "small", gLan == LANG_EN ? "en" : "zh");
            EXPECT_TRUE(Paint(v, s, Qt::black).save(QDir(dir).filePath(name))) << name.toStdString();
        };

        for (int lang : {LANG_ZH_CN, LANG_EN}) {
            gLan = lang;
            ViewScene s = Scene(v);
            s.cyclePhase = CYCLE_DETECTED;
            s.fps = 15;
            s.failNum = 3;
            s.allNum = 128;
            s.sysFun = SYSFUN_STANDARD;

            // An OK frame shown as the result.
            judge(ok);
            EXPECT_EQ(v.resultOk, 1);
            s.source = SOURCE_LIVE;
            s.groupView = VIEW_RESULT;
            v.meanGray = 121;
            save("ok-result", s);

            // An NG frame: the alarm with its map blinking, while the next delay runs down.
            judge(ng);
            EXPECT_EQ(v.resultOk, 0);
            s.groupView = VIEW_ALARM;
            s.groupState = DETECT_STOPPED;
            s.delayRemaining = 2.4;
            v.alarmBlink = 1;
            save("ng-alarm-on", s);
            v.alarmBlink = 0;
            save("ng-alarm-off", s);
            s.groupView = VIEW_RESULT;
            s.groupState = DETECT_RUNNING;
            s.delayRemaining = 0;
            save("ng-result", s);

            // The template source: the edit set, ignore points in the defect region, the legend
            // and size hints.
            std::memcpy(static_cast<void*>(v.editSet), v.activeSet, sizeof(CammerSingleton));
            for (int d = 0; d < 8; ++d)
                for (int r = 0; r < 50; ++r)
                    v.editMask[d][r] = v.activeMask[d][r].clone();
            for (int y = 300; y < 330; ++y)
                std::memset(v.ignoreMap[0] + y * W + 250, 255, 200);
            v.templateIndex = 0;
            v.ShowPicture(v.templateImage[0][0]);
            v.testShown = false;
            v.selectedRoi = -1;
            s.source = SOURCE_TEMPLATE;
            s.groupView = VIEW_REVIEW;
            s.editDetect = 0;
            s.tempTime = QStringLiteral("2024-05-06 10:11:12");
            save("template", s);

            // The single-region preview of the white-area ring on the NG picture kept as template 2.
            std::memcpy(v.templateImage[0][2], ng.data, size_t(gImageLen));
            v.templateIndex = 2;
            v.ShowPicture(v.templateImage[0][2]);
            v.selectedRoi = 1;
            v.editSet->roiCircle[0][1].SetSelected(true);
            v.recognizer->RunTest(0, 1);
            EXPECT_TRUE(v.testShown);
            save("preview", s);
            v.editSet->roiCircle[0][1].SetSelected(false);
            v.selectedRoi = -1;
            v.testShown = false;

            // The recorded NG pictures and the recent NG ring.
            RecordBrowse rec;
            rec.recordImage = QImage(ng.data, W, H, int(ng.step), QImage::Format_Grayscale8).copy();
            rec.recordCount = 5;
            rec.recordIndex = 1;
            rec.recordName = QStringLiteral("2024-05-06_10.11.12.jpg");
            s.source = SOURCE_NG_RECORD;
            s.record = &rec;
            save("record", s);
            s.record = nullptr;
            v.recentNgCount[0] = 2;
            v.recentNgIndex = 1;
            v.ShowPicture(ng.data);
            s.source = SOURCE_RECENT_NG;
            save("recent-ng", s);
        }
    }
}
