#include "view/cammerwidget.h"

#include "camera/camerahost.h"
#include "camera/cameraid.h"
#include "camera/cameraloss.h"
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "engine/cammerrecongnize.h"
#include "network/cnt_net.h"
#include "support/imagegeometry.h"
#include "view/templatefiles.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/kitfont.h"
#include "widgets/slider.h"

#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// Zeroed buffers whose pages the system hands out only once they are written, so that pictures
// that are never taken (an empty recent NG ring, an unused template slot) cost no memory.
unsigned char* zeroedPages(size_t bytes) { return bytes ? static_cast<unsigned char*>(std::calloc(bytes, 1)) : nullptr; }

int detectionsInUse() { return std::clamp(gDNum, 0, 8); }

// A picture just written is announced to the network client while one is connected.
void announcePicture(const QString& path)
{
    if (gpWPara && gpWPara->cntNet && gpNet && gpNet->serverOpen && gpNet->clientAlive)
        gpNet->CNT_SendTempPic(QFileInfo(path).absoluteFilePath());
}

// An empty ROI set, byte for byte what CammerSingleton(camera) makes (every count, shape and flag
// zero), but made of zeroed pages that the system hands out only once written: a set holds a
// polygon of 8096 points for each of its 400 ROIs, and the ROIs a camera does not use cost no
// memory (the edit set none until the ROI panel first copies the set in use over it). The sets are
// plain records that need no constructor run (trivially copyable, trivial destructor).
CammerSingleton* emptySet(int camera)
{
    static_assert(std::is_trivially_copyable_v<CammerSingleton> && std::is_trivially_destructible_v<CammerSingleton>);
    auto* set = static_cast<CammerSingleton*>(std::calloc(1, sizeof(CammerSingleton)));
    if (!set)
        throw std::bad_alloc();
    set->camera = camera;
    return set;
}

}  // namespace

CammerWidget::CammerWidget(MoJuWizard* parent, int cam) : QWidget(parent), CameraCore(cam)
{
    // 1. Masks, drawing shapes and points start default-constructed (empty, zero).
    // 2. The slot and its group.
    camera = cam;
    cameraGroup = camera >= gNumberOfCameraDivisions ? 1 : 0;

    // 3. [camera filters] V4L2 filter texts from this camera's contrast, gamma and sharpness.
    BuildFilterTexts(cameraHost().liveRecord());

    // 4. Pointer tracking, the layout's size policy; the main window places and shows the view.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    hide();

    // 5.-6. [frame buffers] Newest, scratch and Daheng raw buffers of the camera; the shown picture
    // and its RGB32 display copy.
    AllocateCameraBuffers();
    if (gColorLen > 0 && gImageLen > 0) {
        showImage = zeroedPages(size_t(gColorLen));
        showRGBA = new unsigned char[size_t(gImageLen) * 4];
        showQImage = QImage(showRGBA, gImageW, gImageH, gImageW * 4, QImage::Format_RGB32);
    }
    lastSelectedRoi = -1;
    selectedRoi = -1;
    meanGray = 0;

    // 7. [camera open] The camera of this slot is opened here; an opened camera is counted.
    threadParent = this;
    CameraOpen();
    const bool opened = cameraHost().cameraOpened(camera);
    if (opened)
        ++numCamera;
    // A slot whose camera did not open stops here; slot 0 always goes on (the station without
    // cameras runs on it).
    if (!opened && camera > 0)
        return;
    BuildComplete();
}

CammerWidget::~CammerWidget()
{
    delete recognizer;  // it refers to the sets
    std::free(editSet);
    std::free(activeSet);
    showQImage = QImage();
    std::free(showImage);
    delete[] showRGBA;
    for (auto& ring : recentNgImage)
        for (unsigned char* picture : ring)
            std::free(picture);
}

void CammerWidget::BuildComplete()
{
    if (complete_)
        return;
    complete_ = true;

    // 8. [work images] Work and fail images (with the other inspection buffers: alarm map, ignore
    // maps and template slots of the detections in use, the mono plane of a colour station);
    // editor state to idle.
    AllocateInspectionBuffers(detectionsInUse());
    grabHandle = -1;
    pointerMode = POINTER_IDLE;
    shapeDrag = false;
    polyCount = 0;
    polyEditing = false;
    pressed = false;

    // 9. [editor controls] Sliders, function and move buttons, output combo, cavity boxes.
    MakeEditorControls();

    // 10. [alarm map and results]
    resultOk = 1;
    alarmBlink = 0;
    // A camera of a station with cameras that did not open has no verdict to give but NG.
    if (gCameraID != MAKER_NONE && !cameraHost().cameraOpened(camera))
        resultOk = 0;

    // 11. [templates] Template pictures of every detection in use.
    for (int d = 0; d < detectionsInUse(); ++d) {
        reTrainPending[d] = false;
        templatefiles::LoadTemplates(*this, camera, d);
    }
    // 12. [recent NG pictures]
    MakeRecentNgBuffers();
    // 13. [ignore points]
    LoadIgnorePoint();

    // 14. The ROI parameter sets: the set in use loaded from PARAM.db (its masks into activeMask),
    // the editing copy empty.
    activeSet = emptySet(camera);
    activeSet->LoadDatafromFile(this);
    editSet = emptySet(camera);
    // [editor links] The ROI editor works on the edit set and its masks.
    links = RoiEditorLinks{editSet, editMask, activeSet, activeMask, roiValue, ignoreMap};

    // 15. [inspection engine] recognizer on activeSet and this view.
    recognizer = new CammerRecong(activeSet, this);
    // 16. [camera start] Acquisition of an opened camera.
    CameraStart();
    // 17. [shared frame] The display image registered with the network link.
    if (gpWPara && gpWPara->cntNetVideoType == VIDEO_CAMERA && cameraHost().cameraOpened(camera) && gpWPara->cntNet &&
        gpNet && gpNet->serverOpen && showRGBA)
        gpNet->CNT_AddUseMemory(camera, gImageW, gImageH, showRGBA);

    // 18. The alarm blink.
    alarmBlinkTimer = new QTimer(this);
    connect(alarmBlinkTimer, &QTimer::timeout, this, &CammerWidget::TimerShowAlarm);
    moveMode = MOVE_ONE;
    grayBandUpper = false;
}

