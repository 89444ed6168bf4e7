#pragma once
// ROI shapes of the support library: rectangle, circle (ring) and polygon.
//
// Geometry is held in image pixels (the views turn pointer positions into image pixels before they
// hand them over, and draw through a painter scaled from image to screen). Every shape also keeps
// its image box: the bounding box of the shape clipped to the image, both corners inclusive, so that
// the pixel work of the engine and the mask always stay inside the picture whatever the geometry.
//
// The shapes are plain data: held by value inside the ROI parameter sets, which are copied and
// compared as blocks of bytes. They hold no pointers, no virtual functions and no padding (checked
// by the static assertions at the end of this header).
#include <QPoint>
#include <QRect>

#include <opencv2/core.hpp>

#include <type_traits>

class QPainter;

// Clamps one coordinate into the image: `isX` 1 against the width (0 .. gImageW - 1), 0 against the
// height (0 .. gImageH - 1).
void CheckInRange(int* value, int isX);
// Brings a rectangle back into the image. With `shift` the rectangle is moved inside and keeps its
// size (it is clipped only when it is larger than the image); otherwise it is clipped. The result
// is normalised (left <= right, top <= bottom) and lies inside the image.
void CheckInRange(QRect* rect, bool shift);

// Inclusive box in image pixels. A box with x2 < x1 or y2 < y1 is empty (a shape wholly outside the
// image, or a polygon without points).
struct ImageBox {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;

    int width() const { return x2 - x1 + 1; }
    int height() const { return y2 - y1 + 1; }
    bool isEmpty() const { return x2 < x1 || y2 < y1; }
    // The box as an OpenCV rectangle (x, y, width, height); empty boxes give an empty rectangle.
    cv::Rect toCvRect() const { return isEmpty() ? cv::Rect() : cv::Rect(x1, y1, width(), height()); }
};

// Handle numbering of rectangles and circles, row by row.
enum {
    HANDLE_TOP_LEFT = 0,
    HANDLE_TOP = 1,
    HANDLE_TOP_RIGHT = 2,
    HANDLE_LEFT = 3,
    HANDLE_RIGHT = 4,
    HANDLE_BOTTOM_LEFT = 5,
    HANDLE_BOTTOM = 6,
    HANDLE_BOTTOM_RIGHT = 7
};

// Half the side of the zone around a handle that a touch hits, and of the square drawn for it, in
// screen pixels (they keep their size on screen whatever the zoom).
constexpr int kHandleHitHalf = 12;
constexpr int kHandleDrawHalf = 4;

class ClustomRect {
public:
    // Corners in image pixels, written directly by the station (in any order).
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    // The corners ordered and clipped to the image (setImageRect).
    ImageBox imageBox;

    ClustomRect() = default;
    ClustomRect(int ax1, int ay1, int ax2, int ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}

    // Derives the image box from the corners.
    void setImageRect();
    // 8-bit mask of the image box's size, 255 inside the rectangle (an empty box gives an empty
    // matrix). A new matrix on every call.
    cv::Mat UpdateMask() const;
    // Outline, and the handles when selected, with the painter's pen; the painter maps image pixels
    // to the screen.
    void Draw(QPainter& painter) const;
    // The point (image pixels) lies inside the rectangle, edges included.
    bool Contains(QPoint p) const;
    // The point lies on a handle; sets `handle` (0..7) to the nearest one. The hit zone is
    // kHandleHitHalf screen pixels at gShowAW x gShowAH screen pixels per image pixel, or at the
    // given scale (a zoomed view).
    bool PtInCtrl(QPoint p, int* handle) const;
    bool PtInCtrl(QPoint p, int* handle, double screenPerImageX, double screenPerImageY) const;
    // Drags handle `handle` by to - from; the dragged edges do not pass the opposite ones.
    void Resize(int handle, QPoint from, QPoint to);
    void SetSelected(bool on) { selected = on ? 1 : 0; }
    bool IsSelected() const { return selected != 0; }

    // The corners as an ordered Qt rectangle, and back (for CheckInRange).
    QRect toQRect() const;
    void setQRect(const QRect& r);
    // Shifts the corners.
    void Move(int dx, int dy);

    int selected = 0;
};

