#pragma once
// The view of one camera slot, and the home of everything that belongs to that camera: its frame
// buffers, its two ROI parameter sets with their masks, its templates and ignore maps, its
// inspection engine, the results of its last inspection and the state of its ROI editor. The main
// window makes eight, one per slot, and keeps them for the life of the process.
//
// The camera operations and their buffers come from CameraCore, the engine's frames, templates,
// ignore maps and results from CammerData; both are bases, so their members are the view's own
// (CammerWidget::liveImage, CammerWidget::roiDetail, ...). Painting: view/viewrender.cpp.
#include "camera/cameracore.h"
#include "engine/cammerdata.h"
#include "support/shapes.h"
#include "view/roieditor.h"
#include "view/viewrender.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <opencv2/core.hpp>

class CammerRecong;
class CammerSingleton;
class CheckBox;
class ColorButton;
class ComboBox;
class MoJuWizard;
class QLabel;
class QMouseEvent;
class QTimer;
class Slider;

// The ROI editor's handling of the pointer on the template source (the view shown alone on the ROI
// screen). The view does the rest itself (menu bar, camera choice in the grid, pan, touched point)
// and hands these presses, moves and releases over when an editor is installed.
class ViewPointerEditor {
public:
    virtual ~ViewPointerEditor() = default;
    virtual void Press(CammerWidget& view, QMouseEvent* event) = 0;
    virtual void Move(CammerWidget& view, QMouseEvent* event) = 0;
    virtual void Release(CammerWidget& view, QMouseEvent* event) = 0;
};

class CammerWidget : public QWidget, public CameraCore, public CammerData, public RoiEditor {
    Q_OBJECT
public:
    // The view of camera slot `camera` (0..7). Built completely for slot 0 and for every slot whose
    // camera opened; another slot stops after the camera open attempt (see BuildComplete).
    CammerWidget(MoJuWizard* parent, int camera);
    ~CammerWidget() override;

    // The part of the construction that a view in use needs beyond its camera: work images,
    // editor controls, alarm map, templates, recent NG pictures, ignore maps, the two ROI
    // parameter sets (the set in use loaded from PARAM.db, its masks into activeMask), the
    // inspection engine, the start of the camera and the blink timer. The constructor calls it for
    // slot 0 and for opened cameras; the main window calls it for every other view it shows (a
    // station without cameras, a camera that did not open below the count). A second call does
    // nothing.
    void BuildComplete();
    bool IsComplete() const { return complete_; }

    // Loads ignoreMap of every detection in use from its file (nothing ignored when the file is
    // missing or has another size).
    void LoadIgnorePoint();
    // Writes ignoreMap[d] to ./cammer<c><d>/ignorepoint.bmp (8-bit, grey colour table); false when
    // it could not be written.
    bool SaveIgnorePoint(int d) override;
    // Takes the frame in workImage as template 0 of detection d: into failImage, showImage and the
    // template buffer, and into ./cammer<c><d>/template0.bmp. Refused (false, nothing changed)
    // while the camera is lost, so no template is made of a stale picture.
    bool SaveReTrainImage(int d);
    // The NG/OK picture archive (run/failimage.cpp): the annotated picture of the last inspection of
    // detection d into its slot (kind 0 NG, 1 OK), and the alarm-release line stamped onto it by the
    // detection's result state.
    void SaveFailImage(int detect, int kind);
    void UpdateFailImage(int detect, int kind);

    // The touched image point of a press or move at (x, y) on the view shown alone:
    // MoJuWizard::touchImageX/Y and, inside the image, the pixel under it (touchPixel).
    void MUpdateXYV(int x, int y);

    // showImage was written: the next paint converts and scales it again. Repaints once (coalesced).
    void ShowImageChanged();
    // Copies a picture of gColorLen bytes into showImage and repaints.
    void ShowPicture(const unsigned char* picture);

    // The camera of a slot in use that did not open or was lost: shown as lost and judged NG.
    bool ShownAsLost() const;

    // A lost camera's last verdict no longer counts.
    void ClearResult() override { resultOk = 0; }

    // Draws the view as it would paint now into `painter` (the widget's own paint, and pictures of
    // it for tests).
    void Render(QPainter& painter, const ViewScene& scene);

public slots:
    // The alarm overlay's blink: on and off every second while the last verdict is NG; the first
    // tick after an OK verdict switches it off and stops the timer.
    void TimerShowAlarm();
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

    // 4. Frame buffers, made once and never freed while the view lives. liveImage, convertImage,
    //    colorImage and the Daheng raw buffer are CameraCore's; workImage, failImage, monoImage
    //    (colour stations) and alarmMap are CammerData's.
    unsigned char* showImage = nullptr;  // gColorLen, the picture the view shows
    unsigned char* showRGBA = nullptr;   // gImageLen x 4: the shown picture as RGB32, overlays burnt in
    QImage showQImage;                   // RGB32 picture over showRGBA (no copy)

