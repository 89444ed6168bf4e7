// Training of the engine: the map of the pixels to judge (ignore points and ignore areas merged),
// which ROIs get matchers, the template walk, the distance references, colour stations, and bad data.
#include "tests/engine/enginefixture.h"
#include "tests/engine/opencvfault.h"
#include "tests/engine/scenegen.h"

#include "engine/judging.h"
#include "support/imagefunctions.h"

#include <cstddef>
#include <cstdlib>

namespace {

cv::Mat scene(unsigned seed = 1, std::vector<scenegen::Object> objects = {})
{
    static const scenegen::Mould m = scenegen::MakeMould(320, 240, 5);
    scenegen::Shot s;
    s.noise = 2.0;
    s.seed = seed;
    s.objects = std::move(objects);
    return scenegen::Render(m, s);
}

using Training = EngineTest;

TEST_F(Training, JudgedPixelsAreAllButTheIgnorePointsAndIgnoreAreas)
{
    // Ignore points: a block and a scatter, some inside the ignore areas' boxes but outside their
    // shapes (a corner of the circle's box), some inside both ignore areas.
    cv::Mat points = cam->IgnoreMap(1);
    points(cv::Rect(10, 10, 30, 20)).setTo(255);
    cv::RNG rng(3);
    for (int i = 0; i < 400; ++i)
        points.at<uchar>(rng.uniform(0, 240), rng.uniform(0, 320)) = 255;
    points.at<uchar>(101, 101) = 255;  // in the circle's box, outside the circle
    cam->Rect(1, 0, ROI_FUNC_DEFECT, 0, 0, 319, 239);
    cam->Disc(1, 1, ROI_FUNC_IGNORE, 140, 140, 38);
    cam->Rect(1, 2, ROI_FUNC_SPOT, 30, 30, 90, 90);
    cam->Rect(1, 3, ROI_FUNC_IGNORE, 150, 120, 260, 200);  // overlaps the circle
    cam->Disc(1, 4, ROI_FUNC_IGNORE, 300, 20, 30);         // clipped by the image edge
    cam->Template(1, 0, scene());

    Engine().VarTrain(1);

    // What must be ignored, painted independently: every ignore point, every pixel of every
    // ignore ROI's shape (its mask placed at its box).
    cv::Mat ignored = points.clone();
    for (int r : {1, 3, 4}) {
        const cv::Rect box = cam->set->RoiBox(1, r).toCvRect();
        ASSERT_EQ(cam->activeMask[1][r].size(), box.size());
        ignored(box).setTo(255, cam->activeMask[1][r]);
    }
    cv::Mat expected;
    cv::bitwise_not(ignored, expected);
    const cv::Mat& map = Engine().validMap[1];
    ASSERT_EQ(map.size(), cv::Size(320, 240));
    ASSERT_EQ(map.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(map != expected), 0);
    EXPECT_EQ(cv::countNonZero((map != 0) & (map != 255)), 0);
    EXPECT_EQ(map.at<uchar>(101, 101), 0);  // the ignore point outside the circle stays ignored
    EXPECT_EQ(map.at<uchar>(140, 140), 0);
    EXPECT_EQ(map.at<uchar>(230, 5), points.at<uchar>(230, 5) ? 0 : 255);
    // The ignore map itself is not changed by training.
    EXPECT_EQ(cv::countNonZero(cam->IgnoreMap(1) != points), 0);

    // The defect ROI's training mask leaves the ignored pixels out: an object inside the ignored
    // block is not a defect, the same object on judged ground is.
    const cv::Mat withObjects = scene(2, {{25, 20, 10, 70, scenegen::OBJECT_DISC}, {200, 60, 10, 70, scenegen::OBJECT_DISC}});
    cv::Mat out;
    ASSERT_TRUE(Engine().grayMatch[1][0].IsValid());
    Engine().grayMatch[1][0].Match(withObjects, out);
    EXPECT_EQ(cv::countNonZero(out & (map == 0)), 0);
    EXPECT_GT(cv::countNonZero(out(cv::Rect(190, 50, 20, 20))), 30);
}

TEST_F(Training, DetectionWithoutRoisJudgesAllButTheIgnorePoints)
{
    cv::Mat points = cam->IgnoreMap(0);
    points(cv::Rect(5, 5, 7, 9)).setTo(255);
    Engine().VarTrain(0);
    EXPECT_EQ(cv::countNonZero(Engine().validMap[0]), 320 * 240 - 63);
    EXPECT_EQ(cv::countNonZero(Engine().validMap[0](cv::Rect(5, 5, 7, 9))), 0);
    for (int r = 0; r < 50; ++r) {
        EXPECT_FALSE(Engine().grayMatch[0][r].IsValid());
        EXPECT_FALSE(Engine().surf[0][r].IsValid());
    }
}

TEST_F(Training, OnlyDefectAndSimilarityRoisGetMatchersAndRetrainingClearsTheRest)
{
    const int funcs[] = {ROI_FUNC_DEFECT,     ROI_FUNC_SPOT,        ROI_FUNC_POSITION, ROI_FUNC_BLACK_AREA,
                         ROI_FUNC_WHITE_AREA, ROI_FUNC_SIMILARITY,  ROI_FUNC_WHITE_COUNT, ROI_FUNC_DIRECTION};
    for (int r = 0; r < 8; ++r)
        cam->Rect(0, r, funcs[r], 10 + 30 * r, 40, 35 + 30 * r, 120, 3, 60);
    cam->Template(0, 0, scene());
    Engine().VarTrain(0);
    for (int r = 0; r < 8; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Engine().grayMatch[0][r].IsValid(), funcs[r] == ROI_FUNC_DEFECT);
        EXPECT_EQ(Engine().surf[0][r].IsValid(), funcs[r] == ROI_FUNC_SIMILARITY);
    }
    EXPECT_EQ(Engine().surf[0][5].MinScore(), 60);
    cv::Mat out;
    const cv::Rect box = cam->set->RoiBox(0, 5).toCvRect();
    EXPECT_GT(Engine().surf[0][5].Match(scene(7)(box).clone(), out), 95.0f);

