#include "engine/judging.h"

#include "core/cammersingleton.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "engine/cammerrecongnize.h"
#include "engine/roiaccess.h"
#include "engine/measure.h"
#include "support/blob.h"
#include "support/imagefunctions.h"
#include "support/imagegeometry.h"
#include "view/cammerwidget.h"

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <vector>

QList<param_roi> g_listParamROI;

namespace judging {

namespace {

std::function<void(const QString&)>& sink()
{
    static std::function<void(const QString&)> s;
    return s;
}

}  // namespace

QString RunErrorText(int camera, int detect, int code)
{
    return QStringLiteral("REG RUN ERROR = %1, %2, %3").arg(camera).arg(detect).arg(code);
}

void Record(const QString& text)
{
    qWarning().noquote() << "engine:" << text;
    if (sink())
        sink()(text);
    else if (gpWin)
        gpWin->InsertRecord(text);
}

void SetRecordSink(std::function<void(const QString&)> s) { sink() = std::move(s); }

Band GrayBand(int func, int p1, int p2)
{
    Band b;
    switch (func) {
    case ROI_FUNC_SPOT: {
        const int a = p1 & 0xff, c = (p1 >> 8) & 0xff;
        b.lower = std::min(a, c);
        b.upper = std::max(a, c);
        break;
    }
    case ROI_FUNC_BLACK_AREA:
        b.lower = 0;
        b.upper = p2 & 0xff;
        break;
    default:  // white area, white count, unknown codes
        b.lower = p2 & 0xff;
        b.upper = 255;
        break;
    }
    return b;
}

int FilterSize(int func, int p1, const WizardPara& rec)
{
    switch (func) {
    case ROI_FUNC_DEFECT: return rec.displayDetail ? p1 : rec.minimumSize;
    case ROI_FUNC_WHITE_COUNT: return std::max(p1, 1);
    case ROI_FUNC_SIMILARITY: return 1;
    default: return rec.minSpot;
    }
}

int DefectLimit(int p3, const WizardPara& rec) { return rec.displayDetail ? p3 : rec.minimumArea; }

Rule DefectRule(int area, int p3, const WizardPara& rec)
{
    const int limit = DefectLimit(p3, rec);
    return {rec.templateIsNg ? area < limit : area > limit, 0, p3};
}

Rule SpotRule(int area, int p2, int p3) { return {area < p2 || area > p3, p2, p3}; }

Rule AreaRule(int value, int p3) { return {value > p3, 0, p3}; }

Rule SimilarityRule(int score, int p2) { return {score < p2, p2, -1}; }

Rule DirectionRule(int wrongParts) { return {wrongParts > 0, 0, 0}; }

Rule DistanceRule(int measured, int trained, float distance, int p3)
{
    bool ng = true;
    if (measured == 1)
        ng = trained != 1 || distance > float(p3);
    else if (measured >= 2)
        ng = trained != 2 || distance > float(p3);
    return {ng, 0, p3};
}

Rule ValueRule(int func, int value, int p2, int p3, const WizardPara& rec)
{
    switch (func) {
    case ROI_FUNC_SPOT: return SpotRule(value, p2, p3);
    case ROI_FUNC_BLACK_AREA:
    case ROI_FUNC_WHITE_AREA:
    case ROI_FUNC_WHITE_COUNT: return AreaRule(value, p3);
    case ROI_FUNC_SIMILARITY: return SimilarityRule(value, p2);
    default: return DefectRule(value, p3, rec);  // defect and unknown codes
    }
}

}  // namespace judging

using namespace judging;

