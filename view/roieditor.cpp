/*
 * Edits the ROIs of one detection in links.editSet by pointer and by button commands. EditorPress,
 * EditorMove and EditorRelease share the state in pointerMode: a new rectangle or circle goes from
 * POINTER_START to POINTER_DRAW, while an existing ROI is dragged in POINTER_MOVE or
 * POINTER_RESIZE. shapeDrag marks work on a rectangle or circle, polyEditing work on a polygon.
 * After its geometry changes, a ROI in the edit set needs RenewRoi to bring its image rectangle
 * and mask up to date, which for most drags waits until the release. Drawn and copied ROIs both
 * end in FinishNewRoi, which gives them their function, selects them and raises the count. The
 * selection is held twice, as a flag inside each shape and as selectedRoi, and GetSelectedRect
 * sets the index from the flags.
 */
#include "view/roieditor.h"

#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "support/imagegeometry.h"
#include "view/roiparams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Screen pixels: a drawn rectangle or circle must span more than this in both directions, and a
// polygon point placed within it of the first point (in both directions) closes the polygon.
constexpr double kDrawSpan = 9.0;
// Screen pixels a dragged ROI must be moved by before it follows (touch jitter).
constexpr double kMoveJitter = 3.0;
// Screen pixels a moved polygon keeps from the picture's edges.
constexpr double kPolygonMargin = 3.0;
// A freehand polygon with fewer points is a slip of the finger.
constexpr int kFreehandMinimum = 6;

// Stands in with default settings while gpWPara is null, so callers need no check of their own.
const WizardPara& settings()
{
    static const WizardPara none;
    return gpWPara ? *gpWPara : none;
}

QPoint clampToImage(QPoint p)
{
    int x = p.x(), y = p.y();
    // The second argument names the axis: 1 for x, 0 for y.
    CheckInRange(&x, 1);
    CheckInRange(&y, 0);
    return {x, y};
}

// Keeps a rectangle inside the image: moved back with its size kept (`shift`) or clipped.
void keepInside(ClustomRect& r, bool shift)
{
    QRect q = r.toQRect();
    CheckInRange(&q, shift);
    r.setQRect(q);
}

// A circle made to follow its outer rectangle, which then becomes the square around it again, so
// the next move or clip acts on the circle itself.
void followOuter(Circle& c)
{
    // The order matters: UpdateAll takes the circle from the rectangle, UpdateRect takes the
    // rectangle from the circle. The other way round, the old circle would overwrite the rectangle
    // just moved.
    c.UpdateAll();
    c.UpdateRect();
}

// Shifts ROI r of detection d, a rectangle or a circle, by (dx, dy), kept inside the image with its
// size; other shapes stay.
void shiftInside(CammerSingleton& set, int d, int r, int dx, int dy)
{
    if (set.roiShape[d][r] == ROI_SHAPE_RECT) {
        set.roiRect[d][r].Move(dx, dy);
        // Shifting keeps the size: a rectangle pushed 20 pixels past the right edge comes back by
        // 20 instead of losing 20 in width.
        keepInside(set.roiRect[d][r], true);
    } else if (set.roiShape[d][r] == ROI_SHAPE_CIRCLE) {
        Circle& c = set.roiCircle[d][r];
        c.outerRect.Move(dx, dy);
        keepInside(c.outerRect, true);
        followOuter(c);
    }
}

}  // namespace

RoiScale RoiEditor::PointerScale() const
{
    RoiScale s;
    // Screen pixels per image pixel. A factor that is not yet positive counts as 1, so the hit
    // tests and the margin division never work with zero.
    s.screenX = s.pictureX = gShowAW > 0.0f ? gShowAW : 1.0;
    s.screenY = s.pictureY = gShowAH > 0.0f ? gShowAH : 1.0;
    return s;
}

// Clamped, so that the result can index the ROI arrays without a further check.
int RoiEditor::Detect() { return std::clamp(EditDetect(), 0, ROI_DETECTS - 1); }

// Gives 0 without an edit set. A valid selection or a loop over the count therefore implies that
// links.editSet can be dereferenced.
int RoiEditor::RoiCount() { return links.editSet ? std::clamp(links.editSet->roiCount[Detect()], 0, int(ROI_MAX)) : 0; }

bool RoiEditor::SelectionValid() { return selectedRoi >= 0 && selectedRoi < RoiCount(); }

// Tells whether p is on a handle or inside ROI r. *handle is written just for a hit on a handle,
// so a caller that starts it at -1 can tell resizing from moving afterwards. The handle test gets
// the screen scale as well, the inside test works on image coordinates alone.
bool RoiEditor::OnRoi(const CammerSingleton& set, int d, int r, QPoint p, int* handle) const
{
    const RoiScale s = PointerScale();
    int h = -1;
    bool inside = false, onHandle = false;
    switch (set.roiShape[d][r]) {
    case ROI_SHAPE_RECT:
        onHandle = set.roiRect[d][r].PtInCtrl(p, &h, s.screenX, s.screenY);
        inside = set.roiRect[d][r].Contains(p);
        break;
    case ROI_SHAPE_CIRCLE:
        onHandle = set.roiCircle[d][r].PtInCtrl(p, &h, s.screenX, s.screenY);
        inside = set.roiCircle[d][r].Contains(p);
        break;
    case ROI_SHAPE_POLYGON:
        onHandle = set.roiPolygon[d][r].PtInCtrl(p, &h, s.screenX, s.screenY);
        inside = set.roiPolygon[d][r].Contains(p);
        break;
    default: return false;
    }
    if (onHandle && handle)
        *handle = h;
    return onHandle || inside;
}

