// The main window's own screen logic: the layout of the camera views (grid or one camera alone),
// the zoom and pan of the view shown alone with its seven buttons, the navigation slots of the menu
// bar, and the closing of the keypads on presses.
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/screens.h"
#include "core/viewlayout.h"
#include "core/wizardpara.h"
#include "network/cnt_net.h"
#include "run/iostatuswidget.h"
#include "statistics/statisticswidget.h"
#include "support/imagegeometry.h"
#include "view/cammerwidget.h"
#include "widgets/colorbutton.h"
#include "widgets/indexbutton.h"
#include "widgets/numberinput.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int kFoldBackMs = 30000;  // the zoom buttons fold back this long after the last press
constexpr int kZoomButtonSize = 70;
constexpr int kZoomButtonPitch = 75;
constexpr int kZoomButtonsTop = 300;

bool Shown(const QWidget* w) { return w && w->isVisible(); }

}  // namespace

void MoJuWizard::CreateZoomButtons()
{
    struct Button {
        ColorButton** field;
        int picture;  // index into gpPixmapMove
        void (MoJuWizard::*slot)();
        bool repeat;
    };
    const Button buttons[] = {
        {&enlargeButton, 5, &MoJuWizard::MEnlargeScale, true},
        {&recoveryButton, 0, &MoJuWizard::MRecovery, false},
        {&reduceButton, 6, &MoJuWizard::MReductionScale, true},
        {&moveUpButton, 1, &MoJuWizard::SlotMoveT, true},
        {&moveDownButton, 2, &MoJuWizard::SlotMoveB, true},
        {&moveLeftButton, 3, &MoJuWizard::SlotMoveL, true},
        {&moveRightButton, 4, &MoJuWizard::SlotMoveR, true},
    };
    // One column at the left edge from y 300. A screen too low for it (768 pixels: the last two
    // buttons would lie behind the IO strip and below the screen) gets the column moved up, so
    // every button can be touched.
    const int strip = gShowW > 1024 ? 180 : 50;
    const int top = qMax(0, qMin(kZoomButtonsTop, gShowH - strip - 7 * kZoomButtonPitch));
    int y = top;
    for (const Button& b : buttons) {
        const QPixmap* picture = gpPixmapMove[b.picture];
        auto* button = new ColorButton(picture ? *picture : QPixmap(), this);
        button->setGeometry(5, y, kZoomButtonSize, kZoomButtonSize);
        if (b.repeat)
            button->SetRepeat();
        connect(button, &QPushButton::clicked, this, b.slot);
        button->hide();
        *b.field = button;
        y += kZoomButtonPitch;
    }
    scaleTimer = new QTimer(this);
    connect(scaleTimer, &QTimer::timeout, this, &MoJuWizard::MTimerScale);
}

void MoJuWizard::ChangeCammer()
{
    zoomOffsetX = zoomOffsetY = 0;
    zoomScale = 1.0;
    const int count = qBound(1, numCamera, 8);
    if (count == 1)
        shownCamera = 0;
    else if (shownCamera < 0 || shownCamera > count)
        shownCamera = count;  // no such camera: all of them

    QRect cell;
    if (count == 1 || shownCamera != count) {
        // One camera fills the screen; the others are hidden.
        cell = QRect(0, 0, gShowW, gShowH);
        for (int k = 0; k < count; ++k) {
            if (!cammerWidget[k])
                continue;
            if (k == shownCamera) {
                cammerWidget[k]->setGeometry(cell);
                cammerWidget[k]->show();
            } else {
                cammerWidget[k]->hide();
            }
        }
        MShowHide(1);
    } else {
        // The grid; views of slots above the count are left as they are.
        const QVector<QRect> cells = viewlayout::GridCells(count, gShowW, gShowH);
        for (int k = 0; k < count; ++k) {
            if (!cammerWidget[k])
                continue;
            cammerWidget[k]->setGeometry(cells[k]);
            cammerWidget[k]->show();
        }
        cell = cells[0];
        MShowHide(0);
    }
    imageScaleX = gImageW > 0 ? float(cell.width()) / float(gImageW) : 1.0f;
    imageScaleY = gImageH > 0 ? float(cell.height()) / float(gImageH) : 1.0f;
    cellScaleX = gShowW > 0 ? float(cell.width()) / float(gShowW) : 1.0f;
    cellScaleY = gShowH > 0 ? float(cell.height()) / float(gShowH) : 1.0f;
    update();
}

void MoJuWizard::MShowHide(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    zoomButtons = mode;
    for (ColorButton* b : {enlargeButton, recoveryButton, reduceButton, moveUpButton, moveDownButton, moveLeftButton,
                           moveRightButton}) {
        if (!b)
            continue;
        const bool visible = mode == 2 || (mode == 1 && b == enlargeButton);
        b->setVisible(visible);
        if (visible)
            b->raise();  // above the view
    }
}

