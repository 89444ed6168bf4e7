#include "support/imagefunctions.h"

#include <QtGlobal>

#include <opencv2/imgproc.hpp>

// RGB32 values are read as the bytes B, G, R, A, which holds on little-endian processors only (the
// panel and every development machine).
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGB32 buffers are handled as B, G, R, A bytes");

namespace {

bool usable(const void* a, const void* b, int width, int height)
{
    return a && b && width > 0 && height > 0;
}

cv::Mat rgb32(const std::uint32_t* p, int width, int height)
{
    return cv::Mat(height, width, CV_8UC4, const_cast<std::uint32_t*>(p));
}

cv::Mat bytes(const std::uint8_t* p, int width, int height, int channels)
{
    return cv::Mat(height, width, CV_8UC(channels), const_cast<std::uint8_t*>(p));
}

}  // namespace

void RGB2RGBA(std::uint32_t* dst, const std::uint8_t* src, int width, int height)
{
    if (!usable(dst, src, width, height))
        return;
    cv::Mat out = rgb32(dst, width, height);
    cv::cvtColor(bytes(src, width, height, 3), out, cv::COLOR_RGB2BGRA);
}

void RGBA2Gray(std::uint8_t* dst, const std::uint32_t* src, int width, int height)
{
    if (!usable(dst, src, width, height))
        return;
    cv::Mat out = bytes(dst, width, height, 1);
    cv::cvtColor(rgb32(src, width, height), out, cv::COLOR_BGRA2GRAY);
}

void RGBA2Hue(std::uint8_t* dst, const std::uint32_t* src, int width, int height)
{
    if (!usable(dst, src, width, height))
        return;
    cv::Mat bgr, hsv;
    cv::cvtColor(rgb32(src, width, height), bgr, cv::COLOR_BGRA2BGR);
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV_FULL);
    cv::Mat out = bytes(dst, width, height, 1);
    cv::extractChannel(hsv, out, 0);
}

void Gray2RGBA(const std::uint8_t* src, std::uint32_t* dst, int width, int height)
{
    if (!usable(dst, src, width, height))
        return;
    cv::Mat out = rgb32(dst, width, height);
    cv::cvtColor(bytes(src, width, height, 1), out, cv::COLOR_GRAY2BGRA);
}

namespace {

void warp(const cv::Mat& src, cv::Mat& dst, const cv::Mat& m, int interpolation)
{
    if (src.empty())
        return;
    // The source may be the destination itself. A destination of the source's size and type (a view
    // over a frame buffer) is written in place.
    const cv::Mat in = src.data == dst.data ? src.clone() : src;
    cv::warpAffine(in, dst, m, in.size(), interpolation, cv::BORDER_REPLICATE);
}

}  // namespace

void MoveImage(const cv::Mat& src, cv::Mat& dst, int dx, int dy)
{
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    warp(src, dst, m, cv::INTER_NEAREST);
}

void TransformImage(const cv::Mat& src, cv::Mat& dst, cv::Point2f shift, cv::Point2f centre, double angle)
{
    // p -> R(p + shift): the turn's linear part applied to the shift, added to its offset.
    cv::Mat m = cv::getRotationMatrix2D(centre, angle, 1.0);
    m.at<double>(0, 2) += m.at<double>(0, 0) * shift.x + m.at<double>(0, 1) * shift.y;
    m.at<double>(1, 2) += m.at<double>(1, 0) * shift.x + m.at<double>(1, 1) * shift.y;
    warp(src, dst, m, cv::INTER_LINEAR);
}
