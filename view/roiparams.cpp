/*
 * Works out which function a ROI takes, what its three sliders show and where its panel sits.
 * NewRoiFunction and NextFunction write the function and parameters into the set; SetupFor only
 * reads them back, so the panel must be set up again after a function change. PlacePanel uses just
 * the ROI's box and the screen globals. Callers must pass d, r and n within the set's arrays.
 */
#include "view/roiparams.h"

#include "core/cammersingleton.h"
#include "core/wizardpara.h"
#include "support/imagegeometry.h"

#include <algorithm>

namespace roiparams {

namespace {

constexpr int kKeep = -1;  // the parameter keeps what the slot held

struct Params {
    int p1, p2, p3;
};

// Because kKeep is -1, a parameter of -1 is never stored. A first black area ROI thus leaves
// roiPara1 as it was.
void apply(CammerSingleton& set, int d, int r, const Params& p)
{
    if (p.p1 != kKeep)
        set.roiPara1[d][r] = p.p1;
    if (p.p2 != kKeep)
        set.roiPara2[d][r] = p.p2;
    if (p.p3 != kKeep)
        set.roiPara3[d][r] = p.p3;
}

// A spot band of 0 (lower) to 50 (upper).
constexpr int kSpotBand = 50 << 8;

// The parameters the function button gives a ROI that takes function f.
Params changedParams(int f, const WizardPara& para)
{
    // White count gets 1, 128, 100 here but 5, 128, 1 from the table in NewRoiFunction, so the two
    // sets are not interchangeable.
    switch (f) {
    case ROI_FUNC_SPOT: return {kSpotBand, 80, 500};
    case ROI_FUNC_POSITION: return {10, 10, 10};
    case ROI_FUNC_BLACK_AREA: return {kKeep, 50, 100};
    case ROI_FUNC_WHITE_AREA: return {kKeep, 200, 100};
    case ROI_FUNC_SIMILARITY: return {kKeep, 80, kKeep};
    case ROI_FUNC_WHITE_COUNT: return {1, 128, 100};
    case ROI_FUNC_DIRECTION: return {1, 5000, 10000};
    case ROI_FUNC_DISTANCE: return {1, 35, 50};
    default: return {para.minimumSize, 45, para.minimumArea};  // defect, ignore
    }
}

SliderSetup slider(int minimum, int maximum, int value, int name) { return SliderSetup{false, minimum, maximum, value, name}; }

}  // namespace

bool FunctionEnabled(const WizardPara& para, int f)
{
    switch (f) {
    case ROI_FUNC_DEFECT: return para.defectDetect != 0;
    case ROI_FUNC_SPOT: return para.spotDetect != 0;
    case ROI_FUNC_IGNORE: return para.ignoreArea != 0;
    case ROI_FUNC_POSITION: return para.manualEdit != 0;
    case ROI_FUNC_BLACK_AREA: return para.blackArea != 0;
    case ROI_FUNC_WHITE_AREA: return para.whiteArea != 0;
    case ROI_FUNC_SIMILARITY: return para.similarity != 0;
    case ROI_FUNC_WHITE_COUNT: return para.whiteNumber != 0;
    case ROI_FUNC_DIRECTION: return para.directionRecog != 0;
    case ROI_FUNC_DISTANCE: return para.distMeasure != 0;
    default: return false;
    }
}

int EnabledFunctions(const WizardPara& para)
{
    int n = 0;
    // The bound 10 must match the wrap in NextFunction and the cases of FunctionEnabled; a new
    // function code has to extend all three.
    for (int f = 0; f < 10; ++f)
        n += FunctionEnabled(para, f) ? 1 : 0;
    return n;
}

void NewRoiFunction(CammerSingleton& set, int d, int n, int shape, const WizardPara& para)
{
    if (n > 0) {
        set.roiFunc[d][n] = set.roiFunc[d][n - 1];
        set.roiPara1[d][n] = set.roiPara1[d][n - 1];
        set.roiPara2[d][n] = set.roiPara2[d][n - 1];
        set.roiPara3[d][n] = set.roiPara3[d][n - 1];
        return;
    }
    const bool polygon = shape == ROI_SHAPE_POLYGON;
    const struct {
        bool enabled;
        int function;
        Params params;
    } table[] = {
        {para.spotDetect != 0, ROI_FUNC_SPOT, {kSpotBand, 80, 500}},
        {para.blackArea != 0, ROI_FUNC_BLACK_AREA, {kKeep, 50, 100}},
        {para.whiteArea != 0, ROI_FUNC_WHITE_AREA, {kKeep, 200, 100}},
        {para.similarity != 0, ROI_FUNC_SIMILARITY, {kKeep, 80, kKeep}},
        {para.whiteNumber != 0, ROI_FUNC_WHITE_COUNT, {5, 128, 1}},
        {para.directionRecog != 0 && !polygon, ROI_FUNC_DIRECTION, {1, 5000, 10000}},
        {para.distMeasure != 0, ROI_FUNC_DISTANCE, {polygon ? 0 : 1, 35, 50}},
    };
    // Row order is the priority: with black area and distance both enabled, black area wins, with
    // roiPara2 50 and roiPara3 100.
    for (const auto& row : table)
        if (row.enabled) {
            set.roiFunc[d][n] = row.function;
            apply(set, d, n, row.params);
            return;
        }
    set.roiFunc[d][n] = ROI_FUNC_DEFECT;
    apply(set, d, n, {para.minimumSize, 45, para.minimumArea});
}

bool NextFunction(CammerSingleton& set, int d, int r, const WizardPara& para)
{
    const int current = set.roiFunc[d][r];
    // Code 9 gives start 10, which the modulo below turns into 0. The tenth step comes back to the
    // ROI's own function, so if that is the only one enabled, its default parameters are applied
    // again and the result is still true.
    const int start = current >= 0 && current < 10 ? current + 1 : 0;
    for (int k = 0; k < 10; ++k) {
        const int f = (start + k) % 10;
        if (!FunctionEnabled(para, f))
            continue;
        set.roiFunc[d][r] = f;
        apply(set, d, r, changedParams(f, para));
        return true;
    }
    return false;
}

int SpotBound(int para1, bool upper) { return upper ? (para1 >> 8) & 0xFF : para1 & 0xFF; }

// Clears one byte and puts the clamped value there. From 12800 (0 to 50), lower 20 gives 12820,
// and upper 60 then gives 15380. Unclamped, a value above 255 would spill into the neighbouring
// bits.
int WithSpotBound(int para1, bool upper, int value)
{
    const int v = std::clamp(value, 0, 255);
    return upper ? (para1 & ~0xFF00) | (v << 8) : (para1 & ~0xFF) | v;
}

SliderSetup SpotSlider(int para1, bool upper) { return slider(0, 255, SpotBound(para1, upper), upper ? 11 : 10); }

PanelSetup SetupFor(const CammerSingleton& set, int d, int r, bool grayBandUpper)
{
    const int p1 = set.roiPara1[d][r], p2 = set.roiPara2[d][r], p3 = set.roiPara3[d][r];
    const SliderSetup keep;
    switch (set.roiFunc[d][r]) {
    case ROI_FUNC_SPOT:
        return {15, {SpotSlider(p1, grayBandUpper), slider(0, 99999, p2, 13), slider(0, 99999, p3, 14)}};
    case ROI_FUNC_IGNORE: return {17, {slider(0, 255, p1, 16), slider(0, 255, p2, 16), slider(0, 255, p3, 16)}};
    case ROI_FUNC_POSITION: return {21, {slider(1, 100, p1, 20), slider(1, 32, p2, 16), slider(1, 100, p3, 16)}};
    case ROI_FUNC_BLACK_AREA: return {392, {keep, slider(0, 255, p2, 11), slider(0, 50000, p3, 24)}};
    case ROI_FUNC_WHITE_AREA: return {393, {keep, slider(0, 255, p2, 10), slider(0, 50000, p3, 24)}};
    case ROI_FUNC_SIMILARITY: return {398, {keep, slider(0, 100, p2, 362), keep}};
    case ROI_FUNC_WHITE_COUNT: return {521, {slider(1, 100, p1, 22), slider(0, 255, p2, 10), slider(0, 100, p3, 522)}};
    case ROI_FUNC_DIRECTION: return {561, {slider(0, 1, p1, 22), slider(0, 50000, p2, 13), slider(0, 50000, p3, 14)}};
    case ROI_FUNC_DISTANCE: return {581, {slider(0, 1, p1, 584), slider(0, 255, p2, 582), slider(0, 5000, p3, 583)}};
    default: return {25, {slider(1, 10, p1, 22), slider(0, 255, p2, 23), slider(0, 1000, p3, 24)}};
    }
}

PanelPlace PlacePanel(const ImageBox& box, bool large, bool displayDetail)
{
    PanelPlace at;
    const int h = large ? 45 : 40;
    // Room for four rows with detail, two without. ShowHideROIPara steps h + 5 per row, so the
    // large detailed panel uses 4 x 50 = 200 of its 204 pixels; a new step there must be carried
    // over here.
    const int block = displayDetail ? 4 * h + 24 : 2 * h + 12;
    const int margin = large ? 70 : 50;
    at.rowHeight = h;
    const int below = int((box.y2 + 1) * gShowAH);
    const int top = int(box.y1 * gShowAH);
    at.y = below + 5;
    // On a small screen 768 high with detail, block is 184 and the limit 718. A ROI from 300 to
    // 600 gets the panel above it, at y 116. If its top is at 150, that does not fit either, and y
    // is pinned at 534, where the panel may cover the ROI.
    if (below + block >= gShowH - margin) {
        at.y = top - block;
        if (top <= block)
            at.y = gShowH - margin - block;
    }
    if (large) {
        at.x = 400;
        at.xr = gShowW / 2 + 425;
    } else {
        at.x = int(box.x1 * gShowAW);
        at.xr = at.x + 600;
        // The right edge stays 160 pixels inside the screen and the width stays 600: on a screen
        // 1024 wide, x is at most 264.
        if (at.xr >= gShowW - 160) {
            at.xr = gShowW - 160;
            at.x = at.xr - 600;
        }
    }
    return at;
}

}  // namespace roiparams
