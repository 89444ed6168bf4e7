#include "support/imagefunctions.h"

#include <QtGlobal>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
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

namespace {

// Copies source row `s` (w pixels of es bytes), columns c0 .. c0 + n - 1, into `d`; columns outside
// the row take its nearest edge pixel.
void copyClamped(uchar* d, const uchar* s, int w, int c0, int n, size_t es)
{
    int k = 0;
    for (; k < n && c0 + k < 0; ++k)
        std::memcpy(d + size_t(k) * es, s, es);
    const int inside = std::clamp(w - (c0 + k), 0, n - k);
    if (inside > 0) {
        std::memcpy(d + size_t(k) * es, s + size_t(c0 + k) * es, size_t(inside) * es);
        k += inside;
    }
    for (; k < n; ++k)
        std::memcpy(d + size_t(k) * es, s + size_t(w - 1) * es, es);
}

// Above this turn (about 3 degrees) the runs of equal offsets get short and a general warp is faster.
constexpr double kRunTurn = 0.05;

}  // namespace

void TransformImage(const cv::Mat& src, cv::Mat& dst, cv::Point2f shift, cv::Point2f centre, double angle)
{
    if (src.empty())
        return;
    // p -> R(p + shift): the turn's linear part applied to the shift, added to its offset.
    cv::Mat m = cv::getRotationMatrix2D(centre, angle, 1.0);
    m.at<double>(0, 2) += m.at<double>(0, 0) * shift.x + m.at<double>(0, 1) * shift.y;
    m.at<double>(1, 2) += m.at<double>(1, 0) * shift.x + m.at<double>(1, 1) * shift.y;
    cv::Mat inv;
    cv::invertAffineTransform(m, inv);
    const cv::Mat in = src.data == dst.data ? src.clone() : src;
    dst.create(in.size(), in.type());  // a destination of that size and type is kept
    const double a00 = inv.at<double>(0, 0), a01 = inv.at<double>(0, 1), a02 = inv.at<double>(0, 2);
    const double a10 = inv.at<double>(1, 0), a11 = inv.at<double>(1, 1), a12 = inv.at<double>(1, 2);
    if (std::abs(a10) > kRunTurn || a00 < 0.5) {
        cv::warpAffine(in, dst, m, in.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
        return;
    }
    // Each pixel takes the source pixel nearest to where it comes from. For the small turns of a
    // mould that sits a little askew, a row of the result is a few runs of source pixels that lie
    // side by side in one source row: each run is one copy, as a whole-pixel move is, and no pixel
    // is smoothed by interpolation. The source position is followed in fixed point (32 fraction
    // bits), exactly linear along the row, so the offsets change monotonically and the end of each
    // run is found by a search rather than pixel by pixel.
    const int w = in.cols, h = in.rows;
    const size_t es = in.elemSize();
    constexpr double one = 4294967296.0;  // 2^32
    const long long stepX = std::llround(a00 * one), stepY = std::llround(a10 * one);
    for (int y = 0; y < h; ++y) {
        const long long x0 = std::llround((a01 * y + a02 + 0.5) * one);
        const long long y0 = std::llround((a11 * y + a12 + 0.5) * one);
        // Nearest source column minus x, and nearest source row, for destination column x.
        auto offX = [&](int x) { return int((x0 + stepX * x) >> 32) - x; };
        auto row = [&](int x) { return int((y0 + stepY * x) >> 32); };
        uchar* d = dst.ptr(y);
        int x = 0;
        while (x < w) {
            const int ox = offX(x), oy = row(x);
            auto same = [&](int t) { return offX(t) == ox && row(t) == oy; };
            // Gallop to a column that differs (or the row's end), then halve the gap.
            int good = x, bad = w, step = 1;
            while (good + step < w) {
                if (!same(good + step)) {
                    bad = good + step;
                    break;
                }
                good += step;
                step *= 2;
            }
            while (bad - good > 1) {
                const int mid = good + (bad - good) / 2;
                if (same(mid))
                    good = mid;
                else
                    bad = mid;
            }
            const int n = bad - x;
            copyClamped(d + size_t(x) * es, in.ptr(std::clamp(oy, 0, h - 1)), w, x + ox, n, es);
            x = bad;
        }
    }
}
