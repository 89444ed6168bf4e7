#include "support/imagefunctions.h"

#include "support/simdpath.h"

#include <QtGlobal>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// The blend of one pixel from its four source pixels p00 (left above), p01 (right above), p10, p11
// with the weights across the columns (wx) and the rows (wy) in 32768ths, in the steps the vector
// kernels take: values in sixteenths of a grey level, each product's high half (rounded down, as
// the processors' multiply-high does), and the sum rounded to a whole level at the end (+9: half a
// level and the sixteenth the two roundings down lose on average). The vector kernels give exactly
// this value, so the picture does not depend on the processor.
inline int mulHigh(int a, int b) { return (a * b) >> 16; }
inline uchar blendPixel(int p00, int p01, int p10, int p11, int wx, int wy)
{
    const int l = (p00 << 4) + mulHigh((p10 - p00) * 32, wy);
    const int r = (p01 << 4) + mulHigh((p11 - p01) * 32, wy);
    const int v = l + mulHigh((r - l) * 2, wx);
    return uchar(std::clamp((v + 9) >> 4, 0, 255));
}

// One run of a destination row: its pixels x come from between the source rows r0 and r1 (the
// same row where the run lies beyond the picture's top or bottom) and between the source columns
// x + ox and x + ox + 1. The position within the source pixel, as a 32-bit fraction, is fracX(x0)
// + x * stepX across the columns and fracY(x0) + x * stepY across the rows (wrapping, so both stay
// within [0, 2^32) along the run); the kernels take the weights of a block of sixteen pixels as its
// first pixel's plus laneX[i] / laneY[i] (the steps, in 32768ths, to pixel i of the block).
struct Run {
    const uchar* s0;  // s0[x] is source pixel (x + ox, r0)
    const uchar* s1;  // s1[x] is source pixel (x + ox, r1)
    uchar* d;
    int xs, xe;  // the vector part of the run: both source columns of every pixel inside the picture
    std::uint32_t fracX, fracY;  // at xs
    std::uint32_t stepX, stepY;
    const short* laneX;
    const short* laneY;
};

inline int weightOf(std::uint32_t frac) { return int(frac >> 17); }

void blendScalar(const Run& r, int x0, int x1)
{
    std::uint32_t fx = r.fracX + std::uint32_t(x0 - r.xs) * r.stepX;
    std::uint32_t fy = r.fracY + std::uint32_t(x0 - r.xs) * r.stepY;
    for (int x = x0; x < x1; ++x, fx += r.stepX, fy += r.stepY)
        r.d[x] = blendPixel(r.s0[x], r.s0[x + 1], r.s1[x], r.s1[x + 1], weightOf(fx), weightOf(fy));
}

// Sixteen pixels at a time (two halves of eight). A run's last block overlaps the one before it:
// the pixels done twice are written again the same but for a unit of a weight.
void blendBaseline(const Run& run)
{
    const Run r = run;  // a copy: the stores could otherwise be the run's own fields for all the compiler knows
    int x = r.xs;
#if CV_SIMD128
    if (r.xe - r.xs >= 16) {
        const cv::v_int16x8 lx0 = cv::v_load(r.laneX), lx1 = cv::v_load(r.laneX + 8);
        const cv::v_int16x8 ly0 = cv::v_load(r.laneY), ly1 = cv::v_load(r.laneY + 8);
        const cv::v_int16x8 zero = cv::v_setzero_s16(), round = cv::v_setall_s16(9);
        auto half = [&](const cv::v_uint16x8& a, const cv::v_uint16x8& b, const cv::v_uint16x8& c,
                        const cv::v_uint16x8& e, const cv::v_int16x8& wx, const cv::v_int16x8& wy) {
            const cv::v_int16x8 p00 = cv::v_reinterpret_as_s16(a), p01 = cv::v_reinterpret_as_s16(b);
            const cv::v_int16x8 p10 = cv::v_reinterpret_as_s16(c), p11 = cv::v_reinterpret_as_s16(e);
            const cv::v_int16x8 l = (p00 << 4) + cv::v_mul_hi((p10 - p00) << 5, wy);
            const cv::v_int16x8 rr = (p01 << 4) + cv::v_mul_hi((p11 - p01) << 5, wy);
            const cv::v_int16x8 v = l + cv::v_mul_hi((rr - l) << 1, wx);
            return (v + round) >> 4;
        };
        auto block = [&](int at) {
            const std::uint32_t n = std::uint32_t(at - r.xs);
            // Saturating adds: within a run the weights stay within [0, 32767] but for a unit of
            // rounding, which the limits take back.
            const cv::v_int16x8 bx = cv::v_setall_s16(short(weightOf(r.fracX + n * r.stepX)));
            const cv::v_int16x8 by = cv::v_setall_s16(short(weightOf(r.fracY + n * r.stepY)));
            const cv::v_int16x8 wx0 = cv::v_max(bx + lx0, zero), wx1 = cv::v_max(bx + lx1, zero);
            const cv::v_int16x8 wy0 = cv::v_max(by + ly0, zero), wy1 = cv::v_max(by + ly1, zero);
            cv::v_uint16x8 a0, a1, b0, b1, c0, c1, e0, e1;
            cv::v_expand(cv::v_load(r.s0 + at), a0, a1);
            cv::v_expand(cv::v_load(r.s0 + at + 1), b0, b1);
            cv::v_expand(cv::v_load(r.s1 + at), c0, c1);
            cv::v_expand(cv::v_load(r.s1 + at + 1), e0, e1);
            cv::v_store(r.d + at, cv::v_pack_u(half(a0, b0, c0, e0, wx0, wy0), half(a1, b1, c1, e1, wx1, wy1)));
        };
        for (; x + 16 <= r.xe; x += 16)
            block(x);
        if (x < r.xe) {
            block(r.xe - 16);
            x = r.xe;
        }
    }
#endif
    blendScalar(r, x, r.xe);
}