void CammerWidget::MakeEditorControls()
{
    const bool large = gShowW > 1024;
    minWHSlider = new Slider(0, 10, 1, 25, this, QString());
    sensitivitySlider = new Slider(0, 255, 1, 25, this, QString());
    areaSlider = new Slider(0, 1000, 1, 50, this, QString());
    funcLabel = new QLabel(gaLanStr[2][gLan], this);
    funcLabel->setFont(KitFont(large ? 30 : 16));
    {
        QPalette pal = funcLabel->palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setColor(group, QPalette::WindowText, Qt::green);
        funcLabel->setPalette(pal);
    }
    funcButton = new ColorButton(QString(), this, 3);
    graySwitchButton = new ColorButton(gaLanStr[3][gLan], this, 3);
    outNCombo = new ComboBox(this);
    for (int i = 0; i < 4; ++i)
        outNCombo->addItem(QStringLiteral("N%1").arg(i + 1), i);
    outNCombo->setFont(KitFont(large ? 20 : 12));
    outNCombo->setItemHeight(50);
    partButton = new ColorButton(QString(), this, 3);
    ColorButton** sizeButtons[] = {&add10Button, &add1Button, &sub1Button, &sub10Button};
    for (ColorButton** b : sizeButtons) {
        *b = new ColorButton(QString(), this, 3);
        (*b)->SetRepeat();
    }
    nextRoiButton = new ColorButton(gaLanStr[4][gLan], this, 3);
    ColorButton** moveButtons[] = {&moveUpButton, &moveDownButton, &moveLeftButton, &moveRightButton};
    for (int i = 0; i < 4; ++i) {
        ColorButton*& b = *moveButtons[i];
        b = new ColorButton(gaLanStr[5 + i][gLan], this, 4);
        b->SetRepeat();
        if (large)
            b->setGeometry(300 + 210 * i, gShowH - 80, 200, 75);
        else
            b->setGeometry(380 + 55 * i, gShowH - 35, 50, 30);
    }
    moveAllButton = new ColorButton(QString(), this, 4);
    if (large)
        moveAllButton->setGeometry(1140, gShowH - 80, 220, 75);
    else
        moveAllButton->setGeometry(600, gShowH - 35, 70, 30);
    for (int i = 0; i < 8; ++i) {
        cavityCheck[i] = new CheckBox(this, gaLanStr[460 + i][gLan]);
        if (large)
            cavityCheck[i]->setGeometry(450 + 155 * i, 35, 120, 75);
        else
            cavityCheck[i]->setGeometry(600 + 55 * i, gShowH - 35, 50, 30);
    }
    // [editor slots] The ROI editor connects the controls to its slots.
    ConnectEditorControls();
    for (QWidget* c : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        c->hide();
}

void CammerWidget::MakeRecentNgBuffers()
{
    recentNgIndex = 0;
    for (int d = 0; d < detectionsInUse(); ++d) {
        recentNgCount[d] = 0;
        noCheck[d] = false;
        for (unsigned char*& picture : recentNgImage[d])
            if (!picture)
                picture = zeroedPages(size_t(std::max<qint64>(gColorLen, 0)));
    }
}

void CammerWidget::LoadIgnorePoint()
{
    templatefiles::LoadIgnorePoint(*this, camera, detectionsInUse());
}

bool CammerWidget::SaveIgnorePoint(int d)
{
    if (d < 0 || d >= detectionsInUse() || !ignoreMap[d])
        return false;
    const bool saved = templatefiles::SaveIgnorePoint(*this, camera, d);
    if (saved)
        announcePicture(templatefiles::IgnorePointPath(camera, d));
    ShowImageChanged();
    return saved;
}

bool CammerWidget::SaveReTrainImage(int d)
{
    if (d < 0 || d >= detectionsInUse() || !workImage || !failImage || !showImage || !templateImage[d][0])
        return false;
    if (gCameraID != MAKER_NONE && CameraLost(camera))
        return false;
    const size_t len = size_t(gColorLen);
    std::memcpy(failImage, workImage, len);
    std::memcpy(showImage, failImage, len);
    std::memcpy(templateImage[d][0], failImage, len);
    const bool saved = templatefiles::SaveTemplate(*this, camera, d, 0);
    if (saved)
        announcePicture(templatefiles::TemplatePath(camera, d, 0));
    ShowImageChanged();
    return saved;
}

void CammerWidget::TimerShowAlarm()
{
    if (resultOk == 1) {
        alarmBlink = 0;
        alarmBlinkTimer->stop();
    } else {
        alarmBlink = alarmBlink == 1 ? 0 : 1;
    }
    update();
}

bool CammerWidget::ShownAsLost() const
{
    return gCameraID != MAKER_NONE && camera < numCamera && CameraLost(camera);
}
