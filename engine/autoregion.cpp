#include "engine/autoregion.h"

#include "core/cammersingleton.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/screens.h"
#include "core/wizardpara.h"
#include "engine/cammerdata.h"
#include "engine/roiaccess.h"
#include "support/imagegeometry.h"
#include "view/cammerwidget.h"
#include "view/viewsource.h"
#include "widgets/warnbox.h"

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>

namespace autoregion {

namespace {

// Messages: no region could be made of the templates, or a template is missing.
constexpr int kNoDifferenceMessage = 1120;
constexpr int kNoTemplateMessage = 1121;

// Sensitivity of a region whose box holds no differing pixel (cannot happen for a found outline;
// the default ROI's value).
constexpr int kDefaultSensitivity = 25;

// The median of an 8-bit picture's values, read between the integer levels: level v stands for
// the values from v - 0.5 to v + 0.5 (level 0 from 0 to 0.5), so that small noise is not rounded
// away.
double interpolatedMedian(const cv::Mat& img)
{
    int hist[256] = {};
    for (int y = 0; y < img.rows; ++y) {
        const unsigned char* row = img.ptr<unsigned char>(y);
        for (int x = 0; x < img.cols; ++x)
            ++hist[row[x]];
    }
    const double half = double(img.total()) / 2.0;
    double below = 0;
    for (int v = 0; v < 256; ++v) {
        if (below + hist[v] >= half && hist[v] > 0) {
            const double low = v == 0 ? 0.0 : v - 0.5;
            const double width = v == 0 ? 0.5 : 1.0;
            return low + width * (half - below) / hist[v];
        }
        below += hist[v];
    }
    return 255.0;
}

cv::Mat templatePlane(const CammerData& data, int d, cv::Mat& scratch)
{
    if (!data.templateImage[d][0] || !data.templateValid[d][0])
        return cv::Mat();
    return roiaccess::FramePlane(data.templateImage[d][0], scratch, gisColor, gisGrayHue);
}

}  // namespace

int NoiseFloor(const cv::Mat& diff)
{
    if (diff.empty())
        return kMinNoiseFloor;
    // Where the two pictures show the same thing their difference is the difference of two noises:
    // its magnitude is half-normal, with a median of 0.6745 of its spread.
    const double spread = interpolatedMedian(diff) / 0.6745;
    return std::clamp(int(std::ceil(3.0 * spread)), kMinNoiseFloor, kMaxNoiseFloor);
}

Outcome FindRegion(const cv::Mat& product, const cv::Mat& mould, Region* region)
{
    if (product.empty() || mould.empty() || product.size() != mould.size() || product.type() != CV_8UC1 ||
        mould.type() != CV_8UC1)
        return NO_TEMPLATE;
    cv::Mat diff;
    cv::absdiff(product, mould, diff);
    // Sensor noise and a slight change of light differ at almost every pixel; left in, the steps
    // below join them into one region over the whole picture. Only differences above the floor
    // count, in the outline and in the sensitivity.
    const int floor = NoiseFloor(diff);
    cv::Mat above;
    cv::threshold(diff, above, floor, 255, cv::THRESH_TOZERO);
    cv::Mat b;
    cv::threshold(above, b, 50, 255, cv::THRESH_TRUNC);

    // Away with specks, join neighbouring parts, away with what is thinner than the ellipse, widen.
    const cv::Point centre(-1, -1);
    cv::morphologyEx(b, b, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)), centre, 1,
                     cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
    const cv::Mat ellipse30 = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(30, 30));
    cv::morphologyEx(b, b, cv::MORPH_CLOSE, ellipse30, centre, 1, cv::BORDER_CONSTANT,
                     cv::morphologyDefaultBorderValue());
    cv::morphologyEx(b, b, cv::MORPH_OPEN, ellipse30, centre, 1, cv::BORDER_CONSTANT,
                     cv::morphologyDefaultBorderValue());
    cv::morphologyEx(b, b, cv::MORPH_DILATE, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(50, 50)), centre, 1,
                     cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());

    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(b, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Point> all;
    for (const auto& c : contours)
        all.insert(all.end(), c.begin(), c.end());
    if (all.empty())
        return NO_DIFFERENCE;

    // One convex outline over every part, simplified.
    std::vector<cv::Point> hull, polygon;
    cv::convexHull(all, hull, false, true);
    cv::approxPolyDP(hull, polygon, 10.0, true);
    if (int(polygon.size()) > RePolygon::kMaxPoints)
        polygon.resize(RePolygon::kMaxPoints);
    const cv::Rect box = cv::boundingRect(polygon) & cv::Rect(0, 0, product.cols, product.rows);
    if (polygon.size() < 3 || std::fabs(cv::contourArea(polygon)) < 1.0 || !roiaccess::nonEmpty(box))
        return DEGENERATE;

    // A fifth of the mean difference of the differing pixels in the box.
    const cv::Mat s = above(box);
    const std::int64_t z = cv::countNonZero(s);
    const std::int64_t mean = std::int64_t(cv::mean(s)[0]);
    const int sensitivity =
        z > 0 ? int(0.2 * double(mean * std::int64_t(box.width) * std::int64_t(box.height) / z)) : kDefaultSensitivity;

    if (region) {
        region->polygon = polygon;
        region->box = box;
        region->sensitivity = sensitivity;
        region->noiseFloor = floor;
    }
    return ADDED;
}