// Must run after a change of geometry, as it recomputes the image rectangle and the mask from the
// shape. The index is checked against ROI_MAX and not against the count, because FinishNewRoi
// calls it for a slot that is not counted yet.
void RoiEditor::RenewRoi(int r)
{
    CammerSingleton* set = links.editSet;
    const int d = Detect();
    if (!set || r < 0 || r >= ROI_MAX)
        return;
    switch (set->roiShape[d][r]) {
    case ROI_SHAPE_RECT: set->roiRect[d][r].setImageRect(); break;
    case ROI_SHAPE_CIRCLE: set->roiCircle[d][r].setImageRect(); break;
    case ROI_SHAPE_POLYGON: set->roiPolygon[d][r].setImageRect(); break;
    default: break;
    }
    if (links.editMask)
        links.editMask[d][r] = set->RoiMask(d, r);  // a new matrix: masks are replaced, never written
}

// Writes the flag inside the shape and leaves selectedRoi alone; callers keep the two in step. As
// in RenewRoi, a slot that is not counted yet is allowed.
void RoiEditor::SetRoiSelected(int r, bool on)
{
    CammerSingleton* set = links.editSet;
    const int d = Detect();
    if (!set || r < 0 || r >= ROI_MAX)
        return;
    switch (set->roiShape[d][r]) {
    case ROI_SHAPE_RECT: set->roiRect[d][r].SetSelected(on); break;
    case ROI_SHAPE_CIRCLE: set->roiCircle[d][r].SetSelected(on); break;
    case ROI_SHAPE_POLYGON: set->roiPolygon[d][r].SetSelected(on); break;
    default: break;
    }
}

// One direction beyond the limit is enough. At a scale of 0.5, points 20 image pixels apart in x
// are 10 screen pixels apart, which is far for a limit of 9.
bool RoiEditor::FarFrom(QPoint a, QPoint b, double screenPixels) const
{
    const RoiScale s = PointerScale();
    return std::abs(double(a.x()) - b.x()) * s.screenX > screenPixels ||
           std::abs(double(a.y()) - b.y()) * s.screenY > screenPixels;
}

// At a scale of 0.25 the pointer has to travel 12 image pixels in one direction. Callers leave
// lastPoint alone until this is true, so a slow drag adds up instead of being lost.
bool RoiEditor::MovedEnough(QPoint p) const
{
    const RoiScale s = PointerScale();
    return std::abs(double(p.x()) - lastPoint.x()) * s.screenX >= kMoveJitter ||
           std::abs(double(p.y()) - lastPoint.y()) * s.screenY >= kMoveJitter;
}

bool RoiEditor::PolygonFitsMoved(const RePolygon& poly, int dx, int dy) const
{
    // Pixel centres measured in screen pixels at zoom 1 from the picture's edges.
    const RoiScale s = PointerScale();
    // The margin turned into image pixels: at a scale of 0.5, 3 screen pixels are 6 image pixels.
    // In a picture 1000 wide the centres may then lie from 6 to 994, so x = 993 passes with 993.5
    // and x = 994 fails with 994.5.
    const double mx = kPolygonMargin / (s.pictureX > 0 ? s.pictureX : 1.0);
    const double my = kPolygonMargin / (s.pictureY > 0 ? s.pictureY : 1.0);
    for (int i = 0; i < poly.count(); ++i) {
        const double x = double(poly.points[i].x()) + dx + 0.5;
        const double y = double(poly.points[i].y()) + dy + 0.5;
        if (x < mx || x > gImageW - mx || y < my || y > gImageH - my)
            return false;
    }
    // Nothing has been moved up to here, so a caller can refuse the step and keep the polygon
    // whole.
    return true;
}

void RoiEditor::CopyToDrawing(int r)
{
    // Needs an edit set and a valid r, which the callers in EditorPress have checked. A polygon is
    // not copied.
    const CammerSingleton& set = *links.editSet;
    const int d = Detect();
    if (set.roiShape[d][r] == ROI_SHAPE_RECT) {
        drawRect = set.roiRect[d][r];
    } else if (set.roiShape[d][r] == ROI_SHAPE_CIRCLE) {
        drawCircle = set.roiCircle[d][r];
        drawCircle.UpdateAll();
    }
}

// ---------------------------------------------------------------------------------------------------
// Pointer

