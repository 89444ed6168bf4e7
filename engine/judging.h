#pragma once
// Judging the regions of a detection (CammerRecong::Run) and the single-region preview of the ROI
// editor (CammerRecong::RunTest): the grey bands, filter sizes and NG rules of the ROI functions,
// the result rows for the network link, and where the engine's error records go.
//
// Each ROI function turns its pixels into one value (an area, a number of regions, a score, a
// count of wrongly oriented parts or a distance); the rules below decide from that value whether
// the ROI is NG, and name the bounds the network link reports with it.
#include "engine/cammerdata.h"

#include <QList>
#include <QString>

#include <functional>

class WizardPara;

// Result rows of the ROIs judged in a manually triggered detection while the network link is on:
// Run appends one per judged ROI, the cycle hands them to the link and empties the list.
extern QList<param_roi> g_listParamROI;

namespace judging {

// Codes of the operation record "REG RUN ERROR = camera, detection, code". A ROI in error leaves
// the camera NG; it gets no result row and its own pass flag, value and detail stay as they were.
enum {
    ERR_NONE = 0,
    ERR_MASK = -1,       // the ROI has no mask, or one that does not have its box's size
    ERR_UNTRAINED = -2,  // the detection is not trained (no map of the pixels to judge)
    ERR_BOX = -3,        // the ROI's box is empty or does not lie inside the image
    ERR_FILTER = -4,     // a filter size below 1 (the ROI's, or the minimum size settings)
    ERR_FAILURE = -5,    // the judging failed (an image library error, no image to judge)
    ERR_MATCHER = -6,    // a defect or similarity ROI with pixels to judge has no trained matcher
};

// The operation record of a ROI in error.
QString RunErrorText(int camera, int detect, int code);
// Writes an engine record: to the main window's operation records (when there is one) or to the
// sink a test or tool installed, and always to the log.
void Record(const QString& text);
// Installs where records go instead of the main window (empty: back to the main window).
void SetRecordSink(std::function<void(const QString&)> sink);

// Grey band of the band functions, both bounds counting as inside.
struct Band {
    int lower = 0;
    int upper = 255;
};
// Spot: the low and the second byte of p1, the smaller one lower; black area: 0 to the low byte of
// p2; white area, white count and unknown codes: the low byte of p2 to 255.
Band GrayBand(int func, int p1, int p2);

// Size of the elliptical element of the blob step of a ROI: defect p1 (displayDetail on) or the
// minimum size setting; white count p1, at least 1; similarity 1; spot, black and white area and
// unknown codes the minimum spot setting. Below 1 only from bad stored data (a ROI error).
int FilterSize(int func, int p1, const WizardPara& rec);

// The verdict of one ROI and the bounds its result row reports.
struct Rule {
    bool ng = false;
    int low = 0;
    int high = 0;
};
// Defect limit: p3 with displayDetail on, else the minimum area setting.
int DefectLimit(int p3, const WizardPara& rec);
// Defect (and unknown codes): NG above the limit, or with templateIsNg below it; the limit itself
// passes. Row: 0, p3 (p3 also when the minimum area is the limit in force).
Rule DefectRule(int area, int p3, const WizardPara& rec);
// Spot: NG below p2 or above p3. Row: p2, p3.
Rule SpotRule(int area, int p2, int p3);
// Black area, white area, white count: NG above p3. Row: 0, p3.
Rule AreaRule(int value, int p3);
// Similarity: NG below the minimum score p2. Row: p2, -1.
Rule SimilarityRule(int score, int p2);
// Direction: NG with any wrongly oriented part. Row: 0, 0.
Rule DirectionRule(int wrongParts);
// Distance, with the number of edge points measured and trained: one point is NG unless one point
// was trained and `distance` (from it to the trained point) is at most p3; two or more points are
// NG unless two were trained and `distance` (first to last point) is at most p3; none is NG.
// Row: 0, p3.
Rule DistanceRule(int measured, int trained, float distance, int p3);
// The rule of a function judged by its value (all but direction and distance), given that value:
// the area for defect, spot, black and white area, the regions for white count, the score for
// similarity.
Rule ValueRule(int func, int value, int p2, int p3, const WizardPara& rec);

}  // namespace judging
