/*
 * Draws the synthetic mould scenes in two stages. MakeMould paints a surface that is wider than
 * the frame by the margin on every side, and Render copies that surface, paints the shot's objects
 * on the copy, then moves, lights and adds noise to it. Objects, Forward and ObjectMask work in
 * frame coordinates; the margin is added or taken off where the canvas is touched. Random draws
 * come from generators seeded from the arguments, so adding, dropping or reordering draws changes
 * every picture that follows from the same seed.
 */
#include "tests/engine/scenegen.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace scenegen {

namespace {

// A random field blurred to the given grain, scaled to the given standard deviation.
cv::Mat grain(cv::RNG& rng, cv::Size size, double sigma, double amplitude)
{
    // Blur a smaller field for the coarse grains: same look, far less work.
    const double shrink = std::max(1.0, sigma / 3.0);
    // With sigma 40 the shrink is 13.3, so a 1088 x 668 field is drawn as 81 x 50 and blurred with
    // sigma 3. The floor of 4 keeps tiny frames from giving an empty field.
    const cv::Size small(std::max(4, int(size.width / shrink)), std::max(4, int(size.height / shrink)));
    cv::Mat f(small, CV_32F);
    rng.fill(f, cv::RNG::NORMAL, 0.0, 1.0);
    const double s = sigma / shrink;
    cv::GaussianBlur(f, f, cv::Size(), s, s, cv::BORDER_REFLECT);
    if (small != size)
        cv::resize(f, f, size, 0, 0, cv::INTER_CUBIC);
    cv::Scalar mean, sd;
    cv::meanStdDev(f, mean, sd);
    // Blurring flattens the field and resizing changes it again, so the mean and spread are
    // measured last and scaled to exactly `amplitude`. The 1e-6 guards the division when the field
    // came out flat.
    f = (f - mean[0]) * (amplitude / std::max(1e-6, sd[0]));
    return f;
}

// One negative coordinate is enough to select the frame centre, so a pivot left of or above the
// frame cannot be expressed.
cv::Point2d pivotOf(const Mould& m, const Shot& s)
{
    if (s.pivot.x < 0 || s.pivot.y < 0)
        return cv::Point2d(m.width / 2.0, m.height / 2.0);
    return s.pivot;
}

// Forward affine map of the shot, in frame coordinates.
cv::Mat forwardMatrix(const Mould& m, const Shot& s)
{
    const cv::Point2d c = pivotOf(m, s);
    // The rotation matrix already keeps the pivot in place, so adding the shift to its last column
    // moves the mould after the turn, in frame axes that are not turned with it.
    cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(float(c.x), float(c.y)), s.angle, 1.0);
    M.at<double>(0, 2) += s.dx;
    M.at<double>(1, 2) += s.dy;
    return M;
}

