#pragma once
// The inspection engine of one camera: the matchers trained from the templates and ROIs of each
// detection, the map of the pixels that may be judged, the position target, and the alignment of
// each new work image onto the template.
//
// Every entry point is safe against bad data: a ROI whose box or mask does not fit is skipped, and
// an OpenCV error is caught; training then leaves the detection untrained (an empty valid map, so
// the judging reports the detection in error and the camera NG) and the alignment falls back to a
// plain copy of the work image. Nothing here ends the process.
#include "engine/cammerdata.h"
#include "support/matchers.h"

#include <QString>

#include <opencv2/core.hpp>

#include <vector>

class CammerSingleton;
class CammerWidget;
namespace judging {
struct Rule;
}

// How an engine reaches its camera: the data it works on, the mask tables of the two ROI sets and
// the camera's place. A camera view gives its own; tests and tools give any holder of the data.
struct CammerLinks {
    CammerData* data = nullptr;
    cv::Mat (*activeMask)[50] = nullptr;  // [8][50], masks of the set in use
    cv::Mat (*editMask)[50] = nullptr;    // [8][50], masks of the edit set
    CammerSingleton* editSet = nullptr;
    int camera = 0;
    int cameraGroup = 0;
};

class CammerRecong {
public:
    // The engine of a camera view, built on its set in use; trains every enabled detection
    // (position target, then matchers and valid map).
    CammerRecong(CammerSingleton* activeSet, CammerWidget* owner);
    // The same on a camera's data without a view.
    CammerRecong(CammerSingleton* activeSet, const CammerLinks& links);

    // Retrains the matchers, the valid map and the distance references of detection d (0..7).
    void VarTrain(int d);
    // Retrains the position target of detection d; does nothing while alignment is off or on a
    // colour station.
    void CreateShape(int d);
    // Aligns the work image into the fail image for the detection the cycle last started in this
    // camera's group (MoJuWizard::groupDetect); a plain copy when alignment is off, not trained,
    // not possible (colour), or the target is not found.
    void ShapeMatch();
    // The same for a given detection.
    void ShapeMatch(int d);

    // Judges every ROI of detection d on the fail image (engine/judging.cpp): the view's resultOk,
    // roiOk, roiValue, roiDetail and alarm map; the result rows of a manually started detection.
    void Run(int d);
    // Aligns (ShapeMatch(d)) and judges (Run(d)) holding back what the judging writes outside this
    // camera (its operation records and result rows) until FlushHeld: cameras of one group are
    // inspected at the same time this way (engine/groupinspect.h). Touches nothing but this
    // engine and its camera's data.
    void InspectHeld(int d);
    // Writes the records and rows held by the last InspectHeld, in their order; DropHeld forgets
    // them. Calling thread: the GUI's.
    void FlushHeld();
    void DropHeld();

    // Previews ROI r of the edit set's detection d on the template shown by the ROI panel: the
    // ROI's value and the alarm map, then the view repaints.
    void RunTest(int d, int r);

    // Detection d has a valid map (it was trained and its training did not fail).
    bool IsTrained(int d) const { return d >= 0 && d < 8 && !validMap[d].empty(); }
    const CammerLinks& Links() const { return links; }

    CammerSingleton* activeSet = nullptr;
    CammerWidget* owner = nullptr;
    // Per detection, gImageH x gImageW, 255 = the pixel may be judged, 0 = ignored; empty until
    // the detection is trained.
    cv::Mat validMap[8];
    GrayMatch grayMatch[8][50];
    SURF surf[8][50];
    FindShape findShape[8];
    // Centre of each detection's position target: all x first, then all y.
    int targetCentre[2][8] = {};
    // Where each detection's finder searches (image pixels); all zero until trained.
    cv::Rect searchRect[8];
    // Per ROI the error code of the last Run (judging::ERR_*; 0: judged).
    int roiError[8][50] = {};
    // Repaints the previews asked of the view.
    int previewRepaints = 0;

private:
    void Init();
    // The 8-bit plane of template slot k of detection d (a view of the buffer on grey stations, the
    // engine's own plane on colour ones); empty when the slot has no buffer.
    cv::Mat TemplatePlane(int d, int k);
    void TrainRoi(int d, int r);
    void PlainCopy();
    int JudgeRoi(int d, int r, const cv::Mat& plane, cv::Mat& alarm, judging::Rule& rule);
    void Repaint();
    // An operation record of the judging, and a result row: written at once, or held.
    void Note(const QString& text);
    void AddRow(const param_roi& row);

    CammerLinks links;
    cv::Mat plane;        // colour templates are converted here, not into the view's monoImage
    bool lastFound[8] = {true, true, true, true, true, true, true, true};
    cv::Mat judgePlane;   // the judged plane of a colour frame
    bool holding = false;
    std::vector<QString> heldRecords;
    std::vector<param_roi> heldRows;
};
