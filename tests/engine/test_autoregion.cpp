// Automatic region: the polygon generated from a camera's product and mould templates on generated
// mould scenes (with noise and a change of light), pictures that give no region (flat, equal, only
// specks, a template missing, no room), the outline's size around one object and two, the
// sensitivity, and colour templates.
#include "engine/autoregion.h"
#include "tests/engine/enginefixture.h"
#include "tests/engine/scenegen.h"

#include "support/imagefunctions.h"

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <vector>

namespace {

using autoregion::Outcome;

class AutoRegion : public EngineTest {
protected:
    void SetUp() override { Station(640, 480); }
    void Station(int w, int h, bool colour = false)
    {
        SetUpStation(w, h, 2, colour);
        record->minimumSize = 7;
        record->minimumArea = 333;
    }
    // The product (detection 0) and mould (detection 1) templates of the camera.
    void Templates(const cv::Mat& product, const cv::Mat& mould)
    {
        cam->Template(0, 0, product);
        cam->Template(1, 0, mould);
    }
    Outcome Generate(int d = 1, autoregion::Region* region = nullptr)
    {
        return autoregion::Generate(*cam, *cam->set, cam->editMask, d, *record, region);
    }
    // The generated polygon of detection d, ROI 0, filled over the frame.
    cv::Mat PolygonArea(int d = 1)
    {
        const RePolygon& p = cam->set->roiPolygon[d][0];
        std::vector<cv::Point> pts;
        for (int i = 0; i < p.count(); ++i)
            pts.emplace_back(p.points[i].x(), p.points[i].y());
        cv::Mat area(gImageH, gImageW, CV_8UC1, cv::Scalar(0));
        cv::fillPoly(area, std::vector<std::vector<cv::Point>>{pts}, cv::Scalar(255));
        return area;
    }
    cv::Mat Flat(int level, double noise = 0, unsigned seed = 1)
    {
        cv::Mat f(gImageH, gImageW, CV_32F, cv::Scalar(level));
        if (noise > 0) {
            cv::Mat n(f.size(), CV_32F);
            cv::RNG(seed).fill(n, cv::RNG::NORMAL, 0.0, noise);
            f += n;
        }
        cv::Mat out;
        f.convertTo(out, CV_8U);
        return out;
    }
    static cv::Mat WithDisc(cv::Mat img, cv::Point c, int radius, int level)
    {
        cv::circle(img, c, radius, cv::Scalar(level), cv::FILLED);
        return img;
    }
};

double Share(const cv::Mat& part, const cv::Mat& whole) { return double(cv::countNonZero(part)) / cv::countNonZero(whole); }

// The scene: a full-HD view of the mould's face in the machine. The polygon covers the
// face and leaves the machine behind it out, with sensor noise and with the light changed between
// the two templates (without a noise floor both give a region over the whole picture).
TEST_F(AutoRegion, PolygonCoversTheMouldFaceAndLeavesTheBackgroundOut)
{
    struct Case {
        double noise;
        double light;
    } cases[] = {{0, 0}, {1.5, 0}, {3.0, 0}, {1.5, 8}};
    Station(1920, 1080);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "noise " << c.noise << ", light " << c.light);
        cam->set = std::make_unique<CammerSingleton>(0);
        const scenegen::RegionScene scene = scenegen::MakeRegionScene(1920, 1080, 5, c.noise, c.light);
        Templates(scene.product, scene.mould);
        autoregion::Region found;
        ASSERT_EQ(Generate(1, &found), autoregion::ADDED);

        const cv::Mat area = PolygonArea();
        cv::Mat both, either;
        cv::bitwise_and(area, scene.region, both);
        cv::bitwise_or(area, scene.region, either);
        EXPECT_GE(Share(both, scene.region), 0.98);  // the face is covered
        EXPECT_GE(Share(both, either), 0.90);        // area overlap with the face
        // The outline is widened by about 25 pixels: no background farther from the face is in.
        cv::Mat near, farBackground;
        cv::dilate(scene.region, near, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(71, 71)));
        cv::bitwise_and(area, ~near, farBackground);
        EXPECT_EQ(cv::countNonZero(farBackground), 0);

        // One selected defect polygon, the set's defaults, the sensitivity of the part's contrast.
        CammerSingleton& s = *cam->set;
        EXPECT_EQ(s.roiCount[1], 1);
        EXPECT_EQ(s.roiCount[0], 0);
        EXPECT_EQ(s.roiShape[1][0], ROI_SHAPE_POLYGON);
        EXPECT_EQ(s.roiFunc[1][0], ROI_FUNC_DEFECT);
        EXPECT_EQ(s.roiPara1[1][0], 7);
        EXPECT_EQ(s.roiPara3[1][0], 333);
        EXPECT_EQ(s.roiPara2[1][0], found.sensitivity);
        EXPECT_GE(found.sensitivity, 12);
        EXPECT_LE(found.sensitivity, 30);
        EXPECT_TRUE(s.roiPolygon[1][0].IsSelected());
        EXPECT_GE(s.roiPolygon[1][0].count(), 3);
        EXPECT_LE(s.roiPolygon[1][0].count(), RePolygon::kMaxPoints);
        // The edit mask is the polygon's own, over its image box.
        const cv::Mat& mask = cam->editMask[1][0];
        const cv::Rect box = s.roiPolygon[1][0].imageBox.toCvRect();
        ASSERT_EQ(mask.size(), box.size());
        EXPECT_EQ(cv::norm(mask, s.roiPolygon[1][0].UpdateMask(), cv::NORM_INF), 0);
        EXPECT_TRUE(cam->activeMask[1][0].empty());
    }
}

