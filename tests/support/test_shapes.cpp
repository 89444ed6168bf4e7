// ROI shapes: image boxes clipped to the image, masks, hit tests, handles, resizing and drawing.
#include "support/imagegeometry.h"
#include "support/shapes.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

class Shapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = {gImageW, gImageH, gShowAW, gShowAH};
        gImageW = 64;
        gImageH = 48;
        gShowAW = 1.0f;
        gShowAH = 1.0f;
    }
    void TearDown() override
    {
        gImageW = saved_.w;
        gImageH = saved_.h;
        gShowAW = saved_.aw;
        gShowAH = saved_.ah;
    }
    struct {
        int w, h;
        float aw, ah;
    } saved_{};
};

void expectBox(const ImageBox& b, int x1, int y1, int x2, int y2)
{
    EXPECT_EQ(b.x1, x1);
    EXPECT_EQ(b.y1, y1);
    EXPECT_EQ(b.x2, x2);
    EXPECT_EQ(b.y2, y2);
}

// The mask has exactly the box's size, holds only 0 and 255, and has `inside` pixels at 255.
void expectMask(const cv::Mat& m, const ImageBox& b, int inside)
{
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.type(), CV_8UC1);
    EXPECT_EQ(m.cols, b.width());
    EXPECT_EQ(m.rows, b.height());
    EXPECT_EQ(cv::countNonZero(m), inside);
    EXPECT_EQ(cv::countNonZero(m == 255) + cv::countNonZero(m == 0), m.rows * m.cols);
}

}  // namespace

TEST_F(Shapes, CheckInRangeClampsCoordinatesIntoTheImage)
{
    struct Case {
        int value, isX, expected;
    } cases[] = {{-5, 1, 0}, {0, 1, 0}, {63, 1, 63}, {64, 1, 63}, {5000, 1, 63},
                 {47, 0, 47}, {48, 0, 47}, {-1, 0, 0}, {60, 0, 47}};
    for (const Case& c : cases) {
        int v = c.value;
        CheckInRange(&v, c.isX);
        EXPECT_EQ(v, c.expected) << c.value << " isX " << c.isX;
    }
}

TEST_F(Shapes, CheckInRangeShiftsOrClipsRectangles)
{
    struct Case {
        QRect in;
        bool shift;
        QRect out;
    } cases[] = {
        {QRect(QPoint(-10, 5), QPoint(9, 14)), true, QRect(QPoint(0, 5), QPoint(19, 14))},
        {QRect(QPoint(-10, 5), QPoint(9, 14)), false, QRect(QPoint(0, 5), QPoint(9, 14))},
        {QRect(QPoint(50, 40), QPoint(69, 52)), true, QRect(QPoint(44, 35), QPoint(63, 47))},
        {QRect(QPoint(50, 40), QPoint(69, 52)), false, QRect(QPoint(50, 40), QPoint(63, 47))},
        // Wider than the image: clipped across even when shifting, shifted down.
        {QRect(QPoint(-5, -5), QPoint(100, 10)), true, QRect(QPoint(0, 0), QPoint(63, 15))},
        // Corners in reverse order come back ordered.
        {QRect(QPoint(30, 20), QPoint(10, 5)), false, QRect(QPoint(10, 5), QPoint(30, 20))},
    };
    for (const Case& c : cases) {
        QRect r = c.in;
        CheckInRange(&r, c.shift);
        EXPECT_EQ(r, c.out) << c.in.left() << "," << c.in.top() << " shift " << c.shift;
    }
}

TEST_F(Shapes, RectangleBoxIsOrderedAndClippedToTheImage)
{
    ClustomRect r(70, -3, 10, 20);
    r.setImageRect();
    expectBox(r.imageBox, 10, 0, 63, 20);
    expectMask(r.UpdateMask(), r.imageBox, 54 * 21);

    // Wholly outside: an empty box and an empty mask, never an out-of-image box.
    ClustomRect outside(-20, -20, -5, -5);
    outside.setImageRect();
    EXPECT_TRUE(outside.imageBox.isEmpty());
    EXPECT_TRUE(outside.UpdateMask().empty());
    EXPECT_TRUE(outside.imageBox.toCvRect().empty());

    // A single pixel.
    ClustomRect dot(5, 6, 5, 6);
    dot.setImageRect();
    expectMask(dot.UpdateMask(), dot.imageBox, 1);
}

