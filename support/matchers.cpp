#include "support/matchers.h"

#include "support/simdpath.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

#if defined(__GNUC__) && defined(__x86_64__)
#define CLEARMOULD_WIDE_KERNELS 1
#include <immintrin.h>
#else
#define CLEARMOULD_WIDE_KERNELS 0
#endif

namespace {

bool isPlane(const cv::Mat& m, int w, int h)
{
    return !m.empty() && m.type() == CV_8UC1 && m.cols == w && m.rows == h;
}

// Makes `out` an 8-bit w x h image, keeping its buffer when it already is one (it may be a view).
void prepareOut(cv::Mat& out, int w, int h)
{
    if (!isPlane(out, w, h))
        out.create(h, w, CV_8UC1);
    out.setTo(0);
}

// Lighting of a region relative to its reference picture: level = gain x reference + offset.
struct Light {
    double gain = 1.0;
    double offset = 0.0;
};

// Pixels whose 3 x 3 neighbourhood in the reference spans at most this many grey levels measure the
// lighting: where the picture is locally flat, a fraction of a pixel of misalignment does not
// change the level, while at edges it changes it far more than any light does.
constexpr int kFlatRange = 16;
// About this many pixels measure the lighting, whatever the region's size (two numbers fitted on
// several hundred pixels are known to a fraction of a grey level).
constexpr int kLightSamples = 512;

// The pixels that measure the lighting of a region: a regular sample of the judged pixels at which
// the reference `ref` is locally flat (of all judged ones when too few are flat), with their
// reference levels.
void lightSamples(const cv::Mat& ref, const cv::Mat& mask, std::vector<cv::Point>& at, std::vector<uchar>& level)
{
    const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat hi, lo;
    cv::dilate(ref, hi, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::erode(ref, lo, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    const int step = std::max(1, int(std::sqrt(double(ref.rows) * ref.cols / kLightSamples)));
    for (int flatOnly = 1; flatOnly >= 0; --flatOnly) {
        at.clear();
        level.clear();
        for (int y = step / 2; y < ref.rows; y += step)
            for (int x = step / 2; x < ref.cols; x += step)
                if (mask.at<uchar>(y, x) && (!flatOnly || hi.at<uchar>(y, x) - lo.at<uchar>(y, x) <= kFlatRange)) {
                    at.emplace_back(x, y);
                    level.push_back(ref.at<uchar>(y, x));
                }
        if (at.size() >= 64)
            return;
    }
}

// The lighting of `crop` against its reference at the sample pixels: a least-squares fit of the
// crop's levels on the reference's, fitted again without the pixels that stray far from the first
// fit, so that an object in the region does not move it. Every pixel counts by its own reference
// level, so a region of one flat level beside a bright rim is measured by the rim as well. The gain
// stays within [1 / maxGain, maxGain]; a region without contrast keeps gain 1 and is matched by its
// mean level.
Light fitLight(const cv::Mat& crop, const std::vector<cv::Point>& at, const std::vector<uchar>& level, double maxGain)
{
    Light light;
    const uchar* base = crop.data;
    const size_t step = crop.step;
    uchar value[2 * kLightSamples];
    const size_t count = std::min({at.size(), level.size(), sizeof value});
    for (size_t i = 0; i < count; ++i)
        value[i] = base[size_t(at[i].y) * step + size_t(at[i].x)];
    // The sums are of whole levels, exact as integers: the second fit's sums are the first's less
    // those of the samples that stray, which are few, so the samples are summed once.
    struct Sums {
        std::int64_t n = 0, r = 0, c = 0, rr = 0, cc = 0, rc = 0;
    };
    Sums all;
    {
        // (Below 2^31 for up to 2 x 512 samples of levels up to 255.)
        int r = 0, c = 0, rr = 0, cc = 0, rc = 0;
        const uchar* lv = level.data();
        for (size_t i = 0; i < count; ++i) {
            const int ci = value[i], ri = lv[i];
            r += ri;
            c += ci;
            rr += ri * ri;
            cc += ci * ci;
            rc += ri * ci;
        }
        all = {std::int64_t(count), r, c, rr, cc, rc};
    }
    double limit = 0;
    auto fit = [&](const Sums& s) {
        const double n = double(s.n), sr = double(s.r), sc = double(s.c), srr = double(s.rr), scc = double(s.cc),
                     src = double(s.rc);
        if (n < 1)
            return false;
        const double mr = sr / n, mc = sc / n;
        const double varR = std::max(0.0, srr / n - mr * mr), varC = std::max(0.0, scc / n - mc * mc);
        const double cov = src / n - mr * mc;
        // Below a spread of 4 grey levels the reference holds no contrast to measure a gain by.
        light.gain = varR >= 16.0 ? std::clamp(cov / varR, 1.0 / maxGain, maxGain) : 1.0;
        light.offset = mc - light.gain * mr;
        const double residual = std::max(0.0, varC - 2 * light.gain * cov + light.gain * light.gain * varR);
        limit = std::max(8.0, 3.0 * std::sqrt(residual));
        return true;
    };
    if (!fit(all))
        return light;
    Sums kept = all;
    for (size_t i = 0; i < count; ++i) {
        const int c = value[i], r = level[i];
        if (std::abs(double(c) - (light.gain * r + light.offset)) > limit) {
            kept.n -= 1;
            kept.r -= r;
            kept.c -= c;
            kept.rr -= r * r;
            kept.cc -= c * c;
            kept.rc -= r * c;
        }
    }
    const Light first = light;
    if (!fit(kept))
        return first;
    return light;
}

// Grey-level table that brings a picture of lighting `l` to the reference lighting.
cv::Mat lightingTable(const Light& l)
{
    cv::Mat lut(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v)
        lut.at<uchar>(v) = cv::saturate_cast<uchar>(std::lround((v - l.offset) / l.gain));
    return lut;
}

// Margin of picture kept around a defect region while training: the band of a pixel at the
// region's edge takes in its neighbours outside the region, as inside.
constexpr int kBandMargin = 2;

// `crop` with kBandMargin pixels of its picture around it where the crop is a view into a larger
// picture, the crop's own edge pixels repeated where it is not.
void withMargin(const cv::Mat& crop, cv::Mat& out)
{
    cv::Size whole;
    cv::Point at;
    crop.locateROI(whole, at);
    const int m = kBandMargin;
    const int top = std::min(m, at.y), left = std::min(m, at.x);
    const int bottom = std::min(m, whole.height - at.y - crop.rows), right = std::min(m, whole.width - at.x - crop.cols);
    cv::Mat view = crop;
    view.adjustROI(top, bottom, left, right);
    cv::copyMakeBorder(view, out, m - top, m - bottom, m - left, m - right, cv::BORDER_REPLICATE);
}

// Mean and standard deviation of the masked pixels of a float image.
void maskedMeanStd(const cv::Mat& img, const cv::Mat& mask, double& mean, double& sd)
{
    cv::Scalar m, s;
    cv::meanStdDev(img, m, s, mask);
    mean = m[0];
    sd = s[0];
}

}  // namespace

// The defect matcher's pass over a region: for each pixel, whether it lies outside its band brought
// to the picture's lighting, written as 255 or 0, and the number of 255s.
struct BandPass {
    const uchar* c;  // the picture
    size_t cStep;
    const uchar* lo;  // the band, in the reference lighting
    size_t loStep;
    const uchar* hi;
    size_t hiStep;
    const uchar* judged;  // 255 where judged
    size_t judgedStep;
    uchar* out;
    size_t outStep;
    int w, h;
    int G;          // the gain, 8 + F fraction bits
    int darkAdd;    // the bounds' offsets, F fraction bits
    int brightAdd;
    int F;

    struct Row {
        const uchar *c, *lo, *hi, *judged;
        uchar* out;
    };
    Row RowAt(int y) const
    {
        const size_t at = size_t(y);
        return {c + at * cStep, lo + at * loStep, hi + at * hiStep, judged + at * judgedStep, out + at * outStep};
    }
};

// A bound: a band level brought to the picture's lighting, in whole levels.
inline uchar fixedBound(uchar band, int G, int add, int F)
{
    const int product = int((unsigned(band) << 8) * unsigned(G) >> 16);
    const int sum = std::clamp(product + add, -32768, 32767);
    return uchar(std::clamp(sum >> F, 0, 255));
}

// A pixel is dark when it lies below its dark bound, bright when above its bright bound (the
// vector kernels: the saturating differences bound - c and c - bound are non-zero exactly then).
// Bounds lie within 0..255, so a white-clipped pixel is never dark, a black-clipped one never
// bright, as the rule for clipped pixels asks.
inline bool outsideBand(uchar c, uchar dark, uchar bright) { return c < dark || c > bright; }

// 16 bytes at a time (every x86-64 processor), the rest of a row of fewer than 16 pixel by pixel.
int bandPass(const BandPass& p)
{
    int count = 0;
    for (int y = 0; y < p.h; ++y) {
        const BandPass::Row row = p.RowAt(y);
        const uchar *c = row.c, *lo = row.lo, *hi = row.hi, *judged = row.judged;
        uchar* o = row.out;
        int x = 0;
#if CV_SIMD128
        if (p.w >= 16) {
            const cv::v_uint8x16 zero = cv::v_setzero_u8();
            const cv::v_uint16x8 vg = cv::v_setall_u16(ushort(p.G));
            const cv::v_int16x8 vd = cv::v_setall_s16(short(p.darkAdd)), vb = cv::v_setall_s16(short(p.brightAdd));
            const int F = p.F;
            // The 16 bounds of 16 band levels, as fixedBound above.
            auto bounds = [&](const cv::v_uint8x16& band, const cv::v_int16x8& add) {
                cv::v_uint8x16 z0, z1;
                cv::v_zip(zero, band, z0, z1);  // level << 8 in each 16-bit lane
                const cv::v_int16x8 s0 = cv::v_reinterpret_as_s16(cv::v_mul_hi(cv::v_reinterpret_as_u16(z0), vg)) + add;
                const cv::v_int16x8 s1 = cv::v_reinterpret_as_s16(cv::v_mul_hi(cv::v_reinterpret_as_u16(z1), vg)) + add;
                return cv::v_pack_u(s0 >> F, s1 >> F);
            };
            auto sixteen = [&](int at) {
                const cv::v_uint8x16 vc = cv::v_load(c + at);
                const cv::v_uint8x16 differs = (bounds(cv::v_load(lo + at), vd) - vc) | (vc - bounds(cv::v_load(hi + at), vb));
                const cv::v_uint8x16 r = cv::v_load(judged + at) & ~(differs == zero);
                cv::v_store(o + at, r);
                return r;
            };
            // Up to 255 blocks are counted in bytes (255 - r adds one for each 255 of r).
            cv::v_uint8x16 counted = zero;
            int inBytes = 0;
            for (; x + 16 <= p.w; x += 16) {
                counted = cv::v_sub_wrap(counted, sixteen(x));
                if (++inBytes == 255) {
                    count += int(cv::v_reduce_sum(counted));
                    counted = zero;
                    inBytes = 0;
                }
            }
            count += int(cv::v_reduce_sum(counted));
            // The rest of the row as the last sixteen pixels; those done already come out the same
            // and are not counted again.
            if (x < p.w) {
                static const uchar tail[32] = {0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
                                               0,   0,   0,   0,   0,   255, 255, 255, 255, 255, 255,
                                               255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
                const cv::v_uint8x16 r = sixteen(p.w - 16) & cv::v_load(tail + (p.w - x));
                count += int(cv::v_reduce_sum(r)) / 255;
                x = p.w;
            }
        }
#endif
        for (; x < p.w; ++x) {
            const bool ng = judged[x] && outsideBand(c[x], fixedBound(lo[x], p.G, p.darkAdd, p.F), fixedBound(hi[x], p.G, p.brightAdd, p.F));
            o[x] = ng ? 255 : 0;
            count += ng;
        }
    }
    return count;
}

#if CLEARMOULD_WIDE_KERNELS
// The same 32 bytes at a time (AVX2), for regions at least 32 pixels wide. Only the processor's own
// intrinsics here: these functions alone are compiled for AVX2.
#define WIDE __attribute__((target("avx2"), always_inline)) inline

// 32 bounds of 32 band levels, as fixedBound. Unpacking and packing both work within each 16-byte
// half, so the bytes come back in order.
WIDE __m256i wideBounds(__m256i band, __m256i add, __m256i gain, __m128i shift)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i s0 = _mm256_adds_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, band), gain), add);
    const __m256i s1 = _mm256_adds_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, band), gain), add);
    return _mm256_packus_epi16(_mm256_sra_epi16(s0, shift), _mm256_sra_epi16(s1, shift));
}