// Each object draws from its own generator, so its shape depends on nothing but itself.
void drawObject(cv::Mat& canvas, int margin, const Object& o, cv::Mat* maskOut)
{
    // Only position and size enter the seed, not shape, contrast or the canvas. ObjectMask
    // therefore gets the same outline as Render for the same object.
    cv::RNG rng(std::uint64_t(std::llround(o.x * 131 + o.y * 7919)) * 2654435761u + std::uint64_t(o.size) * 97 + 12345);
    cv::Mat mask(canvas.size(), CV_8UC1, cv::Scalar(0));
    const cv::Point2d c(o.x + margin, o.y + margin);
    const int shift = 4;  // sub-pixel drawing
    const double k = 1 << shift;
    // OpenCV takes coordinates with `shift` fractional bits, here sixteenths of a pixel: 10.5 is
    // passed as 168. Radii and axes must be scaled by the same factor.
    const cv::Point ci(int(std::lround(c.x * k)), int(std::lround(c.y * k)));
    const double r = std::max(0.5, o.size / 2.0);
    switch (o.shape) {
    case OBJECT_SQUARE: {
        const cv::Point2f pts[4] = {{float(c.x - r), float(c.y - r)}, {float(c.x + r), float(c.y - r)},
                                    {float(c.x + r), float(c.y + r)}, {float(c.x - r), float(c.y + r)}};
        std::vector<cv::Point> poly;
        for (const cv::Point2f& p : pts)
            poly.emplace_back(int(std::lround(p.x * k)), int(std::lround(p.y * k)));
        cv::fillConvexPoly(mask, poly, cv::Scalar(255), cv::LINE_8, shift);
        break;
    }
    case OBJECT_BLOB:
        // A few overlapping ellipses: an irregular chip or flake.
        for (int i = 0; i < 3; ++i) {
            // For a size of 20, r is 10: each ellipse is moved by up to 3 pixels per axis and has
            // half-axes of 5 to 7.5 and 4 to 7, so the three always overlap near the centre.
            const double ox = rng.uniform(-0.3, 0.3) * r, oy = rng.uniform(-0.3, 0.3) * r;
            const cv::Point pc(int(std::lround((c.x + ox) * k)), int(std::lround((c.y + oy) * k)));
            const cv::Size ax(int(std::lround(r * rng.uniform(0.5, 0.75) * k)),
                              int(std::lround(r * rng.uniform(0.4, 0.7) * k)));
            cv::ellipse(mask, pc, ax, rng.uniform(0.0, 180.0), 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_8, shift);
        }
        break;
    default:
        cv::circle(mask, ci, int(std::lround(r * k)), cv::Scalar(255), cv::FILLED, cv::LINE_8, shift);
        break;
    }
    // A very small object may cover no pixel; marking its centre keeps the mask from being empty,
    // which the bounding box below relies on.
    if (cv::countNonZero(mask) == 0)
        mask.at<uchar>(cv::Point(int(c.x), int(c.y))) = 255;
    // The object's level follows the surface around it, plus its contrast; a little texture of
    // its own keeps it from being a perfectly flat patch.
    const cv::Rect box = cv::boundingRect(mask) & cv::Rect(0, 0, canvas.cols, canvas.rows);
    const cv::Rect around = (cv::Rect(box.x - box.width, box.y - box.height, 3 * box.width, 3 * box.height))
        & cv::Rect(0, 0, canvas.cols, canvas.rows);
    // The mean is taken before painting, over a box three times the object's size that includes
    // the surface it will hide. Objects painted earlier count as surface, so the order of
    // overlapping objects matters.
    const double level = cv::mean(canvas(around))[0] + o.contrast;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x)
            if (mask.at<uchar>(y, x))
                canvas.at<uchar>(y, x) = cv::saturate_cast<uchar>(level + rng.gaussian(1.5));
    if (maskOut)
        *maskOut = mask;
}

}  // namespace