bool RoiEditor::EditorPress(QPoint p)
{
    // Each press begins from idle. A polygon being clicked together survives this, since its
    // progress is in polyEditing and polyCount.
    pointerMode = POINTER_IDLE;
    pressed = true;
    // A copy waits to be placed: this press places it.
    if (CopyAreaPending()) {
        // Cleared before the copy is tried, so a refused question or a full list does not leave
        // the copy waiting for the next press.
        CopyAreaPending() = false;
        SlotCopyArea(p);
        return false;
    }
    CammerSingleton* set = links.editSet;
    const int shape = DrawShape();
    // A chosen drawing tool goes before selection: while it is set, a press on an existing ROI
    // draws and does not select.
    if (shape != 0) {
        // Drawing starts inside the picture: a ROI outside it would judge nothing.
        const QPoint q = clampToImage(p);
        SetEditorCursor(Qt::CrossCursor);
        currentPoint = lastPoint = q;
        if (shape == ROI_SHAPE_RECT) {
            drawRect = ClustomRect(q.x(), q.y(), q.x(), q.y());
            // Stays in this state until the pointer moves; a release in it means a mere click, and
            // EditorRelease then drops the tool.
            pointerMode = POINTER_START;
            shapeDrag = true;
        } else if (shape == ROI_SHAPE_CIRCLE) {
            drawCircle = Circle();
            drawCircle.outerRect = ClustomRect(q.x(), q.y(), q.x(), q.y());
            drawCircle.UpdateAll();
            pointerMode = POINTER_START;
            shapeDrag = true;
        } else if (shape == ROI_SHAPE_POLYGON) {
            pointerMode = POINTER_DRAW;
            polyEditing = true;
            // A freehand press sets no point itself, EditorMove collects them. Otherwise each
            // press adds one corner.
            if (!DrawFreehand()) {
                // With the array full, the last point is given up and the new one is not taken,
                // which leaves one place free for the next press.
                if (polyCount >= RePolygon::kMaxPoints) {
                    polyCount = RePolygon::kMaxPoints - 1;
                    // The first point is taken wherever it is. Later ones must lie more than 9
                    // screen pixels from it in x or y, which at a scale of 0.5 means more than 18
                    // image pixels; a nearer press closes the polygon.
                    EditorWarn(35);
                } else if (polyCount <= 0 || FarFrom(q, polyPoints[0], kDrawSpan)) {
                    polyCount = std::max(polyCount, 0);
                    polyPoints[polyCount++] = q;
                } else {
                    ClosePolygon();
                }
            }
        }
        return true;
    }
    if (!set)
        return true;
    const int d = Detect();
    // Also sets selectedRoi from the flag, so r below is the flagged ROI.
    if (GetSelectedRect()) {
        const int r = selectedRoi;
        const int kind = set->roiShape[d][r];
        if (PtInRegion(p)) {
            // Stays at -1 unless a handle is hit, which decides between resizing and moving.
            int handle = -1;
            OnRoi(*set, d, r, p, &handle);
            const bool onHandle = handle >= 0;
            if (onHandle)
                grabHandle = handle;
            else
                SetEditorCursor(Qt::SizeAllCursor);
            pointerMode = onHandle ? POINTER_RESIZE : POINTER_MOVE;
            lastPoint = p;
            if (kind == ROI_SHAPE_POLYGON) {
                polyEditing = true;
            } else {
                if (onHandle)
                    CopyToDrawing(r);
                shapeDrag = true;
            }
        } else {
            // A press beside the selected ROI only drops the selection.
            lastSelectedRoi = selectedRoi;
            SetRoiSelected(r, false);
            selectedRoi = -1;
            SetEditorCursor(Qt::CrossCursor);
            currentPoint = lastPoint = p;
        }
    } else if (PtInRect(p)) {
        const int r = selectedRoi;
        SetRoiSelected(r, true);
        SetEditorCursor(Qt::SizeAllCursor);
        editPart = 0;
        pointerMode = POINTER_MOVE;
        lastPoint = p;
        if (set->roiShape[d][r] == ROI_SHAPE_POLYGON) {
            polyEditing = true;
        } else {
            shapeDrag = true;
            CopyToDrawing(r);
        }
    }
    Repaint();
    return true;
}

void RoiEditor::DragSelected(QPoint p)
{
    // EditorMove calls this with a valid selection, so the edit set is present. The mask is not
    // rebuilt at each step of the drag; EditorRelease does that once at the end.
    CammerSingleton& set = *links.editSet;
    const int d = Detect(), r = selectedRoi;
    if (!MovedEnough(p))
        return;
    currentPoint = p;
    shiftInside(set, d, r, p.x() - lastPoint.x(), p.y() - lastPoint.y());
    lastPoint = p;
    Repaint();
}

void RoiEditor::ResizeSelected(QPoint p)
{
    CammerSingleton& set = *links.editSet;
    const int d = Detect(), r = selectedRoi;
    currentPoint = p;
    if (set.roiShape[d][r] == ROI_SHAPE_RECT) {
        set.roiRect[d][r].Resize(grabHandle, lastPoint, currentPoint);
        // Clipped rather than shifted, so that pulling one side past the edge does not push the
        // opposite side inward.
        keepInside(set.roiRect[d][r], false);
    } else if (set.roiShape[d][r] == ROI_SHAPE_CIRCLE) {
        Circle& c = set.roiCircle[d][r];
        c.Resize(grabHandle, lastPoint, currentPoint);
        keepInside(c.outerRect, false);
        // A free resize or the clipping may leave the rectangle no longer square; this makes the
        // circle fit it and squares it again.
        followOuter(c);
    }
    lastPoint = p;
    Repaint();
}

void RoiEditor::MovePolygon(QPoint p)
{
    CammerSingleton& set = *links.editSet;
    const int d = Detect(), r = selectedRoi;
    if (set.roiShape[d][r] != ROI_SHAPE_POLYGON || !MovedEnough(p))
        return;
    currentPoint = p;
    RePolygon& poly = set.roiPolygon[d][r];
    const int dx = p.x() - lastPoint.x(), dy = p.y() - lastPoint.y();
    // A step too near the edge is refused as a whole and lastPoint stays. The next step is then
    // measured from the last accepted position, so the polygon follows again once the pointer
    // comes back.
    if (PolygonFitsMoved(poly, dx, dy)) {
        poly.Move(dx, dy);
        RenewRoi(r);
        lastPoint = p;
    }
    Repaint();
}

