#include "support/shapes.h"

#include "support/imagegeometry.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QTransform>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

int maxX() { return std::max(gImageW, 1) - 1; }
int maxY() { return std::max(gImageH, 1) - 1; }

int saturate(std::int64_t v)
{
    return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The box (x1, y1)-(x2, y2), corners in any order, clipped to the image; empty when it lies wholly
// outside.
ImageBox clipToImage(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2)
{
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    ImageBox b;
    const std::int64_t l = std::max<std::int64_t>(x1, 0);
    const std::int64_t t = std::max<std::int64_t>(y1, 0);
    const std::int64_t r = std::min<std::int64_t>(x2, maxX());
    const std::int64_t bo = std::min<std::int64_t>(y2, maxY());
    if (l > r || t > bo) {
        b.x1 = 0;
        b.y1 = 0;
        b.x2 = -1;
        b.y2 = -1;
        return b;
    }
    b.x1 = int(l);
    b.y1 = int(t);
    b.x2 = int(r);
    b.y2 = int(bo);
    return b;
}

// Handle positions of an ordered box, row by row.
QPoint handlePoint(int handle, int l, int t, int r, int b)
{
    const int mx = int((std::int64_t(l) + r) >> 1);
    const int my = int((std::int64_t(t) + b) >> 1);
    switch (handle) {
    case HANDLE_TOP_LEFT: return {l, t};
    case HANDLE_TOP: return {mx, t};
    case HANDLE_TOP_RIGHT: return {r, t};
    case HANDLE_LEFT: return {l, my};
    case HANDLE_RIGHT: return {r, my};
    case HANDLE_BOTTOM_LEFT: return {l, b};
    case HANDLE_BOTTOM: return {mx, b};
    default: return {r, b};
    }
}

// Which edges a handle drags.
void handleEdges(int handle, bool* left, bool* top, bool* right, bool* bottom)
{
    *left = handle == HANDLE_TOP_LEFT || handle == HANDLE_LEFT || handle == HANDLE_BOTTOM_LEFT;
    *right = handle == HANDLE_TOP_RIGHT || handle == HANDLE_RIGHT || handle == HANDLE_BOTTOM_RIGHT;
    *top = handle == HANDLE_TOP_LEFT || handle == HANDLE_TOP || handle == HANDLE_TOP_RIGHT;
    *bottom = handle == HANDLE_BOTTOM_LEFT || handle == HANDLE_BOTTOM || handle == HANDLE_BOTTOM_RIGHT;
}

// How far a touch may miss a handle, in image pixels at `screenPerImage` screen pixels per image
// pixel: the hit zone keeps its size on the screen.
double hitTolerance(double screenPerImage) { return kHandleHitHalf / (screenPerImage > 0.0 ? screenPerImage : 1.0); }

// Finds the handle nearest to p among `count` handle positions within the hit zone.
template <class PointAt>
bool nearestHandle(QPoint p, int count, PointAt pointAt, int* handle, double scaleX, double scaleY)
{
    const double tx = hitTolerance(scaleX);
    const double ty = hitTolerance(scaleY);
    int best = -1;
    double bestDist = 0.0;
    for (int i = 0; i < count; ++i) {
        const QPoint h = pointAt(i);
        const double dx = std::abs(double(p.x()) - h.x());
        const double dy = std::abs(double(p.y()) - h.y());
        if (dx > tx || dy > ty)
            continue;
        const double dist = dx * dx + dy * dy;
        if (best < 0 || dist < bestDist) {
            best = i;
            bestDist = dist;
        }
    }
    if (best < 0)
        return false;
    if (handle)
        *handle = best;
    return true;
}

// Drawing: the painter maps image pixels to the screen; outlines use a cosmetic copy of its pen,
// handles are squares of a fixed size on the screen, filled with the pen's colour.
class ShapePainter {
public:
    explicit ShapePainter(QPainter& p) : p_(p)
    {
        p_.save();
        QPen pen = p_.pen();
        pen.setCosmetic(true);
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
        const QTransform& t = p_.worldTransform();
        const double sx = std::hypot(t.m11(), t.m12());
        const double sy = std::hypot(t.m21(), t.m22());
        hx_ = kHandleDrawHalf / (sx > 0.0 ? sx : 1.0);
        hy_ = kHandleDrawHalf / (sy > 0.0 ? sy : 1.0);
    }
    ~ShapePainter() { p_.restore(); }
    QPainter& painter() { return p_; }
    // A handle centred on pixel (x, y).
    void handle(double x, double y)
    {
        p_.fillRect(QRectF(x + 0.5 - hx_, y + 0.5 - hy_, 2 * hx_, 2 * hy_), p_.pen().color());
    }
    void boxHandles(int l, int t, int r, int b)
    {
        for (int i = 0; i < 8; ++i) {
            const QPoint h = handlePoint(i, l, t, r, b);
            handle(h.x(), h.y());
        }
    }

private:
    QPainter& p_;
    double hx_ = 1.0;
    double hy_ = 1.0;
};

}  // namespace