Mould MakeMould(int width, int height, unsigned seed, int margin)
{
    Mould m;
    m.width = width;
    m.height = height;
    m.margin = margin;
    const cv::Size size(width + 2 * margin, height + 2 * margin);
    cv::RNG rng(seed);
    const double unit = std::min(width, height) / 540.0;  // features scale with the frame

    // Steel: a mid-grey level, grain at three scales and machining marks along the rows.
    cv::Mat f(size, CV_32F, cv::Scalar(125));
    f += grain(rng, size, 1.2 * unit, 7);
    f += grain(rng, size, 6 * unit, 12);
    f += grain(rng, size, 40 * unit, 16);
    {
        // One value per row, repeated over the width, gives horizontal stripes. At unit 1 the two
        // waves repeat about every 13 and 46 rows and together stay within 5 grey levels.
        cv::Mat marks(size.height, 1, CV_32F);
        const double p1 = rng.uniform(0.0, 6.3), p2 = rng.uniform(0.0, 6.3);
        for (int y = 0; y < size.height; ++y)
            marks.at<float>(y) = float(3.0 * std::sin(y / (2.1 * unit) + p1) + 2.0 * std::sin(y / (7.3 * unit) + p2));
        f += cv::repeat(marks, 1, size.width);
    }
    cv::Mat img;
    // OpenCV smooths the edges of LINE_AA shapes on 8-bit images only, so the conversion comes
    // before the drawing below.
    f.convertTo(img, CV_8U);

    // Cavities: dark pockets with a bright machined rim, in a loose grid.
    const int cols = 3, rows = 2;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const double cx = margin + width * (i + 0.5) / cols + rng.uniform(-0.06, 0.06) * width;
            const double cy = margin + height * (j + 0.5) / rows + rng.uniform(-0.06, 0.06) * height;
            const double hw = width / (cols * 2.0) * rng.uniform(0.45, 0.65);
            const double hh = height / (rows * 2.0) * rng.uniform(0.45, 0.65);
            const cv::Rect r(int(cx - hw), int(cy - hh), int(2 * hw), int(2 * hh));
            const int rim = std::max(2, int(3 * unit));
            // True for the right cell of the upper row and the middle cell of the lower one: two
            // of the six cavities are round. In both kinds the rim is a larger filled shape that
            // the pocket is painted over.
            if ((i + j) % 3 == 2) {
                const cv::Point c{int(cx), int(cy)};
                const int rad = int(std::min(hw, hh));
                cv::circle(img, c, rad + rim, cv::Scalar(205), cv::FILLED, cv::LINE_AA);
                cv::circle(img, c, rad, cv::Scalar(55), cv::FILLED, cv::LINE_AA);
                cv::circle(img, c, rad / 3, cv::Scalar(85), cv::FILLED, cv::LINE_AA);
            } else {
                cv::rectangle(img, cv::Rect(r.x - rim, r.y - rim, r.width + 2 * rim, r.height + 2 * rim), cv::Scalar(200),
                              cv::FILLED, cv::LINE_AA);
                cv::rectangle(img, r, cv::Scalar(60), cv::FILLED, cv::LINE_AA);
                // A rib across the pocket.
                cv::line(img, cv::Point(r.x, r.y + r.height / 2), cv::Point(r.x + r.width, r.y + r.height / 2),
                         cv::Scalar(150), std::max(2, int(4 * unit)), cv::LINE_AA);
            }
        }
    // Ejector pins (bright discs with a dark gap) and bolts (dark heads with a hexagon socket).
    for (int k = 0; k < 14; ++k) {
        const cv::Point c(int(rng.uniform(margin, margin + width)), int(rng.uniform(margin, margin + height)));
        const int r = std::max(3, int(rng.uniform(5.0, 10.0) * unit));
        if (k % 2 == 0) {
            // The larger dark disc must come first; the bright one leaves a 2 pixel ring of it
            // visible.
            cv::circle(img, c, r + 2, cv::Scalar(40), cv::FILLED, cv::LINE_AA);
            cv::circle(img, c, r, cv::Scalar(215), cv::FILLED, cv::LINE_AA);
        } else {
            cv::circle(img, c, 2 * r, cv::Scalar(80), cv::FILLED, cv::LINE_AA);
            std::vector<cv::Point> hex;
            for (int a = 0; a < 6; ++a)
                hex.emplace_back(int(c.x + r * std::cos(a * CV_PI / 3)), int(c.y + r * std::sin(a * CV_PI / 3)));
            cv::fillConvexPoly(img, hex, cv::Scalar(25), cv::LINE_AA);
        }
    }
    // Specular spots: small, soft, nearly white.
    cv::Mat spots(size, CV_32F, cv::Scalar(0));
    for (int k = 0; k < 20; ++k) {
        const cv::Point c(int(rng.uniform(0, size.width)), int(rng.uniform(0, size.height)));
        cv::circle(spots, c, std::max(1, int(rng.uniform(1.5, 4.0) * unit)), cv::Scalar(120), cv::FILLED, cv::LINE_AA);
    }
    // The spots have a layer of their own so that this blur leaves the edges of the cavities and
    // pins sharp. Sums above 255 are clipped by the last conversion.
    cv::GaussianBlur(spots, spots, cv::Size(), 1.5 * unit);
    img.convertTo(f, CV_32F);
    f += spots;
    f.convertTo(m.surface, CV_8U);
    return m;
}