// Nothing worth a region: the set and the masks stay as they were, and the operator is told why.
TEST_F(AutoRegion, PicturesWithoutARegionChangeNothing)
{
    const cv::Point c(320, 240);
    struct Case {
        const char* name;
        cv::Mat product, mould;
        int roiCount;  // ROIs the detection holds already
        Outcome outcome;
    } cases[] = {
        {"equal flat pictures", Flat(128), Flat(128), 0, autoregion::NO_DIFFERENCE},
        {"flat pictures with their own noise", Flat(128, 1.5, 1), Flat(128, 1.5, 2), 0, autoregion::NO_DIFFERENCE},
        {"flat pictures, light changed", Flat(136, 2.0, 1), Flat(128, 2.0, 2), 0, autoregion::NO_DIFFERENCE},
        {"only specks differ", WithDisc(WithDisc(Flat(128), {100, 100}, 5, 250), {400, 300}, 6, 0), Flat(128), 0,
         autoregion::NO_DIFFERENCE},
        {"no product template", cv::Mat(), Flat(128), 0, autoregion::NO_TEMPLATE},
        {"no mould template", WithDisc(Flat(128), c, 40, 250), cv::Mat(), 0, autoregion::NO_TEMPLATE},
        {"detection full", WithDisc(Flat(128), c, 40, 250), Flat(128), ROI_MAX, autoregion::NO_ROOM},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        if (!k.product.empty())
            cam->Template(0, 0, k.product);
        if (!k.mould.empty())
            cam->Template(1, 0, k.mould);
        cam->set->roiCount[1] = k.roiCount;
        auto before = std::make_unique<CammerSingleton>(0);
        std::memcpy(static_cast<void*>(before.get()), cam->set.get(), sizeof(CammerSingleton));
        EXPECT_EQ(Generate(1), k.outcome);
        EXPECT_EQ(std::memcmp(before.get(), cam->set.get(), sizeof(CammerSingleton)), 0);
        for (const auto& row : cam->editMask)
            for (const cv::Mat& m : row)
                EXPECT_TRUE(m.empty());
        EXPECT_GE(autoregion::MessageFor(k.outcome), 1000);
    }
    EXPECT_NE(autoregion::MessageFor(autoregion::NO_TEMPLATE), autoregion::MessageFor(autoregion::NO_DIFFERENCE));
    EXPECT_EQ(autoregion::MessageFor(autoregion::ADDED), -1);
}

// One object grows by about 25 pixels on each side; two apart are covered by one convex polygon.
TEST_F(AutoRegion, OutlineSurroundsTheDifferingObjects)
{
    const cv::Mat mould = Flat(120, 1.5, 2);
    {
        SCOPED_TRACE("one object");
        Templates(WithDisc(Flat(120, 1.5, 1), {300, 200}, 30, 200), mould);
        ASSERT_EQ(Generate(), autoregion::ADDED);
        const ImageBox b = cam->set->roiPolygon[1][0].imageBox;
        for (int edge : {300 - 30 - b.x1, b.x2 - (300 + 30), 200 - 30 - b.y1, b.y2 - (200 + 30)}) {
            EXPECT_GE(edge, 18);
            EXPECT_LE(edge, 30);
        }
        EXPECT_TRUE(cam->set->roiPolygon[1][0].Contains(QPoint(300, 200)));
    }
    {
        SCOPED_TRACE("two objects");
        SetUp();
        Templates(WithDisc(WithDisc(Flat(120, 1.5, 1), {120, 120}, 25, 40), {500, 360}, 25, 220), mould);
        ASSERT_EQ(Generate(), autoregion::ADDED);
        const cv::Mat area = PolygonArea();
        for (cv::Point p : {cv::Point(120, 120), cv::Point(500, 360), cv::Point(310, 240)})
            EXPECT_EQ(area.at<unsigned char>(p), 255) << p;
        std::vector<cv::Point> hull;
        const RePolygon& poly = cam->set->roiPolygon[1][0];
        std::vector<cv::Point> pts;
        for (int i = 0; i < poly.count(); ++i)
            pts.emplace_back(poly.points[i].x(), poly.points[i].y());
        cv::convexHull(pts, hull);
        EXPECT_NEAR(cv::contourArea(hull), cv::contourArea(pts), 1.0);  // convex
        EXPECT_EQ(cam->set->roiCount[1], 1);
    }
}