TEST_F(Shapes, DefaultRoiRectangleMaskOnALargeImage)
{
    gImageW = 640;
    gImageH = 480;
    ClustomRect r(50, 50, 100, 100);
    r.setImageRect();
    expectBox(r.imageBox, 50, 50, 100, 100);
    expectMask(r.UpdateMask(), r.imageBox, 51 * 51);
}

TEST_F(Shapes, CircleMasksCountTheLatticePointsOfDiscAndRing)
{
    // 317 integer points lie within distance 10 of a point; 69 lie closer than 5.
    Circle disc(30, 24, 10, 0);
    disc.UpdateRect();
    disc.setImageRect();
    expectBox(disc.imageBox, 20, 14, 40, 34);
    expectMask(disc.UpdateMask(), disc.imageBox, 317);

    Circle ring(30, 24, 10, 5);
    ring.UpdateRect();
    ring.setImageRect();
    cv::Mat m = ring.UpdateMask();
    expectMask(m, ring.imageBox, 317 - 69);
    EXPECT_EQ(m.at<uchar>(10, 10), 0);  // the centre is in the hole
    EXPECT_EQ(m.at<uchar>(10, 15), 255);
    EXPECT_EQ(m.at<uchar>(10, 20), 255);

    // At the image corner only the quarter inside the image is covered (axes included).
    Circle corner(0, 0, 10, 0);
    corner.UpdateRect();
    corner.setImageRect();
    expectBox(corner.imageBox, 0, 0, 10, 10);
    expectMask(corner.UpdateMask(), corner.imageBox, 90);
}

TEST_F(Shapes, DamagedCircleGeometryStaysInsideTheImage)
{
    // The largest radius a stored row can hold: the box is the image, not a giant square.
    Circle huge(32, 24, 65535, 0);
    huge.UpdateRect();
    huge.setImageRect();
    expectBox(huge.imageBox, 0, 0, 63, 47);
    expectMask(huge.UpdateMask(), huge.imageBox, 64 * 48);

    // Radii written out of range are brought back: r1 into 0..65535, r2 not above r1.
    Circle bad(10, 10, 1 << 30, -4);
    bad.UpdateRect();
    EXPECT_EQ(bad.r1, Circle::kMaxRadius);
    EXPECT_EQ(bad.r2, 0);
    Circle inverted(10, 10, 3, 8);
    inverted.UpdateRect();
    EXPECT_EQ(inverted.r2, 3);

    // A circle wholly outside the image has an empty box and no mask.
    Circle away(-500, -500, 20, 0);
    away.UpdateRect();
    away.setImageRect();
    EXPECT_TRUE(away.imageBox.isEmpty());
    EXPECT_TRUE(away.UpdateMask().empty());
}

TEST_F(Shapes, PolygonMaskCoversInsideAndEdges)
{
    // An L of 10 x 5 plus 5 x 5 pixels.
    const QPoint l[] = {{0, 0}, {9, 0}, {9, 4}, {4, 4}, {4, 9}, {0, 9}};
    RePolygon poly(6, l);
    poly.setImageRect();
    expectBox(poly.imageBox, 0, 0, 9, 9);
    expectMask(poly.UpdateMask(), poly.imageBox, 75);

    // A triangle agrees with an independent point-in-polygon count, up to the edge pixels.
    gImageW = 640;
    gImageH = 480;
    const QPoint t[] = {{10, 10}, {200, 10}, {100, 150}};
    RePolygon tri(3, t);
    tri.setImageRect();
    expectBox(tri.imageBox, 10, 10, 200, 150);
    const cv::Mat m = tri.UpdateMask();
    std::vector<cv::Point> contour = {{10, 10}, {200, 10}, {100, 150}};
    int inside = 0, edge = 0;
    for (int y = 10; y <= 150; ++y)
        for (int x = 10; x <= 200; ++x) {
            const double d = cv::pointPolygonTest(contour, cv::Point2f(float(x), float(y)), true);
            const int v = m.at<uchar>(y - 10, x - 10);
            if (d > 1.0) {
                ++inside;
                EXPECT_EQ(v, 255) << x << "," << y;
            } else if (d < -1.0) {
                EXPECT_EQ(v, 0) << x << "," << y;
            } else {
                ++edge;
            }
        }
    EXPECT_GT(inside, 12000);
    EXPECT_LT(edge, 1500);
}

