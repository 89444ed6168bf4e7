// Edge-point measurement: the peak search on given profiles, and whole measurements on pictures
// whose edges lie at known places (the reference is the geometry the picture was drawn from).
#include "engine/measure.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct PeakCase {
    const char* name;
    std::vector<double> profile;
    int smooth;
    int direction;
    std::vector<float> peaks;
};

std::vector<double> steps(int n, std::initializer_list<int> at)
{
    std::vector<double> p(size_t(n), 0.0);
    for (int j : at)
        p[size_t(j)] = 5;
    return p;
}

class PeakSearch : public ::testing::TestWithParam<PeakCase> {};

TEST_P(PeakSearch, FindsThePeaksOfTheProfile)
{
    PeakCase c = GetParam();
    SmoothEdgeProfile(c.profile, c.smooth);
    double mx = 0;
    for (double v : c.profile)
        mx = std::max(mx, v);
    const float t = float(1 * mx / 100.5);
    EXPECT_EQ(FindEdgePeaks(c.profile, t, c.direction), c.peaks);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, PeakSearch,
    ::testing::Values(
        PeakCase{"SpikeSmoothedIsPlateauPeak", {0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0}, 5, 0, {5.0f}},
        PeakCase{"SpikeUnsmoothedNoForwardPeak", {0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0}, 1, 0, {}},
        PeakCase{"TwoSampleRisePeaksAtTop", {0, 0, 0, 3, 5, 0, 0, 0, 0, 0, 0}, 1, 0, {4.0f}},
        PeakCase{"FallingFromStartNoForwardPeak", {0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}, 5, 0, {}},
        PeakCase{"FallingFromStartBackwardPeakAt0", {0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}, 5, 1, {0.0f}},
        PeakCase{"ThreeStepsKeepFirstAndLatest", steps(32, {5, 14, 24}), 5, 0, {5.0f, 24.0f}},
        PeakCase{"EndAboveThresholdAddsFinalPeak", {0, 0, 0, 3, 6, 0, 0, 0, 0, 2, 4, 0, 0, 2, 5}, 1, 0,
                 {4.0f, 10.0f, 14.0f}},
        PeakCase{"PlateauToTheEnd", {0, 5, 5, 5, 5}, 1, 0, {2.5f}},
        PeakCase{"FlatProfileNoPeak", {0, 0, 0, 0, 0, 0}, 5, 0, {}}),
    [](const ::testing::TestParamInfo<PeakCase>& i) { return std::string(i.param.name); });

TEST(EdgeMeasure, SmoothingUsesTheCutWindows)
{
    // Even width: w/2 back and w/2 - 1 ahead; at the ends the mean is over what is inside.
    std::vector<double> p{4, 0, 0, 0, 8};
    SmoothEdgeProfile(p, 4);
    EXPECT_FLOAT_EQ(float(p[0]), 4.0f / 2);        // lo 0, hi 1
    EXPECT_FLOAT_EQ(float(p[1]), 4.0f / 3);        // lo 0, hi 2
    EXPECT_FLOAT_EQ(float(p[2]), 4.0f / 4);        // lo 0, hi 3
    EXPECT_FLOAT_EQ(float(p[3]), 8.0f / 4);        // lo 1, hi 4
    EXPECT_FLOAT_EQ(float(p[4]), 8.0f / 3);        // lo 2, hi 4
}

TEST(EdgeMeasure, RectangleOfABox)
{
    const RotateRectROI h = Rect2RotateRect(cv::Rect(10, 20, 31, 9), 0);
    EXPECT_EQ(h.cx, 25.0);
    EXPECT_EQ(h.cy, 24.0);
    EXPECT_EQ(h.angle, 0.0f);
    EXPECT_EQ(h.width, 31.0f);
    EXPECT_EQ(h.height, 9.0f);
    const RotateRectROI v = Rect2RotateRect(cv::Rect(10, 20, 31, 9), 1);
    EXPECT_EQ(v.angle, 90.0f);
    EXPECT_EQ(v.width, 9.0f);
    EXPECT_EQ(v.height, 31.0f);

    std::vector<cv::Point2f> c{{1, 1}};
    getCornerPoints(h, c);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_NEAR(c[0].x, 9.5, 1e-4);
    EXPECT_NEAR(c[0].y, 19.5, 1e-4);
    EXPECT_NEAR(c[1].x, 40.5, 1e-4);
    EXPECT_NEAR(c[2].y, 28.5, 1e-4);
    EXPECT_NEAR(c[3].x, 9.5, 1e-4);
    EXPECT_FLOAT_EQ(DistP2P({0, 0}, {3, 4}), 5.0f);
}