void CheckInRange(int* value, int isX)
{
    if (!value)
        return;
    *value = std::clamp(*value, 0, isX ? maxX() : maxY());
}

void CheckInRange(QRect* rect, bool shift)
{
    if (!rect)
        return;
    int l = std::min(rect->left(), rect->right());
    int r = std::max(rect->left(), rect->right());
    int t = std::min(rect->top(), rect->bottom());
    int b = std::max(rect->top(), rect->bottom());
    const int mx = maxX();
    const int my = maxY();
    auto fit = [shift](int& lo, int& hi, int limit) {
        if (shift && std::int64_t(hi) - lo <= limit) {
            if (lo < 0) {
                hi -= lo;
                lo = 0;
            }
            if (hi > limit) {
                lo -= hi - limit;
                hi = limit;
            }
        } else {
            lo = std::clamp(lo, 0, limit);
            hi = std::clamp(hi, 0, limit);
        }
    };
    fit(l, r, mx);
    fit(t, b, my);
    *rect = QRect(QPoint(l, t), QPoint(r, b));
}

// ---------------------------------------------------------------------------------------------------
// ClustomRect

void ClustomRect::setImageRect() { imageBox = clipToImage(x1, y1, x2, y2); }

cv::Mat ClustomRect::UpdateMask() const
{
    if (imageBox.isEmpty())
        return cv::Mat();
    // The box is the rectangle clipped to the image: every pixel of it is inside.
    return cv::Mat(imageBox.height(), imageBox.width(), CV_8UC1, cv::Scalar(255));
}

void ClustomRect::Draw(QPainter& painter) const
{
    ShapePainter sp(painter);
    const QRect r = toQRect();
    sp.painter().drawRect(QRectF(r.left(), r.top(), double(r.right()) - r.left() + 1.0,
                                 double(r.bottom()) - r.top() + 1.0));
    if (IsSelected())
        sp.boxHandles(r.left(), r.top(), r.right(), r.bottom());
}

bool ClustomRect::Contains(QPoint p) const
{
    return p.x() >= std::min(x1, x2) && p.x() <= std::max(x1, x2) && p.y() >= std::min(y1, y2) &&
           p.y() <= std::max(y1, y2);
}

bool ClustomRect::PtInCtrl(QPoint p, int* handle) const { return PtInCtrl(p, handle, gShowAW, gShowAH); }

bool ClustomRect::PtInCtrl(QPoint p, int* handle, double scaleX, double scaleY) const
{
    const QRect r = toQRect();
    return nearestHandle(
        p, 8, [&](int i) { return handlePoint(i, r.left(), r.top(), r.right(), r.bottom()); }, handle, scaleX,
        scaleY);
}

void ClustomRect::Resize(int handle, QPoint from, QPoint to)
{
    const QRect r = toQRect();
    int l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    bool left, top, right, bottom;
    handleEdges(handle, &left, &top, &right, &bottom);
    if (left)
        l = std::min(saturate(std::int64_t(l) + dx), rr);
    if (right)
        rr = std::max(saturate(std::int64_t(rr) + dx), l);
    if (top)
        t = std::min(saturate(std::int64_t(t) + dy), b);
    if (bottom)
        b = std::max(saturate(std::int64_t(b) + dy), t);
    x1 = l;
    y1 = t;
    x2 = rr;
    y2 = b;
}

QRect ClustomRect::toQRect() const
{
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
}

void ClustomRect::setQRect(const QRect& r)
{
    x1 = r.left();
    y1 = r.top();
    x2 = r.right();
    y2 = r.bottom();
}