namespace {

using roiaccess::nonEmpty;
using roiaccess::record;
using roiaccess::roiBox;
using roiaccess::validDetect;

bool insideImage(const cv::Rect& r, const cv::Size& image)
{
    return nonEmpty(r) && r.x >= 0 && r.y >= 0 && r.x <= image.width - r.width && r.y <= image.height - r.height;
}

bool maskFits(const cv::Mat& mask, const cv::Rect& box)
{
    return !mask.empty() && mask.type() == CV_8UC1 && mask.cols == box.width && mask.rows == box.height;
}

// The band pixels of the crop that are judged: 255 where the level lies in the band (bounds
// included), inside the shape and not ignored.
void BandImage(const cv::Mat& crop, const cv::Mat& mask, const cv::Mat& valid, const Band& band, cv::Mat& work)
{
    cv::inRange(crop, cv::Scalar(band.lower), cv::Scalar(band.upper), work);
    cv::bitwise_and(work, mask, work);
    if (!valid.empty())
        cv::bitwise_and(work, valid, work);
}

cv::Mat Ellipse(int k) { return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k)); }

// An element larger than this gives the same result on a box of w x h pixels as any larger one
// (it covers every offset between two pixels of the box from every pixel), so sizes from damaged
// data cost no more than that.
int UsefulSize(int k, const cv::Size& box) { return std::min(k, 3 * std::max(box.width, box.height) + 3); }

// The blob step's opening of `work` (a box-sized binary image with `changed` set pixels). Only the
// part of the box around the set pixels is opened: outside it the opening is 0 anyway, and with a
// margin of the element's size around the pixels the result there equals that of opening the
// whole box. `part` receives that part (box coordinates; empty when nothing is set) and `result`
// its opened pixels.
void OpenPart(const cv::Mat& work, int changed, int k, cv::Rect& part, cv::Mat& result)
{
    part = cv::Rect();
    result.release();
    if (changed <= 0)
        return;
    const cv::Rect whole(0, 0, work.cols, work.rows);
    const cv::Rect set = cv::boundingRect(work);
    if (k <= 1) {
        part = set;
        result = work(part);  // a 1 x 1 element leaves the image as it is
        return;
    }
    k = UsefulSize(k, work.size());
    part = cv::Rect(set.x - k, set.y - k, set.width + 2 * k, set.height + 2 * k) & whole;
    const cv::Mat src = work(part).clone();  // its own image, so the box's edges stay the edges
    cv::morphologyEx(src, result, cv::MORPH_OPEN, Ellipse(k), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                     cv::morphologyDefaultBorderValue());
}

// Adds `result` (the opened pixels of `part` of the box) to the alarm map's box: a union, so no
// ROI erases the NG pixels of another.
void MarkAlarm(cv::Mat& alarmBox, const cv::Rect& part, const cv::Mat& result)
{
    if (part.empty())
        return;
    cv::Mat a = alarmBox(part);
    cv::bitwise_or(a, result, a);
}

// NG boxes of the blobs of `result` (at `part` of the box at `box`): up to 99 into the detail
// record. Returns the number of blobs.
int StoreBoxes(const cv::Mat& result, const cv::Rect& part, const cv::Rect& box, RoiDetail& det)
{
    det.count() = 0;
    if (part.empty())
        return 0;
    const CBlobResult blobs(result, cv::Mat(), 0);
    const int n = blobs.GetNumBlobs();
    for (int i = 0; i < n && i < 99; ++i) {
        const cv::Rect bb = blobs.GetBlob(i).GetBoundingBox();
        int* row = det.box(++det.count());
        row[0] = bb.x + part.x + box.x;
        row[1] = bb.y + part.y + box.y;
        row[2] = bb.x + bb.width + part.x + box.x;
        row[3] = bb.y + bb.height + part.y + box.y;
    }
    return n;
}

// The parts of a direction ROI: Otsu's threshold of the whole box (no mask), the outer contours
// whose area lies strictly between the smaller and the larger of p2 and p3.
struct Part {
    std::vector<cv::Point> contour;
    cv::Rect br;
    bool wrong = false;
};

