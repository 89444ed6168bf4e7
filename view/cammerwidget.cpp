#include "view/cammerwidget.h"

#include "camera/camerahost.h"
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "engine/cammerrecongnize.h"
#include "view/templatefiles.h"

#include <algorithm>

CammerWidget::CammerWidget(MoJuWizard* parent, int cam) : QWidget(parent), CameraCore(cam)
{
    // Masks, drawing shapes and points start default-constructed (empty, zero).
    camera = cam;
    cameraGroup = camera >= gNumberOfCameraDivisions ? 1 : 0;

    // [camera filters] V4L2 filter texts from this camera's contrast, gamma and sharpness.
    BuildFilterTexts(cameraHost().liveRecord());

    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    hide();

    // [frame buffers] Newest, scratch, shown and display buffers of the camera.
    AllocateCameraBuffers();

    lastSelectedRoi = -1;
    selectedRoi = -1;

    // [camera open] The camera of this slot is opened here; an opened camera is counted.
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
    delete editSet;
    delete activeSet;
}

void CammerWidget::BuildComplete()
{
    if (complete_)
        return;
    complete_ = true;

    // [work images] Work and fail images; editor state to idle. The inspection buffers (work, fail
    // and mono images, alarm map, ignore maps, and template slots for the detections in use).
    AllocateInspectionBuffers(gDNum);
    grabHandle = -1;
    pointerMode = POINTER_IDLE;
    shapeDrag = false;
    polyCount = 0;
    polyEditing = false;
    pressed = false;

    // [editor controls] Sliders, function and move buttons, output combo, cavity boxes.
    // [alarm map and results]
    // [templates] Template pictures of every detection.
    for (int d = 0; d < std::min(gDNum, 8); ++d)
        templatefiles::LoadTemplates(*this, camera, d);
    // [recent NG pictures]
    // [ignore points]
    templatefiles::LoadIgnorePoint(*this, camera, gDNum);

    // The ROI parameter sets: the set in use loaded from PARAM.db (its masks into activeMask), the
    // editing copy empty.
    activeSet = new CammerSingleton(camera);
    activeSet->LoadDatafromFile(this);
    editSet = new CammerSingleton(camera);

    // [inspection engine] recognizer on activeSet and this view.
    recognizer = new CammerRecong(activeSet, this);
    // [camera start] Acquisition of an opened camera.
    CameraStart();
    // [shared frame] The display image registered with the network link.

    moveMode = MOVE_ONE;
    grayBandUpper = false;
}
