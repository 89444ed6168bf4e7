/*
 * Finds edges along a rotated rectangle and reports them in image coordinates. clcEdgePoint warps
 * the corners from getCornerPoints into a strip, reduces it to a gradient profile, passes that
 * through SmoothEdgeProfile and FindEdgePeaks, and maps the peak columns back with the same centre
 * and angle. All data travels in the caller's record; nothing is kept here between calls. The
 * order matters: small gradients are zeroed before smoothing, and the threshold comes from the
 * smoothed maximum.
 */
#include "engine/measure.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

RotateRectROI Rect2RotateRect(const cv::Rect& box, int vertical)
{
    RotateRectROI r;
    r.cx = double(box.x + box.width / 2);
    r.cy = double(box.y + box.height / 2);
    if (vertical == 0) {
        r.angle = 0;
        r.width = float(box.width);
        r.height = float(box.height);
    } else {
        r.angle = 90;
        r.width = float(box.height);
        r.height = float(box.width);
    }
    return r;
}

void getCornerPoints(const RotateRectROI& rect, std::vector<cv::Point2f>& corners)
{
    const double a = rect.angle * 3.141592653589793 / 180;
    const float sn = float(std::sin(a)), cs = float(std::cos(a));
    const float hw = 0.5f * rect.width, hh = 0.5f * rect.height;
    // The corner order must match dst in clcEdgePoint, as the pairs define the warp. At angle 90
    // the first corner is (cx + hh, cy - hw), the top right of the box, so strip column 0 lies at
    // its top.
    const float u[4] = {-hw, hw, hw, -hw};
    const float v[4] = {-hh, -hh, hh, hh};
    corners.resize(4);
    for (int i = 0; i < 4; ++i) {
        const float ox = u[i] * cs - v[i] * sn;
        const float oy = u[i] * sn + v[i] * cs;
        corners[i] = cv::Point2f(float(rect.cx + ox), float(rect.cy + oy));
    }
}

float DistP2P(const cv::Point2d& a, const cv::Point2d& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    return float(std::sqrt(dy * dy + dx * dx));
}

void SmoothEdgeProfile(std::vector<double>& profile, int width)
{
    const int n = int(profile.size());
    if (width <= 1 || n == 0)
        return;
    std::vector<float> sum(size_t(n) + 1, 0.0f);
    for (int j = 0; j < n; ++j)
        sum[size_t(j) + 1] = sum[size_t(j)] + float(profile[size_t(j)]);
    for (int j = 0; j < n; ++j) {
        // Width 4 covers j - 2 to j + 1, width 3 covers j - 1 to j + 1. Dividing by the clipped
        // count keeps the ends from being pulled towards 0.
        const int lo = std::max(j - width / 2, 0);
        const int hi = std::min(j + (width - width / 2) - 1, n - 1);
        profile[size_t(j)] = (sum[size_t(hi) + 1] - sum[size_t(lo)]) / float(hi - lo + 1);
    }
}

std::vector<float> FindEdgePeaks(const std::vector<double>& profile, float threshold, int direction)
{
    const int n = int(profile.size());
    const double t = threshold;
    std::vector<float> peaks;
    std::vector<int> plateau;
    // The first peak and the latest are kept: a new peak replaces the latest once two are held.
    auto record = [&](bool mayDrop) {
        // A flat top is placed at its middle: columns 7 and 8 give 7.5.
        const float p = float(plateau.front() + plateau.back()) * 0.5f;
        if (mayDrop && peaks.size() >= 2)
            peaks.pop_back();
        peaks.push_back(p);
    };
    if (direction == 0) {
        enum { NONE, BELOW, RISING } state = NONE;
        for (int j = 0; j < n; ++j) {
            const double v = profile[size_t(j)];
            // A value equal to the threshold does not count, so an all-zero profile with threshold
            // 0 yields no peak.
            if (v <= t) {
                state = BELOW;
                continue;
            }
            // No next column can show a fall, so the last one closes a peak by itself. It does not
            // replace the latest: 5 and 30 held plus column 39 gives three peaks.
            if (j == n - 1) {
                plateau.push_back(j);
                record(false);
                break;
            }
            const double u = profile[size_t(j) + 1];
            if (u > v) {
                plateau.clear();
                state = RISING;
            } else if (u == v) {
                if (state == BELOW || state == RISING) {
                    plateau.push_back(j);
                    state = RISING;
                }
            } else if (state == RISING) {
                plateau.push_back(j);
                record(true);
                plateau.clear();
                state = NONE;
            }
        }
    } else {
        for (int j = n - 1; j >= 0; --j) {
            const double v = profile[size_t(j)];
            if (v <= t)
                continue;
            if (j == 0) {
                plateau.push_back(0);
                record(false);
                break;
            }
            const double u = profile[size_t(j) - 1];
            if (u > v) {
                plateau.clear();
            } else if (u == v) {
                plateau.push_back(j);
            } else {
                plateau.push_back(j);
                record(true);
                plateau.clear();
            }
        }
    }
    return peaks;
}