void RoiEditor::Hover(QPoint p)
{
    CammerSingleton* set = links.editSet;
    const int d = Detect();
    // Handles of the selected ROI are tested first, since they overlap its inside and need their
    // own cursor.
    if (set && SelectionValid()) {
        const int r = selectedRoi;
        const RoiScale s = PointerScale();
        int h = -1;
        const int kind = set->roiShape[d][r];
        if ((kind == ROI_SHAPE_RECT && set->roiRect[d][r].PtInCtrl(p, &h, s.screenX, s.screenY)) ||
            (kind == ROI_SHAPE_CIRCLE && set->roiCircle[d][r].PtInCtrl(p, &h, s.screenX, s.screenY))) {
            grabHandle = h;
            // Handles share cursors in pairs: 0 with 7, 1 with 6, 2 with 5 and 3 with 4.
            static const Qt::CursorShape byHandle[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                        Qt::SizeHorCursor,   Qt::SizeHorCursor, Qt::SizeBDiagCursor,
                                                        Qt::SizeVerCursor,   Qt::SizeFDiagCursor};
            SetEditorCursor(byHandle[std::clamp(h, 0, 7)]);
            return;
        }
        if (kind == ROI_SHAPE_POLYGON && set->roiPolygon[d][r].PtInCtrl(p, &h, s.screenX, s.screenY)) {
            grabHandle = h;
            SetEditorCursor(Qt::SizeFDiagCursor);
            return;
        }
    }
    // Unlike PtInRect this test changes no selection, which matters because it runs on mere
    // pointer movement.
    if (PtInRectMove(p)) {
        SetEditorCursor(Qt::SizeAllCursor);
        return;
    }
    SetEditorCursor(Qt::ArrowCursor);
    Repaint();
}

void RoiEditor::EditorMove(QPoint p)
{
    if (!links.editSet)
        return;
    // Brings selectedRoi in line with the flags before the drag helpers use it as an index.
    const bool selected = GetSelectedRect() && SelectionValid();
    if (shapeDrag) {
        switch (pointerMode) {
        case POINTER_MOVE:
            if (selected)
                DragSelected(p);
            break;
        case POINTER_START:
        case POINTER_DRAW: {
            if (pointerMode == POINTER_DRAW)
                Repaint();
            // The first movement turns START into DRAW, which tells EditorRelease that a shape was
            // drawn and not just clicked.
            pointerMode = POINTER_DRAW;
            // Keeps the moving corner inside the picture, as EditorPress does for the first one.
            const QPoint q = clampToImage(p);
            if (DrawShape() == ROI_SHAPE_CIRCLE) {
                drawCircle.outerRect.x2 = q.x();
                drawCircle.outerRect.y2 = q.y();
                drawCircle.UpdateAll();
            } else {
                drawRect.x2 = q.x();
                drawRect.y2 = q.y();
            }
            break;
        }
        case POINTER_RESIZE:
            if (selected)
                ResizeSelected(p);
            break;
        default: break;
        }
        return;
    }
    if (!polyEditing) {
        Hover(p);
        return;
    }
    switch (pointerMode) {
    case POINTER_MOVE:
        if (pressed && selected)
            MovePolygon(p);
        break;
    case POINTER_RESIZE:
        // The point follows the pointer at once, while the mask waits for the RenewRoi in
        // EditorRelease.
        if (pressed && selected && links.editSet->roiShape[Detect()][selectedRoi] == ROI_SHAPE_POLYGON) {
            currentPoint = p;
            links.editSet->roiPolygon[Detect()][selectedRoi].Resize(grabHandle, lastPoint, currentPoint, gShowAW, gShowAH);
            lastPoint = p;
            Repaint();
        }
        break;
    case POINTER_DRAW:
        // The last point is accepted at a count of kMaxPoints - 2, which makes kMaxPoints - 1
        // points, the same cap SavePolygon applies. Later movement adds nothing.
        if (DrawFreehand() && polyCount <= RePolygon::kMaxPoints - 2) {
            polyCount = std::max(polyCount, 0);
            polyPoints[polyCount++] = clampToImage(p);
            Repaint();
        }
        break;
    default: break;
    }
}