// A picture whose level steps from `dark` to `bright` where (p - origin) . u crosses each of the
// given distances, alternately up and down, drawn at 8x and shrunk (sub-pixel accurate edges).
cv::Mat bands(cv::Size size, cv::Point2d origin, double angleDeg, std::vector<double> at, int dark, int bright,
              double noise = 0, unsigned seed = 1)
{
    const int k = 8;
    const double a = angleDeg * CV_PI / 180;
    const cv::Point2d u(std::cos(a), std::sin(a));
    cv::Mat big(size.height * k, size.width * k, CV_8UC1);
    for (int y = 0; y < big.rows; ++y)
        for (int x = 0; x < big.cols; ++x) {
            // The big pixel's centre in small-picture coordinates.
            const cv::Point2d p((x + 0.5) / k - 0.5, (y + 0.5) / k - 0.5);
            const double s = (p - origin).dot(u);
            int crossed = 0;
            for (double d : at)
                crossed += s >= d;
            big.at<uchar>(y, x) = uchar(crossed % 2 ? bright : dark);
        }
    cv::Mat img;
    cv::resize(big, img, size, 0, 0, cv::INTER_AREA);
    if (noise > 0) {
        cv::Mat n(size, CV_32F), f;
        cv::RNG rng(seed);
        rng.fill(n, cv::RNG::NORMAL, 0.0, noise);
        img.convertTo(f, CV_32F);
        f += n;
        f.convertTo(img, CV_8U);
    }
    return img;
}

_EdgePointDetParam stationRecord(const RotateRectROI* r, int minGradient)
{
    _EdgePointDetParam p;
    p.direction = 0;
    p.polarity = 0;
    p.thresholdPercent = 1;
    p.smoothWidth = 5;
    p.minGradient = minGradient;
    p.roi = r;
    return p;
}

TEST(EdgeMeasure, HorizontalScanFindsAStepAtItsColumn)
{
    // Bright from column 87 on; pixels are sampled at their centres, so the edge lies at 86.5 and
    // the strongest change is between columns 86 and 87: the point is 87 (box even wide).
    cv::Mat img(100, 200, CV_8UC1, cv::Scalar(40));
    img(cv::Rect(87, 0, 113, 100)).setTo(200);
    const RotateRectROI r = Rect2RotateRect(cv::Rect(50, 30, 100, 20), 0);
    _EdgePointDetParam p = stationRecord(&r, 10);
    ASSERT_EQ(clcEdgePoint(img, p), 1);
    ASSERT_EQ(p.edgePoints.size(), 1u);
    EXPECT_DOUBLE_EQ(p.edgePoints[0].x, 87.0);
    EXPECT_DOUBLE_EQ(p.edgePoints[0].y, 40.0);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.strip.cols, 100);
    EXPECT_EQ(p.strip.rows, 20);
    EXPECT_NEAR(p.maxGradient, 160.0 / 5, 1e-3);  // one step of 160, spread by the smoothing
}

TEST(EdgeMeasure, VerticalScanKeepsTheBoxCentreColumn)
{
    // Horizontal edges at rows 30 and 71 (bright between them): a vertical ROI scans top to bottom.
    cv::Mat img(120, 80, CV_8UC1, cv::Scalar(30));
    img(cv::Rect(0, 30, 80, 41)).setTo(180);
    const RotateRectROI r = Rect2RotateRect(cv::Rect(21, 10, 15, 90), 1);
    _EdgePointDetParam p = stationRecord(&r, 5);
    ASSERT_EQ(clcEdgePoint(img, p), 1);
    ASSERT_EQ(p.edgePoints.size(), 2u);
    for (const cv::Point2d& e : p.edgePoints)
        EXPECT_NEAR(e.x, 28.0, 0.5);
    EXPECT_NEAR(p.edgePoints[0].y, 30.0, 1.0);
    EXPECT_NEAR(p.edgePoints[1].y, 71.0, 1.0);
    EXPECT_NEAR(DistP2P(p.edgePoints[0], p.edgePoints[1]), 41.0f, 1.0f);
}