#if defined(__x86_64__) || defined(__i386__)
// The same blend for processors with AVX2, sixteen pixels in one register. Only intrinsics here:
// nothing compiled for AVX2 may be shared with code that runs on processors without it.
__attribute__((target("avx2"))) void blendAvx2(const Run& r)
{
    if (r.xe - r.xs < 16) {
        blendScalar(r, r.xs, r.xe);
        return;
    }
    const __m256i lx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.laneX));
    const __m256i ly = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.laneY));
    const __m256i zero = _mm256_setzero_si256(), round = _mm256_set1_epi16(9);
    // Copies: the stores could otherwise be the run's own fields for all the compiler knows.
    const uchar* const s0 = r.s0;
    const uchar* const s1 = r.s1;
    uchar* const d = r.d;
    const int xs = r.xs, xe = r.xe;
    const std::uint32_t fracX = r.fracX, fracY = r.fracY, stepX = r.stepX, stepY = r.stepY;
    for (int at = xs; at < xe; at += 16) {
        if (at > xe - 16)
            at = xe - 16;  // the last block overlaps the one before, as in the baseline
        const std::uint32_t n = std::uint32_t(at - xs);
        const __m256i wx =
            _mm256_max_epi16(_mm256_adds_epi16(_mm256_set1_epi16(short(weightOf(fracX + n * stepX))), lx), zero);
        const __m256i wy =
            _mm256_max_epi16(_mm256_adds_epi16(_mm256_set1_epi16(short(weightOf(fracY + n * stepY))), ly), zero);
        const __m256i p00 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + at)));
        const __m256i p01 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + at + 1)));
        const __m256i p10 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + at)));
        const __m256i p11 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + at + 1)));
        const __m256i l = _mm256_add_epi16(_mm256_slli_epi16(p00, 4),
                                           _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(p10, p00), 5), wy));
        const __m256i rr = _mm256_add_epi16(_mm256_slli_epi16(p01, 4),
                                            _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(p11, p01), 5), wy));
        const __m256i v = _mm256_add_epi16(l, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(rr, l), 1), wx));
        const __m256i out = _mm256_srai_epi16(_mm256_add_epi16(v, round), 4);
        // The pack works within each half of the register: its quarters 0 and 2 hold the pixels.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(out, out), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), _mm256_castsi256_si128(packed));
    }
}
#endif

using Blend = void (*)(const Run&);

Blend chooseBlend()
{
#if defined(__x86_64__) || defined(__i386__)
    if (simd::Wide())
        return blendAvx2;
#endif
    return blendBaseline;
}