// Uses the same matrix as Render, so a point computed here matches the rendered picture. The
// result may lie outside the frame.
cv::Point2d Forward(const Mould& mould, const Shot& shot, cv::Point2d p)
{
    const cv::Mat M = forwardMatrix(mould, shot);
    return cv::Point2d(M.at<double>(0, 0) * p.x + M.at<double>(0, 1) * p.y + M.at<double>(0, 2),
                       M.at<double>(1, 0) * p.x + M.at<double>(1, 1) * p.y + M.at<double>(1, 2));
}

// Draws on a blank canvas with the margin, as Render does, then cuts the margin off; the part of
// an object beyond the frame is lost. No shift or turn is applied.
cv::Mat ObjectMask(const Mould& mould, const Object& object)
{
    cv::Mat canvas(mould.surface.size(), CV_8UC1, cv::Scalar(0));
    cv::Mat mask;
    drawObject(canvas, mould.margin, object, &mask);
    return mask(cv::Rect(mould.margin, mould.margin, mould.width, mould.height)).clone();
}

cv::Mat Render(const Mould& mould, const Shot& shot)
{
    cv::Mat canvas = mould.surface.clone();
    for (const Object& o : shot.objects)
        drawObject(canvas, mould.margin, o, nullptr);
    // Canvas coordinates -> frame coordinates: q = A (p - margin).
    cv::Mat A = forwardMatrix(mould, shot);
    // Expands A (p - margin) into a single matrix. With margin 64, no turn and dx 5 the last
    // column is -59, so canvas column 164 (frame column 100) lands on frame column 105.
    cv::Mat M = A.clone();
    M.at<double>(0, 2) -= A.at<double>(0, 0) * mould.margin + A.at<double>(0, 1) * mould.margin;
    M.at<double>(1, 2) -= A.at<double>(1, 0) * mould.margin + A.at<double>(1, 1) * mould.margin;
    const bool whole = shot.angle == 0 && shot.dx == std::floor(shot.dx) && shot.dy == std::floor(shot.dy);
    cv::Mat frame;
    if (whole) {
        // The same shift as a plain crop: with margin 64 and dx 5 it starts at canvas column 59. A
        // shift larger than the margin leaves the canvas, the clipped box is too small, and the
        // warp below takes over with mirrored edges.
        const int x = mould.margin - int(shot.dx), y = mould.margin - int(shot.dy);
        const cv::Rect inside = cv::Rect(x, y, mould.width, mould.height) & cv::Rect(0, 0, canvas.cols, canvas.rows);
        if (inside.width == mould.width && inside.height == mould.height)
            frame = canvas(inside).clone();
    }
    if (frame.empty())
        cv::warpAffine(canvas, frame, M, cv::Size(mould.width, mould.height), whole ? cv::INTER_NEAREST : cv::INTER_LINEAR,
                       cv::BORDER_REFLECT);

    const bool light = shot.gain != 1.0 || shot.offset != 0.0 || shot.gainX != 0.0 || shot.gainY != 0.0;
    // Without light or noise the pixels are returned untouched, with no trip through float.
    if (!light && shot.noise <= 0)
        return frame;
    cv::Mat f;
    frame.convertTo(f, CV_32F);
    if (light) {
        cv::Mat gx(1, mould.width, CV_32F), gy(mould.height, 1, CV_32F);
        // The gradient is zero at the middle of the frame: gainX 0.2 gives -0.1 at the left edge
        // and nearly +0.1 at the right.
        for (int x = 0; x < mould.width; ++x)
            gx.at<float>(x) = float(shot.gainX * (double(x) / mould.width - 0.5));
        for (int y = 0; y < mould.height; ++y)
            gy.at<float>(y) = float(shot.gainY * (double(y) / mould.height - 0.5));
        cv::Mat g = cv::repeat(gx, mould.height, 1) + cv::repeat(gy, 1, mould.width) + 1.0;
        f = f.mul(g) * shot.gain + shot.offset;
    }
    // Noise is added after the light, so the gain does not scale it. Shots with equal seed, size
    // and noise level get identical noise.
    if (shot.noise > 0) {
        cv::Mat n(f.size(), CV_32F);
        cv::RNG rng(shot.seed);
        rng.fill(n, cv::RNG::NORMAL, 0.0, shot.noise);
        f += n;
    }
    f.convertTo(frame, CV_8U);
    return frame;
}