// The sensitivity is a fifth of the mean difference of the differing pixels: 40 for pictures that
// differ by 200 everywhere (the polygon then holds nearly the whole picture), 16 for a disc 80
// levels apart; with noise only the differences above the noise floor count.
TEST_F(AutoRegion, SensitivityIsAFifthOfTheMeanDifference)
{
    struct Case {
        const char* name;
        cv::Mat product, mould;
        int sensitivity;
        double minShare;  // of the picture inside the polygon
    } cases[] = {
        {"200 everywhere", Flat(220), Flat(20), 40, 0.95},
        {"disc 80 apart", WithDisc(Flat(100), {320, 240}, 60, 180), Flat(100), 16, 0.0},
        {"disc 80 apart, noise", WithDisc(Flat(100, 1.5, 1), {320, 240}, 60, 180), Flat(100, 1.5, 2), 16, 0.0},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        Templates(k.product, k.mould);
        ASSERT_EQ(Generate(2), autoregion::ADDED);
        EXPECT_NEAR(cam->set->roiPara2[2][0], k.sensitivity, 1);
        EXPECT_GE(double(cv::countNonZero(PolygonArea(2))) / double(gImageLen), k.minShare);
    }
}

// Colour stations compare the plane the engine works on (grey or hue), not the raw pixels.
TEST_F(AutoRegion, ColourTemplatesAreComparedOnTheirPlane)
{
    Station(320, 240, true);
    cv::Mat product(240, 320, CV_8UC4, cv::Scalar(90, 90, 90, 255)), mould = product.clone();
    cv::circle(product, {160, 120}, 40, cv::Scalar(30, 200, 230, 255), cv::FILLED);
    std::memcpy(cam->templateImage[0][0], product.data, size_t(gColorLen));
    std::memcpy(cam->templateImage[1][0], mould.data, size_t(gColorLen));
    cam->templateValid[0][0] = cam->templateValid[1][0] = 1;
    for (int grayHue : {1, 0}) {
        SCOPED_TRACE(grayHue ? "grey plane" : "hue plane");
        gisGrayHue = grayHue;
        cam->set = std::make_unique<CammerSingleton>(0);
        ASSERT_EQ(Generate(), autoregion::ADDED);
        const ImageBox b = cam->set->roiPolygon[1][0].imageBox;
        EXPECT_NEAR((b.x1 + b.x2) / 2.0, 160, 3);
        EXPECT_NEAR((b.y1 + b.y2) / 2.0, 120, 3);
        EXPECT_LT(b.width(), 160);
    }
    gisGrayHue = 1;
}

// The noise floor follows the spread of the difference of two noisy pictures (about 3 x 1.41 x the
// noise of one), within its bounds.
TEST(AutoRegionNoiseFloor, FollowsTheNoiseWithinItsBounds)
{
    struct Case {
        double noise;
        int low, high;
    } cases[] = {{0.0, autoregion::kMinNoiseFloor, autoregion::kMinNoiseFloor},
                 {1.5, 6, 8},
                 {3.0, 12, 15},
                 {6.0, 24, 28},
                 {30.0, autoregion::kMaxNoiseFloor, autoregion::kMaxNoiseFloor}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noise);
        cv::Mat a(480, 640, CV_32F, cv::Scalar(128)), b = a.clone();
        if (c.noise > 0) {
            cv::Mat n(a.size(), CV_32F);
            cv::RNG(1).fill(n, cv::RNG::NORMAL, 0.0, c.noise);
            a += n;
            cv::RNG(2).fill(n, cv::RNG::NORMAL, 0.0, c.noise);
            b += n;
        }
        cv::Mat a8, b8, diff;
        a.convertTo(a8, CV_8U);
        b.convertTo(b8, CV_8U);
        cv::absdiff(a8, b8, diff);
        const int floor = autoregion::NoiseFloor(diff);
        EXPECT_GE(floor, c.low);
        EXPECT_LE(floor, c.high);
    }
}

}  // namespace
