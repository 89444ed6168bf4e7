#include "support/imagefunctions.h"

#include <QtGlobal>

#include <opencv2/core/hal/intrin.hpp>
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

// Above this turn (about 3 degrees) the runs of equal offsets get short and a general warp is faster.
constexpr double kRunTurn = 0.05;

// The bilinear pixel at (sx, sy) of an 8-bit picture, edges extended.
uchar bilinearAt(const cv::Mat& in, double sx, double sy)
{
    const int ix = cvFloor(sx), iy = cvFloor(sy);
    const double fx = sx - ix, fy = sy - iy;
    const int w = in.cols, h = in.rows;
    auto at = [&](int x, int y) { return double(in.at<uchar>(std::clamp(y, 0, h - 1), std::clamp(x, 0, w - 1))); };
    const double v = (1 - fy) * ((1 - fx) * at(ix, iy) + fx * at(ix + 1, iy)) + fy * ((1 - fx) * at(ix, iy + 1) + fx * at(ix + 1, iy + 1));
    return cv::saturate_cast<uchar>(v);
}

// One run of a destination row: pixels x0 .. x1 - 1 come from between source rows r0 and r0 + 1
// and, pixel x, from between source columns x + ox and x + ox + 1. Along the run the position
// across the columns hardly changes (the turn is small), the one across the rows changes steadily.
// sx(x) = a00 x + bx, sy(x) = a10 x + by.
void blendRun(const cv::Mat& in, uchar* d, int x0, int x1, int ox, int r0, double a00, double bx, double a10, double by)
{
    const int w = in.cols, h = in.rows;
    int xs = x0, xe = x0;  // the part whose four source pixels all lie inside the picture
    if (r0 >= 0 && r0 + 1 <= h - 1) {
        xs = std::max(x0, -ox);
        xe = std::min(x1, w - 1 - ox);
        if (xe < xs)
            xs = xe = x0;
    }
    for (int x = x0; x < xs; ++x)
        d[x] = bilinearAt(in, a00 * x + bx, a10 * x + by);
    for (int x = std::max(xe, xs); x < x1; ++x)
        d[x] = bilinearAt(in, a00 * x + bx, a10 * x + by);
    if (xe <= xs)
        return;
    const uchar* s0 = in.ptr(r0) + ox;  // s0[x] is source pixel (x + ox, r0)
    const uchar* s1 = in.ptr(r0 + 1) + ox;
    // The weight across the columns, in 256ths, from the exact position in the middle of each block
    // of sixteen (it hardly changes along a block); across the rows, in 65535ths, from the exact
    // position at its start and the steady change from pixel to pixel.
    auto columnWeight = [&](double x) { return std::clamp(cvRound((a00 * x + bx - (x + ox)) * 256.0), 0, 256); };
    auto rowWeight = [&](int x) { return std::clamp(cvRound((a10 * x + by - r0) * 65535.0), 0, 65535); };
    auto scalar = [&](int x) {
        const int wx = columnWeight(x);
        const int top = s0[x] * (256 - wx) + s0[x + 1] * wx;
        const int bot = s1[x] * (256 - wx) + s1[x + 1] * wx;
        const int wy = rowWeight(x);
        d[x] = uchar(std::min(255, ((top * (65535 - wy) >> 16) + (bot * wy >> 16) + 128) >> 8));
    };
    int x = xs;
#if CV_SIMD128
    if (xe - xs >= 16) {
        const int dw = std::min(65535 / 15, int(std::lround(std::abs(a10) * 65535.0)));
        const bool down = a10 < 0;
        ushort steps[16];
        for (int i = 0; i < 16; ++i)
            steps[i] = ushort(i * dw);
        const cv::v_uint16x8 step0 = cv::v_load(steps), step1 = cv::v_load(steps + 8);
        const cv::v_uint16x8 all = cv::v_setall_u16(65535), half = cv::v_setall_u16(128);
        auto block = [&](int at) {
            cv::v_uint16x8 a0, a1, b0, b1, c0, c1, e0, e1;
            cv::v_expand(cv::v_load(s0 + at), a0, a1);
            cv::v_expand(cv::v_load(s0 + at + 1), b0, b1);
            cv::v_expand(cv::v_load(s1 + at), c0, c1);
            cv::v_expand(cv::v_load(s1 + at + 1), e0, e1);
            const int wx = columnWeight(at + 7.5);
            const cv::v_uint16x8 wl = cv::v_setall_u16(ushort(256 - wx)), wr = cv::v_setall_u16(ushort(wx));
            const cv::v_uint16x8 base = cv::v_setall_u16(ushort(rowWeight(at)));
            // Saturating: the weight stays within the run's two rows.
            const cv::v_uint16x8 wy0 = down ? base - step0 : base + step0;
            const cv::v_uint16x8 wy1 = down ? base - step1 : base + step1;
            const cv::v_uint16x8 top0 = cv::v_add_wrap(cv::v_mul_wrap(a0, wl), cv::v_mul_wrap(b0, wr));
            const cv::v_uint16x8 top1 = cv::v_add_wrap(cv::v_mul_wrap(a1, wl), cv::v_mul_wrap(b1, wr));
            const cv::v_uint16x8 bot0 = cv::v_add_wrap(cv::v_mul_wrap(c0, wl), cv::v_mul_wrap(e0, wr));
            const cv::v_uint16x8 bot1 = cv::v_add_wrap(cv::v_mul_wrap(c1, wl), cv::v_mul_wrap(e1, wr));
            const cv::v_uint16x8 v0 = (cv::v_mul_hi(top0, all - wy0) + cv::v_mul_hi(bot0, wy0) + half) >> 8;
            const cv::v_uint16x8 v1 = (cv::v_mul_hi(top1, all - wy1) + cv::v_mul_hi(bot1, wy1) + half) >> 8;
            cv::v_store(d + at, cv::v_pack(v0, v1));
        };
        for (; x + 16 <= xe; x += 16)
            block(x);
        if (x < xe) {
            block(xe - 16);  // the last sixteen again: those done already come out the same
            x = xe;
        }
    }
#endif
    for (; x < xe; ++x)
        scalar(x);
}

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
    if (in.type() != CV_8UC1 || std::abs(a10) > kRunTurn || a00 < 0.5) {
        cv::warpAffine(in, dst, m, in.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        return;
    }
    // For the small turns of a mould that sits a little askew, a row of the result is a few runs
    // of pixels that each lie between the same two source rows and, shifted by the same whole
    // number of columns, between the same two source columns: each run is blended from two source
    // rows side by side, sixteen pixels at a time, as a whole-pixel move copies them. The source
    // position is followed in fixed point (32 fraction bits), exactly linear along the row, so the
    // whole parts change monotonically and the end of each run is found by a search rather than
    // pixel by pixel.
    const int w = in.cols, h = in.rows;
    constexpr double one = 4294967296.0;  // 2^32
    const long long stepX = std::llround(a00 * one), stepY = std::llround(a10 * one);
    for (int y = 0; y < h; ++y) {
        const double bx = a01 * y + a02, by = a11 * y + a12;
        const long long x0 = std::llround(bx * one), y0 = std::llround(by * one);
        // Whole source column left of where destination column x comes from, minus x; and the
        // whole source row above it.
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
            blendRun(in, d, x, bad, ox, oy, a00, bx, a10, by);
            x = bad;
        }
    }
}