namespace {

// Independent reading of a polygon mask, pixel by pixel: a pixel whose centre lies inside by the
// even-odd rule, or whose cell the boundary passes through, must be set; a pixel farther than one
// pixel from the boundary with its centre outside must be clear.
struct PixelTruth {
    bool inside;    // centre inside (even-odd crossing count)
    double border;  // distance of the centre from the boundary
};

PixelTruth truthAt(const std::vector<QPoint>& p, double x, double y)
{
    bool inside = false;
    double best = 1e18;
    for (size_t i = 0; i < p.size(); ++i) {
        const double ax = p[i].x(), ay = p[i].y();
        const double bx = p[(i + 1) % p.size()].x(), by = p[(i + 1) % p.size()].y();
        if ((ay <= y) != (by <= y) && x >= ax + (y - ay) * (bx - ax) / (by - ay))
            inside = !inside;
        const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
        const double t = len > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return {inside, best};
}

}  // namespace

TEST_F(Shapes, PolygonMaskAgreesWithAPixelByPixelReading)
{
    gImageW = 120;
    gImageH = 90;
    std::vector<QPoint> random;  // vertices spread at random: edges cross everywhere
    unsigned seed = 7;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        random.push_back(QPoint(int(seed >> 8) % 120, int(seed >> 20) % 90));
    }
    struct Case {
        const char* name;
        std::vector<QPoint> points;
    } cases[] = {
        {"pentagram: the centre is outside", {{60, 5}, {85, 80}, {20, 32}, {100, 32}, {35, 80}}},
        {"vertices outside the image", {{-40, 10}, {200, 20}, {60, 300}}},
        {"a line: no area, only its pixels", {{10, 10}, {100, 37}}},
        {"one point", {{33, 44}}},
        {"random vertices", random},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RePolygon poly(int(c.points.size()), c.points.data());
        poly.setImageRect();
        const cv::Mat m = poly.UpdateMask();
        ASSERT_EQ(m.cols, poly.imageBox.width());
        ASSERT_EQ(m.rows, poly.imageBox.height());
        int wrong = 0, set = 0;
        QString first;  // the first pixel that disagrees
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x) {
                const int v = m.at<uchar>(y, x);
                ASSERT_TRUE(v == 0 || v == 255);
                set += v != 0;
                const PixelTruth t = truthAt(c.points, x + poly.imageBox.x1, y + poly.imageBox.y1);
                const bool mustSet = (t.inside && t.border > 1.0) || t.border <= 0.5;
                const bool mustClear = !t.inside && t.border > 1.0;
                if ((mustSet && v == 0) || (mustClear && v != 0)) {
                    if (wrong++ == 0)
                        first = QString("%1,%2").arg(x + poly.imageBox.x1).arg(y + poly.imageBox.y1);
                }
            }
        EXPECT_EQ(wrong, 0) << "first at " << first.toStdString();
        EXPECT_GT(set, 0);
    }
    // The pentagram's centre pentagon is crossed twice: outside by the even-odd rule.
    RePolygon star(5, cases[0].points.data());
    star.setImageRect();
    EXPECT_EQ(star.UpdateMask().at<uchar>(45 - star.imageBox.y1, 60 - star.imageBox.x1), 0);
}

TEST_F(Shapes, PolygonBoxIsClippedAndBadCountsAreSafe)
{
    const QPoint pts[] = {{-30, 10}, {90, 10}, {90, 100}};
    RePolygon poly(3, pts);
    poly.setImageRect();
    expectBox(poly.imageBox, 0, 10, 63, 47);
    EXPECT_EQ(poly.UpdateMask().size(), cv::Size(64, 38));

    auto p = std::make_unique<RePolygon>();
    p->setImageRect();
    EXPECT_TRUE(p->imageBox.isEmpty());
    EXPECT_TRUE(p->UpdateMask().empty());
    EXPECT_FALSE(p->Contains(QPoint(0, 0)));

    // A count written out of range is read as clamped.
    p->n = 9000;
    EXPECT_EQ(p->count(), RePolygon::kMaxPoints);
    p->n = -3;
    EXPECT_EQ(p->count(), 0);
    // More points than a polygon holds: the first kMaxPoints are taken.
    std::vector<QPoint> many(9000, QPoint(7, 8));
    many[RePolygon::kMaxPoints - 1] = QPoint(1, 2);
    auto tooMany = std::make_unique<RePolygon>(int(many.size()), many.data());
    EXPECT_EQ(tooMany->count(), RePolygon::kMaxPoints);
    EXPECT_EQ(tooMany->points[RePolygon::kMaxPoints - 1], QPoint(1, 2));
}

