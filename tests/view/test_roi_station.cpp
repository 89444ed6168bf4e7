// The ROI editor on the views of the station's main window (no cameras): touches and mouse
// presses on the view shown alone on the template source draw a rectangle and a polygon that land
// in the edit set in image pixels, also on a zoomed and panned view; a touched ROI is selected and
// dragged; the editor's controls reach it.
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "support/imagegeometry.h"
#include "tests/widgets/kitfixture.h"
#include "view/cammerwidget.h"
#include "view/viewsource.h"
#include "widgets/colorbutton.h"
#include "widgets/slider.h"

#include <QPointingDevice>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class RoiStation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::ensureMainWindow(); }
    void SetUp() override
    {
        // The ROI screen on camera 1 shown alone, its template shown, nothing drawn yet.
        gpWin->viewState = gpWin->groupView[0] = gpWin->groupView[1] = VIEW_REVIEW;
        gpWin->shownCamera = 0;
        gpWin->ChangeCammer();
        gSource = SOURCE_TEMPLATE;
        gpWin->editDetect = 0;
        gpWin->drawShape = 0;
        gpWin->drawFreehand = false;
        view = gpWin->cammerWidget[0];
        view->DeselectROI();
        view->editSet->roiCount[0] = 0;
        view->ShowHideROIPara();
    }
    void TearDown() override
    {
        gSource = SOURCE_NONE;
        gpWin->MScale(0);
        gpWin->viewState = gpWin->groupView[0] = gpWin->groupView[1] = VIEW_LIVE;
        gpWin->shownCamera = numCamera;
        gpWin->ChangeCammer();
    }

    // The image pixel under a point of the view, under the window's scale, pan and zoom.
    static QPoint Img(QPoint at)
    {
        return QPoint(int(std::floor((at.x() - gpWin->zoomOffsetX) / (gpWin->imageScaleX * gpWin->zoomScale))),
                      int(std::floor((at.y() - gpWin->zoomOffsetY) / (gpWin->imageScaleY * gpWin->zoomScale))));
    }
    // Where the centre of image pixel (x, y) is on the view.
    static QPoint At(int x, int y)
    {
        return QPoint(int(std::floor((x + 0.5) * gpWin->imageScaleX * gpWin->zoomScale + gpWin->zoomOffsetX)),
                      int(std::floor((y + 0.5) * gpWin->imageScaleY * gpWin->zoomScale + gpWin->zoomOffsetY)));
    }
    void Tap(QPoint at)
    {
        QTest::mousePress(view, Qt::LeftButton, {}, at);
        QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    }

    CammerWidget* view = nullptr;
};

}  // namespace

