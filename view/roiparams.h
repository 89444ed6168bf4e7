#pragma once
// The rules of the ROI function and parameter panel that need no widget: which functions are
// enabled, the function and parameters a new ROI gets, the next function of the function button
// with its parameters, the grey band of spot ROIs, how the three sliders are set up for a ROI, and
// where the panel is placed next to it.
#include "support/shapes.h"

class CammerSingleton;
class WizardPara;

namespace roiparams {

// The enable setting of function f (ROI_FUNC_*) in `para`; false outside 0..9.
bool FunctionEnabled(const WizardPara& para, int f);
// How many of the ten functions are enabled (the function button is offered from two).
int EnabledFunctions(const WizardPara& para);

// Function and parameters of ROI n of detection d, just drawn as a shape of kind `shape`
// (ROI_SHAPE_*): those of ROI n - 1 when the detection has ROIs before it, else those of the first
// enabled function of spot, black area, white area, similarity, white count, direction (not for
// polygons) and distance, or defect with the size and area settings. Parameters a function does
// not set keep what the slot held.
void NewRoiFunction(CammerSingleton& set, int d, int n, int shape, const WizardPara& para);

// The function button: ROI r of detection d takes the next enabled function after its own (in the
// order 0..9, wrapping) with that function's parameters. False, nothing changed, when no function
// is enabled.
bool NextFunction(CammerSingleton& set, int d, int r, const WizardPara& para);

// A spot ROI keeps its grey band in para1: bits 0..7 the lower bound, bits 8..15 the upper one.
int SpotBound(int para1, bool upper);
// para1 with one bound replaced by `value` (0..255), the other bits kept.
int WithSpotBound(int para1, bool upper, int value);

// One slider as the panel sets it up: range, value shown and name (message number). `keep`: the
// function leaves the slider as it was (it is hidden or unused).
struct SliderSetup {
    bool keep = true;
    int minimum = 0;
    int maximum = 0;
    int value = 0;
    int name = 0;
};
// The panel for ROI r of detection d: the function button's text (message number) and the three
// sliders (para1, para2, para3). A spot ROI's first slider shows the bound `grayBandUpper` names.
// Function codes outside 0..9 are set up as defect.
struct PanelSetup {
    int functionText = 0;
    SliderSetup slider[3];
};
PanelSetup SetupFor(const CammerSingleton& set, int d, int r, bool grayBandUpper);
// The first slider of a spot ROI showing the given bound.
SliderSetup SpotSlider(int para1, bool upper);

// Where the panel goes for a ROI whose image box is `box`, on the screen gShowW x gShowH with
// gShowAW x gShowAH screen pixels per image pixel: its left and right edges x and xr, its top y
// (below the ROI, above it when there is no room below, pinned above the bottom margin when there
// is none above either) and the row height.
struct PanelPlace {
    int x = 0;
    int xr = 0;
    int y = 0;
    int rowHeight = 0;
};
PanelPlace PlacePanel(const ImageBox& box, bool largeScreen, bool displayDetail);

}  // namespace roiparams