void ClustomRect::Move(int dx, int dy)
{
    x1 = saturate(std::int64_t(x1) + dx);
    x2 = saturate(std::int64_t(x2) + dx);
    y1 = saturate(std::int64_t(y1) + dy);
    y2 = saturate(std::int64_t(y2) + dy);
}

// ---------------------------------------------------------------------------------------------------
// Circle

namespace {

// Radii as the pixel work uses them: 0..kMaxRadius, the inner one not above the outer one.
void effectiveRadii(const Circle& c, int* outer, int* inner)
{
    *outer = std::clamp(c.r1, 0, Circle::kMaxRadius);
    *inner = std::clamp(c.r2, 0, *outer);
}

}  // namespace

void Circle::UpdateRect()
{
    effectiveRadii(*this, &r1, &r2);
    outerRect.x1 = saturate(std::int64_t(cx) - r1);
    outerRect.y1 = saturate(std::int64_t(cy) - r1);
    outerRect.x2 = saturate(std::int64_t(cx) + r1);
    outerRect.y2 = saturate(std::int64_t(cy) + r1);
}

void Circle::UpdateAll()
{
    const std::int64_t l = std::min(outerRect.x1, outerRect.x2);
    const std::int64_t r = std::max(outerRect.x1, outerRect.x2);
    const std::int64_t t = std::min(outerRect.y1, outerRect.y2);
    const std::int64_t b = std::max(outerRect.y1, outerRect.y2);
    cx = saturate((l + r) >> 1);
    cy = saturate((t + b) >> 1);
    r1 = int(std::min<std::int64_t>(std::min(r - l, b - t) / 2, kMaxRadius));
    r2 = std::clamp(r2, 0, r1);
}

void Circle::setImageRect()
{
    int outer, inner;
    effectiveRadii(*this, &outer, &inner);
    imageBox = clipToImage(std::int64_t(cx) - outer, std::int64_t(cy) - outer, std::int64_t(cx) + outer,
                           std::int64_t(cy) + outer);
}

cv::Mat Circle::UpdateMask() const
{
    if (imageBox.isEmpty())
        return cv::Mat();
    int outer, inner;
    effectiveRadii(*this, &outer, &inner);
    const std::int64_t ro = std::int64_t(outer) * outer;
    const std::int64_t ri = std::int64_t(inner) * inner;
    cv::Mat mask(imageBox.height(), imageBox.width(), CV_8UC1, cv::Scalar(0));
    for (int row = 0; row < mask.rows; ++row) {
        const std::int64_t dy = std::int64_t(imageBox.y1) + row - cy;
        const std::int64_t dy2 = dy * dy;
        if (dy2 > ro)
            continue;
        uchar* line = mask.ptr<uchar>(row);
        for (int col = 0; col < mask.cols; ++col) {
            const std::int64_t dx = std::int64_t(imageBox.x1) + col - cx;
            const std::int64_t d2 = dx * dx + dy2;
            if (d2 <= ro && d2 >= ri)
                line[col] = 255;
        }
    }
    return mask;
}

void Circle::Draw(QPainter& painter) const
{
    int outer, inner;
    effectiveRadii(*this, &outer, &inner);
    ShapePainter sp(painter);
    const QPointF centre(cx + 0.5, cy + 0.5);
    sp.painter().drawEllipse(centre, outer + 0.5, outer + 0.5);
    if (inner > 0)
        sp.painter().drawEllipse(centre, inner - 0.5, inner - 0.5);
    if (IsSelected())
        sp.boxHandles(cx - outer, cy - outer, cx + outer, cy + outer);
}

bool Circle::Contains(QPoint p) const
{
    int outer, inner;
    effectiveRadii(*this, &outer, &inner);
    const std::int64_t dx = std::int64_t(p.x()) - cx;
    const std::int64_t dy = std::int64_t(p.y()) - cy;
    if (dx > outer || -dx > outer || dy > outer || -dy > outer)
        return false;
    const std::int64_t d2 = dx * dx + dy * dy;
    return d2 <= std::int64_t(outer) * outer && d2 >= std::int64_t(inner) * inner;
}

bool Circle::PtInCtrl(QPoint p, int* handle) const { return PtInCtrl(p, handle, gShowAW, gShowAH); }