TEST_F(RoiStation, TouchesDrawARectangleAndAPolygonInImagePixelsAtAnyZoom)
{
    static QPointingDevice* screen = QTest::createTouchDevice();
    // The same places on the screen, on the picture at zoom 1 and zoomed in about two points.
    struct Zoom {
        double scale, offX, offY;
    } zooms[] = {{1.0, 0, 0}, {2.0, -0.5 * gShowW, -0.25 * gShowH}, {4.0, -2.0 * gShowW, -1.5 * gShowH}};
    const QPoint a(gShowW / 4, gShowH / 4), b(gShowW / 2, gShowH / 2);
    const QPoint poly[] = {{gShowW / 4, gShowH * 5 / 8}, {gShowW / 2, gShowH * 5 / 8}, {gShowW / 2, gShowH * 7 / 8}};
    const auto onWindow = [&](QPoint at) { return gpWin->mapFromGlobal(view->mapToGlobal(at)); };
    for (const Zoom& z : zooms) {
        SCOPED_TRACE(testing::Message() << "zoom " << z.scale);
        SetUp();
        gpWin->zoomScale = z.scale;
        gpWin->zoomOffsetX = z.offX;
        gpWin->zoomOffsetY = z.offY;

        // A rectangle, dragged with a finger.
        gpWin->drawShape = ROI_SHAPE_RECT;
        QTest::touchEvent(gpWin, screen).press(0, onWindow(a), gpWin);
        QTest::touchEvent(gpWin, screen).move(0, onWindow((a + b) / 2), gpWin);
        QTest::touchEvent(gpWin, screen).move(0, onWindow(b), gpWin);
        QTest::touchEvent(gpWin, screen).release(0, onWindow(b), gpWin);
        CammerSingleton& set = *view->editSet;
        ASSERT_EQ(set.roiCount[0], 1);
        EXPECT_EQ(set.roiShape[0][0], ROI_SHAPE_RECT);
        const ClustomRect& r = set.roiRect[0][0];
        EXPECT_EQ(QRect(QPoint(r.x1, r.y1), QPoint(r.x2, r.y2)), QRect(Img(a), Img(b)));
        EXPECT_EQ(view->editMask[0][0].size(), cv::Size(r.x2 - r.x1 + 1, r.y2 - r.y1 + 1));
        EXPECT_EQ(view->selectedRoi, 0);
        EXPECT_EQ(gpWin->drawShape, 0);
        // Its panel is up.
        EXPECT_TRUE(view->sensitivitySlider->isVisibleTo(view));
        EXPECT_TRUE(view->moveAllButton->isVisibleTo(view));

        // A polygon, tapped point by point and closed by a tap beside its first point.
        view->DeselectROI();
        gpWin->drawShape = ROI_SHAPE_POLYGON;
        for (QPoint p : poly)
            Tap(p);
        EXPECT_EQ(view->polyCount, 3);
        Tap(poly[0] + QPoint(3, -2));
        ASSERT_EQ(set.roiCount[0], 2);
        EXPECT_EQ(set.roiShape[0][1], ROI_SHAPE_POLYGON);
        ASSERT_EQ(set.roiPolygon[0][1].n, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(set.roiPolygon[0][1].points[i], Img(poly[i])) << i;
        EXPECT_EQ(view->selectedRoi, 1);
        EXPECT_EQ(gpWin->drawShape, 0);

        // A touch inside the rectangle selects it, a drag moves it by the image pixels dragged.
        view->DeselectROI();
        const QPoint from = (a * 3 + b) / 4, to = from + QPoint(40, 30);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
        EXPECT_EQ(view->selectedRoi, 0);
        const QPoint moved = Img(to) - Img(from);
        EXPECT_EQ(QRect(QPoint(r.x1, r.y1), QPoint(r.x2, r.y2)), QRect(Img(a), Img(b)).translated(moved));
        EXPECT_EQ(r.imageBox.x1, Img(a).x() + moved.x());
        TearDown();
    }
}

TEST_F(RoiStation, TheEditorsButtonsAndSlidersWorkOnTheSelectedRoi)
{
    gpWPara->displayDetail = 1;
    gpWin->drawShape = ROI_SHAPE_RECT;
    const QPoint a = At(gImageW / 4, gImageH / 4), b = At(gImageW / 2, gImageH / 2);
    QTest::mousePress(view, Qt::LeftButton, {}, a);
    QTest::mouseMove(view, b);
    QTest::mouseRelease(view, Qt::LeftButton, {}, b);
    CammerSingleton& set = *view->editSet;
    ASSERT_EQ(set.roiCount[0], 1);
    const ClustomRect before = set.roiRect[0][0];
    // The move button shifts it by one image pixel, the size button its top-left corner.
    view->moveRightButton->click();
    EXPECT_EQ(set.roiRect[0][0].x1, before.x1 + 1);
    view->add10Button->click();
    EXPECT_EQ(set.roiRect[0][0].y1, before.y1 - 1);
    view->partButton->click();
    EXPECT_EQ(view->editPart, 1);
    // The third slider writes the alarm area and previews the ROI.
    ASSERT_TRUE(view->areaSlider->isVisibleTo(view));
    view->areaSlider->setValue(321);
    EXPECT_EQ(set.roiPara3[0][0], 321);
    EXPECT_TRUE(gpWin->drawHintTimer->isActive());
    gpWPara->displayDetail = 0;
}
