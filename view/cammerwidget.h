#pragma once
// The view of one camera slot, and the home of everything that belongs to that camera: its frame
// buffers, its two ROI parameter sets with their masks, its templates and ignore maps, its
// inspection engine, the results of its last inspection and the state of its ROI editor. The main
// window makes eight, one per slot, and keeps them for the life of the process.
//
// Groups of members follow the object's roles; the camera operations, frame buffers, results,
// templates and child controls are added by their own parts of the station at the places marked.
#include "camera/cameracore.h"
#include "engine/cammerdata.h"
#include "support/shapes.h"

#include <QPoint>
#include <QWidget>

#include <opencv2/core.hpp>

class CammerRecong;
class CammerSingleton;
class MoJuWizard;

// What a press on the view started.
enum { POINTER_IDLE = 0, POINTER_DRAW = 1, POINTER_MOVE = 2, POINTER_RESIZE = 3, POINTER_START = 5 };
// What the move buttons move.
enum { MOVE_ONE = 0, MOVE_HIDDEN = 1, MOVE_ALL = 2 };

class CammerWidget : public QWidget, public CameraCore, public CammerData {
    Q_OBJECT
public:
    // The view of camera slot `camera` (0..7). Built completely for slot 0 and for every slot whose
    // camera opened; another slot stops after the camera open attempt (see BuildComplete).
    CammerWidget(MoJuWizard* parent, int camera);
    ~CammerWidget() override;

    // The part of the construction that a view in use needs beyond its camera: work images,
    // editor controls, templates, ignore maps, the two ROI parameter sets (the set in use loaded
    // from PARAM.db, its masks into activeMask) and the inspection engine. The constructor calls it
    // for slot 0 and for opened cameras; the main window calls it for every view a station shows
    // without a camera of its own. A second call does nothing.
    void BuildComplete();
    bool IsComplete() const { return complete_; }

    // A lost camera's last verdict no longer counts.
    void ClearResult() override { resultOk = 0; }

public slots:
    // The mirror switches of the settings screen (camera/cameraparams.cpp).
    void SetHMirror() { CameraCore::SetHMirror(); }
    void SetVMirror() { CameraCore::SetVMirror(); }

public:

    // 1. Identity and links (the slot, `camera`, is CameraCore's)
    int cameraGroup = 0;  // 0 for slots below gNumberOfCameraDivisions, else 1
    CammerSingleton* activeSet = nullptr;  // ROI set in force for inspection
    CammerSingleton* editSet = nullptr;    // working copy of the ROI editor (empty until the panel fills it)
    CammerRecong* recognizer = nullptr;    // the camera's inspection engine, built on activeSet

    // 2. Camera driver state: the maker handles, the V4L2 decoder and filters, the grab thread and
    //    the camera operations are CameraCore's (camera/cameracore.h).

    // 3. ROI masks: 8-bit, the size of the ROI's image box, 255 inside the shape; empty at start.
    cv::Mat activeMask[8][50];
    cv::Mat editMask[8][50];

    // 4. Frame buffers: liveImage, convertImage, colorImage and the Daheng raw buffer are
    //    CameraCore's (AllocateCameraBuffers) [view object: the others]
    // 5. Results of the last inspection: resultOk, roiOk, roiValue, roiDetail, alarmMap, testShown
    //    are CammerData's (engine/cammerdata.h), as are the work, fail and mono images
    // 6. Templates, recent NG pictures, ignore maps [view object]; templateImage, templateValid,
    //    templateCount, templateIndex and ignoreMap are CammerData's

    // 7. ROI editor state (positions in image pixels; the view converts pointer positions)
    int grabHandle = -1;           // handle of the selected shape under the pointer (PtInCtrl)
    int pointerMode = POINTER_IDLE;
    bool shapeDrag = false;        // a rectangle or circle operation is under way
    ClustomRect drawRect;          // the rectangle being drawn, or a copy of the selected one
    Circle drawCircle;             // the circle being drawn, or a copy of the selected one
    QPoint lastPoint;
    QPoint currentPoint;
    QPoint hitPoint;               // where the last hit test found a ROI
    QPoint polyPoints[RePolygon::kMaxPoints];  // the polygon being drawn
    int polyCount = 0;
    bool polyEditing = false;
    bool pressed = false;
    bool grayBandUpper = false;    // spot ROI: the first slider edits the upper grey bound
    int editPart = 0;              // part of the selected ROI that the size buttons change
    int moveMode = MOVE_ONE;
    int selectedRoi = -1;          // ROI of editSet selected in the editor, -1 none
    int lastSelectedRoi = -1;

    // 8. Child controls [ROI editor]

private:
    bool complete_ = false;
};
