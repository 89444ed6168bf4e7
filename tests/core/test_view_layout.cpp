// The geometry of the camera views: the grid cells of 1 to 8 cameras on both screen layouts, and
// the zoom of the view shown alone (its sequence, cap, fall-back and the point it keeps in place).
#include "core/viewlayout.h"

#include <gtest/gtest.h>

#include <cmath>

using viewlayout::GridCells;
using viewlayout::Zoom;
using viewlayout::ZoomStep;

namespace {

struct GridCase {
    int count;
    int w, h;
    QVector<QRect> cells;
};

QRect R(int x, int y, int w, int h) { return QRect(x, y, w, h); }

}  // namespace

TEST(ViewLayout, GridCellsForOneToEightCamerasOnBothScreens)
{
    const GridCase cases[] = {
        {1, 1024, 768, {R(0, 0, 1024, 768)}},
        {2, 1024, 768, {R(0, 0, 512, 768), R(512, 0, 512, 768)}},
        // Three cameras leave the lower right quarter empty.
        {3, 1024, 768, {R(0, 0, 512, 384), R(512, 0, 512, 384), R(0, 384, 512, 384)}},
        {4, 1024, 768, {R(0, 0, 512, 384), R(512, 0, 512, 384), R(0, 384, 512, 384), R(512, 384, 512, 384)}},
        {5, 1024, 768,
         {R(0, 0, 342, 384), R(342, 0, 342, 384), R(684, 0, 342, 384), R(0, 384, 342, 384), R(342, 384, 342, 384)}},
        // Cells one pixel wider than a third: the right column reaches two pixels past the edge.
        {6, 1024, 768,
         {R(0, 0, 342, 384), R(342, 0, 342, 384), R(684, 0, 342, 384), R(0, 384, 342, 384), R(342, 384, 342, 384),
          R(684, 384, 342, 384)}},
        {7, 1024, 768,
         {R(0, 0, 256, 384), R(256, 0, 256, 384), R(512, 0, 256, 384), R(768, 0, 256, 384), R(0, 384, 256, 384),
          R(256, 384, 256, 384), R(512, 384, 256, 384)}},
        {8, 1024, 768,
         {R(0, 0, 256, 384), R(256, 0, 256, 384), R(512, 0, 256, 384), R(768, 0, 256, 384), R(0, 384, 256, 384),
          R(256, 384, 256, 384), R(512, 384, 256, 384), R(768, 384, 256, 384)}},
        {1, 1920, 1080, {R(0, 0, 1920, 1080)}},
        {2, 1920, 1080, {R(0, 0, 960, 1080), R(960, 0, 960, 1080)}},
        {3, 1920, 1080, {R(0, 0, 960, 540), R(960, 0, 960, 540), R(0, 540, 960, 540)}},
        {4, 1920, 1080, {R(0, 0, 960, 540), R(960, 0, 960, 540), R(0, 540, 960, 540), R(960, 540, 960, 540)}},
        {5, 1920, 1080,
         {R(0, 0, 641, 540), R(641, 0, 641, 540), R(1282, 0, 641, 540), R(0, 540, 641, 540), R(641, 540, 641, 540)}},
        {6, 1920, 1080,
         {R(0, 0, 641, 540), R(641, 0, 641, 540), R(1282, 0, 641, 540), R(0, 540, 641, 540), R(641, 540, 641, 540),
          R(1282, 540, 641, 540)}},
        {7, 1920, 1080,
         {R(0, 0, 480, 540), R(480, 0, 480, 540), R(960, 0, 480, 540), R(1440, 0, 480, 540), R(0, 540, 480, 540),
          R(480, 540, 480, 540), R(960, 540, 480, 540)}},
        {8, 1920, 1080,
         {R(0, 0, 480, 540), R(480, 0, 480, 540), R(960, 0, 480, 540), R(1440, 0, 480, 540), R(0, 540, 480, 540),
          R(480, 540, 480, 540), R(960, 540, 480, 540), R(1440, 540, 480, 540)}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " cameras on " << c.w << "x" << c.h);
        EXPECT_EQ(GridCells(c.count, c.w, c.h), c.cells);
    }
    // Odd sizes: halves, thirds and quarters are integer divisions.
    EXPECT_EQ(GridCells(6, 1023, 767)[5], R(684, 383, 342, 383));
    // Counts outside 1..8 are taken as the nearest one.
    EXPECT_EQ(GridCells(0, 1024, 768), GridCells(1, 1024, 768));
    EXPECT_EQ(GridCells(9, 1024, 768), GridCells(8, 1024, 768));
}

