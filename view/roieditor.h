#pragma once
// The ROI editor of a camera view, without a widget: drawing rectangles, circles and polygons with
// the pointer, selecting a ROI, moving it and resizing it by its handles, the size, move and copy
// commands of its buttons, deleting ROIs, and the whole-set operations of the commit (pairing
// detections, copying the mask tables). Every change goes to the edit set and its masks, for the
// detection being edited; the ROI panel commits it later.
//
// Coordinates are image pixels throughout: the view turns each pointer position into image pixels
// before it hands it over, and shapes are drawn through a painter scaled from image to screen.
// What a person touches is measured on the screen: the 9-pixel drag and polygon-closing
// distances, the 3-pixel jitter of a move and the handles' hit zones are screen pixels, turned into
// image pixels through the view's scale and zoom (PointerScale).
//
// A camera view is an editor (CammerWidget inherits this class, so its members are the view's own:
// CammerWidget::selectedRoi, CammerWidget::DeleteROI ...); tests use the editor alone.
#include "support/shapes.h"

#include <QPoint>
#include <Qt>

#include <opencv2/core.hpp>

class CammerSingleton;

// What a press on the view started.
enum { POINTER_IDLE = 0, POINTER_DRAW = 1, POINTER_MOVE = 2, POINTER_RESIZE = 3, POINTER_START = 5 };
// What the move buttons move: the selected ROI with the parameter controls shown, the selected ROI
// with them hidden, every ROI of the detection.
enum { MOVE_ONE = 0, MOVE_HIDDEN = 1, MOVE_ALL = 2 };

// The ROI sets the editor works on, with their mask tables ([8][50]), the values the view shows
// per ROI ([8][50]) and the ignore maps of the detections ([8], gImageLen bytes each, null for a
// detection not in use). The view binds them once its sets exist.
struct RoiEditorLinks {
    CammerSingleton* editSet = nullptr;
    cv::Mat (*editMask)[50] = nullptr;
    CammerSingleton* activeSet = nullptr;
    cv::Mat (*activeMask)[50] = nullptr;
    int (*roiValue)[50] = nullptr;
    unsigned char** ignoreMap = nullptr;
};

// The tool choice of the ROI screen: the main window's editDetect, drawShape, drawFreehand and
// copyAreaPending; an editor without a main window keeps its own.
struct RoiTool {
    int editDetect = 0;
    int drawShape = 0;  // 0 none, ROI_SHAPE_RECT, ROI_SHAPE_POLYGON, ROI_SHAPE_CIRCLE
    bool drawFreehand = false;
    bool copyAreaPending = false;
};

// Screen pixels per image pixel: `screen*` as the picture is shown now (zoom included), `picture*`
// at zoom 1 (the picture filling the view).
struct RoiScale {
    double screenX = 1.0;
    double screenY = 1.0;
    double pictureX = 1.0;
    double pictureY = 1.0;
};

class RoiEditor {
public:
    RoiEditor() = default;
    virtual ~RoiEditor() = default;
    RoiEditor(const RoiEditor&) = delete;
    RoiEditor& operator=(const RoiEditor&) = delete;

    // The pointer on the template source, at image point p (after the view has handled the menu
    // bar, the camera grid and the image source). EditorPress returns false when the press is not
    // to be passed on to the window (it placed a copied ROI).
    bool EditorPress(QPoint p);
    void EditorMove(QPoint p);
    void EditorRelease();

    // Hit tests on the ROIs of the edited detection. A point is on a ROI when it lies inside its
    // shape or on one of its handles.
    // p is on the selected ROI.
    bool PtInRegion(QPoint p);
    // Selects the first ROI under p, trying each once from the selected one on (wrapping); sets
    // hitPoint. False, nothing changed, when none is under p.
    bool PtInRect(QPoint p);
    // Some ROI lies under p.
    bool PtInRectMove(QPoint p);
    // selectedRoi becomes the first ROI whose shape carries the selected flag; false (selectedRoi
    // left) when none does.
    bool GetSelectedRect();

    // Turns the polygon being drawn (3 points or more) into a new, selected ROI.
    void SavePolygon();
    // Ends every pointer operation and the drawing tool, and drops the selection.
    void DeselectROI();
    // Selects the next ROI under the last hit point ("ROI Switch"), walking through overlapping ROIs.
    void SlotNextROI();
    // Removes ROI r of the edited detection (the ones after it move down) and clears the ignore
    // points inside its image box, writing the ignore map. selectedRoi is left to the caller.
    void DeleteROI(int r);