bool Circle::PtInCtrl(QPoint p, int* handle, double scaleX, double scaleY) const
{
    int outer, inner;
    effectiveRadii(*this, &outer, &inner);
    const int l = saturate(std::int64_t(cx) - outer), r = saturate(std::int64_t(cx) + outer);
    const int t = saturate(std::int64_t(cy) - outer), b = saturate(std::int64_t(cy) + outer);
    return nearestHandle(p, 8, [&](int i) { return handlePoint(i, l, t, r, b); }, handle, scaleX, scaleY);
}

void Circle::Resize(int handle, QPoint from, QPoint to)
{
    int outer, inner;
    effectiveRadii(*this, &outer, &inner);
    const std::int64_t dx = std::int64_t(to.x()) - from.x();
    const std::int64_t dy = std::int64_t(to.y()) - from.y();
    const std::int64_t l = std::int64_t(cx) - outer, r = std::int64_t(cx) + outer;
    const std::int64_t t = std::int64_t(cy) - outer, b = std::int64_t(cy) + outer;
    const std::int64_t side = r - l;
    // Growth of the square's side; the edges opposite the dragged handle stay where they are.
    std::int64_t grow = 0;
    switch (handle) {
    case HANDLE_LEFT: grow = -dx; break;
    case HANDLE_RIGHT: grow = dx; break;
    case HANDLE_TOP: grow = -dy; break;
    case HANDLE_BOTTOM: grow = dy; break;
    case HANDLE_TOP_LEFT: grow = -(dx + dy) / 2; break;
    case HANDLE_TOP_RIGHT: grow = (dx - dy) / 2; break;
    case HANDLE_BOTTOM_LEFT: grow = (dy - dx) / 2; break;
    case HANDLE_BOTTOM_RIGHT: grow = (dx + dy) / 2; break;
    default: return;
    }
    const std::int64_t newSide = std::clamp<std::int64_t>(side + grow, 0, 2 * std::int64_t(kMaxRadius));
    const std::int64_t nr = newSide / 2;
    bool left, top, right, bottom;
    handleEdges(handle, &left, &top, &right, &bottom);
    if (left)
        cx = saturate(r - nr);
    else if (right)
        cx = saturate(l + nr);
    if (top)
        cy = saturate(b - nr);
    else if (bottom)
        cy = saturate(t + nr);
    r1 = int(nr);
    r2 = std::min(inner, r1);
    UpdateRect();
}

void Circle::Move(int dx, int dy)
{
    cx = saturate(std::int64_t(cx) + dx);
    cy = saturate(std::int64_t(cy) + dy);
    outerRect.Move(dx, dy);
}

// ---------------------------------------------------------------------------------------------------
// RePolygon

RePolygon::RePolygon(int count, const QPoint* pts)
{
    n = pts ? std::clamp(count, 0, kMaxPoints) : 0;
    std::copy(pts, pts + n, points);
}

int RePolygon::count() const { return std::clamp(n, 0, kMaxPoints); }

void RePolygon::setImageRect()
{
    const int c = count();
    if (c == 0) {
        imageBox = ImageBox{0, 0, -1, -1};
        return;
    }
    int l = points[0].x(), r = l, t = points[0].y(), b = t;
    for (int i = 1; i < c; ++i) {
        l = std::min(l, points[i].x());
        r = std::max(r, points[i].x());
        t = std::min(t, points[i].y());
        b = std::max(b, points[i].y());
    }
    imageBox = clipToImage(l, t, r, b);
}

namespace {

// One edge of a polygon for the scanline fill, in box coordinates, top end first.
struct ScanEdge {
    double x;          // x where the edge meets the top of the current row's band (y = row - 0.5)
    double slope;      // dx per row
    double xlo, xhi;   // x range of the edge
    int firstRow;      // first and last row of the box the edge's outline touches
    int lastRow;
    int crossEnd;      // rows firstRow .. crossEnd - 1 cross the edge at their centre line
};

// floor() and ceil() of a value already clamped into [-2, box width + 2].
inline int floorClamped(double v) { return int(v + 4.0) - 4; }
inline int ceilClamped(double v)
{
    const int f = floorClamped(v);
    return f + (double(f) < v ? 1 : 0);
}

}  // namespace

