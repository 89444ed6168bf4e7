#pragma once
// The ROI tool panel: the narrow column of buttons and combo boxes over the right (or left) edge
// of the main window while the operator edits regions, browses templates and archived pictures,
// or deals with an NG alarm. The panel draws no picture itself: it chooses what the camera views
// show (the image source), which camera and detection are edited, which drawing tool the views'
// ROI editor uses next, and it routes the alarm actions.
//
//   view/drawroiwidget.cpp   the panel, its pages, sources, camera and detection choice, editing
//   view/drawroicommit.cpp   committing the edit sets (SlotSaveData) with the change log
//   view/drawroitemplates.cpp template browsing, adding and deleting
//   view/drawroialarm.cpp    the alarm actions: re-detection and "Don't Detect"
//
// The recorded picture the panel shows on the OK and NG record sources is its RecordBrowse base
// (recordImage, recordName, ...), published to the views through gpRecordShown.
#include "view/viewsource.h"

#include <QImage>
#include <QString>
#include <QWidget>

class ColorButton;
class ComboBox;
class MoJuWizard;
class QVBoxLayout;

namespace drawroi {

// The controls of the panel as bits, for the page table.
enum Control : unsigned {
    C_SOURCE = 1u << 0,
    C_CAMERA = 1u << 1,
    C_DETECT = 1u << 2,
    C_END_SET = 1u << 3,
    C_OP = 1u << 4,
    C_RECT = 1u << 5,
    C_CIRCLE = 1u << 6,
    C_POLYGON = 1u << 7,
    C_GESTURE = 1u << 8,
    C_COPY = 1u << 9,
    C_DEL_ROI = 1u << 10,
    C_DEL_ALL = 1u << 11,
    C_PREV = 1u << 12,
    C_NEXT = 1u << 13,
    C_DEL_TEMP = 1u << 14,
    C_NO_DETECT = 1u << 15,
    C_ADD_TEMP = 1u << 16,
    C_HELP = 1u << 17,
    C_LIVE_TEMP = 1u << 18,
    C_RECHECK = 1u << 19,
};

// The controls a page shows besides "Disp Switching" (always shown): by the image source, the
// alarm view, the page of the template source (1 area editing, 0 browsing) and the cameras in
// use (the camera combo only with two or more).
unsigned VisibleControls(int source, bool alarmView, int editMode, int cameras);

// The panel's x on a screen `screenW` wide: at the left edge, or over the right edge (the wide
// panel of large screens stands at screenW - 230).
int PanelX(bool atLeft, int screenW);

// The detection the panel opens on, from the detection last run, outside the alarm view adjusted
// by the system function, the enabled product detection, the paired-parameters setting and the
// mould side; always within 0..detections - 1.
int OpeningDetect(int lastDetect, bool alarmView, int sysFun, bool prodEnabled, bool twoSameParam, int moldSelect,
                  int detections);

}  // namespace drawroi

class DrawROIWidget : public QWidget, public RecordBrowse {
    Q_OBJECT
public:
    explicit DrawROIWidget(MoJuWizard* parent);
    ~DrawROIWidget() override;

    // Opens the panel afresh: edit sets copied from the sets in use, the detection last run, the
    // live source in the alarm view and the template source otherwise. The argument is unused.
    void Reset(bool);
    // Closes the panel: every view back to live, the menu bar shown.
    void Restart();
    // Chooses the image source through the source combo.
    void setSource(int s);
    // Refills the detection combo with `count` detections of the multi-detection function.
    void ChangeDetectNum(int count);
    // Loads the recorded picture recordIndex of the chosen camera, detection and kind.
    void LoadPic();
    // The controls of the page in force shown, the panel placed at its edge.
    void SlotChangePage();

    // Template file time of slot n of camera c, detection d into gTempTime ("" when missing).
    void GetTempTIme(int c, int d, int n);

    // Fields (see the header comment for RecordBrowse's).
    QVBoxLayout* layout = nullptr;
    int recordDetect = 0;
    int recordIsOk = 0;
    ComboBox* cameraCombo = nullptr;
    ColorButton* reCheckButton = nullptr;
    int editMode = 0;  // template source: 1 area editing, 0 template browsing
    ColorButton* dispSwitchButton = nullptr;
    ColorButton* endSetButton = nullptr;
    ComboBox* sourceCombo = nullptr;
    ComboBox* detectCombo = nullptr;
    ColorButton* opButton = nullptr;
    ColorButton* rectButton = nullptr;
    ColorButton* circleButton = nullptr;
    ColorButton* polygonButton = nullptr;
    ColorButton* copyButton = nullptr;
    ColorButton* gestureButton = nullptr;
    ColorButton* delRoiButton = nullptr;
    ColorButton* delAllRoiButton = nullptr;
    ColorButton* prevButton = nullptr;
    ColorButton* nextButton = nullptr;
    ColorButton* delTempButton = nullptr;
    ColorButton* noDetectButton = nullptr;
    ColorButton* addTempButton = nullptr;
    ColorButton* helpButton = nullptr;
    ColorButton* liveTempButton = nullptr;
    bool atLeft = false;
    bool reloadEdit = false;
    bool needTrain[8] = {};

    // The control of a page-table bit (null for an unknown bit).
    QWidget* Control(unsigned bit) const;

public slots:
    void SlotShowHide();
    void SlotChangeSource(int s);
    void SlotChangeCamera(int i);
    void SlotChangeDetect(int d);
    void SlotReturn();
    void SlotChangeOp();
    void SlotDrawRect();
    void SlotDrawCircle();
    void SlotDrawPloygn();
    void SlotDrawHand();
    void SlotCopyArea();
    void SlotDeleteROI();
    void SlotDeleteAllROI();
    void SlotAutoChange();
    void SlotHelp();

    // Commit of the edit sets (view/drawroicommit.cpp).
    void SlotSaveData();

    // Templates (view/drawroitemplates.cpp).
    void SlotTempLast();
    void SlotTempNext();
    void SlotAddTemp();
    void SlotTempDeleteCur();
    void SlotTempDeleteAll(int cameraGroup = 0);

    // Alarm actions (view/drawroialarm.cpp).
    void SlotReCheck();
    void SlotReCheck(int cameraGroup);
    void SlotNoCheckCur();
    // The verdict of a re-detection the panel asked for has been given (the cycle judges once the
    // group's frames are fresh): the panel moves to a camera that still fails, or lets go.
    void ReCheckDone(int cameraGroup);

private:
    void StepTemplate(int direction);
    // A drawing tool chosen for the shown camera on the template source.
    void StartShape(int shape, bool freehand);
    // The shown camera when a single camera in use is shown, else -1.
    int SingleCamera() const;
    void RepaintShown();
    bool Ask(int message);
    void Warn(int message);
    void Record(const QString& text);
    bool LinkUp() const;
    void SendDelTemp(int camera, int d, const QString& name);
    // The shown camera of the last panel re-detection, per group (-1 none).
    int reCheckShown_[2] = {-1, -1};
};