    // The size buttons: code 0..3 moves the chosen point of the selected ROI up, left, down or
    // right by one pixel, or changes a circle's chosen radius by +10, +1, -1, -10.
    void SlotSize(int code);
    void SlotAdd10() { SlotSize(0); }
    void SlotAdd1() { SlotSize(1); }
    void SlotSub1() { SlotSize(2); }
    void SlotSub10() { SlotSize(3); }
    // The part button: the next part of the selected ROI (corner, radius or centre, vertex).
    void SlotChangeObject();
    // The move buttons: shifts the selected ROI, or every ROI of the detection in MOVE_ALL, by one
    // image pixel a step. A polygon that would come within 3 pixels of the picture's edge stops
    // the command (the ROIs before it stay moved).
    void SlotMove(int dx, int dy);
    void SlotMoveT() { SlotMove(0, -1); }
    void SlotMoveB() { SlotMove(0, 1); }
    void SlotMoveL() { SlotMove(-1, 0); }
    void SlotMoveR() { SlotMove(1, 0); }
    // The move-mode button: cycles moveMode while a ROI is selected.
    void SlotMoveAll();
    // Adds a copy of the selected ROI (else the last selected one, else the last ROI) centred on p
    // (a polygon: its first vertex on p), after the operator confirms.
    void SlotCopyArea(QPoint p);

    // Copies the ROIs of paired detections inside the set in use by the system function:
    // two-colour and turntable 1 -> 3 and 0 -> 2, standard and automatic parts 0 -> 1.
    void CopyPara();
    // Mask tables of the detections in use copied: the set in use's into the edit set's, and back.
    // Each copy has pixels of its own.
    void BackMask();
    void RestorMask();

    // The tool choice of the ROI screen (the main window's fields in a station).
    virtual int& EditDetect() { return ownTool.editDetect; }
    virtual int& DrawShape() { return ownTool.drawShape; }
    virtual bool& DrawFreehand() { return ownTool.drawFreehand; }
    virtual bool& CopyAreaPending() { return ownTool.copyAreaPending; }

    // The screen side, done by the view: shows, places and labels the parameter panel for the
    // selection (or hides it), repaints, sets the cursor, shows a warning or asks a question of
    // the message table, closes a polygon through the ROI panel's polygon command, writes the
    // ignore map of detection d.
    virtual void ShowHideROIPara() {}
    virtual void Repaint() {}
    virtual void SetEditorCursor(Qt::CursorShape) {}
    virtual void EditorWarn(int /*message*/) {}
    virtual bool EditorAsk(int /*message*/) { return false; }
    virtual void ClosePolygon() { SavePolygon(); }
    virtual bool SaveIgnorePoint(int /*d*/) { return false; }
    // Screen pixels per image pixel for the pointer.
    virtual RoiScale PointerScale() const;

    // Editor state (image pixels).
    int grabHandle = -1;           // handle of the selected shape under the pointer (PtInCtrl)
    int pointerMode = POINTER_IDLE;
    bool shapeDrag = false;        // a rectangle or circle operation is under way
    ClustomRect drawRect;          // the rectangle being drawn, or a copy of the selected one
    Circle drawCircle;             // the circle being drawn, or a copy of the selected one
    QPoint lastPoint;              // the last pointer position handled
    QPoint currentPoint;           // the pointer position during a drag
    QPoint hitPoint;               // where the last hit test found a ROI
    QPoint polyPoints[RePolygon::kMaxPoints];  // the polygon being drawn
    int polyCount = 0;
    bool polyEditing = false;      // a polygon is being drawn, moved or resized
    bool pressed = false;
    bool grayBandUpper = false;    // spot ROI: the first slider edits the upper grey bound
    int editPart = 0;              // part of the selected ROI that the size buttons change
    int moveMode = MOVE_ONE;
    int selectedRoi = -1;          // ROI of the edit set selected in the editor, -1 none
    int lastSelectedRoi = -1;      // the one selected before the last deselecting press

    RoiEditorLinks links;

protected:
    // The edited detection, clamped into 0..7.
    int Detect();
    // ROIs of the edited detection (0..50); 0 without an edit set.
    int RoiCount();
    // selectedRoi names a ROI of the edited detection.
    bool SelectionValid();
    // p lies on ROI r of detection d of `set` (inside it or on a handle); sets *handle when given
    // and p is on a handle.
    bool OnRoi(const CammerSingleton& set, int d, int r, QPoint p, int* handle = nullptr) const;
    // Image box and mask of ROI r of the edited detection derived again from its shape.
    void RenewRoi(int r);

    RoiTool ownTool;

private:
    void SetRoiSelected(int r, bool on);
    void AddDrawnShape();
    void FinishNewRoi(int n, int source);
    bool FarFrom(QPoint a, QPoint b, double screenPixels) const;
    bool MovedEnough(QPoint p) const;
    bool PolygonFitsMoved(const RePolygon& poly, int dx, int dy) const;
    void DragSelected(QPoint p);
    void ResizeSelected(QPoint p);
    void Hover(QPoint p);
    void MovePolygon(QPoint p);
    void CopyToDrawing(int r);
};
