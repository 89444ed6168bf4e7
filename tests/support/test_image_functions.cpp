// Pixel conversions on tiny frames (exact values) and the image shifts of the alignment.
#include "support/imagefunctions.h"
#include "support/simdpath.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

// A swapped destination and source does not compile.
static_assert(!std::is_invocable_v<decltype(&RGBA2Gray), std::uint32_t*, const std::uint8_t*, int, int>);
static_assert(!std::is_invocable_v<decltype(&RGBA2Hue), std::uint32_t*, std::uint8_t*, int, int>);
static_assert(!std::is_invocable_v<decltype(&RGB2RGBA), std::uint8_t*, std::uint32_t*, int, int>);
static_assert(!std::is_invocable_v<decltype(&Gray2RGBA), std::uint32_t*, std::uint8_t*, int, int>);
static_assert(std::is_invocable_v<decltype(&Gray2RGBA), std::uint8_t*, std::uint32_t*, int, int>);

namespace {

std::uint32_t rgb(int r, int g, int b) { return 0xff000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b); }

// Matrix of the given rows of values.
cv::Mat mat(int rows, int cols, std::vector<int> v)
{
    cv::Mat m(rows, cols, CV_8UC1);
    for (int i = 0; i < rows * cols; ++i)
        m.at<uchar>(i / cols, i % cols) = uchar(v[size_t(i)]);
    return m;
}

bool same(const cv::Mat& a, const cv::Mat& b) { return a.size() == b.size() && cv::countNonZero(a != b) == 0; }

}  // namespace

TEST(ImageFunctions, ColourConversionsGiveExactPixels)
{
    // 3 x 2 frame: red, green, blue / white, a dark colour, yellow.
    const std::uint8_t rgb24[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 10, 20, 30, 255, 255, 0};
    std::uint32_t rgba[6] = {};
    RGB2RGBA(rgba, rgb24, 3, 2);
    const std::uint32_t expected[] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255),
                                      rgb(255, 255, 255), rgb(10, 20, 30), rgb(255, 255, 0)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rgba[i], expected[i]) << i;

    std::uint8_t gray[6] = {};
    RGBA2Gray(gray, rgba, 3, 2);
    // (4899 R + 9617 G + 1868 B + 8192) >> 14
    const std::uint8_t g[] = {76, 150, 29, 255, 18, 226};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(int(gray[i]), int(g[i])) << i;

    std::uint8_t hue[6] = {};
    RGBA2Hue(hue, rgba, 3, 2);
    // degrees x 256 / 360, rounded: 0 red, 85 green, 171 blue, 43 yellow; 0 for greys.
    const std::uint8_t h[] = {0, 85, 171, 0, 149, 43};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(int(hue[i]), int(h[i])) << i;

    const std::uint8_t levels[] = {0, 1, 127, 255};
    std::uint32_t out[4] = {};
    Gray2RGBA(levels, out, 2, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], rgb(levels[i], levels[i], levels[i])) << i;
}

TEST(ImageFunctions, MoveImageShiftsAndExtendsTheEdges)
{
    const cv::Mat src = mat(3, 4, {1, 2, 3, 4,   //
                                   5, 6, 7, 8,   //
                                   9, 10, 11, 12});
    // One to the right and one up: dst(x, y) = src(x - 1, y + 1), edges repeated.
    const cv::Mat expected = mat(3, 4, {5, 5, 6, 7,     //
                                        9, 9, 10, 11,   //
                                        9, 9, 10, 11});
    std::vector<uchar> buffer(12, 0);
    cv::Mat view(3, 4, CV_8UC1, buffer.data());
    MoveImage(src, view, 1, -1);
    EXPECT_EQ(view.data, buffer.data());  // written into the caller's buffer
    EXPECT_TRUE(same(view, expected));

    cv::Mat inPlace = src.clone();
    MoveImage(inPlace, inPlace, 1, -1);
    EXPECT_TRUE(same(inPlace, expected));

    cv::Mat zero;
    MoveImage(src, zero, 0, 0);
    EXPECT_TRUE(same(zero, src));
}