WIDE __m256i wideLoad(const uchar* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

#undef WIDE

__attribute__((target("avx2"))) int bandPassWide(const BandPass& p)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i vg = _mm256_set1_epi16(short(ushort(p.G)));
    const __m256i vd = _mm256_set1_epi16(short(p.darkAdd)), vb = _mm256_set1_epi16(short(p.brightAdd));
    const __m128i shift = _mm_cvtsi32_si128(p.F);
    alignas(32) static const uchar tail[64] = {
        0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
        0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    long long count = 0;
    for (int y = 0; y < p.h; ++y) {
        const BandPass::Row row = p.RowAt(y);
        const uchar *c = row.c, *lo = row.lo, *hi = row.hi, *judged = row.judged;
        uchar* o = row.out;
        __m256i counted = zero, sums = zero;
        int x = 0, inBytes = 0;
        // The last block starts at w - 32 (those done already come out the same, and only the new
        // ones are counted).
        for (bool last = false; !last;) {
            int at = x;
            __m256i countMask = _mm256_set1_epi8(char(-1));
            if (x + 32 > p.w) {
                at = p.w - 32;
                countMask = wideLoad(tail + (p.w - x));
                last = true;
            }
            const __m256i vc = wideLoad(c + at);
            const __m256i dark = wideBounds(wideLoad(lo + at), vd, vg, shift);
            const __m256i bright = wideBounds(wideLoad(hi + at), vb, vg, shift);
            const __m256i differs = _mm256_or_si256(_mm256_subs_epu8(dark, vc), _mm256_subs_epu8(vc, bright));
            const __m256i r = _mm256_andnot_si256(_mm256_cmpeq_epi8(differs, zero), wideLoad(judged + at));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + at), r);
            counted = _mm256_sub_epi8(counted, _mm256_and_si256(r, countMask));  // 0 - 255 adds one
            if (++inBytes == 255) {
                sums = _mm256_add_epi64(sums, _mm256_sad_epu8(counted, zero));
                counted = zero;
                inBytes = 0;
            }
            x += 32;
            if (x >= p.w)
                last = true;
        }
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(counted, zero));
        alignas(32) long long part[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(part), sums);
        count += part[0] + part[1] + part[2] + part[3];
    }
    return int(count);
}
#endif

