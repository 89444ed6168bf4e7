#pragma once
// What a camera view paints, and what it reads to paint it.
//
// A paint draws, by the image source of the ROI screen (gSource): a recorded picture, a recent NG
// picture, or the shown picture (live or template) with its overlays burnt in (alarm map in red,
// ignore points and the single-region preview in cyan), the ROIs of the detection concerned with
// their verdict colours, NG boxes, size hints, distance marks and labels, the status lines
// (state, delay countdown, counters, cavities, template time) and the shape being drawn.
//
// Geometry: pictures, ROI shapes, NG boxes and measured points are image pixels; they are drawn
// through a painter scaled from image to view pixels (imageScaleX/Y), and, for the camera shown
// alone, panned and zoomed. Texts are placed in full-screen view pixels scaled into the view's
// cell (cellScaleX/Y). Handles, marks and pens keep their size on the screen.
#include "view/viewsource.h"

#include <QImage>
#include <QString>

#include <cstdint>

class CammerWidget;
class QPainter;

// Everything a paint reads from outside the view: the main window's layout, zoom and cycle state,
// the ROI screen, the counters and the settings. StationScene takes them from the running station;
// tests fill one themselves.
struct ViewScene {
    int source = -1;            // gSource (SOURCE_*)
    bool shownAlone = false;    // this view is MoJuWizard::shownCamera (panned and zoomed)
    double zoomScale = 1.0;
    double zoomOffsetX = 0.0;   // screen pixels
    double zoomOffsetY = 0.0;
    float imageScaleX = 1.0f;   // view pixels per image pixel
    float imageScaleY = 1.0f;
    float cellScaleX = 1.0f;    // view size over screen size
    float cellScaleY = 1.0f;
    bool largeScreen = false;   // gShowW > 1024
    int numCamera = 1;

    // ROI screen
    int editDetect = 0;         // detection edited and shown on the template source
    int drawShape = 0;          // shape being drawn: 0 none, 1 rectangle, 2 polygon, 4 circle
    QString tempTime;           // time text of the template shown
    const RecordBrowse* record = nullptr;  // the recorded picture browsed (record sources)

    // Cycle state of the view's camera group
    int groupDetect = 0;
    int groupView = 0;          // VIEW_*
    int groupState = 0;         // DETECT_*
    int cyclePhase = 0;         // CYCLE_*
    bool skipDetect = false;
    int skipCount = 0;
    double delayRemaining = 0;  // seconds of the first running trigger delay of the group, 0 none
    int fps = 0;
    int failNum = 0;            // gFailNum of the camera
    int allNum = 0;             // gAllNum of the camera

    // Settings in force
    int sysFun = 0;
    int showRoiLive = 0;
    int showMoldNo = 0;
    int displayDetail = 0;
    int minimumSize = 0;
    int minimumArea = 0;

    bool lost = false;          // the camera of this slot in use is not delivering (ShownAsLost)
};

// The scene of `view` in the running station (gpWin, the ROI screen, the settings in force);
// defaults where the station has no main window.
ViewScene StationScene(const CammerWidget& view);

// The picture of the last paint: showRGBA as converted, with its overlays, scaled and zoomed to the
// view. It is built again only when its inputs changed (the picture, the overlays, the view size,
// the zoom).
struct ViewPictureCache {
    QImage base;                 // view-sized picture, zoom applied
    std::uint64_t key = 0;       // what it was built from
    bool valid = false;
    unsigned serial = 0;         // CammerWidget::ShowImageChanged calls so far
    int conversions = 0;         // full conversions of showImage into showRGBA (for tests)
};

// Texts of the view, as the status lines and labels show them in the language in force.
namespace viewtext {
// Name of detection d by the system function (263 + d, 372 + d or 477 + d).
QString DetectionName(int sysFun, int d);
// The remaining trigger delay as shown: 3 significant digits, shortest form; empty at 0.02 s or less.
QString Countdown(double seconds);
// Label of ROI r (0-based) of a detection with `roiCount` ROIs: "r: parameter / value " up to 10
// ROIs, "r: value" from 11.
QString RoiLabel(int r, int roiCount, const QString& parameter, const QString& value);
}  // namespace viewtext
