// The pointer on a camera view (a touch screen seen as a mouse): outside editing a press wakes the
// menu bar, picks a camera out of the grid and starts a pan of the view shown alone; dragging pans
// a zoomed live view. On the template source the ROI editor takes the pointer over.
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "support/imagegeometry.h"
#include "view/cammerwidget.h"
#include "view/drawroiwidget.h"
#include "view/viewsource.h"
#include "widgets/colorbutton.h"
#include "widgets/indexbutton.h"
#include "widgets/numberinput.h"

#include <QMouseEvent>
#include <QTimer>

namespace {

constexpr int kMenuBarHideMs = 120000;

bool shownAlone(const CammerWidget& view) { return gpWin && view.camera == gpWin->shownCamera; }

}  // namespace

void CammerWidget::MUpdateXYV(int x, int y)
{
    if (!gpWin || gImageW <= 0 || gImageH <= 0 || gShowW <= 0 || gShowH <= 0 || gpWin->zoomScale <= 0)
        return;
    gpWin->touchImageX = int(gImageW * (x - gpWin->zoomOffsetX) / (gShowW * gpWin->zoomScale));
    gpWin->touchImageY = int(gImageH * (y - gpWin->zoomOffsetY) / (gShowH * gpWin->zoomScale));
    const int ix = gpWin->touchImageX, iy = gpWin->touchImageY;
    if (showImage && ix >= 0 && ix < gImageW && iy >= 0 && iy < gImageH) {
        const size_t at = size_t(iy) * size_t(gImageW) + size_t(ix);
        gpWin->touchPixel = gisColor ? int(reinterpret_cast<const quint32*>(showImage)[at] & 0xFFFFFFu) : showImage[at];
    }
}

void CammerWidget::mousePressEvent(QMouseEvent* event)
{
    if (!gpWin) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    // 1. The view shown alone: the start of a pan and the touched image point.
    if (shownAlone(*this)) {
        gpWin->panLastX = at.x();
        gpWin->panLastY = at.y();
        MUpdateXYV(at.x(), at.y());
    }
    // 2.-3. The menu bar: kept up for two minutes after the last touch; on the live or result view
    // the first touch only brings it back.
    IndexButton* bar = gpWin->indexButton;
    if (bar && bar->hideTimer)
        bar->hideTimer->start(kMenuBarHideMs);
    if (bar && (gpWin->viewState == VIEW_LIVE || gpWin->viewState == VIEW_RESULT)) {
        if (bar->isHidden()) {
            bar->show();
            bar->raise();
            if (gpNumPad)
                gpNumPad->HideUpdate();
            return;
        }
        bar->checkShowHide();
    }
    // 4. A slot not in use does nothing more.
    if (camera >= numCamera) {
        QWidget::mousePressEvent(event);
        return;
    }
    // 5. In the grid a press shows this camera alone.
    if (gpWin->shownCamera == numCamera) {
        gpWin->shownCamera = camera;
        gpWin->ChangeCammer();
        // In the alarm view on the live source the panel's camera follows.
        if (gpWin->viewState == VIEW_ALARM && gSource == SOURCE_LIVE && gpWin->drawROIWidget)
            gpWin->drawROIWidget->cameraCombo->setCurrentIndex(camera);
        QWidget::mousePressEvent(event);
        return;
    }
    // 6. Only the template source is edited.
    if (gSource != SOURCE_TEMPLATE) {
        setCursor(Qt::ArrowCursor);
        QWidget::mousePressEvent(event);
        return;
    }
    if (pointerEditor)
        pointerEditor->Press(*this, event);
    else
        QWidget::mousePressEvent(event);
}

void CammerWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!gpWin) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    if (shownAlone(*this))
        MUpdateXYV(at.x(), at.y());
    if (camera >= numCamera) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Panning the zoomed live view with all zoom and pan buttons out.
    if ((gSource == SOURCE_LIVE || gSource == SOURCE_NONE) && gpWin->zoomButtons == 2 && gpWin->zoomScale > 1.1 &&
        (event->buttons() & Qt::LeftButton)) {
        gpWin->zoomOffsetX += at.x() - gpWin->panLastX;
        gpWin->zoomOffsetY += at.y() - gpWin->panLastY;
        gpWin->panLastX = at.x();
        gpWin->panLastY = at.y();
        update();
    }
    if (gSource == SOURCE_TEMPLATE && pointerEditor)
        pointerEditor->Move(*this, event);
    else
        QWidget::mouseMoveEvent(event);
}

void CammerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (gpWin && camera < numCamera && gSource == SOURCE_TEMPLATE && pointerEditor)
        pointerEditor->Release(*this, event);
    else
        QWidget::mouseReleaseEvent(event);
}