// The first column after x where floor((a + s t) / 2^32) differs from its value at x, or `none`.
int nextChange(long long a, long long s, int x, int none)
{
    constexpr long long one = 1LL << 32;
    if (s == 0)
        return none;
    const long long v = a + s * x;
    const long long k = v >> 32;  // floor for negative values too
    const long long num = s > 0 ? (k + 1) * one - v : v - k * one + 1;  // > 0
    const long long den = s > 0 ? s : -s;
    const long long t = x + (num + den - 1) / den;
    return t >= none ? none : int(t);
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
    if (in.type() != CV_8UC1 || std::abs(a10) > kRunTurn || std::abs(a00 - 1.0) > kRunTurn) {
        cv::warpAffine(in, dst, m, in.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        return;
    }
    // For the small turns of a mould that sits a little askew, a row of the result is a few runs
    // of pixels that each lie between the same two source rows and, shifted by the same whole
    // number of columns, between the same two source columns: each run is blended from two source
    // rows side by side, sixteen pixels at a time, as a whole-pixel move copies them. The source
    // position is followed in fixed point (32 fraction bits), exactly linear along the row, so the
    // end of each run is where one of the two whole parts next changes, computed, not searched: the
    // rows change at steady gaps.
    const int w = in.cols, h = in.rows;
    constexpr double one = 4294967296.0;  // 2^32
    const long long stepX = std::llround(a00 * one), stepY = std::llround(a10 * one);
    // Across the columns the offset from the destination column: x + ox moves by stepX - 2^32.
    const long long driftX = stepX - (1LL << 32);
    // The weight steps to pixel i of a block of sixteen, in 32768ths (at most a unit off the exact
    // weight, which is a 1/32768 pixel).
    alignas(32) short laneX[16], laneY[16];
    for (int i = 0; i < 16; ++i) {
        laneX[i] = short(std::llround(double(driftX) * i / 131072.0));
        laneY[i] = short(std::llround(double(stepY) * i / 131072.0));
    }
    // The rows change at steady gaps along a destination row, of periodY or periodY + 1 columns.
    const int periodY = stepY != 0 ? int(std::min<long long>((1LL << 32) / std::abs(stepY), w)) : w;
    const Blend blend = chooseBlend();
    Run r{};
    r.stepX = std::uint32_t(stepX);
    r.stepY = std::uint32_t(stepY);
    r.laneX = laneX;
    r.laneY = laneY;
    for (int y = 0; y < h; ++y) {
        const double bx = a01 * y + a02, by = a11 * y + a12;
        // Source column (whole part, minus x) and row of destination column x, and the fractions.
        const long long x0 = std::llround(bx * one), y0 = std::llround(by * one);
        auto offX = [&](int x) { return int((x0 + driftX * x) >> 32); };
        auto row = [&](int x) { return int((y0 + stepY * x) >> 32); };
        r.d = dst.ptr(y);
        int x = 0;
        // Where the source row and the source column offset change next (a division each per
        // row; the column offset hardly ever changes along a row).
        int nextRow = nextChange(y0, stepY, 0, w), nextCol = nextChange(x0, driftX, 0, w);
        while (x < w) {
            const int ox = offX(x), oy = row(x);
            const int end = std::min(nextRow, nextCol);
            // Rows beyond the picture repeat its edge row (a bilinear blend of two equal rows).
            const int r0 = std::clamp(oy, 0, h - 1), r1 = std::clamp(oy + 1, 0, h - 1);
            const uchar* row0 = in.ptr(r0);
            const uchar* row1 = in.ptr(r1);
            const std::uint32_t fx = std::uint32_t(x0 + driftX * x), fy = std::uint32_t(y0 + stepY * x);
            // The part of the run whose two source columns lie inside the picture goes to the
            // kernel; columns beyond an edge repeat the edge column.
            const int xs = std::clamp(-ox, x, end), xe = std::clamp(w - 1 - ox, xs, end);
            r.s0 = row0 + ox;
            r.s1 = row1 + ox;
            r.xs = xs;
            r.xe = xe;
            r.fracX = fx + std::uint32_t(xs - x) * r.stepX;
            r.fracY = fy + std::uint32_t(xs - x) * r.stepY;
            // Down the picture each run reads a source row the rows above did not (the runs lie
            // along the turned rows): the part of it the next destination row will read is asked
            // for now, or every run would wait for memory.
            if (r1 + 1 < h && xe > xs) {
                const uchar* next = row1 + in.step[0] + ox;
                for (int c = xs; c < xe + 64; c += 64)
                    __builtin_prefetch(next + std::min(c, xe));
            }
            blend(r);
            // Beyond the left or right edge both source columns are the edge column (the blend
            // across the columns then gives that column's value whatever its weight).
            auto edge = [&](int t0, int t1, int c) {
                const int p = row0[c], dq = (row1[c] - p) * 32;
                std::uint32_t f = fy + std::uint32_t(t0 - x) * r.stepY;
                for (int t = t0; t < t1; ++t, f += r.stepY)
                    r.d[t] = uchar(((p << 4) + mulHigh(dq, weightOf(f)) + 9) >> 4);
            };
            edge(x, xs, 0);
            edge(xe, end, w - 1);
            x = end;
            if (x < w && x == nextRow) {
                int t = x + periodY;
                if (row(t) == row(x))
                    ++t;
                nextRow = std::min(t, w);
            }
            if (x < w && x == nextCol)
                nextCol = nextChange(x0, driftX, x, w);
        }
    }
}