std::vector<Part> DirectionParts(const cv::Mat& crop, int p1, int p2, int p3)
{
    const double lower = std::min(p2, p3), upper = std::max(p2, p3);
    cv::Mat work;
    cv::threshold(crop, work, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(work, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<Part> parts;
    for (auto& c : contours) {
        const double area = cv::contourArea(c);
        if (!(area > lower && area < upper))
            continue;
        Part p;
        p.br = cv::boundingRect(c);
        // The pixels of the bounding rectangle outside the part: their centroid lies on the side
        // the part is open to.
        cv::Mat outside = cv::Mat::zeros(p.br.size(), CV_8UC1);
        cv::drawContours(outside, std::vector<std::vector<cv::Point>>{c}, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8,
                         cv::noArray(), INT_MAX, cv::Point(-p.br.x, -p.br.y));
        cv::bitwise_not(outside, outside);
        const cv::Moments m = cv::moments(outside, true);
        if (m.m00 != 0) {
            const int cx = cvRound(m.m10 / m.m00);
            const int half = p.br.width / 2;
            p.wrong = (p1 == 0 && cx > half) || (p1 == 1 && cx < half);
        }
        p.contour = std::move(c);
        parts.push_back(std::move(p));
    }
    return parts;
}

void DrawFilled(cv::Mat& img, const std::vector<cv::Point>& contour)
{
    cv::drawContours(img, std::vector<std::vector<cv::Point>>{contour}, 0, cv::Scalar(255), cv::FILLED, cv::LINE_8);
}

// The edge points across a distance ROI on the whole plane.
std::vector<cv::Point2d> MeasureEdges(const cv::Mat& plane, const cv::Rect& box, int p1, int p2)
{
    const RotateRectROI rect = Rect2RotateRect(box, p1);
    _EdgePointDetParam m;
    m.direction = 0;
    m.polarity = 0;
    m.thresholdPercent = 1;
    m.smoothWidth = 5;
    m.minGradient = p2;
    m.roi = &rect;
    clcEdgePoint(plane, m);
    return m.edgePoints;
}

// Writes the measured values of a distance ROI: its value and measured points. Returns the
// distance the rule compares (to the trained point for one point, first to last for more).
float StoreMeasurement(const std::vector<cv::Point2d>& pts, int& value, RoiDetail& det)
{
    value = 0;
    det.measCount() = 0;
    if (pts.empty())
        return 0;
    if (pts.size() == 1) {
        value = int(pts[0].x);
        det.measPt(0)[0] = int(pts[0].x);
        det.measPt(0)[1] = int(pts[0].y);
        det.measCount() = 1;
        return DistP2P(pts[0], cv::Point2d(det.trainPt(0)[0], det.trainPt(0)[1]));
    }
    const cv::Point2d& f = pts.front();
    const cv::Point2d& l = pts.back();
    const float dist = DistP2P(f, l);
    value = int(dist);
    det.measPt(0)[0] = int(f.x);
    det.measPt(0)[1] = int(f.y);
    det.measPt(1)[0] = int(l.x);
    det.measPt(1)[1] = int(l.y);
    det.measCount() = 2;
    return dist;
}

}  // namespace

int CammerRecong::JudgeRoi(int d, int r, const cv::Mat& plane, cv::Mat& alarm, Rule& rule)
{
    CammerData& data = *links.data;
    const CammerSingleton& set = *activeSet;
    const WizardPara& rec = record();
    const int f = set.roiFunc[d][r];
    const int p1 = set.roiPara1[d][r], p2 = set.roiPara2[d][r], p3 = set.roiPara3[d][r];

    // Checks in this order; only a ROI that passes them all is judged.
    const cv::Mat mask = links.activeMask ? links.activeMask[d][r] : cv::Mat();
    const cv::Rect box = roiBox(set, d, r);
    if (mask.empty())
        return ERR_MASK;
    if (validMap[d].empty())
        return ERR_UNTRAINED;
    if (!nonEmpty(box) || !insideImage(box, plane.size()))
        return ERR_BOX;
    if (!maskFits(mask, box))
        return ERR_MASK;
    if (validMap[d].size() != plane.size())
        return ERR_UNTRAINED;  // trained for another image size

    int& value = data.roiValue[d][r];
    RoiDetail& det = data.roiDetail[d][r];
    const cv::Mat crop = plane(box);
    cv::Mat alarmBox = alarm(box);
    const cv::Mat valid = validMap[d](box);

    if (f == ROI_FUNC_DIRECTION) {
        const std::vector<Part> parts = DirectionParts(crop, p1, p2, p3);
        det.count() = 0;
        for (const Part& p : parts) {
            if (!p.wrong)
                continue;
            cv::Mat a = alarmBox;
            DrawFilled(a, p.contour);
            data.MarkAlarmArea(box.x, box.y, box.width, box.height);
            if (det.count() < 99) {
                int* row = det.box(++det.count());
                row[0] = box.x + p.br.x;
                row[1] = box.y + p.br.y;
                row[2] = box.x + p.br.x + p.br.width;
                row[3] = box.y + p.br.y + p.br.height;
            }
        }
        value = det.count();
        rule = DirectionRule(value);
        return ERR_NONE;
    }
    if (f == ROI_FUNC_DISTANCE) {
        const float dist = StoreMeasurement(MeasureEdges(plane, box, p1, p2), value, det);
        rule = DistanceRule(det.measCount(), det.trainCount(), dist, p3);
        return ERR_NONE;
    }

    // The functions of the blob step: a binary image of the box's changed (or band) pixels.
    const int k = FilterSize(f, p1, rec);
    if (k < 1)
        return ERR_FILTER;
    cv::Mat work;
    int changed = 0;
    int score = 0;
    if (f == ROI_FUNC_SIMILARITY || f == ROI_FUNC_DEFECT) {
        // The matchers were trained on the ROI's shape without its ignored pixels, so their images
        // hold judged pixels only.
        const bool similarity = f == ROI_FUNC_SIMILARITY;
        const bool trained = similarity ? surf[d][r].IsValid() : grayMatch[d][r].IsValid();
        if (!trained) {
            // Nothing to judge (every pixel ignored) passes; a ROI with pixels to judge and no
            // matcher cannot be judged.
            cv::Mat judged;
            cv::bitwise_and(mask, valid, judged);
            if (cv::countNonZero(judged) > 0)
                return ERR_MATCHER;
            work = cv::Mat::zeros(box.size(), CV_8UC1);
        } else if (similarity) {
            const cv::Mat copy = crop.clone();  // the matcher may change its input
            score = int(surf[d][r].Match(copy, work));
            changed = cv::countNonZero(work);
        } else {
            changed = grayMatch[d][r].Match(crop, work);
            if (changed < 0)
                return ERR_FAILURE;
        }
    } else {
        BandImage(crop, mask, valid, GrayBand(f, p1, p2), work);
        if (f == ROI_FUNC_WHITE_COUNT)
            cv::morphologyEx(work, work, cv::MORPH_CLOSE, Ellipse(UsefulSize(k, box.size())));
        changed = cv::countNonZero(work);
    }

    // Blob step: the opened image goes into the alarm map; its pixels are the ROI's area. Blob
    // analysis (the NG boxes) runs only where it is needed: for the number of regions of a white
    // count ROI, and for a ROI that turns NG. A good mould's ROIs cost one pass or two.
    cv::Rect part;
    cv::Mat result;
    OpenPart(work, changed, k, part, result);
    value = result.empty() ? 0 : cv::countNonZero(result);
    MarkAlarm(alarmBox, part, result);
    data.MarkAlarmArea(box.x + part.x, box.y + part.y, part.width, part.height);
    det.count() = 0;
    bool boxed = false;
    if (f == ROI_FUNC_WHITE_COUNT) {
        value = std::min(StoreBoxes(result, part, box, det), 99);
        boxed = true;
    } else if (f == ROI_FUNC_SIMILARITY) {
        value = score;
    }
    rule = ValueRule(f, value, p2, p3, rec);
    if (rule.ng && !boxed)
        StoreBoxes(result, part, box, det);
    return ERR_NONE;
}

void CammerRecong::Run(int d)
{
    CammerData* data = links.data;
    if (!data)
        return;
    data->resultOk = 1;
    const int cam = links.camera;
    if (!validDetect(d)) {
        data->resultOk = 0;
        Note(RunErrorText(cam, d, ERR_FAILURE));
        return;
    }
    const int count = activeSet ? std::clamp(activeSet->roiCount[d], 0, 50) : 0;
    for (int r = 0; r < count; ++r) {
        data->roiOk[d][r] = 1;
        roiError[d][r] = ERR_NONE;
    }

    // The plane to judge and the alarm map, cleared.
    cv::Mat plane, alarm;
    try {
        if (gImageW > 0 && gImageH > 0 && data->failImage && data->alarmMap) {
            data->ClearAlarm();
            alarm = cv::Mat(gImageH, gImageW, CV_8UC1, data->alarmMap);
            // On colour stations the engine's own plane: the view's monoImage belongs to the ROI
            // panel's preview.
            plane = roiaccess::FramePlane(data->failImage, judgePlane, gisColor, gisGrayHue);
        }
    } catch (const std::exception& e) {
        qWarning() << "engine: camera" << cam << "has no image to judge:" << e.what();
        plane.release();
    }
    if (plane.empty()) {
        // Without an image nothing can be judged, and nothing may pass.
        data->resultOk = 0;
        Note(RunErrorText(cam, d, ERR_FAILURE));
        return;
    }

    const WizardPara& rec = record();
    const bool rows = gpWin && gpWin->manualTrigActive && rec.cntNet;
    for (int r = 0; r < count; ++r) {
        const int f = activeSet->roiFunc[d][r];
        if (f == ROI_FUNC_IGNORE || f == ROI_FUNC_POSITION) {
            data->roiValue[d][r] = 0;
            data->roiDetail[d][r].count() = 0;
            continue;
        }
        Rule rule;
        int code = ERR_FAILURE;
        try {
            code = JudgeRoi(d, r, plane, alarm, rule);
        } catch (const std::exception& e) {
            qWarning() << "engine: camera" << cam << "detection" << d << "ROI" << r << "failed:" << e.what();
        } catch (...) {
            qWarning() << "engine: camera" << cam << "detection" << d << "ROI" << r << "failed";
        }
        roiError[d][r] = code;
        if (code != ERR_NONE) {
            data->resultOk = 0;
            Note(RunErrorText(cam, d, code));
            continue;
        }
        if (rule.ng) {
            data->roiOk[d][r] = 0;
            data->resultOk = 0;
        }
        if (rows)
            AddRow({cam, d, r, f, data->roiValue[d][r], rule.low, rule.high, data->resultOk});
    }
}

void CammerRecong::Note(const QString& text)
{
    if (holding)
        heldRecords.push_back(text);
    else
        Record(text);
}

void CammerRecong::AddRow(const param_roi& row)
{
    if (holding)
        heldRows.push_back(row);
    else
        g_listParamROI.append(row);
}

void CammerRecong::InspectHeld(int d)
{
    DropHeld();
    holding = true;
    // Nothing below throws out of the engine; should the memory run out, the records stay held.
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{holding};
    ShapeMatch(d);
    Run(d);
}

void CammerRecong::FlushHeld()
{
    std::vector<QString> records;
    std::vector<param_roi> rows;
    records.swap(heldRecords);
    rows.swap(heldRows);
    for (const QString& t : records)
        Record(t);
    for (const param_roi& row : rows)
        g_listParamROI.append(row);
}

void CammerRecong::DropHeld()
{
    heldRecords.clear();
    heldRows.clear();
}

void CammerRecong::RunTest(int d, int r)
{
    CammerData* data = links.data;
    CammerSingleton* set = links.editSet;
    if (!data || !set || !validDetect(d) || r < 0 || r >= 50 || gImageW <= 0 || gImageH <= 0 || !data->alarmMap)
        return;
    try {
        // 1. The plane: the template the ROI panel shows (colour: the plane the panel prepared).
        cv::Mat plane;
        if (!gisColor) {
            const int k = data->templateIndex;
            if (k >= 0 && k < kMaxTemplates && data->templateImage[d][k])
                plane = cv::Mat(gImageH, gImageW, CV_8UC1, data->templateImage[d][k]);
        } else if (data->monoImage) {
            plane = cv::Mat(gImageH, gImageW, CV_8UC1, data->monoImage);
        }
        // 2. The preview starts empty.
        // (The whole map: a preview is rare, and it also wipes what anything else left there.)
        cv::Mat alarm(gImageH, gImageW, CV_8UC1, data->alarmMap);
        alarm.setTo(0);
        data->alarmMarked = {};
        data->roiValue[d][r] = 0;
        RoiDetail& det = data->roiDetail[d][r];
        det.count() = 0;
        // 3. A ROI beyond the detection's count: nothing to show.
        if (r >= std::clamp(set->roiCount[d], 0, 50))
            return;
        // 4. The matcher functions and the functions that judge nothing preview nothing.
        const int f = set->roiFunc[d][r];
        if (f == ROI_FUNC_DEFECT || f == ROI_FUNC_SIMILARITY || f == ROI_FUNC_IGNORE || f == ROI_FUNC_POSITION) {
            Repaint();
            return;
        }
        // 5. The box.
        const cv::Rect box = roiBox(*set, d, r);
        if (plane.empty() || !nonEmpty(box) || !insideImage(box, plane.size()))
            return;
        const cv::Mat mask = links.editMask ? links.editMask[d][r] : cv::Mat();
        if (!maskFits(mask, box)) {
            Repaint();  // a shape without a mask shows the cleared preview
            return;
        }
        // 6. An untrained detection ignores nothing.
        const cv::Mat valid = validMap[d].size() == plane.size() ? validMap[d](box) : cv::Mat();
        const cv::Mat crop = plane(box);
        cv::Mat alarmBox = alarm(box);
        data->MarkAlarmArea(box.x, box.y, box.width, box.height);  // whatever the function draws
        const int p1 = set->roiPara1[d][r], p2 = set->roiPara2[d][r], p3 = set->roiPara3[d][r];
        int& value = data->roiValue[d][r];

        // 7. By function.
        if (f == ROI_FUNC_DIRECTION) {
            for (const Part& p : DirectionParts(crop, p1, p2, p3)) {
                DrawFilled(alarmBox, p.contour);
                if (p.wrong) {
                    cv::rectangle(alarmBox, p.br, cv::Scalar(255), 1);
                    ++value;
                }
            }
        } else if (f == ROI_FUNC_DISTANCE) {
            StoreMeasurement(MeasureEdges(plane, box, p1, p2), value, det);
        } else {
            const int k = FilterSize(f, p1, record());
            if (k < 1) {
                Repaint();
                return;
            }
            cv::Mat work;
            BandImage(crop, mask, valid, GrayBand(f, p1, p2), work);
            if (f == ROI_FUNC_WHITE_COUNT)
                cv::morphologyEx(work, work, cv::MORPH_CLOSE, Ellipse(UsefulSize(k, box.size())));
            cv::Rect part;
            cv::Mat result;
            OpenPart(work, cv::countNonZero(work), k, part, result);
            MarkAlarm(alarmBox, part, result);
            if (f == ROI_FUNC_WHITE_COUNT)
                value = part.empty() ? 0 : CBlobResult(result, cv::Mat(), 0).GetNumBlobs();
            else
                value = result.empty() ? 0 : cv::countNonZero(result);
        }
        // 8. Show it.
        data->testShown = true;
        Repaint();
    } catch (const std::exception& e) {
        qWarning() << "engine: preview of camera" << links.camera << "detection" << d << "ROI" << r
                   << "failed:" << e.what();
    }
}

void CammerRecong::Repaint()
{
    ++previewRepaints;
    if (owner)
        owner->update();
}