void MoJuWizard::MScale(int delta)
{
    const viewlayout::Zoom now{zoomScale, zoomOffsetX, zoomOffsetY};
    // The step keeps the touched point of the picture where it is on the screen. The touch is held
    // in image pixels; the view shown alone fills the screen, so its screen point follows from the
    // zoom in force.
    const QPointF centre = viewlayout::ImageToScreen(now, QPointF(touchImageX, touchImageY), QSizeF(gImageW, gImageH),
                                                     QSizeF(gShowW, gShowH));
    const viewlayout::Zoom next = viewlayout::ZoomStep(now, delta, centre);
    zoomScale = next.scale;
    zoomOffsetX = next.offsetX;
    zoomOffsetY = next.offsetY;
    update();
}

void MoJuWizard::SlotMove(int dx, int dy)
{
    if (zoomScale <= 1.0)
        return;
    zoomOffsetX += dx * zoomScale;
    zoomOffsetY += dy * zoomScale;
    update();
}

void MoJuWizard::MEnlargeScale()
{
    scaleTimer->start(kFoldBackMs);
    if (zoomButtons == 1)
        MShowHide(2);  // the first press only unfolds the other buttons
    else if (zoomButtons == 2)
        MScale(1);
}

void MoJuWizard::MRecovery()
{
    scaleTimer->start(kFoldBackMs);
    MScale(0);
}

void MoJuWizard::MReductionScale()
{
    scaleTimer->start(kFoldBackMs);
    MScale(-1);
}

void MoJuWizard::MTimerScale()
{
    scaleTimer->stop();
    if (zoomButtons == 2)
        MShowHide(1);  // the zoom stays
}

void MoJuWizard::SlotMoveT()
{
    scaleTimer->start(kFoldBackMs);
    SlotMove(0, -1);
}

void MoJuWizard::SlotMoveB()
{
    scaleTimer->start(kFoldBackMs);
    SlotMove(0, 1);
}

void MoJuWizard::SlotMoveL()
{
    scaleTimer->start(kFoldBackMs);
    SlotMove(-1, 0);
}

void MoJuWizard::SlotMoveR()
{
    scaleTimer->start(kFoldBackMs);
    SlotMove(1, 0);
}

bool MoJuWizard::ScreenOpen(bool dialogs) const
{
    return Shown(wizardParaWidget) || Shown(drawROIWidget) ||
           (dialogs && (Shown(widgetChangeCamera) || Shown(customIONameWidget)));
}

void MoJuWizard::SlotReturn()
{
    if (ScreenOpen(false))
        return;
    if (numCamera == 1) {
        // The one camera stays alone on the screen, back at zoom 1.0.
        shownCamera = 0;
        zoomOffsetX = zoomOffsetY = 0;
        zoomScale = 1.0;
        update();
        return;
    }
    shownCamera = numCamera;
    ChangeCammer();
}

void MoJuWizard::SlotHelp()
{
    if (!helpWidget)
        return;
    helpWidget->show();
    helpWidget->raise();
}

void MoJuWizard::SlotShowStatisticsWidget()
{
    // The statistics screen exists only with result statistics on.
    if (!gisUseStatistics || !statisticsWidget)
        return;
    statisticsWidget->show();
    statisticsWidget->raise();
}

void MoJuWizard::SlotSystemPara()
{
    if (!wizardParaWidget || ScreenOpen(true))
        return;
    // The maintenance level lasts for one visit of the settings: the pages that need it ask for
    // the code again.
    if (accessLevel == ACCESS_ADVANCED)
        accessLevel = gpWPara && gpWPara->isPswUsed ? ACCESS_PRIMARY : ACCESS_UNLOGGED;
    if (CheckPassword() == 0 || viewState == VIEW_ALARM)
        return;
    // The settings screen edits a copy of the live record.
    *gpWParaBak = *gpWPara;
    // The link's card settings, MAC addresses and host name in force into its working copy.
    if (gpNet)
        gpNet->editNetCard = gpNet->netCard;
    if (indexButton)
        indexButton->SlotShowHideTimeout();
    wizardParaWidget->show();
    wizardParaWidget->raise();
}

void MoJuWizard::SlotAdjustArea()
{
    if (!drawROIWidget || ScreenOpen(true) || viewState == VIEW_ALARM)
        return;
    if (CheckPassword() == 0)
        return;
    viewState = groupView[0] = groupView[1] = VIEW_REVIEW;
    if (indexButton)
        indexButton->SlotShowHideTimeout();
    if (ioStatusWidget)
        ioStatusWidget->hide();
    drawROIWidget->Reset(false);
    // [automatic area] With the automatic-area setting, a camera shown alone without ROIs in the
    // detection being edited is offered a generated region.
    OfferAutomaticRegion(editDetect);
    // [mould numbers] The cavity check boxes of that camera shown from detection 1.
}

void MoJuWizard::SlotDrawHint()
{
    drawHintTimer->stop();
    update();
}

bool MoJuWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (gpNumPad && gpNumPad->isVisible() && watched != gpNumPad)
            gpNumPad->hide();
        if (gpNumCharPad && gpNumCharPad->isVisible() && watched != gpNumCharPad)
            gpNumCharPad->hide();
    }
    return QWidget::eventFilter(watched, event);  // never consumed
}

void MoJuWizard::mouseReleaseEvent(QMouseEvent* event)
{
    setFocus(Qt::OtherFocusReason);  // an entry field loses its focus
    QWidget::mouseReleaseEvent(event);
}

void MoJuWizard::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Qt::black);
}