void RoiEditor::EditorRelease()
{
    bool endOfEdit = false;
    if (shapeDrag) {
        if (pointerMode == POINTER_DRAW) {
            ClustomRect& r = DrawShape() == ROI_SHAPE_CIRCLE ? drawCircle.outerRect : drawRect;
            const RoiScale s = PointerScale();
            // The corners may have been drawn in any direction, hence the absolute values. At a
            // scale of 0.5 a side of 19 image pixels gives 9.5 and passes, one of 18 gives exactly
            // 9 and does not.
            const bool large = std::abs(double(r.x2) - r.x1) * s.screenX > kDrawSpan &&
                               std::abs(double(r.y2) - r.y1) * s.screenY > kDrawSpan;
            if (large && links.editSet && RoiCount() >= ROI_MAX) {
                EditorWarn(36);  // the tool stays chosen
            } else {
                if (large && links.editSet)
                    AddDrawnShape();
                // A drawing that is too small is dropped without a message, and the tool is
                // released as after a successful one.
                DrawShape() = 0;
                pointerMode = POINTER_IDLE;
            }
        } else if (pointerMode == POINTER_START) {
            DrawShape() = 0;
            pointerMode = POINTER_IDLE;
        }
        shapeDrag = false;
        endOfEdit = pointerMode == POINTER_MOVE || pointerMode == POINTER_RESIZE;
    } else if (pointerMode == POINTER_MOVE || pointerMode == POINTER_RESIZE) {
        endOfEdit = true;
    } else if (polyEditing && pointerMode == POINTER_DRAW && DrawFreehand()) {
        // A freehand polygon ends with the release. With 5 points or fewer the stroke is thrown
        // away together with the tool; from 6 on it becomes a ROI.
        if (polyCount >= kFreehandMinimum) {
            SavePolygon();
        } else {
            polyEditing = false;
            pointerMode = POINTER_IDLE;
            DrawShape() = 0;
            polyCount = 0;
            ShowHideROIPara();
            Repaint();
        }
    }
    if (endOfEdit) {
        // The one place where a finished drag of a rectangle or circle, or of a polygon point,
        // gets its image rectangle and mask renewed.
        if (GetSelectedRect() && SelectionValid())
            RenewRoi(selectedRoi);
        polyEditing = false;
        pointerMode = POINTER_IDLE;
    }
    ShowHideROIPara();
    pressed = false;
    Repaint();
}

// ---------------------------------------------------------------------------------------------------
// New ROIs

void RoiEditor::FinishNewRoi(int n, int source)
{
    // Expects geometry and shape already in slot n, with n equal to the present count and below
    // ROI_MAX. A negative source means a drawn ROI, which gets the default function; otherwise the
    // function and parameters of ROI source are taken over.
    CammerSingleton& set = *links.editSet;
    const int d = Detect();
    if (source < 0) {
        roiparams::NewRoiFunction(set, d, n, set.roiShape[d][n], settings());
        // roiOutN is indexed by ROI alone and belongs to detection 0, so other detections must not
        // touch it.
        if (d == 0)
            set.roiOutN[n] = 0;
    } else {
        set.roiFunc[d][n] = set.roiFunc[d][source];
        set.roiPara1[d][n] = set.roiPara1[d][source];
        set.roiPara2[d][n] = set.roiPara2[d][source];
        set.roiPara3[d][n] = set.roiPara3[d][source];
        if (d == 0)
            set.roiOutN[n] = set.roiOutN[source];
    }
    // The value left in this slot by an earlier ROI must not carry over to the new one.
    if (links.roiValue)
        links.roiValue[d][n] = 0;
    RenewRoi(n);
    SetRoiSelected(n, true);
    // Raised after the slot has been filled, so the count does not cover a half-built ROI.
    set.roiCount[d] = n + 1;
    selectedRoi = n;
    editPart = 0;
}

void RoiEditor::AddDrawnShape()
{
    CammerSingleton& set = *links.editSet;
    const int d = Detect(), n = RoiCount();
    // The old flag has to go first: GetSelectedRect takes the lowest flagged index, so with two
    // flags set the old ROI would win over the new one.
    if (SelectionValid())
        SetRoiSelected(selectedRoi, false);
    if (DrawShape() == ROI_SHAPE_CIRCLE) {
        Circle c = drawCircle;
        ClustomRect& o = c.outerRect;
        // A shape drawn from right to left has x1 = 300 and x2 = 100; the round trip through QRect
        // turns them into 100 and 300.
        o.setQRect(o.toQRect());  // corners in order
        followOuter(c);
        set.roiCircle[d][n] = c;
        set.roiShape[d][n] = ROI_SHAPE_CIRCLE;
    } else {
        ClustomRect r = drawRect;
        r.setQRect(r.toQRect());
        set.roiRect[d][n] = r;
        set.roiShape[d][n] = ROI_SHAPE_RECT;
    }
    FinishNewRoi(n, -1);
}

void RoiEditor::SavePolygon()
{
    CammerSingleton* set = links.editSet;
    // Does nothing unless a polygon is being drawn, so a late call cannot store a finished one
    // twice.
    if (!set || pointerMode != POINTER_DRAW || DrawShape() != ROI_SHAPE_POLYGON)
        return;
    if (RoiCount() >= ROI_MAX) {
        EditorWarn(36);
        return;
    }
    // Too few points for an area: the drawing state is kept and the operator can go on adding
    // points.
    if (polyCount < 3)
        return;
    polyCount = std::min(polyCount, RePolygon::kMaxPoints - 1);
    const int d = Detect(), n = RoiCount();
    if (SelectionValid())
        SetRoiSelected(selectedRoi, false);
    // Takes the first polyCount points of the buffer, which may be cleared afterwards.
    set->roiPolygon[d][n] = RePolygon(polyCount, polyPoints);
    set->roiShape[d][n] = ROI_SHAPE_POLYGON;
    FinishNewRoi(n, -1);
    polyEditing = false;
    pointerMode = POINTER_IDLE;
    DrawShape() = 0;
    polyCount = 0;
    ShowHideROIPara();
    Repaint();
}

// ---------------------------------------------------------------------------------------------------
// Selection and hit tests

void RoiEditor::DeselectROI()
{
    // Gives up an unfinished drawing and its tool as well, not just the selection.
    polyEditing = false;
    shapeDrag = false;
    pointerMode = POINTER_IDLE;
    DrawShape() = 0;
    polyCount = 0;
    if (selectedRoi != -1) {
        SetRoiSelected(selectedRoi, false);
        selectedRoi = -1;
    }
}