TEST(ViewLayout, ZoomInGrowsBySixFifthsUpToThirtyTwo)
{
    Zoom z;
    for (int step = 1; step <= 19; ++step) {
        z = ZoomStep(z, 1, QPointF(0, 0));
        EXPECT_NEAR(z.scale, std::pow(1.2, step), 1e-9) << step;
    }
    EXPECT_NEAR(z.scale, 31.948, 1e-3);
    z = ZoomStep(z, 1, QPointF(0, 0));
    EXPECT_EQ(z.scale, 32.0) << "the 20th step is capped";
    z = ZoomStep(z, 1, QPointF(0, 0));
    EXPECT_EQ(z.scale, 32.0);
}

TEST(ViewLayout, ZoomOutFallsBackToOneWithTheOffsetsCleared)
{
    Zoom z{32.0, -4000.0, -2500.0};
    for (int step = 1; step <= 18; ++step) {
        z = ZoomStep(z, -1, QPointF(300, 200));
        EXPECT_NEAR(z.scale, 32.0 / std::pow(1.2, step), 1e-9) << step;
    }
    EXPECT_NEAR(z.scale, 1.202, 1e-3);
    EXPECT_NE(z.offsetX, 0.0);
    // 1.0016 is below 1.1: back to the whole picture.
    z = ZoomStep(z, -1, QPointF(300, 200));
    EXPECT_EQ(z.scale, 1.0);
    EXPECT_EQ(z.offsetX, 0.0);
    EXPECT_EQ(z.offsetY, 0.0);
    // Out from 1.0 stays at 1.0; reset always clears.
    z = ZoomStep(z, -1, QPointF(300, 200));
    EXPECT_EQ(z.scale, 1.0);
    z = ZoomStep(Zoom{5.0, -10.0, -20.0}, 0, QPointF(300, 200));
    EXPECT_EQ(z.scale, 1.0);
    EXPECT_EQ(z.offsetX, 0.0);
    EXPECT_EQ(z.offsetY, 0.0);
}

// A 1920 x 1080 picture on a 1024 x 768 screen: the picture point that was touched stays under the
// finger through zooming in, panning and zooming out, wherever on the screen it was touched.
TEST(ViewLayout, ZoomKeepsTheTouchedPointUnderTheFinger)
{
    const QSizeF image(1920, 1080), screen(1024, 768);
    const QPointF touches[] = {{800, 600}, {100, 700}, {1000, 20}, {512, 384}};
    for (const QPointF& touch : touches) {
        SCOPED_TRACE(testing::Message() << "touch at " << touch.x() << "," << touch.y());
        Zoom z;
        for (int move = 0; move < 3; ++move) {
            const QPointF picturePoint = viewlayout::ScreenToImage(z, touch, image, screen);
            // The main window keeps the touch as image pixels (truncated, as the view hands it over).
            const QPointF held(std::trunc(picturePoint.x()), std::trunc(picturePoint.y()));
            for (int step = 0; step < 6; ++step) {
                const QPointF centre = viewlayout::ImageToScreen(z, held, image, screen);
                z = ZoomStep(z, step < 4 ? 1 : -1, centre);
                const QPointF after = viewlayout::ScreenToImage(z, touch, image, screen);
                EXPECT_NEAR(after.x(), picturePoint.x(), 1.0) << step;
                EXPECT_NEAR(after.y(), picturePoint.y(), 1.0) << step;
            }
            z.offsetX -= 37 * z.scale;  // panned between the touches
            z.offsetY += 11 * z.scale;
        }
    }
    // Taking the image point as a screen point (1500, 843 on a 1024 x 768 screen) would move it.
    const QPointF touch(800, 600);
    const QPointF picturePoint = viewlayout::ScreenToImage(Zoom{}, touch, image, screen);
    const Zoom wrong = ZoomStep(Zoom{}, 1, picturePoint);
    EXPECT_GT(std::abs(viewlayout::ScreenToImage(wrong, touch, image, screen).x() - picturePoint.x()), 100.0);
}