TEST(ImageFunctions, TransformImageShiftsThenTurnsAboutTheCentre)
{
    const cv::Mat src = mat(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    cv::Mat moved, transformed;
    MoveImage(src, moved, 2, 1);
    TransformImage(src, transformed, cv::Point2f(2, 1), cv::Point2f(1, 1), 0.0);
    EXPECT_TRUE(same(moved, transformed));

    // A mark right of the centre goes above it for a quarter turn counter-clockwise.
    cv::Mat one(5, 5, CV_8UC1, cv::Scalar(0));
    one.at<uchar>(2, 3) = 200;
    cv::Mat turned;
    TransformImage(one, turned, cv::Point2f(0, 0), cv::Point2f(2, 2), 90.0);
    EXPECT_EQ(turned.at<uchar>(1, 2), 200);
    EXPECT_EQ(cv::countNonZero(turned), 1);

    // The shift comes first: a mark shifted onto the centre stays there whatever the turn.
    cv::Mat left(5, 5, CV_8UC1, cv::Scalar(0));
    left.at<uchar>(2, 1) = 200;
    TransformImage(left, turned, cv::Point2f(1, 0), cv::Point2f(2, 2), 90.0);
    EXPECT_EQ(turned.at<uchar>(2, 2), 200);
    EXPECT_EQ(cv::countNonZero(turned), 1);
}

namespace {

// The pixel TransformImage must give: the source picture interpolated bilinearly where the
// destination pixel comes from, edges extended.
double bilinearSource(const cv::Mat& src, const cv::Mat& inv, int x, int y)
{
    const double sx = inv.at<double>(0, 0) * x + inv.at<double>(0, 1) * y + inv.at<double>(0, 2);
    const double sy = inv.at<double>(1, 0) * x + inv.at<double>(1, 1) * y + inv.at<double>(1, 2);
    const int ix = int(std::floor(sx)), iy = int(std::floor(sy));
    const double fx = sx - ix, fy = sy - iy;
    auto at = [&](int px, int py) {
        return double(src.at<uchar>(std::clamp(py, 0, src.rows - 1), std::clamp(px, 0, src.cols - 1)));
    };
    return (1 - fy) * ((1 - fx) * at(ix, iy) + fx * at(ix + 1, iy)) + fy * ((1 - fx) * at(ix, iy + 1) + fx * at(ix + 1, iy + 1));
}

}  // namespace

// Forces the baseline blend of TransformImage for the life of the object (the AVX2 one otherwise,
// where the processor has it).
struct BaselineKernel {
    explicit BaselineKernel(bool on) { simd::AllowWide(!on); }
    ~BaselineKernel() { simd::AllowWide(true); }
};

TEST(ImageFunctions, TransformImageInterpolatesWhereEachPixelComesFrom)
{
    // Random pixels, so a run blended from a neighbouring column or row shows at once. Small turns
    // go by runs between two source rows, larger ones by a general warp; both must agree with the
    // definition (the general warp to its own 1/32 pixel steps). Small turns are checked with each
    // blend kernel.
    cv::Mat src(157, 263, CV_8UC1);
    cv::randu(src, 0, 256);
    struct Case {
        double angle;
        cv::Point2f shift;
        cv::Point2f centre;
    };
    const Case cases[] = {
        {0.0, {2.4f, -1.6f}, {130, 70}},    {0.05, {0.0f, 0.0f}, {0, 0}},      {0.3, {-3.7f, 2.2f}, {131, 78}},
        {-0.45, {5.5f, 0.25f}, {20, 140}},  {2.0, {-1.0f, -30.0f}, {262, 0}},  {-2.8, {40.3f, 7.9f}, {100, 100}},
        {8.0, {1.2f, 3.4f}, {131, 78}},     {-35.0, {0.0f, 0.0f}, {131, 78}},
        // Shifted beyond the picture's right edge and below its bottom: whole runs of edge pixels.
        {0.4, {-280.0f, -170.0f}, {131, 78}},
    };
    for (const bool baseline : {false, true}) {
        const BaselineKernel kernel(baseline);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (baseline ? "baseline" : "default") << " kernel, turn " << c.angle
                                            << ", shift " << c.shift);
            std::vector<uchar> buffer(src.total(), 0);
            cv::Mat dst(src.rows, src.cols, CV_8UC1, buffer.data());
            TransformImage(src, dst, c.shift, c.centre, c.angle);
            ASSERT_EQ(dst.data, buffer.data());  // written into the caller's buffer

            cv::Mat m = cv::getRotationMatrix2D(c.centre, c.angle, 1.0), inv;
            m.at<double>(0, 2) += m.at<double>(0, 0) * c.shift.x + m.at<double>(0, 1) * c.shift.y;
            m.at<double>(1, 2) += m.at<double>(1, 0) * c.shift.x + m.at<double>(1, 1) * c.shift.y;
            cv::invertAffineTransform(m, inv);
            double worst = 0, sum = 0;
            for (int y = 0; y < src.rows; ++y)
                for (int x = 0; x < src.cols; ++x) {
                    const double e = std::abs(dst.at<uchar>(y, x) - bilinearSource(src, inv, x, y));
                    worst = std::max(worst, e);
                    sum += e;
                }
            // Weights in steps of 1/32768 pixel and values in sixteenths of a grey level: on random
            // pixels (the steepest picture there is) within a grey level, a few more for the general
            // warp; a pixel taken from the wrong column or row would be off by some eighty on average.
            EXPECT_LE(worst, std::abs(c.angle) <= 0.5 ? 1.5 : std::abs(c.angle) < 2.85 ? 3.0 : 12.0);
            EXPECT_LE(sum / double(src.total()), std::abs(c.angle) < 2.85 ? 0.6 : 1.5);
        }
    }

    // In place.
    cv::Mat same = src.clone(), expected;
    TransformImage(src, expected, cv::Point2f(1.5f, -2.25f), cv::Point2f(50, 50), 0.7);
    TransformImage(same, same, cv::Point2f(1.5f, -2.25f), cv::Point2f(50, 50), 0.7);
    EXPECT_EQ(cv::countNonZero(same != expected), 0);
}

TEST(ImageFunctions, TransformImageKernelsGiveTheSamePicture)
{
    // The picture must not depend on the processor the station runs on.
    if (!simd::Wide())
        GTEST_SKIP() << "this processor runs the baseline kernel only";
    cv::Mat src(211, 1021, CV_8UC1);  // rows of sixteens and a tail
    cv::randu(src, 0, 256);
    const double turns[] = {0.0, 0.01, -0.4, 1.3, -2.8};
    for (const double a : turns) {
        SCOPED_TRACE(testing::Message() << "turn " << a);
        cv::Mat fast, base;
        TransformImage(src, fast, cv::Point2f(3.3f, -7.6f), cv::Point2f(500, 90), a);
        {
            const BaselineKernel kernel(true);
            TransformImage(src, base, cv::Point2f(3.3f, -7.6f), cv::Point2f(500, 90), a);
        }
        EXPECT_EQ(cv::countNonZero(fast != base), 0);
    }
}