int clcEdgePoint(const cv::Mat& image, _EdgePointDetParam& param)
{
    // Reset first, so that an early return cannot leave the previous call's success standing.
    param.found = false;
    if (!param.roi || image.empty())
        return 0;
    const RotateRectROI& r = *param.roi;
    if (r.width < 1.0f || r.height < 1.0f)
        return 0;

    std::vector<cv::Point2f> src;
    getCornerPoints(r, src);
    const cv::Point2f dst[4] = {{0.f, 0.f}, {r.width, 0.f}, {r.width, r.height}, {0.f, r.height}};
    const cv::Mat M = cv::getPerspectiveTransform(src.data(), dst);
    cv::warpPerspective(image, param.strip, M, cv::Size(int(r.width), int(r.height)), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar::all(0));
    if (param.strip.channels() == 3)
        cv::cvtColor(param.strip, param.strip, cv::COLOR_RGB2GRAY);
    else if (param.strip.channels() == 4)
        cv::cvtColor(param.strip, param.strip, cv::COLOR_RGBA2GRAY);
    if (param.strip.depth() != CV_8U)
        param.strip.convertTo(param.strip, CV_8U);

    const cv::Mat& s = param.strip;
    const int n = s.cols, h = s.rows;
    std::vector<float> mean(size_t(n), 0.0f);
    for (int y = 0; y < h; ++y) {
        const uchar* p = s.ptr<uchar>(y);
        for (int j = 0; j < n; ++j)
            mean[size_t(j)] += p[j];
    }
    for (float& m : mean)
        m /= float(h);

    std::vector<double>& prof = param.profile;
    prof.assign(size_t(n), 0.0);
    // g is the step from the column scanned just before. A drop from 200 to 50 gives -150, which
    // counts as 150 for polarity 0 and 1 and as 0 for other values.
    auto byPolarity = [&](double g) {
        if (param.polarity == 0)
            return std::abs(g);
        if (param.polarity == 1)
            return g < 0 ? std::abs(g) : 0.0;
        return g > 0 ? g : 0.0;
    };
    if (param.direction == 0) {
        for (int j = 1; j < n; ++j)
            prof[size_t(j)] = byPolarity(double(mean[size_t(j)]) - double(mean[size_t(j) - 1]));
    } else {
        // Backward, the column scanned before is the right-hand one, so the sign still follows the
        // scan. The last column has no predecessor and stays 0.
        for (int j = n - 2; j >= 0; --j)
            prof[size_t(j)] = byPolarity(double(mean[size_t(j)]) - double(mean[size_t(j) + 1]));
    }
    for (double& v : prof)
        if (v < param.minGradient)
            v = 0;
    // Smoothing lowers and widens a peak: a lone 90 at column 10 with width 3 becomes 30 in
    // columns 9 to 11, whose middle is still 10. maxGradient is then 30.
    SmoothEdgeProfile(prof, param.smoothWidth);

    double mx = 0;
    for (double v : prof)
        if (v > mx)
            mx = v;
    param.maxGradient = mx;
    // The divisor keeps the threshold under the maximum even at 100 percent: a maximum of 201
    // gives 200, which the highest column still exceeds.
    const float t = float(param.thresholdPercent * mx / 100.5);
    const std::vector<float> peaks = FindEdgePeaks(prof, t, param.direction);
    if (peaks.empty())
        return 0;

    const double a = r.angle * 3.141592653589793 / 180;
    const float sn = float(std::sin(a)), cs = float(std::cos(a));
    param.edgePoints.clear();
    for (float p : peaks) {
        // Offset from the strip's middle along the scan axis. With 40 columns a peak at 10 gives
        // -10, so at angle 0 and cx 100 the point has x 90 and y cy.
        const float d = p - float(n) * 0.5f;
        param.edgePoints.emplace_back(r.cx + d * cs, r.cy + d * sn);
    }
    param.found = true;
    return 1;
}