TEST_F(Shapes, ContainsMatchesTheMask)
{
    ClustomRect r(10, 10, 20, 15);
    EXPECT_TRUE(r.Contains(QPoint(10, 10)));
    EXPECT_TRUE(r.Contains(QPoint(20, 15)));
    EXPECT_FALSE(r.Contains(QPoint(21, 15)));
    EXPECT_FALSE(r.Contains(QPoint(15, 9)));
    ClustomRect reversed(20, 15, 10, 10);
    EXPECT_TRUE(reversed.Contains(QPoint(12, 12)));

    Circle ring(30, 24, 10, 5);
    EXPECT_FALSE(ring.Contains(QPoint(30, 24)));  // hole
    EXPECT_TRUE(ring.Contains(QPoint(37, 24)));
    EXPECT_TRUE(ring.Contains(QPoint(36, 32)));   // 36 + 64 = 100
    EXPECT_FALSE(ring.Contains(QPoint(37, 32)));  // 49 + 64 > 100
    EXPECT_FALSE(ring.Contains(QPoint(2000000000, 24)));

    const QPoint l[] = {{0, 0}, {9, 0}, {9, 4}, {4, 4}, {4, 9}, {0, 9}};
    RePolygon poly(6, l);
    EXPECT_TRUE(poly.Contains(QPoint(2, 7)));
    EXPECT_TRUE(poly.Contains(QPoint(9, 2)));  // on the edge
    EXPECT_FALSE(poly.Contains(QPoint(7, 7)));  // in the notch
}

TEST_F(Shapes, HandlesAreNumberedRowByRowAndKeepTheirScreenSize)
{
    ClustomRect r(100, 100, 300, 200);
    struct Case {
        QPoint p;
        int handle;
    } cases[] = {{{100, 100}, 0}, {{200, 100}, 1}, {{300, 100}, 2}, {{100, 150}, 3},
                 {{300, 150}, 4}, {{100, 200}, 5}, {{200, 200}, 6}, {{300, 200}, 7},
                 {{108, 95}, 0},  {{295, 207}, 7}};
    for (const Case& c : cases) {
        int h = -1;
        EXPECT_TRUE(r.PtInCtrl(c.p, &h)) << c.p.x() << "," << c.p.y();
        EXPECT_EQ(h, c.handle) << c.p.x() << "," << c.p.y();
    }
    int h = -1;
    EXPECT_FALSE(r.PtInCtrl(QPoint(200, 150), &h));
    EXPECT_FALSE(r.PtInCtrl(QPoint(100 + kHandleHitHalf + 1, 100), &h));

    // Shown at half size, the same zone on the screen covers twice as many image pixels.
    gShowAW = 0.5f;
    gShowAH = 0.5f;
    EXPECT_TRUE(r.PtInCtrl(QPoint(100 + 2 * kHandleHitHalf, 100), &h));
    EXPECT_EQ(h, 0);

    // A tiny rectangle: the nearest handle wins.
    gShowAW = gShowAH = 1.0f;
    ClustomRect small(10, 10, 12, 12);
    EXPECT_TRUE(small.PtInCtrl(QPoint(13, 13), &h));
    EXPECT_EQ(h, 7);

    Circle c(200, 200, 50, 0);
    EXPECT_TRUE(c.PtInCtrl(QPoint(250, 200), &h));
    EXPECT_EQ(h, 4);
    EXPECT_TRUE(c.PtInCtrl(QPoint(150, 250), &h));
    EXPECT_EQ(h, 5);

    const QPoint pts[] = {{10, 10}, {200, 10}, {100, 150}};
    RePolygon tri(3, pts);
    EXPECT_TRUE(tri.PtInCtrl(QPoint(103, 147), &h));
    EXPECT_EQ(h, 2);
    EXPECT_FALSE(tri.PtInCtrl(QPoint(100, 60), &h));
}