    // The defect ROI becomes a spot ROI, the similarity ROI is dropped from the count.
    cam->set->roiFunc[0][0] = ROI_FUNC_SPOT;
    cam->set->roiCount[0] = 5;
    Engine().VarTrain(0);
    EXPECT_FALSE(Engine().grayMatch[0][0].IsValid());
    EXPECT_FALSE(Engine().surf[0][5].IsValid());
}

TEST_F(Training, TemplateWalkUsesValidSlotsBelowTheCountAndTheSlotNumber)
{
    // A defect ROI with an object that only some templates show: a template that the walk uses
    // makes the object good (it widens the band), one it passes over leaves it a defect.
    const scenegen::Object part{160, 120, 16, 80, scenegen::OBJECT_SQUARE};
    const cv::Mat plain = scene(1), withPart = scene(2, {part});
    cam->Rect(0, 0, ROI_FUNC_DEFECT, 100, 60, 220, 180);
    const cv::Rect box = cam->set->RoiBox(0, 0).toCvRect();
    auto partIsGood = [&]() {
        cv::Mat out;
        Engine().grayMatch[0][0].Match(scene(3, {part})(box), out);
        return cv::countNonZero(out) < 20;
    };

    struct Case {
        const char* name;
        bool valid[4];
        int count;
        int partSlot;  // slot holding the picture with the part
        int used;
        bool partUsed;
    } cases[] = {
        {"InvalidSlotPassedOver", {true, false, true, false}, 2, 1, 2, false},
        {"SlotsZeroAndTwoUsed", {true, false, true, false}, 2, 2, 2, true},
        {"WalkStopsAtTheCount", {true, true, true, false}, 2, 2, 2, false},
        {"SlotAtTheSlotNumberNeverUsed", {true, false, false, true}, 2, 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int k = 0; k < 4; ++k) {
            if (!cam->templateImage[0][k])
                cam->templateImage[0][k] = new unsigned char[size_t(gImageLen)]();  // beyond gTempNum (3)
            const cv::Mat& pic = k == c.partSlot ? withPart : plain;
            std::memcpy(cam->templateImage[0][k], pic.data, size_t(gImageLen));
            cam->templateValid[0][k] = c.valid[k] ? 1 : 0;
        }
        cam->templateCount[0] = c.count;
        Engine().VarTrain(0);
        ASSERT_TRUE(Engine().grayMatch[0][0].IsValid());
        EXPECT_EQ(Engine().grayMatch[0][0].TempCount(), c.used);
        EXPECT_EQ(partIsGood(), c.partUsed);
    }
}