bool RoiEditor::PtInRegion(QPoint p) { return SelectionValid() && OnRoi(*links.editSet, Detect(), selectedRoi, p); }

// Finds the ROI under p and makes it selectedRoi, but leaves setting its flag to the caller.
bool RoiEditor::PtInRect(QPoint p)
{
    const int count = RoiCount();
    if (count == 0)
        return false;
    // The search begins at the selected ROI, so that one wins where several overlap. With 4 ROIs
    // and number 2 selected the order is 2, 3, 0, 1.
    const int start = SelectionValid() ? selectedRoi : 0;
    for (int k = 0; k < count; ++k) {
        const int r = (start + k) % count;
        if (OnRoi(*links.editSet, Detect(), r, p)) {
            selectedRoi = r;
            // Remembered for SlotNextROI, which steps through the ROIs lying over this point.
            hitPoint = p;
            return true;
        }
    }
    return false;
}

bool RoiEditor::PtInRectMove(QPoint p)
{
    const int count = RoiCount();
    for (int r = 0; r < count; ++r)
        if (OnRoi(*links.editSet, Detect(), r, p))
            return true;
    return false;
}

// The flags decide and selectedRoi follows them. When no ROI is flagged, selectedRoi keeps its
// value, so a false result says nothing about the index.
bool RoiEditor::GetSelectedRect()
{
    const int count = RoiCount();
    const CammerSingleton* set = links.editSet;
    const int d = Detect();
    for (int r = 0; r < count; ++r) {
        bool on = false;
        switch (set->roiShape[d][r]) {
        case ROI_SHAPE_RECT: on = set->roiRect[d][r].IsSelected(); break;
        case ROI_SHAPE_CIRCLE: on = set->roiCircle[d][r].IsSelected(); break;
        case ROI_SHAPE_POLYGON: on = set->roiPolygon[d][r].IsSelected(); break;
        default: break;
        }
        if (on) {
            selectedRoi = r;
            return true;
        }
    }
    return false;
}

void RoiEditor::SlotNextROI()
{
    const int count = RoiCount();
    if (count == 0)
        return;
    // Begins behind the selected ROI and comes to it last: with 3 ROIs and number 1 selected the
    // order is 2, 0, 1. A ROI that overlaps no other at the point is therefore selected again.
    const int start = selectedRoi + 1;
    for (int k = 0; k < count; ++k) {
        // The second modulo keeps the index at 0 or above even if selectedRoi were below -1.
        const int r = ((start + k) % count + count) % count;
        if (!OnRoi(*links.editSet, Detect(), r, hitPoint))
            continue;
        // Resets selectedRoi to -1, so the new index has to be set after it.
        DeselectROI();
        selectedRoi = r;
        SetRoiSelected(r, true);
        editPart = 0;
        ShowHideROIPara();
        Repaint();
        return;
    }
}

void RoiEditor::DeleteROI(int r)
{
    CammerSingleton* set = links.editSet;
    const int d = Detect(), count = RoiCount();
    if (!set || r < 0 || r >= count)
        return;
    // The ignore points inside the ROI's box go with it.
    if (links.ignoreMap && links.ignoreMap[d] && gImageW > 0 && gImageH > 0) {
        // Both box corners belong to the box, hence the + 1 in the fill length. The box is cut to
        // the picture first; one that lies wholly beside it leaves x1 > x2 or y1 > y2 and clears
        // nothing, which also keeps a negative length from becoming a huge size_t.
        const ImageBox b = set->RoiBox(d, r);
        const int x1 = std::max(b.x1, 0), x2 = std::min(b.x2, gImageW - 1);
        const int y1 = std::max(b.y1, 0), y2 = std::min(b.y2, gImageH - 1);
        for (int y = y1; y <= y2 && x1 <= x2; ++y)
            std::fill_n(links.ignoreMap[d] + size_t(y) * size_t(gImageW) + size_t(x1), size_t(x2 - x1 + 1), 0);
        SaveIgnorePoint(d);
    }
    // Closes the gap from low to high, so each slot is read before it is overwritten. With 4 ROIs
    // and r = 1, slot 2 goes to 1 and slot 3 to 2.
    for (int i = r + 1; i < count; ++i) {
        switch (set->roiShape[d][i]) {
        case ROI_SHAPE_RECT: set->roiRect[d][i - 1] = set->roiRect[d][i]; break;
        case ROI_SHAPE_CIRCLE: set->roiCircle[d][i - 1] = set->roiCircle[d][i]; break;
        case ROI_SHAPE_POLYGON: set->roiPolygon[d][i - 1] = set->roiPolygon[d][i]; break;
        default: break;
        }
        // Assigning a cv::Mat shares the pixels instead of copying them, which is enough because
        // RenewRoi replaces masks and does not write into them.
        if (links.editMask)
            links.editMask[d][i - 1] = links.editMask[d][i];
        set->roiShape[d][i - 1] = set->roiShape[d][i];
        set->roiFunc[d][i - 1] = set->roiFunc[d][i];
        set->roiPara1[d][i - 1] = set->roiPara1[d][i];
        set->roiPara2[d][i - 1] = set->roiPara2[d][i];
        set->roiPara3[d][i - 1] = set->roiPara3[d][i];
        if (d == 0)
            set->roiOutN[i - 1] = set->roiOutN[i];
    }
    if (links.editMask)
        links.editMask[d][count - 1] = cv::Mat();  // the last slot no longer shares its mask
    // selectedRoi is not adjusted here: the index r now stands for the ROI that followed, or for
    // none if the last one was deleted.
    set->roiCount[d] = count - 1;
}