    // 5. Results of the last inspection: resultOk, roiOk, roiValue, roiDetail, alarmMap and
    //    testShown are CammerData's.
    int meanGray = 0;                    // mean grey level of the last frame taken
    int alarmBlink = 0;                  // alarm overlay: 0 off, 1 on
    QTimer* alarmBlinkTimer = nullptr;   // runs TimerShowAlarm (started at 1000 ms on an alarm)

    // 6. Templates, recent NG pictures, ignore maps, per-detection flags. templateImage,
    //    templateValid, templateCount, templateIndex and ignoreMap are CammerData's; template and
    //    ignore buffers exist for the detections in use (gDNum) only.
    bool noCheck[8] = {};                      // detection skipped for the current cycle
    bool reTrainPending[8] = {};               // a template re-sample of the detection is due
    unsigned char* recentNgImage[8][3] = {};   // per detection a ring of three NG pictures
    int recentNgIndex = 0;                     // which of the three is shown
    int recentNgCount[8] = {};                 // NG pictures stored; next ring slot = count % 3

    // 7. ROI editor state (selectedRoi, pointerMode, polyPoints, ...; image pixels): RoiEditor's
    //    (view/roieditor.h). The view converts pointer positions.
    // The ROI editor that takes the pointer on the template source; none until it is installed.
    ViewPointerEditor* pointerEditor = nullptr;

    // 8. Child controls of the ROI editor, made hidden; the editor shows and places them.
    Slider* minWHSlider = nullptr;
    Slider* sensitivitySlider = nullptr;
    Slider* areaSlider = nullptr;
    QLabel* funcLabel = nullptr;
    ColorButton* funcButton = nullptr;
    ColorButton* graySwitchButton = nullptr;
    ComboBox* outNCombo = nullptr;
    ColorButton* partButton = nullptr;
    ColorButton* add10Button = nullptr;
    ColorButton* add1Button = nullptr;
    ColorButton* sub1Button = nullptr;
    ColorButton* sub10Button = nullptr;
    ColorButton* nextRoiButton = nullptr;
    ColorButton* moveUpButton = nullptr;
    ColorButton* moveDownButton = nullptr;
    ColorButton* moveLeftButton = nullptr;
    ColorButton* moveRightButton = nullptr;
    ColorButton* moveAllButton = nullptr;
    CheckBox* cavityCheck[8] = {};

    // What the last paint built, so that a repaint converts and scales only what changed.
    ViewPictureCache pictureCache;

    // ROI editor on the view (view/roipointer.cpp) and its function and parameter panel
    // (view/roipanel.cpp); the geometry is RoiEditor's.
    // Shows, places and labels the parameter panel for the selected ROI, or hides it.
    void ShowHideROIPara() override;
    // The eight mould-cavity check boxes: shown or hidden; ticked from detection d's cavity flags
    // of the edit set.
    void ShowHideCheckBox(bool show);
    void SetCheckBoxState(int d);
    // The image pixel under a pointer position on the view (pan and zoom of the view shown alone).
    QPoint ImagePoint(QPointF at) const;
    int& EditDetect() override;
    int& DrawShape() override;
    bool& DrawFreehand() override;
    bool& CopyAreaPending() override;
    void Repaint() override { update(); }
    void SetEditorCursor(Qt::CursorShape shape) override { setCursor(shape); }
    void EditorWarn(int message) override;
    bool EditorAsk(int message) override;
    // A polygon closed by a touch near its first point ends as the ROI panel's polygon button does.
    void ClosePolygon() override;
    RoiScale PointerScale() const override;

public slots:
    // The panel's controls. The three sliders write para1 (a spot ROI: the grey bound shown),
    // para2 and para3 of the selected ROI into the edit set and preview it (RunTest).
    void SlotMinWH(int v);
    void SlotSensitivity(int v);
    void SlotArea(int v);
    // The output N1..N4 of the selected ROI (detection 0 only).
    void SlotOutN(int n);
    // The function button: the next enabled function with its parameters.
    void SlotChangeFunc();
    // "Gray Switch": the first slider of a spot ROI edits the other grey bound.
    void SlotChangeParaSow();
    // Cavity box `box` (0..7) ticked or cleared: the mould detection's cavity flag in the edit set.
    void SlotClickCheckBox(int box);

protected:
    void paintEvent(QPaintEvent* event) override;
    // view/viewpointer.cpp
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void MakeEditorControls();
    // view/roipointer.cpp: the controls connected to the editor, the pointer handed to it.
    void ConnectEditorControls();
    // The selected ROI of the edited detection previewed after a slider moved.
    void RunSelectedTest();
    void MakeRecentNgBuffers();

    bool complete_ = false;
};
