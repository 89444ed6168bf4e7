#pragma once
// The geometry of the camera views, free of widgets: the grid cells of 1 to 8 cameras and the
// zoom of the view shown alone. The main window lays its views out and zooms with these.
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QVector>

namespace viewlayout {

constexpr double kZoomStep = 1.2;
constexpr double kZoomMax = 32.0;
constexpr double kZoomSnap = 1.1;  // zooming out below this returns to 1.0

// Cells of the camera slots 0..count-1 when `count` cameras share a width x height screen:
// 1 the whole screen; 2 side by side; 3, 4 in 2 x 2; 5, 6 in 3 x 2 (cells one pixel wider than a
// third, so the right column may reach up to three pixels past the edge); 7, 8 in 4 x 2. Halves,
// thirds and quarters by integer division. A count outside 1..8 is taken as the nearest one.
QVector<QRect> GridCells(int count, int width, int height);

// Zoom of the view shown alone: the picture scaled to the screen, times `scale`, moved by the
// offsets (screen pixels).
struct Zoom {
    double scale = 1.0;
    double offsetX = 0;
    double offsetY = 0;
};

// One zoom step about the screen point `centre`: in by 1.2 (delta > 0, at most 32), out by 1.2
// (delta < 0; below 1.1 it is 1.0), or back to 1.0 (delta 0). What lay under `centre` before a
// step lies under it afterwards; at 1.0 the offsets are 0.
Zoom ZoomStep(Zoom zoom, int delta, QPointF centre);

// Where the image point lies on the screen, and which image point lies under a screen point, for
// an image of `image` pixels shown on a screen of `screen` pixels under `zoom`.
QPointF ImageToScreen(const Zoom& zoom, QPointF imagePoint, QSizeF image, QSizeF screen);
QPointF ScreenToImage(const Zoom& zoom, QPointF screenPoint, QSizeF image, QSizeF screen);

}  // namespace viewlayout
