// The ROI editor on a camera view: the pointer on the template source turned into image pixels and
// handed to the editor (RoiEditor), the editor's controls connected, and what the editor needs of
// the screen: the main window's tool choice, the view's scale and zoom, warnings and questions.
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "view/cammerwidget.h"
#include "view/drawroiwidget.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/slider.h"
#include "widgets/warnbox.h"

#include <QMouseEvent>

namespace {

// Presses, moves and releases of the template source, in image pixels. A press is passed on to
// the window unless it placed a copied ROI; moves and releases are always passed on.
class RoiPointer final : public ViewPointerEditor {
public:
    void Press(CammerWidget& view, QMouseEvent* event) override
    {
        event->setAccepted(!view.EditorPress(view.ImagePoint(event->position())));
    }
    void Move(CammerWidget& view, QMouseEvent* event) override
    {
        view.EditorMove(view.ImagePoint(event->position()));
        event->ignore();
    }
    void Release(CammerWidget& view, QMouseEvent* event) override
    {
        view.EditorRelease();
        event->ignore();
    }
};

RoiPointer roiPointer;

bool shownAlone(const CammerWidget& view) { return gpWin && view.camera == gpWin->shownCamera; }

}  // namespace

RoiScale CammerWidget::PointerScale() const
{
    RoiScale s;
    double sx = gpWin ? gpWin->imageScaleX : (gImageW > 0 ? double(width()) / gImageW : 1.0);
    double sy = gpWin ? gpWin->imageScaleY : (gImageH > 0 ? double(height()) / gImageH : 1.0);
    if (!(sx > 0))
        sx = 1.0;
    if (!(sy > 0))
        sy = 1.0;
    const double zoom = shownAlone(*this) && gpWin->zoomScale > 0 ? gpWin->zoomScale : 1.0;
    s.pictureX = sx;
    s.pictureY = sy;
    s.screenX = sx * zoom;
    s.screenY = sy * zoom;
    return s;
}

QPoint CammerWidget::ImagePoint(QPointF at) const
{
    const RoiScale s = PointerScale();
    double x = at.x(), y = at.y();
    if (shownAlone(*this)) {
        x -= gpWin->zoomOffsetX;
        y -= gpWin->zoomOffsetY;
    }
    // Truncated toward zero, as the touched image point is.
    return QPoint(int(x / s.screenX), int(y / s.screenY));
}

int& CammerWidget::EditDetect() { return gpWin ? gpWin->editDetect : ownTool.editDetect; }
int& CammerWidget::DrawShape() { return gpWin ? gpWin->drawShape : ownTool.drawShape; }
bool& CammerWidget::DrawFreehand() { return gpWin ? gpWin->drawFreehand : ownTool.drawFreehand; }
bool& CammerWidget::CopyAreaPending() { return gpWin ? gpWin->copyAreaPending : ownTool.copyAreaPending; }

void CammerWidget::EditorWarn(int message)
{
    if (gpWarnBox)
        gpWarnBox->ShowModal(gaLanStr[message][gLan]);
}

bool CammerWidget::EditorAsk(int message)
{
    if (!gpChooseBox)
        return false;
    gpChooseBox->setText(gaLanStr[message][gLan]);
    return gpChooseBox->exec() == 1;
}

void CammerWidget::ClosePolygon()
{
    // The panel's polygon button ends a polygon the same way (and relabels itself from drawShape).
    if (gpWin && gpWin->drawROIWidget && gpWin->shownCamera == camera)
        gpWin->drawROIWidget->SlotDrawPloygn();
    else
        SavePolygon();
}

void CammerWidget::ConnectEditorControls()
{
    connect(minWHSlider, &QAbstractSlider::valueChanged, this, &CammerWidget::SlotMinWH);
    connect(sensitivitySlider, &QAbstractSlider::valueChanged, this, &CammerWidget::SlotSensitivity);
    connect(areaSlider, &QAbstractSlider::valueChanged, this, &CammerWidget::SlotArea);
    connect(funcButton, &QPushButton::clicked, this, &CammerWidget::SlotChangeFunc);
    connect(graySwitchButton, &QPushButton::clicked, this, &CammerWidget::SlotChangeParaSow);
    connect(outNCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &CammerWidget::SlotOutN);
    connect(partButton, &QPushButton::clicked, this, [this] { SlotChangeObject(); });
    connect(add10Button, &QPushButton::clicked, this, [this] { SlotAdd10(); });
    connect(add1Button, &QPushButton::clicked, this, [this] { SlotAdd1(); });
    connect(sub1Button, &QPushButton::clicked, this, [this] { SlotSub1(); });
    connect(sub10Button, &QPushButton::clicked, this, [this] { SlotSub10(); });
    connect(nextRoiButton, &QPushButton::clicked, this, [this] { SlotNextROI(); });
    connect(moveUpButton, &QPushButton::clicked, this, [this] { SlotMoveT(); });
    connect(moveDownButton, &QPushButton::clicked, this, [this] { SlotMoveB(); });
    connect(moveLeftButton, &QPushButton::clicked, this, [this] { SlotMoveL(); });
    connect(moveRightButton, &QPushButton::clicked, this, [this] { SlotMoveR(); });
    connect(moveAllButton, &QPushButton::clicked, this, [this] { SlotMoveAll(); });
    for (int i = 0; i < 8; ++i)
        connect(cavityCheck[i], &QCheckBox::clicked, this, [this, i] { SlotClickCheckBox(i); });
    pointerEditor = &roiPointer;
}