class Circle {
public:
    // Largest radius that a stored ROI row can hold (the two radii are packed into 16 bits each).
    static constexpr int kMaxRadius = 65535;

    // Outer rectangle: the square around the circle (UpdateRect), or a rectangle dragged by the
    // editor that the circle then follows (UpdateAll).
    ClustomRect outerRect;
    ImageBox imageBox;
    // Centre and radii in image pixels; the ring covers the pixels whose distance d from the centre
    // satisfies r2 <= d <= r1 (r2 = 0: a full disc).
    int cx = 0;
    int cy = 0;
    int r1 = 0;
    int r2 = 0;

    Circle() = default;
    Circle(int x, int y, int outer, int inner) : cx(x), cy(y), r1(outer), r2(inner) {}

    // Keeps the radii in 0..kMaxRadius with r2 <= r1, and makes the outer rectangle the square
    // around the circle (after a new centre or radius).
    void UpdateRect();
    // Makes the circle follow its outer rectangle: the centre of the rectangle and the largest
    // circle inside it; the inner radius is kept (only reduced to the outer one). The rectangle
    // itself is left as it is, so a drag can go on from its first corner.
    void UpdateAll();
    // Derives the image box: the square around the circle clipped to the image.
    void setImageRect();
    cv::Mat UpdateMask() const;
    void Draw(QPainter& painter) const;
    bool Contains(QPoint p) const;
    // Handles of the square around the circle.
    bool PtInCtrl(QPoint p, int* handle) const;
    bool PtInCtrl(QPoint p, int* handle, double screenPerImageX, double screenPerImageY) const;
    // Drags a handle of the square around the circle: the opposite side (or corner) stays, the
    // circle grows or shrinks with the dragged one.
    void Resize(int handle, QPoint from, QPoint to);
    void SetSelected(bool on) { selected = on ? 1 : 0; }
    bool IsSelected() const { return selected != 0; }
    // Shifts the centre and the outer rectangle.
    void Move(int dx, int dy);

    int selected = 0;
};

class RePolygon {
public:
    static constexpr int kMaxPoints = 8096;

    // Vertex count (1..kMaxPoints for a usable polygon; anything else is read as clamped into
    // 0..kMaxPoints) and the vertices in image pixels.
    int n = 0;
    QPoint points[kMaxPoints];
    ImageBox imageBox;

    RePolygon() = default;
    // A polygon of the first `count` points of `pts` (at most kMaxPoints are taken).
    RePolygon(int count, const QPoint* pts);

    // Number of vertices that are actually used (n clamped into 0..kMaxPoints).
    int count() const;
    // Derives the image box: the bounding box of the vertices clipped to the image; no vertex gives
    // an empty box.
    void setImageRect();
    cv::Mat UpdateMask() const;
    void Draw(QPainter& painter) const;
    bool Contains(QPoint p) const;
    // The point lies on a vertex; sets `handle` to the nearest vertex's index.
    bool PtInCtrl(QPoint p, int* handle) const;
    bool PtInCtrl(QPoint p, int* handle, double screenPerImageX, double screenPerImageY) const;
    // Drags vertex `handle` by to - from, kept inside the image, and renews the image box. The view
    // scale is taken for the editor's call; the geometry is in image pixels and does not need it.
    void Resize(int handle, QPoint from, QPoint to, float showAW, float showAH);
    void SetSelected(bool on) { selected = on ? 1 : 0; }
    bool IsSelected() const { return selected != 0; }
    // Shifts every vertex.
    void Move(int dx, int dy);

    int selected = 0;
};

// Whole parameter sets are copied and compared as bytes: no pointers, no virtual functions, and no
// padding whose bytes could differ between two equal shapes.
static_assert(std::is_trivially_copyable_v<ImageBox> && std::has_unique_object_representations_v<ImageBox>);
static_assert(std::is_trivially_copyable_v<ClustomRect> && std::has_unique_object_representations_v<ClustomRect>);
static_assert(std::is_trivially_copyable_v<Circle> && std::has_unique_object_representations_v<Circle>);
static_assert(std::is_trivially_copyable_v<RePolygon> && std::has_unique_object_representations_v<RePolygon>);
static_assert(std::is_standard_layout_v<ClustomRect> && std::is_standard_layout_v<Circle> &&
              std::is_standard_layout_v<RePolygon>);