TEST_F(Training, NoValidTemplateLeavesTheMatchersUntrained)
{
    cam->Rect(0, 0, ROI_FUNC_DEFECT, 10, 10, 60, 60);
    cam->Rect(0, 1, ROI_FUNC_SIMILARITY, 70, 10, 120, 60);
    Engine().VarTrain(0);
    EXPECT_TRUE(Engine().IsTrained(0));
    EXPECT_FALSE(Engine().grayMatch[0][0].IsValid());
    EXPECT_FALSE(Engine().surf[0][1].IsValid());
}

TEST_F(Training, DistanceReferenceFromTemplateSlotZero)
{
    // Bright bars on a dark template: distance ROIs across none, one and two edges.
    cv::Mat t(240, 320, CV_8UC1, cv::Scalar(40));
    t(cv::Rect(100, 0, 60, 120)).setTo(200);   // edges at x = 100 and 160 in the upper half
    t(cv::Rect(0, 120, 180, 120)).setTo(200);  // one edge at x = 180 in the lower half
    cam->Template(2, 0, t, false);  // slot 0 is measured even when not flagged valid
    cam->Rect(2, 0, ROI_FUNC_DISTANCE, 60, 40, 199, 59, 0, 20, 70);    // two edges
    cam->Rect(2, 1, ROI_FUNC_DISTANCE, 150, 160, 219, 179, 0, 20, 5);  // one edge
    cam->Rect(2, 2, ROI_FUNC_DISTANCE, 200, 10, 299, 29, 0, 20, 5);    // flat: none
    cam->Rect(2, 3, ROI_FUNC_DISTANCE, 162, 90, 177, 169, 1, 20, 5);   // vertical: dark above y = 120, bright below
    cam->Rect(2, 4, ROI_FUNC_DISTANCE, 60, 40, 199, 59, 0, 20, 70);    // two edges, but its mask is lost
    cam->activeMask[2][4] = cv::Mat();
    for (int r : {2, 4}) {  // left over from an earlier training
        cam->roiDetail[2][r].trainCount() = 2;
        cam->roiValue[2][r] = 9;
    }
    Engine().VarTrain(2);

    const RoiDetail& two = cam->roiDetail[2][0];
    EXPECT_EQ(two.trainCount(), 2);
    EXPECT_EQ(cam->roiValue[2][0], 60);
    EXPECT_EQ(two.trainPt(0)[0], 100);
    EXPECT_EQ(two.trainPt(0)[1], 50);
    EXPECT_EQ(two.trainPt(1)[0], 160);
    EXPECT_EQ(two.trainPt(1)[1], 50);

    const RoiDetail& one = cam->roiDetail[2][1];
    EXPECT_EQ(one.trainCount(), 1);
    EXPECT_EQ(cam->roiValue[2][1], 180);  // the x of the one edge
    EXPECT_EQ(one.trainPt(0)[0], 180);
    EXPECT_EQ(one.trainPt(0)[1], 170);

    EXPECT_EQ(cam->roiDetail[2][2].trainCount(), 0);
    EXPECT_EQ(cam->roiValue[2][2], 0);
    EXPECT_EQ(cam->roiDetail[2][4].trainCount(), 0);  // not trained: no stale reference

    EXPECT_EQ(cam->roiDetail[2][3].trainCount(), 1);
    EXPECT_EQ(cam->roiDetail[2][3].trainPt(0)[1], 120);
    EXPECT_NEAR(cam->roiDetail[2][3].trainPt(0)[0], 170, 1);
}

TEST_F(Training, DisabledDetectionStaysUntrainedUntilTrained)
{
    record->detectEnable[1] = 1;
    cam->Template(1, 0, scene());
    cam->Rect(1, 0, ROI_FUNC_DEFECT, 10, 10, 60, 60);
    cam->Rect(0, 0, ROI_FUNC_DEFECT, 10, 10, 60, 60);
    cam->Template(0, 0, scene());
    EXPECT_TRUE(Engine().IsTrained(1));
    EXPECT_TRUE(Engine().grayMatch[1][0].IsValid());
    EXPECT_FALSE(Engine().IsTrained(0));
    EXPECT_TRUE(Engine().validMap[0].empty());
    EXPECT_FALSE(Engine().grayMatch[0][0].IsValid());
    Engine().VarTrain(0);
    EXPECT_TRUE(Engine().grayMatch[0][0].IsValid());
}