// ---------------------------------------------------------------------------------------------
// GrayMatch

void GrayMatch::Clear()
{
    m_valid = false;
    m_w = m_h = m_count = 0;
    m_mask.release();
    m_min.release();
    m_max.release();
    m_lo.release();
    m_hi.release();
    m_margin = 0;
    m_lightAt.clear();
    m_lightLevel.clear();
    m_never = false;
    m_whole = false;
    m_maxGain = 150;
}

bool GrayMatch::Create(int w, int h, const cv::Mat& mask, int /*flags*/)
{
    Clear();
    try {
        if (w < 1 || h < 1 || !isPlane(mask, w, h))
            return false;
        m_w = w;
        m_h = h;
        cv::compare(mask, 0, m_mask, cv::CMP_NE);
        const cv::Size band(w + 2 * kBandMargin, h + 2 * kBandMargin);
        m_min = cv::Mat(band, CV_8UC1, cv::Scalar(255));
        m_max = cv::Mat(band, CV_8UC1, cv::Scalar(0));
        return true;
    } catch (const std::exception&) {
        Clear();
        return false;
    }
}

bool GrayMatch::AddTemp(const cv::Mat& crop)
{
    try {
        if (m_mask.empty() || !isPlane(crop, m_w, m_h))
            return false;
        if (m_count == 0)
            lightSamples(crop, m_mask, m_lightAt, m_lightLevel);
        // Each good picture is brought to the lighting of the first one before it widens the band,
        // so a change of light between the good pictures does not widen it. The gain limit of the
        // training is not known yet; the station's own limit (1.5) applies here.
        const Light l = fitLight(crop, m_lightAt, m_lightLevel, m_maxGain / 100.0);
        cv::Mat around, norm;
        withMargin(crop, around);
        cv::LUT(around, lightingTable(l), norm);
        cv::min(m_min, norm, m_min);
        cv::max(m_max, norm, m_max);
        ++m_count;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool GrayMatch::Train(int sensitivity, int amplify, int tolerance, int maxGain)
{
    m_valid = false;
    try {
        if (m_mask.empty())
            return false;
        m_sensitivity = std::clamp(sensitivity, 0, 255);
        m_amplify = std::clamp(amplify, 0, 16);
        m_maxGain = std::clamp(maxGain, 100, 400);
        const int reach = std::clamp((tolerance + 50) / 100, 0, 10);
        cv::Mat lo = m_min, hi = m_max;
        if (reach > 0) {
            const cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1));
            cv::erode(m_min, lo, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
            cv::dilate(m_max, hi, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        }
        const cv::Rect region(kBandMargin, kBandMargin, m_w, m_h);
        m_lo = lo(region).clone();
        m_hi = hi(region).clone();
        // A difference d counts when d x (1 + amplify), saturated, exceeds the sensitivity, that is
        // when d exceeds sensitivity / (1 + amplify): a pixel is a dark defect below lo - that and
        // a bright one above hi + that, in the reference lighting. A sensitivity of 255 finds
        // nothing.
        m_margin = m_sensitivity / (1 + m_amplify);
        m_never = m_sensitivity >= 255;
        const int judged = cv::countNonZero(m_mask);
        m_whole = judged == m_w * m_h;
        m_valid = m_count > 0 && judged > 0;
        return m_valid;
    } catch (const std::exception&) {
        m_valid = false;
        return false;
    }
}

int GrayMatch::Match(const cv::Mat& crop, cv::Mat& out) const
{
    try {
        const bool fits = isPlane(crop, m_w, m_h);
        if (!m_valid || !fits) {
            if (m_w > 0 && m_h > 0)
                prepareOut(out, m_w, m_h);
            return -1;
        }
        if (!isPlane(out, m_w, m_h))
            out.create(m_h, m_w, CV_8UC1);
        if (m_never) {
            out.setTo(0);
            return 0;
        }
        // The band is brought to the picture's lighting (level = gain x reference + offset) rather
        // than the picture to the reference's, pixel by pixel as it is compared, so the pass reads
        // the picture, the band and the mask once: a pixel is dark below ceil(gain x (lo - margin)
        // + offset) and bright above floor(gain x (hi + margin) + offset). A pixel the camera
        // clipped (0 or 255) only tells that the light was at least (at most) that: a white-clipped
        // pixel is never a dark defect, a black-clipped one never a bright defect.
        const Light l = fitLight(crop, m_lightAt, m_lightLevel, m_maxGain / 100.0);
        // Bounds in fixed point, 16 bits a level: gain x level with F fraction bits (F = 6, or 5
        // for the strongest gains, so that 255 x gain still fits), plus the bound's offset; the
        // sums saturate, which only happens where the bound lies below 0 or above 255 anyway.
        // A bound so made lies within a twentieth of a grey level of the exact one, far below the
        // noise of any camera, at half the cost of bounds in floating point.
        BandPass p;
        p.F = l.gain * 255 * 64 <= 32767 ? 6 : 5;
        p.G = int(std::lround(l.gain * double(1 << (8 + p.F))));
        auto fixedAdd = [&](double add) {
            return int(std::clamp(std::floor(add * (1 << p.F)) + (1 << (p.F - 1)), -32768.0, 32767.0));
        };
        p.darkAdd = fixedAdd(l.offset - l.gain * m_margin + 0.5 - 1e-3);    // rounds up
        p.brightAdd = fixedAdd(l.offset + l.gain * m_margin - 0.5 + 1e-3);  // rounds down
        p.c = crop.data;
        p.cStep = crop.step;
        p.lo = m_lo.data;
        p.loStep = m_lo.step;
        p.hi = m_hi.data;
        p.hiStep = m_hi.step;
        p.judged = m_mask.data;
        // A region judged whole reads its mask's first row for every row: it stays in the cache,
        // and the pass reads three images instead of four.
        p.judgedStep = m_whole ? 0 : m_mask.step;
        p.out = out.data;
        p.outStep = out.step;
        p.w = m_w;
        p.h = m_h;
#if CLEARMOULD_WIDE_KERNELS
        if (simd::Wide() && m_w >= 32)
            return bandPassWide(p);
#endif
        return bandPass(p);
    } catch (const std::exception&) {
        return -1;
    }
}

// ---------------------------------------------------------------------------------------------
// SURF

void SURF::Clear()
{
    m_valid = false;
    m_w = m_h = 0;
    m_shift = 1;
    m_minContrast = 50;
    m_minScore = 0;
    m_mask.release();
    m_temps.clear();
}

bool SURF::Create(int w, int h, const cv::Mat& mask)
{
    Clear();
    try {
        if (w < 1 || h < 1 || !isPlane(mask, w, h))
            return false;
        m_w = w;
        m_h = h;
        cv::compare(mask, 0, m_mask, cv::CMP_NE);
        return true;
    } catch (const std::exception&) {
        Clear();
        return false;
    }
}

bool SURF::AddTemp(const cv::Mat& crop, int shift, int minContrast, int minScore)
{
    try {
        if (m_mask.empty() || !isPlane(crop, m_w, m_h))
            return false;
        m_shift = std::clamp(shift, 0, 4);
        m_minContrast = std::max(0, minContrast);
        m_minScore = minScore;
        Temp t;
        crop.convertTo(t.img, CV_32F);
        double mean = 0, sd = 0;
        if (cv::countNonZero(m_mask) > 0)
            maskedMeanStd(t.img, m_mask, mean, sd);
        t.flat = sd < m_minContrast / 10.0;
        m_temps.push_back(std::move(t));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SURF::Train(int, int, int, int)
{
    m_valid = false;
    try {
        m_valid = !m_mask.empty() && !m_temps.empty() && cv::countNonZero(m_mask) >= 4;
    } catch (const std::exception&) {
        m_valid = false;
    }
    return m_valid;
}

namespace {

struct Sums {
    double n = 0, t = 0, tt = 0, c = 0, cc = 0, tc = 0;
};

// Sums over the judged template pixels p whose partner p + (sx, sy) lies in the crop.
Sums overlapSums(const cv::Mat& temp, const cv::Mat& crop, const cv::Mat& mask, int sx, int sy)
{
    Sums s;
    const int w = temp.cols, h = temp.rows;
    const int y0 = std::max(0, -sy), y1 = std::min(h, h - sy);
    const int x0 = std::max(0, -sx), x1 = std::min(w, w - sx);
    for (int y = y0; y < y1; ++y) {
        const float* tp = temp.ptr<float>(y);
        const float* cp = crop.ptr<float>(y + sy) + sx;
        const uchar* mp = mask.ptr<uchar>(y);
        for (int x = x0; x < x1; ++x) {
            if (!mp[x])
                continue;
            const double t = tp[x], c = cp[x];
            s.n += 1;
            s.t += t;
            s.tt += t * t;
            s.c += c;
            s.cc += c * c;
            s.tc += t * c;
        }
    }
    return s;
}

// Scale of the level differences at which a flat region has lost all similarity.
constexpr double kFlatScale = 32.0;

double scoreOf(const Sums& s, bool flat)
{
    if (s.n < 1)
        return 0;
    const double vt = s.tt - s.t * s.t / s.n;
    const double vc = s.cc - s.c * s.c / s.n;
    const double cov = s.tc - s.t * s.c / s.n;
    if (flat) {
        // Spread of the differences once the mean level is taken out: a flat surface that stays
        // flat keeps it at the noise level.
        const double var = std::max(0.0, (vc + vt - 2 * cov) / s.n);
        return 100.0 * std::max(0.0, 1.0 - std::sqrt(var) / kFlatScale);
    }
    if (vc <= 1e-6 * s.n || vt <= 1e-6 * s.n)
        return 0;
    return 100.0 * std::max(0.0, cov / std::sqrt(vc * vt));
}

}  // namespace

float SURF::Match(const cv::Mat& crop, cv::Mat& out) const
{
    try {
        const bool fits = isPlane(crop, m_w, m_h);
        if (m_w > 0 && m_h > 0)
            prepareOut(out, m_w, m_h);
        if (!m_valid || !fits)
            return 0.0f;
        cv::Mat c;
        crop.convertTo(c, CV_32F);
        double best = -1;
        int bestT = 0, bestX = 0, bestY = 0;
        for (int i = 0; i < int(m_temps.size()); ++i)
            for (int sy = -m_shift; sy <= m_shift; ++sy)
                for (int sx = -m_shift; sx <= m_shift; ++sx) {
                    const double score = scoreOf(overlapSums(m_temps[i].img, c, m_mask, sx, sy), m_temps[i].flat);
                    if (score > best) {
                        best = score;
                        bestT = i;
                        bestX = sx;
                        bestY = sy;
                    }
                }

        // Pixels that differ clearly from the best-matching good picture: the picture is brought to
        // the good one's lighting (medians matched, contrast by the quartile spreads, within 1.5
        // times), and a pixel counts when its difference stands out of the differences' own spread
        // (three robust standard deviations, at least 20 grey levels).
        const Temp& t = m_temps[bestT];
        std::vector<float> cvals, tv;
        std::vector<cv::Point> at;
        for (int y = std::max(0, -bestY); y < std::min(m_h, m_h - bestY); ++y) {
            const float* tp = t.img.ptr<float>(y);
            const float* cp = c.ptr<float>(y + bestY) + bestX;
            const uchar* mp = m_mask.ptr<uchar>(y);
            for (int x = std::max(0, -bestX); x < std::min(m_w, m_w - bestX); ++x)
                if (mp[x]) {
                    cvals.push_back(cp[x]);
                    tv.push_back(tp[x]);
                    at.emplace_back(x, y);
                }
        }
        if (!at.empty()) {
            auto quantile = [](std::vector<float> v, double q) {
                const size_t k = size_t(q * double(v.size() - 1));
                std::nth_element(v.begin(), v.begin() + long(k), v.end());
                return double(v[k]);
            };
            const double medC = quantile(cvals, 0.5), medT = quantile(tv, 0.5);
            const double sprC = quantile(cvals, 0.75) - quantile(cvals, 0.25);
            const double sprT = quantile(tv, 0.75) - quantile(tv, 0.25);
            const double gain = (sprC >= 4 && sprT >= 4) ? std::clamp(sprT / sprC, 1 / 1.5, 1.5) : 1.0;
            std::vector<float> r(at.size());
            for (size_t i = 0; i < at.size(); ++i)
                r[i] = float((cvals[i] - medC) * gain + medT - tv[i]);
            const double medR = quantile(r, 0.5);
            std::vector<float> dev(r.size());
            for (size_t i = 0; i < r.size(); ++i)
                dev[i] = float(std::abs(r[i] - medR));
            const double limit = std::max(20.0, 3.0 * 1.4826 * quantile(dev, 0.5));
            for (size_t i = 0; i < at.size(); ++i)
                if (dev[i] > limit)
                    out.at<uchar>(at[i]) = 255;
        }
        return float(std::clamp(best, 0.0, 100.0));
    } catch (const std::exception&) {
        return 0.0f;
    }
}

// ---------------------------------------------------------------------------------------------
// FindShape

namespace {

constexpr int kMaxLevels = 6;
constexpr int kMinTopSide = 24;      // the coarsest target keeps at least this smaller side
constexpr int kSampleCells = 400;    // cells per level, each giving up to three sample points
constexpr int kTopCandidates = 4;
constexpr int kSmallTurnRange = 3;   // degrees; up to this range the turn is measured at full size
// The scan over the turns reads one sample point in this many (about one a cell): it only picks
// the turn the polish at full size starts from.
constexpr int kScanStride = 3;

double deg2rad(double a) { return a * CV_PI / 180.0; }

// One pyramid step: every pixel the mean of a 2 x 2 block, so pixel i of a level lies at 2 i + 0.5
// of the level below. (A box pyramid: several times faster than a Gaussian one on a whole frame.)
void halve(const cv::Mat& src, cv::Mat& dst)
{
    cv::resize(src, dst, cv::Size(src.cols / 2, src.rows / 2), 0, 0, cv::INTER_AREA);
}
// A coordinate of level 0 at level l, and one of level l + 1 at level l.
double levelCoord(double x, int l)
{
    for (int i = 0; i < l; ++i)
        x = (x - 0.5) / 2;
    return x;
}
double finerCoord(double x) { return 2 * x + 0.5; }

}  // namespace

void FindShape::Clear()
{
    valid = 0;
    m_levels.clear();
    m_turned.clear();
    m_w = m_h = m_cx = m_cy = m_angleRange = 0;
    m_topStep = 0;
    m_turnProbe = 0;
    m_leastMatch = 0.05;
}

bool FindShape::CreateShape(const cv::Mat& templ, double angleStep, int levels, int angleRange, int cx, int cy,
                            bool /*subPixel*/, int maskOn, cv::Mat mask, int leastMatch, int /*flags*/)
{
    Clear();
    try {
        if (templ.empty() || templ.type() != CV_8UC1 || templ.cols < 8 || templ.rows < 8)
            return false;
        const int w = templ.cols, h = templ.rows;
        cv::Mat target;
        if (mask.empty())
            target = cv::Mat(h, w, CV_8UC1, cv::Scalar(255));
        else if (isPlane(mask, w, h))
            cv::compare(mask, maskOn, target, cv::CMP_EQ);
        else
            return false;
        if (cv::countNonZero(target) < 64)
            return false;
        cv::Scalar mean, sd;
        cv::meanStdDev(templ, mean, sd, target);
        if (sd[0] < 2.0)
            return false;

        int top = 0;
        if (levels > 0)
            top = std::min(levels, kMaxLevels);
        else
            while (top < kMaxLevels && (std::min(w, h) >> (top + 1)) >= kMinTopSide)
                ++top;

        m_w = w;
        m_h = h;
        m_cx = cx;
        m_cy = cy;
        m_angleRange = std::clamp(angleRange, 0, 180);
        m_leastMatch = std::clamp(leastMatch, 1, 100) / 100.0;

        std::vector<Level> lv(top + 1);
        lv[0].img = templ.clone();
        lv[0].mask = target;
        for (int l = 1; l <= top; ++l) {
            halve(lv[l - 1].img, lv[l].img);
            cv::Mat m;
            halve(lv[l - 1].mask, m);
            cv::compare(m, 255, lv[l].mask, cv::CMP_EQ);
        }
        // The coarsest level must still show contrast; fine textures vanish when shrunk.
        while (top > 0) {
            cv::meanStdDev(lv[top].img, mean, sd, lv[top].mask);
            if (cv::countNonZero(lv[top].mask) >= 64 && sd[0] >= 2.0)
                break;
            --top;
        }
        lv.resize(top + 1);

        // Sample points: in each cell of a grid the pixel of strongest gradient, with one neighbour
        // on each side across the edge, so the samples see both levels of every edge they sit on.
        for (int l = 0; l <= top; ++l) {
            Level& L = lv[l];
            const double ccx = levelCoord(w / 2, l), ccy = levelCoord(h / 2, l);
            cv::Mat gx, gy;
            cv::Sobel(L.img, gx, CV_16S, 1, 0);
            cv::Sobel(L.img, gy, CV_16S, 0, 1);
            const int lw = L.img.cols, lh = L.img.rows;
            // About kSampleCells cells, none smaller than 4 x 4 pixels.
            const int cell = std::max(4, int(std::lround(std::sqrt(double(lw) * lh / kSampleCells))));
            auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < lw && y < lh && L.mask.at<uchar>(y, x); };
            std::vector<cv::Point> pts;
            for (int y0 = 0; y0 < lh; y0 += cell)
                for (int x0 = 0; x0 < lw; x0 += cell) {
                    int best = 0;
                    cv::Point bp(-1, -1);
                    for (int y = y0; y < std::min(lh, y0 + cell); ++y) {
                        const short* px = gx.ptr<short>(y);
                        const short* py = gy.ptr<short>(y);
                        const uchar* pm = L.mask.ptr<uchar>(y);
                        for (int x = x0; x < std::min(lw, x0 + cell); ++x) {
                            const int g = std::abs(px[x]) + std::abs(py[x]);
                            if (pm[x] && g > best) {
                                best = g;
                                bp = cv::Point(x, y);
                            }
                        }
                    }
                    if (best < 8)
                        continue;
                    pts.push_back(bp);
                    const double gxv = gx.at<short>(bp), gyv = gy.at<short>(bp);
                    const double gn = std::hypot(gxv, gyv);
                    const int nx = int(std::lround(gxv / gn)), ny = int(std::lround(gyv / gn));
                    for (int s : {-1, 1}) {
                        const cv::Point q(bp.x + s * nx, bp.y + s * ny);
                        if (q != bp && inside(q.x, q.y))
                            pts.push_back(q);
                    }
                }
            if (pts.size() < 12) {
                // Too few edges: sample the target evenly instead.
                pts.clear();
                for (int y = 0; y < lh; y += cell)
                    for (int x = 0; x < lw; x += cell)
                        if (inside(x, y))
                            pts.emplace_back(x, y);
            }
            double sum = 0;
            for (const cv::Point& p : pts) {
                L.offsets.emplace_back(float(p.x - ccx), float(p.y - ccy));
                L.values.push_back(L.img.at<uchar>(p));
                sum += L.values.back();
            }
            const double m = pts.empty() ? 0 : sum / pts.size();
            double sq = 0;
            for (float& v : L.values) {
                v = float(v - m);
                sq += double(v) * v;
            }
            L.norm = std::sqrt(sq);
            for (size_t i = 0; i < L.values.size(); ++i) {
                const double v = L.values[i];
                L.sumValues += v;
                L.sumSquares += v * v;
                L.reach = std::max(L.reach, std::hypot(L.offsets[i].x, L.offsets[i].y));
            }
        }
        if (lv[0].values.size() < 12 || lv[0].norm < 1.0)
            return false;
        double r2 = 0;
        for (const cv::Point2f& o : lv[0].offsets)
            r2 += double(o.x) * o.x + double(o.y) * o.y;
        r2 /= double(lv[0].offsets.size());
        m_turnProbe = r2 > 1.0 ? std::atan(1.0 / std::sqrt(r2)) * 180.0 / CV_PI : 0.0;

        // Turned copies of the coarsest level for the full search.
        const Level& T = lv[top];
        const cv::Point2d c(levelCoord(w / 2, top), levelCoord(h / 2, top));
        std::vector<double> angles;
        if (m_angleRange == 0) {
            angles.push_back(0);
            m_topStep = 0;
        } else {
            double step = angleStep > 0 ? angleStep
                                        : std::atan(1.0 / (0.5 * std::max(T.img.cols, T.img.rows))) * 180.0 / CV_PI;
            step = std::clamp(step, 0.25, 10.0);
            const int n = int(std::ceil(m_angleRange / step));
            m_topStep = double(m_angleRange) / n;
            for (int k = -n; k <= n; ++k) {
                const double a = k * m_topStep;
                if (m_angleRange >= 180 && k == n)
                    break;  // -180 and 180 are the same turn
                angles.push_back(a);
            }
        }
        for (double a : angles) {
            Turned t;
            t.angle = a;
            cv::Mat inside;
            if (a == 0) {
                t.img = T.img.clone();
                inside = T.mask;
                t.centre = c;
            } else {
                const double ca = std::abs(std::cos(deg2rad(a))), sa = std::abs(std::sin(deg2rad(a)));
                const int cw = int(std::ceil(T.img.cols * ca + T.img.rows * sa)) + 2;
                const int ch = int(std::ceil(T.img.cols * sa + T.img.rows * ca)) + 2;
                const cv::Point2d cc(cw / 2, ch / 2);
                cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(float(c.x), float(c.y)), a, 1.0);
                M.at<double>(0, 2) += cc.x - c.x;
                M.at<double>(1, 2) += cc.y - c.y;
                cv::Mat img, msk;
                cv::warpAffine(T.img, img, M, cv::Size(cw, ch), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
                cv::warpAffine(T.mask, msk, M, cv::Size(cw, ch), cv::INTER_NEAREST, cv::BORDER_CONSTANT, 0);
                cv::erode(msk, msk, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, 0);
                // Keep the largest upright rectangle of the same shape inside the turned target,
                // so the corners the turn brings in do not take part.
                const double ratio = std::max(double(T.img.cols) / T.img.rows, double(T.img.rows) / T.img.cols);
                const double k = 1.0 / (ca + ratio * sa);
                const int hx = std::max(2, int(k * T.img.cols / 2) - 1), hy = std::max(2, int(k * T.img.rows / 2) - 1);
                const cv::Rect keep = cv::Rect(int(cc.x) - hx, int(cc.y) - hy, 2 * hx + 1, 2 * hy + 1) & cv::Rect(0, 0, cw, ch);
                t.img = img(keep).clone();
                inside = msk(keep).clone();
                t.centre = cv::Point2d(cc.x - keep.x, cc.y - keep.y);
            }
            // Left-out pixels take the target's mean level: they then add nothing to the correlation,
            // and the plain (unmasked) search, several times faster than the masked one, still ranks
            // the places right. The refinement scores the target's own pixels alone.
            if (cv::countNonZero(inside) < int(inside.total()))
                t.img.setTo(cv::mean(t.img, inside), inside == 0);
            m_turned.push_back(std::move(t));
        }
        m_levels = std::move(lv);
        valid = 1;
        return true;
    } catch (const std::exception&) {
        Clear();
        return false;
    }
}

void FindShape::TurnOffsets(int level, double angle, std::vector<cv::Point2f>& out) const
{
    // Same sense as the turned copies made with cv::getRotationMatrix2D.
    const Level& L = m_levels[size_t(level)];
    const double a = deg2rad(angle);
    const float cs = float(std::cos(a)), sn = float(std::sin(a));
    out.resize(L.offsets.size());
    for (size_t i = 0; i < L.offsets.size(); ++i) {
        const cv::Point2f o = L.offsets[i];
        out[i] = cv::Point2f(o.x * cs + o.y * sn, -o.x * sn + o.y * cs);
    }
}

double FindShape::ScoreAt(const cv::Mat& img, int level, const std::vector<cv::Point2f>& turned, double cx,
                          double cy, int every) const
{
    const Level& L = m_levels[size_t(level)];
    const float iw = float(img.cols - 1), ih = float(img.rows - 1);
    const float fcx = float(cx), fcy = float(cy);
    const size_t count = turned.size();
    const uchar* base = img.data;
    const size_t stride = img.step[0];
    double n = 0, sv = 0, svv = 0, ss = 0, sss = 0, svs = 0;
    auto sampleAt = [&](float qx, float qy) {
        const int x0 = int(qx), y0 = int(qy);
        const float fx = qx - float(x0), fy = qy - float(y0);
        const uchar* r0 = base + size_t(y0) * stride + x0;
        const uchar* r1 = r0 + stride;
        const float top = r0[0] + fx * float(r0[1] - r0[0]);
        const float bot = r1[0] + fx * float(r1[1] - r1[0]);
        return double(top + fy * (bot - top));
    };
    // Mostly every sample point lies inside the picture (a margin of a pixel for the rounding):
    // then the target's own sums are known and no point needs a check.
    const float reach = L.reach + 1.f;
    const size_t by = size_t(std::max(1, every));
    if (by == 1 && count == L.values.size() && fcx - reach >= 0.f && fcy - reach >= 0.f && fcx + reach < iw && fcy + reach < ih) {
        for (size_t i = 0; i < count; ++i) {
            const double sample = sampleAt(fcx + turned[i].x, fcy + turned[i].y);
            const double v = L.values[i];
            ss += sample;
            sss += sample * sample;
            svs += v * sample;
        }
        n = double(count);
        sv = L.sumValues;
        svv = L.sumSquares;
    } else {
        for (size_t i = 0; i < count; i += by) {
            const float qx = fcx + turned[i].x;
            const float qy = fcy + turned[i].y;
            if (!(qx >= 0.f && qy >= 0.f && qx < iw && qy < ih))
                continue;
            const double sample = sampleAt(qx, qy);
            const double v = L.values[i];
            n += 1;
            sv += v;
            svv += v * v;
            ss += sample;
            sss += sample * sample;
            svs += v * sample;
        }
    }
    if (n < 0.5 * double((count + by - 1) / by) || n < 8)
        return -2;
    const double vv = svv - sv * sv / n;
    const double vs = sss - ss * ss / n;
    if (vv <= 1e-9 || vs <= 1e-9)
        return 0;
    return (svs - sv * ss / n) / std::sqrt(vv * vs);
}

double FindShape::SampleScore(const std::vector<cv::Mat>& pyr, int level, double cx, double cy, double angle,
                              TurnCache* cache) const
{
    // Upright, the sample points are the level's own (turning them by 0 gives the same numbers).
    if (angle == 0)
        return ScoreAt(pyr[size_t(level)], level, m_levels[size_t(level)].offsets, cx, cy);
    TurnCache local;
    TurnCache& c = cache ? *cache : local;
    if (c.level != level || c.angle != angle || c.offsets.empty()) {
        TurnOffsets(level, angle, c.offsets);
        c.level = level;
        c.angle = angle;
    }
    return ScoreAt(pyr[size_t(level)], level, c.offsets, cx, cy);
}

FindShape::Candidate FindShape::Refine(const std::vector<cv::Mat>& pyr, int level, const Candidate& from, int reach,
                                       double angleStep, int angleSpan) const
{
    const bool turn = m_angleRange > 0 && angleStep > 0;
    // Turns from.angle + k * angleStep for k = -angleSpan .. angleSpan.
    angleSpan = turn ? std::clamp(angleSpan, 1, 4) : 0;
    const int na = 2 * angleSpan + 1;
    double as[9];
    for (int k = 0; k < na; ++k)
        as[k] = from.angle + (k - angleSpan) * angleStep;
    int bx = int(std::lround(from.x)), by = int(std::lround(from.y));
    std::vector<cv::Point2f> turned[9];
    for (int ai = 0; ai < na; ++ai)
        TurnOffsets(level, as[ai], turned[ai]);
    Candidate best;
    // The grid is moved while the best position sits on its border, a few times at most.
    for (int round = 0; round < 4; ++round) {
        const int side = 2 * reach + 1;
        std::vector<double> grid(size_t(side) * side * na, -2);
        int bi = -1;
        double bs = -3;
        for (int ai = 0; ai < na; ++ai)
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    const double s = ScoreAt(pyr[size_t(level)], level, turned[ai], bx + dx, by + dy);
                    const int idx = (ai * side + (dy + reach)) * side + (dx + reach);
                    grid[idx] = s;
                    if (s > bs) {
                        bs = s;
                        bi = idx;
                    }
                }
        if (bi < 0)
            return best;
        const int ai = bi / (side * side);
        const int gy = (bi / side) % side;
        const int gx = bi % side;
        const bool onBorder = gx == 0 || gy == 0 || gx == side - 1 || gy == side - 1;
        if (onBorder && round < 3) {
            bx += gx - reach;
            by += gy - reach;
            reach = 1;
            continue;
        }
        auto at = [&](int a, int y, int x) { return grid[(a * side + y) * side + x]; };
        auto vertex = [](double m, double c, double p) {
            const double den = m - 2 * c + p;
            if (m < -1.5 || p < -1.5 || den >= -1e-12)
                return 0.0;
            return std::clamp(0.5 * (m - p) / den, -0.5, 0.5);
        };
        best.score = bs;
        best.x = bx + (gx - reach);
        best.y = by + (gy - reach);
        best.angle = as[ai];
        if (gx > 0 && gx < side - 1)
            best.x += vertex(at(ai, gy, gx - 1), bs, at(ai, gy, gx + 1));
        if (gy > 0 && gy < side - 1)
            best.y += vertex(at(ai, gy - 1, gx), bs, at(ai, gy + 1, gx));
        if (turn && ai > 0 && ai < na - 1)
            best.angle += angleStep * vertex(at(ai - 1, gy, gx), bs, at(ai + 1, gy, gx));
        return best;
    }
    return best;
}

FindShape::Candidate FindShape::Polish(const std::vector<cv::Mat>& pyr, const Candidate& from, double angleStep) const
{
    // Full size, fractional positions and turns: each of x, y and the turn in turn moves to the
    // top of the parabola through its two neighbours, with the steps halved every round.
    Candidate c = from;
    TurnCache cache;
    c.score = SampleScore(pyr, 0, c.x, c.y, c.angle, &cache);
    const bool turn = m_angleRange > 0 && angleStep > 0;
    double h = 0.5, ha = angleStep;
    for (int round = 0; round < 3; ++round, h /= 2, ha /= 2) {
        for (int axis = 0; axis < (turn ? 3 : 2); ++axis) {
            const double step = axis == 2 ? ha : h;
            Candidate m = c, p = c;
            double* vm = axis == 0 ? &m.x : axis == 1 ? &m.y : &m.angle;
            double* vp = axis == 0 ? &p.x : axis == 1 ? &p.y : &p.angle;
            *vm -= step;
            *vp += step;
            const double sm = SampleScore(pyr, 0, m.x, m.y, m.angle, &cache);
            const double sp = SampleScore(pyr, 0, p.x, p.y, p.angle, &cache);
            const double den = sm - 2 * c.score + sp;
            if (sm < -1.5 || sp < -1.5)
                continue;
            double t = 0;
            if (den < -1e-12)
                t = std::clamp(0.5 * (sm - sp) / den, -1.0, 1.0);
            else
                t = sp > sm ? 1.0 : -1.0;
            Candidate q = c;
            double* vq = axis == 0 ? &q.x : axis == 1 ? &q.y : &q.angle;
            *vq += t * step;
            q.score = SampleScore(pyr, 0, q.x, q.y, q.angle, &cache);
            if (q.score > c.score)
                c = q;
        }
    }
    return c;
}

// Share of the score lost by a one-pixel move that a turn moving the samples one pixel on average
// must lose at least, for the target to tell its turn. A textured target loses about as much by
// either; a round one loses nothing by a turn.
constexpr double kTurnShare = 0.25;

bool FindShape::TurnTold(const std::vector<cv::Mat>& pyr, const Candidate& at) const
{
    if (m_turnProbe <= 0)
        return false;
    TurnCache cache;
    auto drop = [&](double dx, double dy, double da, double& sum, int& n) {
        const double s = SampleScore(pyr, 0, at.x + dx, at.y + dy, at.angle + da, &cache);
        if (s > -1.5) {
            sum += at.score - s;
            ++n;
        }
    };
    double moved = 0, turned = 0;
    int nm = 0, nt = 0;
    drop(-1, 0, 0, moved, nm);
    drop(1, 0, 0, moved, nm);
    drop(0, -1, 0, moved, nm);
    drop(0, 1, 0, moved, nm);
    drop(0, 0, -m_turnProbe, turned, nt);
    drop(0, 0, m_turnProbe, turned, nt);
    if (nm == 0 || nt == 0)
        return false;
    moved /= nm;
    turned /= nt;
    // A target whose place is not told either (no edges) says nothing about its turn as well.
    return moved > 1e-4 && turned >= kTurnShare * moved;
}

bool FindShape::Find(const cv::Mat& search, int flags, int& x, int& y, double& score, double& angle) const
{
    Found f;
    if (!Find(search, flags, f))
        return false;
    x = f.x;
    y = f.y;
    score = f.score;
    angle = f.angle;
    return true;
}

bool FindShape::Find(const cv::Mat& search, int /*flags*/, Found& found) const
{
    try {
        if (!valid || m_levels.empty() || search.empty() || search.type() != CV_8UC1 || search.cols < m_w
            || search.rows < m_h)
            return false;
        const int top = int(m_levels.size()) - 1;
        // The levels' buffers are kept from one search to the next (same sizes every cycle).
        std::vector<cv::Mat>& pyr = m_pyramid;
        pyr.resize(size_t(top) + 1);
        pyr[0] = search;
        for (int l = 1; l <= top; ++l)
            halve(pyr[l - 1], pyr[l]);

        // Every position and turn on the coarsest level.
        std::vector<Candidate> cands;
        const cv::Mat& S = pyr[top];
        const Level& T = m_levels[top];
        const int radius = std::max(2, std::min(T.img.cols, T.img.rows) / 4);
        // A small turn range: the place is found upright first (a turn of a few degrees about the
        // target's centre leaves the best upright place where it is), then the turn is measured
        // there at full size. A wide range searches every turn from the coarsest level on.
        const bool small = m_angleRange > 0 && m_angleRange <= kSmallTurnRange;
        for (const Turned& t : m_turned) {
            if (S.cols < t.img.cols || S.rows < t.img.rows || (small && t.angle != 0))
                continue;
            cv::Mat res;
            cv::matchTemplate(S, t.img, res, cv::TM_CCOEFF_NORMED);
            cv::patchNaNs(res, -1.0);
            cv::threshold(res, res, 1.0, 1.0, cv::THRESH_TRUNC);
            for (int k = 0; k < 3; ++k) {
                double mx;
                cv::Point loc;
                cv::minMaxLoc(res, nullptr, &mx, nullptr, &loc);
                if (mx <= -0.5)
                    break;
                Candidate c;
                c.x = loc.x + t.centre.x;
                c.y = loc.y + t.centre.y;
                c.angle = t.angle;
                c.score = mx;
                cands.push_back(c);
                cv::rectangle(res, cv::Rect(loc.x - radius, loc.y - radius, 2 * radius + 1, 2 * radius + 1),
                              cv::Scalar(-2), cv::FILLED);
            }
        }
        if (cands.empty())
            return false;
        std::sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
        std::vector<Candidate> kept;
        for (const Candidate& c : cands) {
            bool near = false;
            for (const Candidate& k : kept)
                near = near || std::hypot(c.x - k.x, c.y - k.y) < radius;
            if (!near)
                kept.push_back(c);
            if (int(kept.size()) == kTopCandidates)
                break;
        }

        // Down the pyramid: all candidates through the first finer level, the best one onwards.
        double step = small ? 0.0 : m_topStep;
        for (Candidate& c : kept)
            c = Refine(pyr, top, c, 1, step / 2, 3);  // the coarse turn may be a step off
        // Candidates far behind the best one after this first look are dropped.
        auto byScore = [](const Candidate& a, const Candidate& b) { return a.score > b.score; };
        std::sort(kept.begin(), kept.end(), byScore);
        while (kept.size() > 1 && kept.back().score < kept.front().score - 0.15)
            kept.pop_back();
        step /= 2;
        // Down to level `to` from where the candidates are, keeping the best one at each level.
        int reached = top;
        auto descend = [&](int to) {
            for (int l = reached - 1; l >= to; --l, --reached) {
                step /= 2;
                for (Candidate& c : kept) {
                    Candidate up = c;
                    up.x = finerCoord(c.x);
                    up.y = finerCoord(c.y);
                    c = Refine(pyr, l, up, 1, step, 1);
                }
                std::sort(kept.begin(), kept.end(), byScore);
                kept.resize(1);
            }
        };
        // The place found upright, at full size and polished.
        auto upright = [&]() {
            descend(0);
            std::sort(kept.begin(), kept.end(), byScore);
            return Polish(pyr, kept.front(), step);
        };
        Candidate best;
        bool told = false;
        if (small && m_turnProbe > 0) {
            // The turn at the upright place, measured on the level above full size where there is
            // one (a quarter of the picture to read, and turns twice as coarse for the same move
            // of the samples), from the upright place the level above gives: every turn of the
            // range in steps of two thirds of the one that moves the samples a pixel there and the
            // top of the parabola through the best and its neighbours; place and turn are then
            // polished together at full size (the upright place of a turned target may lie a
            // pixel or so off). Only a target that does not tell its turn needs its upright place
            // at the finer levels.
            const int l = top >= 1 ? 1 : 0;
            descend(l + 1);
            std::sort(kept.begin(), kept.end(), byScore);
            Candidate turned = kept.front();
            if (top > l) {
                turned.x = finerCoord(turned.x);
                turned.y = finerCoord(turned.y);
            }
            turned.score = -3;
            const double da = m_turnProbe * (l == 1 ? 2.0 : 1.0) * 2.0 / 3.0;
            const int n = int(std::ceil(m_angleRange / da));
            const double ax = turned.x, ay = turned.y;
            std::vector<cv::Point2f> offsets;
            std::vector<double> scan(size_t(2 * n + 1), -2);
            int bk = 0;
            for (int k = -n; k <= n; ++k) {
                const double a = std::clamp(k * da, -double(m_angleRange), double(m_angleRange));
                TurnOffsets(l, a, offsets);
                const double sc = ScoreAt(pyr[size_t(l)], l, offsets, ax, ay, kScanStride);
                scan[size_t(k + n)] = sc;
                if (sc > turned.score) {
                    turned.score = sc;
                    turned.angle = a;
                    bk = k;
                }
            }
            if (bk > -n && bk < n && std::abs(bk + 1) * da <= m_angleRange && std::abs(bk - 1) * da <= m_angleRange) {
                const double m = scan[size_t(bk - 1 + n)], c = scan[size_t(bk + n)], p = scan[size_t(bk + 1 + n)];
                const double den = m - 2 * c + p;
                if (m > -1.5 && p > -1.5 && den < -1e-12)
                    turned.angle += da * std::clamp(0.5 * (m - p) / den, -0.5, 0.5);
            }
            if (l == 1) {
                turned.x = finerCoord(turned.x);
                turned.y = finerCoord(turned.y);
            }
            best = Polish(pyr, turned, da / 2);
            told = TurnTold(pyr, best);
            if (!told) {
                best = upright();  // no turn: the place found upright
            }
        } else {
            best = upright();
            if (m_angleRange > 0) {
                told = TurnTold(pyr, best);
                if (!told && !small) {
                    // No turn: the place is polished again without one.
                    Candidate level = best;
                    level.angle = 0;
                    best = Polish(pyr, level, 0.0);
                }
            }
        }
        pyr[0] = cv::Mat();  // the caller's picture is not held
        if (best.score < m_leastMatch)
            return false;
        found.x = m_cx - int(std::lround(best.x));
        found.y = m_cy - int(std::lround(best.y));
        found.fx = m_cx - best.x;
        found.fy = m_cy - best.y;
        found.score = best.score;
        found.angle = best.angle == 0 ? 0.0 : -best.angle;
        found.turnKnown = told;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