cv::Mat RePolygon::UpdateMask() const
{
    const int c = count();
    if (imageBox.isEmpty() || c == 0)
        return cv::Mat();
    // One pass down the box. Inside are the pixels whose centre lies inside the polygon (even-odd
    // rule: each edge crossing a row's centre line toggles the pixels right of the crossing), and
    // the outline is added: every pixel whose cell the boundary passes through, so that thin and
    // degenerate polygons still cover their pixels. Each row costs its width plus its edges, so
    // even 8096 vertices spread at random over the image fill in milliseconds.
    const int w = imageBox.width();
    const int h = imageBox.height();
    std::vector<ScanEdge> steep, shallow;  // |slope| <= 1: one or two outline pixels a row
    std::vector<ScanEdge> flat;            // horizontal: an outline span in one row
    for (int i = 0; i < c; ++i) {
        const QPoint& a = points[i];
        const QPoint& b = points[(i + 1) % c];
        std::int64_t xa = std::int64_t(a.x()) - imageBox.x1, ya = std::int64_t(a.y()) - imageBox.y1;
        std::int64_t xb = std::int64_t(b.x()) - imageBox.x1, yb = std::int64_t(b.y()) - imageBox.y1;
        if (ya > yb) {
            std::swap(xa, xb);
            std::swap(ya, yb);
        }
        if (yb < 0 || ya > h - 1)
            continue;
        ScanEdge e;
        e.xlo = double(std::min(xa, xb));
        e.xhi = double(std::max(xa, xb));
        e.firstRow = int(std::max<std::int64_t>(ya, 0));
        e.lastRow = int(std::min<std::int64_t>(yb, h - 1));
        e.crossEnd = int(std::min<std::int64_t>(yb, h));
        if (ya == yb) {
            e.slope = 0.0;
            e.x = 0.0;
            flat.push_back(e);
            continue;
        }
        e.slope = double(xb - xa) / double(yb - ya);
        e.x = double(xa) + (double(e.firstRow) - 0.5 - double(ya)) * e.slope;
        (std::abs(e.slope) <= 1.0 ? steep : shallow).push_back(e);
    }
    const auto byFirstRow = [](const ScanEdge& l, const ScanEdge& r) { return l.firstRow < r.firstRow; };
    std::sort(steep.begin(), steep.end(), byFirstRow);
    std::sort(shallow.begin(), shallow.end(), byFirstRow);
    std::sort(flat.begin(), flat.end(), byFirstRow);

    cv::Mat mask(h, w, CV_8UC1);
    // Per row: the crossing toggles and the outline, one byte a pixel; byte w of each takes what
    // falls right of the box.
    std::vector<unsigned char> line(2 * (size_t(w) + 1));
    unsigned char* toggles = line.data();
    unsigned char* outline = toggles + w + 1;
    std::vector<ScanEdge> activeSteep, activeShallow;
    activeSteep.reserve(steep.size());
    activeShallow.reserve(shallow.size());
    size_t nextSteep = 0, nextShallow = 0, nextFlat = 0;
    const double right = double(w) + 1.0;
    const auto clampX = [right](double v) { return std::min(std::max(v, -1.0), right); };
    // The pixel whose cell holds x (-1 left of the box, w or w + 1 right of it).
    const auto pixel = [](double x) { return floorClamped(x + 0.5); };
    // The same for a single outline pixel: outside the box it goes to the byte beside the box.
    const auto onePixel = [w](double x) {
        const int i = floorClamped(x + 0.5);
        return i < 0 || i > w ? w : i;
    };
    // The band of the current row meets the edge over [l, r]; `crossing` is x on the centre line.
    const auto step = [&](ScanEdge& e, int y, double* l, double* r, int* toggleAt) {
        const double top = e.x, bottom = top + e.slope;
        *l = clampX(std::max(std::min(top, bottom), e.xlo));
        *r = clampX(std::min(std::max(top, bottom), e.xhi));
        const double crossing = clampX(top + 0.5 * e.slope);
        *toggleAt = y < e.crossEnd ? std::clamp(ceilClamped(crossing), 0, w) : w;
        e.x = bottom;
    };
    for (int y = 0; y < h; ++y) {
        while (nextSteep < steep.size() && steep[nextSteep].firstRow == y)
            activeSteep.push_back(steep[nextSteep++]);
        while (nextShallow < shallow.size() && shallow[nextShallow].firstRow == y)
            activeShallow.push_back(shallow[nextShallow++]);
        std::memset(toggles, 0, line.size());
        for (; nextFlat < flat.size() && flat[nextFlat].firstRow == y; ++nextFlat) {
            const ScanEdge& e = flat[nextFlat];
            const int from = std::max(pixel(clampX(e.xlo)), 0), to = std::min(pixel(clampX(e.xhi)), w - 1);
            if (to >= from)
                std::memset(outline + from, 1, size_t(to - from + 1));
        }
        for (size_t k = 0; k < activeSteep.size();) {
            ScanEdge& e = activeSteep[k];
            double l, r;
            int toggleAt;
            step(e, y, &l, &r, &toggleAt);
            outline[onePixel(l)] = 1;  // at most two pixels
            outline[onePixel(r)] = 1;
            toggles[toggleAt] ^= 1;
            if (e.lastRow == y) {
                e = activeSteep.back();
                activeSteep.pop_back();
            } else {
                ++k;
            }
        }
        for (size_t k = 0; k < activeShallow.size();) {
            ScanEdge& e = activeShallow[k];
            double l, r;
            int toggleAt;
            step(e, y, &l, &r, &toggleAt);
            const int from = std::max(pixel(l), 0), to = std::min(pixel(r), w - 1);
            if (to >= from)
                std::memset(outline + from, 1, size_t(to - from + 1));
            toggles[toggleAt] ^= 1;
            if (e.lastRow == y) {
                e = activeShallow.back();
                activeShallow.pop_back();
            } else {
                ++k;
            }
        }
        // Running parity of the toggles, OR the outline, as 0 / 255; eight pixels at a time.
        unsigned char* out = mask.ptr<unsigned char>(y);
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        std::uint64_t parity = 0;  // kOnes while inside
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            std::uint64_t t, edge;
            std::memcpy(&t, toggles + x, 8);
            std::memcpy(&edge, outline + x, 8);
            t ^= t << 8;
            t ^= t << 16;
            t ^= t << 32;
            t ^= parity;
            parity = ((t >> 56) & 1u) * kOnes;
            const std::uint64_t o = ((t | edge) & kOnes) * 0xFFu;
            std::memcpy(out + x, &o, 8);
        }
        unsigned inside = unsigned(parity & 1u);
        for (; x < w; ++x) {
            inside ^= toggles[x];
            out[x] = (inside | outline[x]) ? 255 : 0;
        }
    }
    return mask;
}