TEST_F(Training, BadRoisAreSkippedAndNothingThrows)
{
    cam->Template(0, 0, scene());
    cam->Rect(0, 0, ROI_FUNC_DEFECT, 10, 10, 60, 60);
    cam->activeMask[0][0] = cv::Mat(10, 10, CV_8UC1, cv::Scalar(255));  // not its box's size
    cam->Rect(0, 1, ROI_FUNC_SIMILARITY, 10, 10, 60, 60);
    cam->activeMask[0][1] = cv::Mat();  // missing
    cam->Rect(0, 2, ROI_FUNC_DEFECT, 100, 100, 150, 150);
    cam->set->roiRect[0][2].imageBox = ImageBox{300, 200, 400, 300};  // beyond the image
    cam->activeMask[0][2] = cv::Mat(101, 101, CV_8UC1, cv::Scalar(255));
    cam->Rect(0, 3, ROI_FUNC_IGNORE, 0, 0, 50, 50);
    cam->activeMask[0][3] = cv::Mat(3, 3, CV_8UC1, cv::Scalar(255));  // leaves the map as it is
    cam->Rect(0, 4, ROI_FUNC_DEFECT, 200, 100, 260, 160);              // a good one
    cam->Rect(0, 5, ROI_FUNC_DEFECT, 10, 10, 60, 60);
    cam->set->roiRect[0][5].imageBox = ImageBox{10, 10, 5, 60};  // empty box
    cam->set->roiCount[0] = 6;
    EXPECT_NO_THROW(Engine().VarTrain(0));
    EXPECT_TRUE(Engine().IsTrained(0));
    EXPECT_EQ(cv::countNonZero(Engine().validMap[0]), 320 * 240);
    for (int r : {0, 1, 2, 5})
        EXPECT_FALSE(Engine().grayMatch[0][r].IsValid() || Engine().surf[0][r].IsValid()) << r;
    EXPECT_TRUE(Engine().grayMatch[0][4].IsValid());

    // No ignore map to start from: the detection is left untrained (the judging reports it).
    std::free(cam->ignoreMap[0]);
    cam->ignoreMap[0] = nullptr;
    EXPECT_NO_THROW(Engine().VarTrain(0));
    EXPECT_FALSE(Engine().IsTrained(0));
    EXPECT_FALSE(Engine().grayMatch[0][4].IsValid());

    // Out-of-range detections and a ROI count beyond 50 change nothing and do not throw.
    EXPECT_NO_THROW(Engine().VarTrain(-1));
    EXPECT_NO_THROW(Engine().VarTrain(8));
    cam->set->roiCount[1] = 1000;
    EXPECT_NO_THROW(Engine().VarTrain(1));
    EXPECT_TRUE(Engine().IsTrained(1));
}

class ColourTraining : public EngineTest {
protected:
    void SetUp() override { SetUpStation(160, 120, 2, true); }
};

TEST_F(Training, AnImageLibraryErrorAnywhereInTrainingLeavesTheDetectionUntrainedAndItsVerdictNg)
{
    // Every kind of ROI that training touches, on a scene whose shot passes them all.
    record->displayDetail = 1;
    record->minimumSize = 1;
    record->minSpot = 1;
    cam->Template(0, 0, scene());
    cam->Template(0, 1, scene(2));
    cam->Rect(0, 0, ROI_FUNC_DEFECT, 20, 20, 119, 119, 3, 25, 100000);
    cam->Rect(0, 1, ROI_FUNC_SIMILARITY, 140, 20, 239, 119, 0, 0, 0);
    cam->Disc(0, 2, ROI_FUNC_IGNORE, 60, 180, 30);
    cam->Rect(0, 3, ROI_FUNC_WHITE_AREA, 200, 140, 299, 219, 0, 250, 100000);
    QStringList records;
    judging::SetRecordSink([&](const QString& t) { records << t; });
    OpenCvFault fault;
    int failed = 0;
    for (int skip = 0; skip < 1000; ++skip) {
        SCOPED_TRACE(skip);
        fault.Arm(skip);
        Engine().VarTrain(0);
        fault.Disarm();
        const bool threw = fault.Throws() > 0;
        records.clear();
        std::memcpy(cam->failImage, scene().data, size_t(gImageLen));
        Engine().Run(0);
        if (!threw) {
            // Every point where training makes an image was reached: trained in full, it passes.
            EXPECT_EQ(cam->resultOk, 1);
            EXPECT_TRUE(records.isEmpty()) << records.join(" | ").toStdString();
            break;
        }
        ++failed;
        EXPECT_EQ(cam->resultOk, 0) << "a detection trained in part must not pass";
        EXPECT_FALSE(records.isEmpty());
    }
    EXPECT_GT(failed, 3);
    judging::SetRecordSink({});
}