Outcome Generate(const CammerData& data, CammerSingleton& set, cv::Mat (*masks)[50], int d, const WizardPara& para,
                 Region* region)
{
    if (d < 0 || d >= ROI_DETECTS || set.roiCount[d] < 0 || set.roiCount[d] >= ROI_MAX || !masks)
        return NO_ROOM;
    Region found;
    Outcome outcome = NO_TEMPLATE;
    try {
        // The product picture is converted first and copied: on colour stations both planes are
        // made in turn.
        cv::Mat scratchP, scratchM;
        const cv::Mat product = templatePlane(data, 0, scratchP);
        const cv::Mat mould = templatePlane(data, 1, scratchM);
        outcome = FindRegion(product, mould, &found);
    } catch (const std::exception& e) {
        qWarning() << "automatic region: no region made:" << e.what();
        return DEGENERATE;
    }
    if (outcome != ADDED)
        return outcome;

    const int k = set.roiCount[d];
    RePolygon& poly = set.roiPolygon[d][k];
    const RePolygon before = poly;
    poly.n = int(found.polygon.size());
    for (int i = 0; i < poly.n; ++i)
        poly.points[i] = QPoint(found.polygon[size_t(i)].x, found.polygon[size_t(i)].y);
    poly.setImageRect();
    cv::Mat mask = poly.UpdateMask();
    if (mask.empty()) {
        poly = before;
        return DEGENERATE;
    }
    poly.SetSelected(true);
    masks[d][k] = mask;
    set.roiShape[d][k] = ROI_SHAPE_POLYGON;
    set.roiFunc[d][k] = ROI_FUNC_DEFECT;
    set.roiPara1[d][k] = para.minimumSize;
    set.roiPara2[d][k] = found.sensitivity;
    set.roiPara3[d][k] = para.minimumArea;
    set.roiCount[d] = k + 1;
    if (region)
        *region = found;
    return ADDED;
}

int MessageFor(Outcome outcome)
{
    switch (outcome) {
    case ADDED: return -1;
    case NO_TEMPLATE: return kNoTemplateMessage;
    default: return kNoDifferenceMessage;
    }
}

}  // namespace autoregion

void MoJuWizard::AutogenerationRegion(int d)
{
    // Only a camera shown alone has templates on the ROI screen; the grid shows none.
    if (shownCamera < 0 || shownCamera >= numCamera || shownCamera >= 8 || !cammerWidget[shownCamera] || !gpWPara)
        return;
    CammerWidget* cw = cammerWidget[shownCamera];
    if (!cw->editSet)
        return;
    const autoregion::Outcome outcome = autoregion::Generate(*cw, *cw->editSet, cw->editMask, d, *gpWPara);
    if (outcome != autoregion::ADDED) {
        const int message = autoregion::MessageFor(outcome);
        if (gpWarnBox && message >= 0)
            gpWarnBox->ShowModal(gaLanStr[message][gLan]);
        return;
    }
    drawShape = 0;
    cw->selectedRoi = -1;
    update();
    cw->update();
}

bool MoJuWizard::OfferAutomaticRegion(int d)
{
    if (!gpWPara || !gpWPara->autoGenArea || d < 0 || d >= ROI_DETECTS || !gpChooseBox)
        return false;
    if (shownCamera < 0 || shownCamera >= numCamera || shownCamera >= 8 || !cammerWidget[shownCamera])
        return false;
    CammerWidget* cw = cammerWidget[shownCamera];
    if (!cw->editSet || cw->editSet->roiCount[d] != 0)
        return false;
    gpChooseBox->setText(gaLanStr[354][gLan]);
    if (gpChooseBox->exec() != 1)
        return false;
    // While the question was open the screen may have changed: generate only while the settings
    // stay closed, no alarm is shown, and the camera still has no ROI there.
    if ((wizardParaWidget && wizardParaWidget->isVisible()) || viewState == VIEW_ALARM ||
        cammerWidget[shownCamera] != cw || cw->editSet->roiCount[d] != 0)
        return false;
    AutogenerationRegion(d);
    return cw->editSet->roiCount[d] != 0;
}

bool MoJuWizard::OfferAutomaticRegionOnPanel(int d)
{
    // On the live picture the operator is looking at the running machine, not at the templates the
    // region is made of.
    if (gSource == SOURCE_LIVE || gSource == SOURCE_NONE)
        return false;
    return OfferAutomaticRegion(d);
}