// ---------------------------------------------------------------------------------------------------
// Geometry commands

void RoiEditor::SlotSize(int code)
{
    if (!SelectionValid() || code < 0 || code > 3)
        return;
    CammerSingleton& set = *links.editSet;
    const int d = Detect(), r = selectedRoi;
    // Codes 0 to 3 step up, left, down and right. On a circle's radius the same codes mean +10,
    // +1, -1 and -10.
    static const QPoint kStep[4] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
    static const int kRadius[4] = {10, 1, -1, -10};
    const QPoint step = kStep[code];
    switch (set.roiShape[d][r]) {
    case ROI_SHAPE_RECT: {
        ClustomRect& rect = set.roiRect[d][r];
        // Part 0 is the first corner, any other value the second one.
        if (editPart == 0) {
            rect.x1 += step.x();
            rect.y1 += step.y();
        } else {
            rect.x2 += step.x();
            rect.y2 += step.y();
        }
        keepInside(rect, false);
        break;
    }
    case ROI_SHAPE_CIRCLE: {
        Circle& c = set.roiCircle[d][r];
        // Part 0 changes r2, part 1 r1, and any other part moves the centre. The outer rectangle
        // follows r1 and the centre, so these need UpdateRect before the rectangle is clipped;
        // without it followOuter would bring the old circle back. Radii stop at 0: r1 = 4 with
        // code 3 gives 0, not -6.
        if (editPart == 0) {
            c.r2 = std::max(c.r2 + kRadius[code], 0);
        } else if (editPart == 1) {
            c.r1 = std::max(c.r1 + kRadius[code], 0);
            c.UpdateRect();
        } else {
            c.cx += step.x();
            c.cy += step.y();
            c.UpdateRect();
        }
        keepInside(c.outerRect, false);
        followOuter(c);
        break;
    }
    case ROI_SHAPE_POLYGON: {
        RePolygon& poly = set.roiPolygon[d][r];
        // For a polygon editPart is a point index and may be out of range after another ROI was
        // edited; then nothing changes.
        if (editPart < 0 || editPart >= poly.count())
            return;
        poly.points[editPart] = clampToImage(poly.points[editPart] + step);
        break;
    }
    default: return;
    }
    RenewRoi(r);
    Repaint();
}

void RoiEditor::SlotChangeObject()
{
    if (!SelectionValid())
        return;
    const CammerSingleton& set = *links.editSet;
    const int d = Detect(), r = selectedRoi;
    int parts = 0;
    switch (set.roiShape[d][r]) {
    case ROI_SHAPE_RECT: parts = 2; break;
    case ROI_SHAPE_CIRCLE: parts = 3; break;
    case ROI_SHAPE_POLYGON: parts = set.roiPolygon[d][r].count(); break;
    default: break;
    }
    // Goes round the parts: 0, 1, 0 for a rectangle and 0, 1, 2, 0 for a circle. Without parts, or
    // from a negative value, it ends at 0.
    editPart = editPart + 1 < parts ? std::max(editPart + 1, 0) : 0;
    ShowHideROIPara();
    Repaint();
}

void RoiEditor::SlotMove(int dx, int dy)
{
    CammerSingleton* set = links.editSet;
    const int d = Detect(), count = RoiCount();
    // MOVE_ALL takes each ROI of the detection and needs no selection; the other modes move the
    // selected one.
    const bool all = moveMode == MOVE_ALL;
    const int first = all ? 0 : selectedRoi;
    const int last = all ? count - 1 : selectedRoi;
    if (set && (all || SelectionValid())) {
        bool blocked = false;
        // A blocked polygon ends the loop, but ROIs before it stay moved: if number 2 is blocked,
        // 0 and 1 have moved and 2 and later have not. Rectangles and circles do not block, as
        // shiftInside holds them at the edge.
        for (int r = first; r <= last && !blocked; ++r) {
            switch (set->roiShape[d][r]) {
            case ROI_SHAPE_POLYGON: {
                RePolygon& poly = set->roiPolygon[d][r];
                if (poly.count() < 1)
                    continue;
                // A polygon that would come too near the edge stops the command: it and the ROIs
                // after it stay where they are.
                blocked = !PolygonFitsMoved(poly, dx, dy);
                if (blocked)
                    continue;
                poly.Move(dx, dy);
                break;
            }
            case ROI_SHAPE_CIRCLE:
            case ROI_SHAPE_RECT: shiftInside(*set, d, r, dx, dy); break;
            default: continue;
            }
            RenewRoi(r);
        }
    }
    ShowHideROIPara();
    Repaint();
}

void RoiEditor::SlotMoveAll()
{
    // Steps through the three modes 0, 1, 2 and back to 0; without a valid selection the mode
    // stays.
    if (SelectionValid())
        moveMode = (moveMode + 1) % 3;
    ShowHideROIPara();
}

