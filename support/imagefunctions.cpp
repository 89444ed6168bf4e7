#include "support/imagefunctions.h"

#include <QtGlobal>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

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
    if (src.empty())
        return;
    // A whole-pixel move is a copy of rows (a general warp costs several milliseconds a frame on
    // one core); the edge pixels are repeated into what the move uncovers.
    const cv::Mat in = src.data == dst.data ? src.clone() : src;
    dst.create(in.size(), in.type());  // a destination of that size and type is kept
    const int w = in.cols, h = in.rows;
    const size_t es = in.elemSize();
    // Destination columns [x0, x1) come from inside the source (x - dx), the others from its edges.
    const int x0 = std::clamp(dx, 0, w), x1 = std::clamp(w + dx, 0, w);
    for (int y = 0; y < h; ++y) {
        const uchar* s = in.ptr(std::clamp(y - dy, 0, h - 1));
        uchar* d = dst.ptr(y);
        if (x1 > x0)
            std::memcpy(d + size_t(x0) * es, s + size_t(x0 - dx) * es, size_t(x1 - x0) * es);
        for (int x = 0; x < x0; ++x)
            std::memcpy(d + size_t(x) * es, s, es);
        for (int x = std::max(x0, x1); x < w; ++x)
            std::memcpy(d + size_t(x) * es, s + size_t(w - 1) * es, es);
    }
}

void TransformImage(const cv::Mat& src, cv::Mat& dst, cv::Point2f shift, cv::Point2f centre, double angle)
{
    // p -> R(p + shift): the turn's linear part applied to the shift, added to its offset.
    cv::Mat m = cv::getRotationMatrix2D(centre, angle, 1.0);
    m.at<double>(0, 2) += m.at<double>(0, 0) * shift.x + m.at<double>(0, 1) * shift.y;
    m.at<double>(1, 2) += m.at<double>(1, 0) * shift.x + m.at<double>(1, 1) * shift.y;
    warp(src, dst, m, cv::INTER_LINEAR);
}
