#pragma once
// Automatic region: a first defect ROI drawn by the station itself around the area where the
// camera's product template (slot 0 of detection 0) and mould template (slot 0 of detection 1)
// differ. The outline of that area, simplified to a convex polygon, becomes one polygon ROI of the
// edit set; the operator keeps, changes or discards it like any drawn ROI.
//
// The main window's MoJuWizard::AutogenerationRegion(d) and MoJuWizard::OfferAutomaticRegion(d)
// (engine/autoregion.cpp) work on the camera shown on the ROI screen; the functions here take the
// camera's data and sets directly, so they need no window.
#include <opencv2/core.hpp>

#include <vector>

class CammerData;
class CammerSingleton;
struct WizardPara;

namespace autoregion {

// Why a generation added nothing (ADDED: it added the ROI).
enum Outcome {
    ADDED = 0,
    NO_TEMPLATE,    // a template slot 0 of detection 0 or 1 is missing
    NO_DIFFERENCE,  // the templates do not differ beyond their noise (or only in small specks)
    DEGENERATE,     // the outline is no usable polygon inside the image
    NO_ROOM,        // the detection has no free ROI slot, or is outside 0..7
};

// What was found in a pair of templates.
struct Region {
    std::vector<cv::Point> polygon;  // convex outline in image pixels, at most RePolygon::kMaxPoints
    cv::Rect box;                    // bounding rectangle of the polygon, inside the image
    int sensitivity = 0;             // the defect ROI's sensitivity: a fifth of the mean difference
    int noiseFloor = 0;              // differences up to this many grey levels counted as noise
};

// The largest difference (grey levels) between two pictures of the same scene that counts as sensor
// noise or a slight change of light, measured on the difference picture `diff` (8-bit): three times
// the noise spread estimated from the median difference, kept within kMinNoiseFloor..kMaxNoiseFloor
// (a picture that differs almost everywhere reads as high noise, hence the cap).
int NoiseFloor(const cv::Mat& diff);
constexpr int kMinNoiseFloor = 6;
constexpr int kMaxNoiseFloor = 40;

// Finds the region in which the 8-bit pictures `product` and `mould` (same size) differ.
Outcome FindRegion(const cv::Mat& product, const cv::Mat& mould, Region* region);

// Generates the ROI for detection d of a camera: reads template slot 0 of detections 0 and 1 of
// `data` (reduced to one plane on colour stations, as the engine does), and on ADDED writes ROI
// k = set.roiCount[d] of `set` (a polygon with the defect function, filter size and alarm area from
// `para`, the found sensitivity, selected) and its mask into masks[d][k], and sets roiCount[d] to
// k + 1. Any other outcome changes nothing. `region` (may be null) receives what was found.
Outcome Generate(const CammerData& data, CammerSingleton& set, cv::Mat (*masks)[50], int d, const WizardPara& para,
                 Region* region = nullptr);

// The message-table id telling the operator why nothing was generated (-1 for ADDED).
int MessageFor(Outcome outcome);

}  // namespace autoregion