void RoiEditor::SlotCopyArea(QPoint p)
{
    CammerSingleton* set = links.editSet;
    const int d = Detect(), count = RoiCount();
    if (!set || count == 0)
        return;
    if (!EditorAsk(38))
        return;
    if (count >= ROI_MAX) {
        EditorWarn(36);
        return;
    }
    // The source is the selected ROI, else the one last dropped by a press beside it, else the
    // newest.
    int s = count - 1;
    if (SelectionValid())
        s = selectedRoi;
    else if (lastSelectedRoi >= 0 && lastSelectedRoi < count)
        s = lastSelectedRoi;
    const int n = count;
    const int kind = set->roiShape[d][s];
    switch (kind) {
    case ROI_SHAPE_POLYGON: {
        const RePolygon& from = set->roiPolygon[d][s];
        if (from.count() < 1)
            return;
        RePolygon& to = set->roiPolygon[d][n];
        to = from;
        // Puts the first point on p. Each point is clamped by itself, so a copy placed near the
        // edge is flattened against it rather than moved back.
        const QPoint shift = p - from.points[0];
        for (int i = 0; i < to.count(); ++i)
            to.points[i] = clampToImage(from.points[i] + shift);
        break;
    }
    case ROI_SHAPE_CIRCLE: {
        set->roiCircle[d][n] = set->roiCircle[d][s];
        const ClustomRect& o = set->roiCircle[d][n].outerRect;
        // Must be set before shiftInside, which picks the geometry by the shape of the slot.
        set->roiShape[d][n] = kind;
        // Moves the centre of the copy to p: with x1 = 100, x2 = 200 and p.x = 400 the shift is
        // 250. At the edge the copy is pushed back with its size kept.
        shiftInside(*set, d, n, p.x() - (o.x1 + o.x2) / 2, p.y() - (o.y1 + o.y2) / 2);
        break;
    }
    case ROI_SHAPE_RECT: {
        set->roiRect[d][n] = set->roiRect[d][s];
        const ClustomRect& o = set->roiRect[d][n];
        set->roiShape[d][n] = kind;
        shiftInside(*set, d, n, p.x() - (o.x1 + o.x2) / 2, p.y() - (o.y1 + o.y2) / 2);
        break;
    }
    default: return;  // a ROI without a shape has nothing to copy
    }
    // The source loses its flag before the copy gets one, so that GetSelectedRect finds the copy.
    SetRoiSelected(s, false);
    set->roiShape[d][n] = kind;
    FinishNewRoi(n, s);
    ShowHideROIPara();
    Repaint();
}

// ---------------------------------------------------------------------------------------------------
// Whole sets

void RoiEditor::CopyPara()
{
    // Works on the set in use, not on the edit set, and replaces the whole ROI list of each target
    // detection.
    CammerSingleton* set = links.activeSet;
    if (!set)
        return;
    struct Pair {
        int from, to;
    };
    Pair pairs[2];
    int n = 0;
    // The detections are counted from 0: two-colour and turntable copy 1 to 3 and 0 to 2, standard
    // and automatic parts copy 0 to 1. Other functions have no pair and nothing is copied.
    switch (settings().sysFun) {
    case SYSFUN_TWO_COLOR:
    case SYSFUN_TURNTABLE:
        pairs[n++] = {1, 3};
        pairs[n++] = {0, 2};
        break;
    case SYSFUN_STANDARD:
    case SYSFUN_AUTO_PARTS: pairs[n++] = {0, 1}; break;
    default: break;
    }
    for (int k = 0; k < n; ++k) {
        const int s = pairs[k].from, t = pairs[k].to;
        const int count = std::clamp(set->roiCount[s], 0, int(ROI_MAX));
        set->roiCount[t] = count;
        for (int r = 0; r < count; ++r) {
            switch (set->roiShape[s][r]) {
            case ROI_SHAPE_RECT:
                set->roiRect[t][r] = set->roiRect[s][r];
                // The shape carries its selection flag along, and the copy must not appear
                // selected.
                set->roiRect[t][r].SetSelected(false);
                break;
            case ROI_SHAPE_CIRCLE:
                set->roiCircle[t][r] = set->roiCircle[s][r];
                set->roiCircle[t][r].SetSelected(false);
                break;
            case ROI_SHAPE_POLYGON:
                set->roiPolygon[t][r] = set->roiPolygon[s][r];
                set->roiPolygon[t][r].SetSelected(false);
                break;
            default: break;
            }
            // A deep copy, so the two detections do not share mask pixels.
            if (links.activeMask)
                links.activeMask[t][r] = links.activeMask[s][r].clone();
            set->roiShape[t][r] = set->roiShape[s][r];
            set->roiPara1[t][r] = set->roiPara1[s][r];
            set->roiPara2[t][r] = set->roiPara2[s][r];
            set->roiPara3[t][r] = set->roiPara3[s][r];
            set->roiFunc[t][r] = set->roiFunc[s][r];
        }
    }
}

void RoiEditor::BackMask()
{
    // Copies the masks in use to the edit masks. Slots beyond the ROI count are copied too, so no
    // older edit mask is left in the detections covered.
    if (!links.editMask || !links.activeMask)
        return;
    for (int d = 0; d < std::clamp(gDNum, 0, int(ROI_DETECTS)); ++d)
        for (int r = 0; r < ROI_MAX; ++r)
            links.editMask[d][r] = links.activeMask[d][r].clone();
}

void RoiEditor::RestorMask()
{
    // The opposite of BackMask: the edit masks become the masks in use. The clones keep later
    // edits from reaching the set in use.
    if (!links.editMask || !links.activeMask)
        return;
    for (int d = 0; d < std::clamp(gDNum, 0, int(ROI_DETECTS)); ++d)
        for (int r = 0; r < ROI_MAX; ++r)
            links.activeMask[d][r] = links.editMask[d][r].clone();
}