void RePolygon::Draw(QPainter& painter) const
{
    const int c = count();
    if (c == 0)
        return;
    ShapePainter sp(painter);
    QPolygonF poly;
    poly.reserve(c);
    for (int i = 0; i < c; ++i)
        poly << QPointF(points[i].x() + 0.5, points[i].y() + 0.5);
    sp.painter().drawPolygon(poly);
    if (IsSelected())
        for (int i = 0; i < c; ++i)
            sp.handle(points[i].x(), points[i].y());
}

bool RePolygon::Contains(QPoint p) const
{
    const int c = count();
    if (c == 0)
        return false;
    std::vector<cv::Point> pts(static_cast<size_t>(c));
    for (int i = 0; i < c; ++i)
        pts[size_t(i)] = cv::Point(points[i].x(), points[i].y());
    return cv::pointPolygonTest(pts, cv::Point2f(float(p.x()), float(p.y())), false) >= 0;
}

bool RePolygon::PtInCtrl(QPoint p, int* handle) const { return PtInCtrl(p, handle, gShowAW, gShowAH); }

bool RePolygon::PtInCtrl(QPoint p, int* handle, double scaleX, double scaleY) const
{
    return nearestHandle(p, count(), [&](int i) { return points[i]; }, handle, scaleX, scaleY);
}

void RePolygon::Resize(int handle, QPoint from, QPoint to, float, float)
{
    if (handle < 0 || handle >= count())
        return;
    int x = saturate(std::int64_t(points[handle].x()) + to.x() - from.x());
    int y = saturate(std::int64_t(points[handle].y()) + to.y() - from.y());
    CheckInRange(&x, 1);
    CheckInRange(&y, 0);
    points[handle] = QPoint(x, y);
    setImageRect();
}

void RePolygon::Move(int dx, int dy)
{
    const int c = count();
    for (int i = 0; i < c; ++i)
        points[i] = QPoint(saturate(std::int64_t(points[i].x()) + dx), saturate(std::int64_t(points[i].y()) + dy));
}