TEST(EdgeMeasure, TurnedRectanglesMeasureTheTrueDistance)
{
    // Random rectangles, turns and bar widths over noisy pictures: the edge points lie on the bar's
    // edges along the rectangle's centre line.
    cv::RNG rng(7);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        RotateRectROI r;
        r.cx = rng.uniform(60.0, 100.0);
        r.cy = rng.uniform(60.0, 100.0);
        r.angle = float(rng.uniform(-80.0, 80.0));
        r.width = float(rng.uniform(70, 110));
        r.height = float(rng.uniform(6, 20));
        const double d1 = rng.uniform(-25.0, -5.0), d2 = rng.uniform(5.0, 25.0);
        const cv::Mat img = bands(cv::Size(160, 160), cv::Point2d(r.cx, r.cy), r.angle, {d1, d2}, 50, 190, 2.0, i + 1);
        _EdgePointDetParam p = stationRecord(&r, 8);
        ASSERT_EQ(clcEdgePoint(img, p), 1);
        ASSERT_EQ(p.edgePoints.size(), 2u);
        const double a = r.angle * CV_PI / 180;
        const cv::Point2d u(std::cos(a), std::sin(a)), c(r.cx, r.cy);
        // A change of level shows in the first column past it: on average half a column later.
        const cv::Point2d e1 = c + u * (d1 + 0.5), e2 = c + u * (d2 + 0.5);
        EXPECT_LT(cv::norm(p.edgePoints[0] - e1), 0.75);
        EXPECT_LT(cv::norm(p.edgePoints[1] - e2), 0.75);
        EXPECT_NEAR(DistP2P(p.edgePoints[0], p.edgePoints[1]), d2 - d1, 1.0);
    }
}

TEST(EdgeMeasure, ColourPictureMeasuresLikeItsGreyPlane)
{
    const cv::Mat grey = bands(cv::Size(120, 60), cv::Point2d(60, 30), 0, {-20, 13}, 60, 170);
    cv::Mat rgba;
    cv::cvtColor(grey, rgba, cv::COLOR_GRAY2RGBA);
    const RotateRectROI r = Rect2RotateRect(cv::Rect(10, 20, 100, 20), 0);
    _EdgePointDetParam a = stationRecord(&r, 5), b = stationRecord(&r, 5);
    ASSERT_EQ(clcEdgePoint(grey, a), 1);
    ASSERT_EQ(clcEdgePoint(rgba, b), 1);
    EXPECT_EQ(a.edgePoints, b.edgePoints);
    EXPECT_EQ(b.strip.channels(), 1);
}

TEST(EdgeMeasure, OutsideTheImageIsBlack)
{
    // A flat picture: the only change is where the rectangle leaves the image on the right.
    cv::Mat img(50, 100, CV_8UC1, cv::Scalar(150));
    const RotateRectROI r = Rect2RotateRect(cv::Rect(60, 10, 60, 10), 0);
    _EdgePointDetParam p = stationRecord(&r, 10);
    ASSERT_EQ(clcEdgePoint(img, p), 1);
    ASSERT_EQ(p.edgePoints.size(), 1u);
    EXPECT_NEAR(p.edgePoints[0].x, 100.0, 0.5);
}

TEST(EdgeMeasure, NoPointKeepsThePreviousPoints)
{
    cv::Mat flat(50, 100, CV_8UC1, cv::Scalar(90));
    const std::vector<cv::Point2d> before{{1, 2}, {3, 4}};

    const RotateRectROI thin = Rect2RotateRect(cv::Rect(10, 10, 0, 10), 0);
    _EdgePointDetParam p = stationRecord(&thin, 5);
    p.edgePoints = before;
    p.found = true;
    EXPECT_EQ(clcEdgePoint(flat, p), 0);
    EXPECT_FALSE(p.found);
    EXPECT_EQ(p.edgePoints, before);

    // No change of level above the minimum gradient.
    const RotateRectROI r = Rect2RotateRect(cv::Rect(10, 10, 50, 10), 0);
    _EdgePointDetParam q = stationRecord(&r, 5);
    q.edgePoints = before;
    EXPECT_EQ(clcEdgePoint(flat, q), 0);
    EXPECT_EQ(q.edgePoints, before);
    EXPECT_EQ(q.maxGradient, 0.0);
}

TEST(EdgeMeasure, PolarityAndDirectionSelectTheEdges)
{
    // Dark - bright - dark: the rise at 30, the fall at 70.
    cv::Mat img(40, 100, CV_8UC1, cv::Scalar(40));
    img(cv::Rect(30, 0, 40, 40)).setTo(200);
    const RotateRectROI r = Rect2RotateRect(cv::Rect(0, 10, 100, 20), 0);
    struct Case {
        int direction, polarity;
        std::vector<double> xs;
    } cases[] = {
        {0, 0, {30, 70}},
        {0, 1, {70}},  // towards darker along the scan
        {0, 2, {30}},  // towards lighter
        {1, 0, {69, 29}},  // backward: from the right end, each change shows one column earlier
        {1, 1, {29}},  // backward, towards darker: the left edge seen from the right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " " << c.polarity);
        _EdgePointDetParam p = stationRecord(&r, 10);
        p.direction = c.direction;
        p.polarity = c.polarity;
        ASSERT_EQ(clcEdgePoint(img, p), 1);
        ASSERT_EQ(p.edgePoints.size(), c.xs.size());
        for (size_t i = 0; i < c.xs.size(); ++i)
            EXPECT_NEAR(p.edgePoints[i].x, c.xs[i], 1e-4);
    }
}

}  // namespace