TEST_F(Shapes, ResizeDragsTheHandleAndNeverTurnsTheShapeInsideOut)
{
    ClustomRect r(10, 10, 30, 20);
    r.Resize(HANDLE_BOTTOM_RIGHT, QPoint(30, 20), QPoint(35, 23));
    EXPECT_EQ(r.toQRect(), QRect(QPoint(10, 10), QPoint(35, 23)));
    r.Resize(HANDLE_TOP, QPoint(0, 0), QPoint(7, 4));  // only the top edge moves, by dy
    EXPECT_EQ(r.toQRect(), QRect(QPoint(10, 14), QPoint(35, 23)));
    r.Resize(HANDLE_LEFT, QPoint(10, 0), QPoint(80, 0));  // stops at the right edge
    EXPECT_EQ(r.toQRect(), QRect(QPoint(35, 14), QPoint(35, 23)));

    // Circle: dragging the right handle keeps the left side and the inner radius.
    Circle c(100, 100, 20, 5);
    c.UpdateRect();
    c.Resize(HANDLE_RIGHT, QPoint(120, 100), QPoint(130, 100));
    EXPECT_EQ(c.r1, 25);
    EXPECT_EQ(c.cx - c.r1, 80);
    EXPECT_EQ(c.cy, 100);
    EXPECT_EQ(c.r2, 5);
    EXPECT_EQ(c.outerRect.toQRect(), QRect(QPoint(80, 75), QPoint(130, 125)));
    c.Resize(HANDLE_TOP_LEFT, QPoint(80, 75), QPoint(100, 95));  // shrinks towards the bottom-right
    EXPECT_EQ(c.r1, 15);
    EXPECT_EQ(c.cx + c.r1, 130);
    EXPECT_EQ(c.cy + c.r1, 125);
    c.Resize(HANDLE_BOTTOM, QPoint(0, 0), QPoint(0, -500));  // cannot go below nothing
    EXPECT_EQ(c.r1, 0);
    EXPECT_EQ(c.r2, 0);

    // Polygon vertex: moved, kept inside the image, box renewed.
    const QPoint pts[] = {{10, 10}, {20, 10}, {15, 20}};
    RePolygon poly(3, pts);
    poly.setImageRect();
    poly.Resize(2, QPoint(15, 20), QPoint(15, 90), 1.0f, 1.0f);
    EXPECT_EQ(poly.points[2], QPoint(15, 47));
    expectBox(poly.imageBox, 10, 10, 20, 47);
    poly.Resize(7, QPoint(0, 0), QPoint(5, 5), 1.0f, 1.0f);  // no such vertex: nothing changes
    EXPECT_EQ(poly.points[0], QPoint(10, 10));
}

TEST_F(Shapes, CircleFollowsItsOuterRectangleAndKeepsTheInnerRadius)
{
    Circle c;
    c.r2 = 4;
    c.outerRect = ClustomRect(30, 20, 10, 10);  // dragged from the bottom-right
    c.UpdateAll();
    EXPECT_EQ(c.cx, 20);
    EXPECT_EQ(c.cy, 15);
    EXPECT_EQ(c.r1, 5);
    EXPECT_EQ(c.r2, 4);
    // The rectangle is left as dragged, so the drag can go on from its first corner.
    EXPECT_EQ(c.outerRect.x1, 30);
    EXPECT_EQ(c.outerRect.y1, 20);
    c.outerRect.x2 = 28;
    c.UpdateAll();
    EXPECT_EQ(c.r1, 1);
    EXPECT_EQ(c.r2, 1);  // reduced to the outer radius

    c.Move(3, -2);
    EXPECT_EQ(c.cx, 32);
    EXPECT_EQ(c.outerRect.x1, 33);
}

TEST_F(Shapes, DrawScalesOutlinesButNotHandles)
{
    QImage img(120, 120, QImage::Format_RGB32);
    auto drawRect = [&](bool selected) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(QPen(Qt::black, 1));
        p.scale(2.0, 2.0);  // two screen pixels per image pixel
        ClustomRect r(10, 10, 39, 39);
        r.SetSelected(selected);
        r.Draw(p);
    };
    auto black = [&](int x, int y) { return qGray(img.pixel(x, y)) < 128; };
    // An aliased line at a pixel boundary lands on one of the two pixels beside it.
    auto lineAt = [&](int x, int y, bool vertical) {
        return vertical ? black(x - 1, y) || black(x, y) : black(x, y - 1) || black(x, y);
    };

    drawRect(false);
    EXPECT_TRUE(lineAt(20, 50, true));    // left edge at image x 10
    EXPECT_TRUE(lineAt(50, 80, false));   // bottom edge below image row 39
    EXPECT_FALSE(black(23, 23));  // no handle
    EXPECT_FALSE(black(50, 50));

    drawRect(true);
    EXPECT_TRUE(black(22, 22));  // corner handle, kHandleDrawHalf screen pixels around the corner
    EXPECT_FALSE(black(20 + 2 * kHandleDrawHalf, 20 + 2 * kHandleDrawHalf));
    EXPECT_TRUE(black(50, 21));  // top handle
    EXPECT_FALSE(black(50, 50));
}