RegionScene MakeRegionScene(int width, int height, unsigned seed, double noise, double lightOffset)
{
    RegionScene scene;
    const Mould m = MakeMould(width, height, seed);
    cv::RNG rng(seed * 7919u + 17u);
    const cv::Size size(width, height);
    const double unit = std::min(width, height) / 540.0;

    // The face: an octagon over most of the view, its corners cut unevenly.
    const double cx = width * rng.uniform(0.47, 0.53), cy = height * rng.uniform(0.47, 0.53);
    const double hw = width * 0.40, hh = height * 0.42;
    // Each corner loses 10 to 20 percent of the width and the same share of the height. Two cuts
    // take at most 40 percent of a side, so the outline stays convex, as fillConvexPoly needs.
    const double cut[4] = {rng.uniform(0.10, 0.20), rng.uniform(0.10, 0.20), rng.uniform(0.10, 0.20),
                           rng.uniform(0.10, 0.20)};
    const double L = cx - hw, R = cx + hw, T = cy - hh, B = cy + hh;
    const double W2 = 2 * hw, H2 = 2 * hh;
    const cv::Point2d corners[8] = {{L + cut[0] * W2, T}, {R - cut[1] * W2, T}, {R, T + cut[1] * H2}, {R, B - cut[2] * H2},
                                    {R - cut[2] * W2, B}, {L + cut[3] * W2, B}, {L, B - cut[3] * H2}, {L, T + cut[0] * H2}};
    for (const cv::Point2d& c : corners)
        scene.outline.emplace_back(int(std::lround(c.x)), int(std::lround(c.y)));
    scene.region = cv::Mat(size, CV_8UC1, cv::Scalar(0));
    cv::fillConvexPoly(scene.region, scene.outline, cv::Scalar(255), cv::LINE_8);

    // The machine behind: a dark platen with grain, and the tie bars in the corners.
    cv::Mat back(size, CV_32F, cv::Scalar(70));
    back += grain(rng, size, 3 * unit, 6);
    back += grain(rng, size, 50 * unit, 10);
    for (int i = 0; i < 4; ++i) {
        const cv::Point c(i % 2 ? width - int(0.06 * width) : int(0.06 * width), i < 2 ? int(0.1 * height) : height - int(0.1 * height));
        cv::circle(back, c, int(45 * unit), cv::Scalar(170), cv::FILLED, cv::LINE_AA);
        cv::circle(back, c, int(30 * unit), cv::Scalar(120), cv::FILLED, cv::LINE_AA);
    }

    // The empty face and the part on it: bright plastic with a faint copy of the face's relief.
    cv::Mat face;
    Render(m, Shot()).convertTo(face, CV_32F);
    // The relief is inverted and cut to 15 percent: a pocket of level 55 becomes 235.5, a rim of
    // 205 becomes 213.
    cv::Mat part = 225.0 - 0.15 * (face - 125.0);
    part += grain(rng, size, 2 * unit, 3);

    // Both pictures start from one background, so outside the region they differ only by light
    // offset and noise. The face is copied over any tie bar it overlaps.
    cv::Mat mouldF = back.clone(), productF = back.clone();
    face.copyTo(mouldF, scene.region);
    part.copyTo(productF, scene.region);
    productF += lightOffset;
    // Adds the noise to `f` in place, so each float picture should be shot once. The two calls use
    // different seeds, otherwise the noise would cancel in a comparison.
    auto shoot = [&](cv::Mat& f, unsigned s) {
        if (noise > 0) {
            cv::Mat n(size, CV_32F);
            cv::RNG nr(s);
            nr.fill(n, cv::RNG::NORMAL, 0.0, noise);
            f += n;
        }
        cv::Mat out;
        f.convertTo(out, CV_8U);
        return out;
    };
    scene.mould = shoot(mouldF, seed * 31u + 1u);
    scene.product = shoot(productF, seed * 31u + 2u);
    return scene;
}

}  // namespace scenegen