TEST_F(ColourTraining, TrainsOnTheChosenPlaneWithoutTouchingTheViewsPlane)
{
    // Red on the left, green on the right, of (nearly) one grey level: only the hue plane shows
    // the edge between them.
    QImage pic(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            pic.setPixel(x, y, x < 80 ? qRgb(200, 20, 20) : qRgb(0, 126, 0));
    std::memcpy(cam->templateImage[0][0], pic.constBits(), size_t(gColorLen));
    cam->templateValid[0][0] = 1;
    cam->templateCount[0] = 1;
    cam->Rect(0, 0, ROI_FUNC_DISTANCE, 20, 50, 139, 69, 0, 10, 5);
    std::memset(cam->monoImage, 77, size_t(gImageLen));

    for (int grayHue : {0, 1}) {
        SCOPED_TRACE(grayHue);
        gisGrayHue = grayHue;
        Engine().VarTrain(0);
        EXPECT_EQ(cam->roiDetail[0][0].trainCount(), grayHue == 0 ? 1 : 0);
        if (grayHue == 0) {
            EXPECT_EQ(cam->roiValue[0][0], 80);
        }
    }
    // The view's plane (its preview) is left as it was.
    const cv::Mat mono(120, 160, CV_8UC1, cam->monoImage);
    EXPECT_EQ(cv::countNonZero(mono != 77), 0);
}

TEST(ResultRecords, LayoutTheViewsAndTheLinkRead)
{
    // param_roi goes to the network link as eight ints in this order.
    static_assert(sizeof(param_roi) == 8 * sizeof(std::int32_t));
    EXPECT_EQ(offsetof(param_roi, cam), 0u);
    EXPECT_EQ(offsetof(param_roi, detect), 4u);
    EXPECT_EQ(offsetof(param_roi, roi), 8u);
    EXPECT_EQ(offsetof(param_roi, func), 12u);
    EXPECT_EQ(offsetof(param_roi, value), 16u);
    EXPECT_EQ(offsetof(param_roi, low), 20u);
    EXPECT_EQ(offsetof(param_roi, high), 24u);
    EXPECT_EQ(offsetof(param_roi, ok), 28u);

    // The detail record's named parts are rows of its 100 x 4 table: boxes for the area functions,
    // the trained and measured points for distance ROIs.
    RoiDetail boxes;
    boxes.count() = 3;
    boxes.box(2)[0] = 11;
    boxes.box(2)[3] = 44;
    EXPECT_EQ(boxes.rows[0][0], 3);
    EXPECT_EQ(boxes.rows[2][0], 11);
    EXPECT_EQ(boxes.rows[2][3], 44);

    RoiDetail dist;
    dist.trainCount() = 2;
    dist.measCount() = 1;
    dist.trainPt(0)[0] = 5;
    dist.trainPt(1)[1] = 6;
    dist.measPt(0)[1] = 9;
    dist.measPt(1)[0] = 8;
    EXPECT_EQ(dist.rows[1][0], 2);
    EXPECT_EQ(dist.rows[1][1], 1);
    EXPECT_EQ(dist.rows[2][0], 5);
    EXPECT_EQ(dist.rows[3][1], 6);
    EXPECT_EQ(dist.rows[2][3], 9);
    EXPECT_EQ(dist.rows[3][2], 8);
}

}  // namespace
