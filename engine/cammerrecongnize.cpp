#include "engine/cammerrecongnize.h"
#include "engine/roiaccess.h"

#include "camera/cameraid.h"
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "engine/measure.h"
#include "support/imagefunctions.h"
#include "support/imagegeometry.h"
#include "view/cammerwidget.h"

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

using roiaccess::nonEmpty;
using roiaccess::record;
using roiaccess::roiBox;
using roiaccess::validDetect;

bool insideImage(const cv::Rect& r)
{
    return nonEmpty(r) && r.x >= 0 && r.y >= 0 && r.x + r.width <= gImageW && r.y + r.height <= gImageH;
}

bool maskFits(const cv::Mat& mask, const cv::Rect& box)
{
    return !mask.empty() && mask.type() == CV_8UC1 && mask.cols == box.width && mask.rows == box.height;
}

bool geometrySet() { return gImageW > 0 && gImageH > 0; }

// The angle range of the finder: the setting when it lies between 1 and 180, else no turn.
int angleRange(const WizardPara& p) { return p.correctAngle >= 1 && p.correctAngle <= 180 ? p.correctAngle : 0; }

}  // namespace

CammerRecong::CammerRecong(CammerSingleton* set, CammerWidget* view) : activeSet(set), owner(view)
{
    if (view) {
        links.data = view;
        links.activeMask = view->activeMask;
        links.editMask = view->editMask;
        links.editSet = view->editSet;
        links.camera = view->camera;
        links.cameraGroup = view->cameraGroup;
    }
    Init();
}

CammerRecong::CammerRecong(CammerSingleton* set, const CammerLinks& l) : activeSet(set), links(l)
{
    Init();
}

void CammerRecong::Init()
{
    for (int d = 0; d < 8; ++d) {
        searchRect[d] = cv::Rect(0, 0, 0, 0);
        findShape[d].valid = 0;
    }
    const WizardPara& p = record();
    for (int d = 0; d < 8; ++d)
        if (p.detectEnable[d]) {
            CreateShape(d);
            VarTrain(d);
        }
}

cv::Mat CammerRecong::TemplatePlane(int d, int k)
{
    if (!links.data || k < 0 || k >= kMaxTemplates)
        return cv::Mat();
    return roiaccess::FramePlane(links.data->templateImage[d][k], plane, gisColor, gisGrayHue);
}

void CammerRecong::VarTrain(int d)
{
    if (!validDetect(d))
        return;
    try {
        // 1. Every matcher of the detection starts again untrained.
        for (int r = 0; r < 50; ++r) {
            grayMatch[d][r].Clear();
            surf[d][r].Clear();
        }
        validMap[d].release();
        CammerData* data = links.data;
        if (!activeSet || !data || !data->ignoreMap[d] || !geometrySet()) {
            qWarning() << "engine: camera" << links.camera << "detection" << d << "has no ignore map; not trained";
            return;
        }
        const int count = std::clamp(activeSet->roiCount[d], 0, 50);

        // 2.-4. The ignore points and every ignore area together are left out: each ignore ROI's
        // shape is added to the ignored pixels (a union; no ROI brings back a pixel that the
        // operator or another ROI ignored), then the map is turned round to 255 = judge.
        cv::Mat map = cv::Mat(gImageH, gImageW, CV_8UC1, data->ignoreMap[d]).clone();
        for (int r = 0; r < count; ++r) {
            if (activeSet->roiFunc[d][r] != ROI_FUNC_IGNORE)
                continue;
            const cv::Rect box = roiBox(*activeSet, d, r);
            if (!nonEmpty(box))
                continue;
            const cv::Mat mask = links.activeMask ? links.activeMask[d][r] : cv::Mat();
            if (!insideImage(box) || !maskFits(mask, box)) {
                qWarning() << "engine: camera" << links.camera << "detection" << d << "ignore ROI" << r
                           << "does not fit its box; left out";
                continue;
            }
            cv::Mat area = map(box);
            cv::max(area, mask, area);
        }
        cv::bitwise_not(map, map);
        validMap[d] = map;

        // 5. The ROIs that need training.
        for (int r = 0; r < count; ++r) {
            const int f = activeSet->roiFunc[d][r];
            if (f == ROI_FUNC_DEFECT || f == ROI_FUNC_SIMILARITY || f == ROI_FUNC_DISTANCE)
                TrainRoi(d, r);
        }
    } catch (const std::exception& e) {
        // Untrained rather than half trained: the judging reports the detection in error.
        for (int r = 0; r < 50; ++r) {
            grayMatch[d][r].Clear();
            surf[d][r].Clear();
        }
        validMap[d].release();
        qWarning() << "engine: training of camera" << links.camera << "detection" << d << "failed:" << e.what();
    }
}

void CammerRecong::TrainRoi(int d, int r)
{
    CammerData* data = links.data;
    const int f = activeSet->roiFunc[d][r];
    // A distance ROI that cannot be trained keeps no reference from an earlier training: judged
    // against none, it turns NG.
    if (f == ROI_FUNC_DISTANCE)
        data->roiDetail[d][r].trainCount() = 0;
    const cv::Rect box = roiBox(*activeSet, d, r);
    if (!nonEmpty(box))
        return;
    const cv::Mat mask = links.activeMask ? links.activeMask[d][r] : cv::Mat();
    if (!insideImage(box) || !maskFits(mask, box)) {
        qWarning() << "engine: camera" << links.camera << "detection" << d << "ROI" << r
                   << "does not fit its box; not trained";
        return;
    }
    try {
        cv::Mat trainMask;
        cv::bitwise_and(mask, validMap[d](box), trainMask);

        // The template walk: valid slotCount below gTempNum, until templateCount of them were used.
        auto walk = [&](auto&& use) {
            const int slotCount = std::clamp(gTempNum, 0, kMaxTemplates);
            int used = 0;
            for (int k = 0; k < slotCount && used < data->templateCount[d]; ++k) {
                if (data->templateValid[d][k] != 1)
                    continue;
                const cv::Mat p = TemplatePlane(d, k);
                if (p.empty())
                    continue;
                ++used;
                use(p(box));
            }
        };

        // A template the matcher could not take (the image library failed inside it) leaves the
        // ROI untrained: a matcher trained on some of the templates does not judge by them all.
        const auto added = [](bool ok) {
            if (!ok)
                throw std::runtime_error("a template could not be added");
        };
        if (f == ROI_FUNC_DEFECT) {
            GrayMatch& g = grayMatch[d][r];
            if (g.Create(box.width, box.height, trainMask, 0))
                walk([&](const cv::Mat& crop) { added(g.AddTemp(crop)); });
            g.Train(activeSet->roiPara2[d][r], record().differenceMultiplier, 100, 150);
        } else if (f == ROI_FUNC_SIMILARITY) {
            SURF& s = surf[d][r];
            if (s.Create(box.width, box.height, trainMask.clone()))
                walk([&](const cv::Mat& crop) { added(s.AddTemp(crop.clone(), 1, 50, activeSet->roiPara2[d][r])); });
            s.Train(0, 0, 0, 0);
        } else {
            // The distance ROI's reference: the edge points across it on template slot 0.
            RoiDetail& det = data->roiDetail[d][r];
            data->roiValue[d][r] = 0;
            det.trainCount() = 0;
            const cv::Mat p = TemplatePlane(d, 0);
            if (p.empty())
                return;
            const RotateRectROI rect = Rect2RotateRect(box, activeSet->roiPara1[d][r]);
            _EdgePointDetParam m;
            m.direction = 0;
            m.polarity = 0;
            m.thresholdPercent = 1;
            m.smoothWidth = 5;
            m.minGradient = activeSet->roiPara2[d][r];
            m.roi = &rect;
            clcEdgePoint(p, m);
            const std::vector<cv::Point2d>& pts = m.edgePoints;
            if (pts.size() == 1) {
                data->roiValue[d][r] = int(pts[0].x);
                det.trainCount() = 1;
                det.trainPt(0)[0] = int(pts[0].x);
                det.trainPt(0)[1] = int(pts[0].y);
            } else if (pts.size() >= 2) {
                const cv::Point2d& a = pts.front();
                const cv::Point2d& b = pts.back();
                data->roiValue[d][r] = int(DistP2P(a, b));
                det.trainCount() = 2;
                det.trainPt(0)[0] = int(a.x);
                det.trainPt(0)[1] = int(a.y);
                det.trainPt(1)[0] = int(b.x);
                det.trainPt(1)[1] = int(b.y);
            }
        }
    } catch (const std::exception& e) {
        grayMatch[d][r].Clear();
        surf[d][r].Clear();
        qWarning() << "engine: training of camera" << links.camera << "detection" << d << "ROI" << r
                   << "failed:" << e.what();
    }
}

void CammerRecong::CreateShape(int d)
{
    if (!validDetect(d))
        return;
    const WizardPara& p = record();
    if (p.motionCorrect == MOTION_CORRECT_OFF || gisColor)
        return;
    try {
        if (!geometrySet())
            return;
        // The first position ROI of the detection (when its box lies in the image), or else the
        // centred half of the image, so that shifts in every direction can be found.
        cv::Rect box;
        cv::Mat mask;
        int least = 5;
        const int count = activeSet ? std::clamp(activeSet->roiCount[d], 0, 50) : 0;
        for (int r = 0; r < count; ++r) {
            if (activeSet->roiFunc[d][r] != ROI_FUNC_POSITION)
                continue;
            const cv::Rect b = roiBox(*activeSet, d, r);
            if (insideImage(b)) {
                box = b;
                mask = links.activeMask ? links.activeMask[d][r] : cv::Mat();
                least = activeSet->roiPara1[d][r];
            }
            break;
        }
        if (box.empty()) {
            box = cv::Rect(gImageW / 4, gImageH / 4, gImageW / 2, gImageH / 2);
            mask = cv::Mat(box.size(), CV_8UC1, cv::Scalar(255));
            least = 5;
        }
        targetCentre[0][d] = box.x + box.width / 2;
        targetCentre[1][d] = box.y + box.height / 2;

        const int e = std::clamp(p.locationEdge, 0, 100000);
        searchRect[d] = cv::Rect(box.x - e, box.y - e, box.width + 2 * e, box.height + 2 * e)
            & cv::Rect(0, 0, gImageW, gImageH);
        if (searchRect[d].empty())
            searchRect[d] = cv::Rect(0, 0, 0, 0);

        unsigned char* reference = links.data ? links.data->templateImage[d][0] : nullptr;
        if (!reference) {
            findShape[d].Clear();
            return;
        }
        const cv::Mat templ(gImageH, gImageW, CV_8UC1, reference);
        // The finder's answer is read through its validity when aligning.
        findShape[d].CreateShape(templ(box), 0.0, 0, angleRange(p), targetCentre[0][d], targetCentre[1][d], false,
                                 255, mask, least, 0);
    } catch (const std::exception& e) {
        findShape[d].Clear();
        qWarning() << "engine: position target of camera" << links.camera << "detection" << d << "failed:" << e.what();
    }
}

void CammerRecong::PlainCopy()
{
    CammerData* data = links.data;
    if (data && data->workImage && data->failImage && gColorLen > 0)
        std::memcpy(data->failImage, data->workImage, size_t(gColorLen));
}

void CammerRecong::ShapeMatch()
{
    const int group = std::clamp(links.cameraGroup, 0, 1);
    const int d = gpWin ? gpWin->groupDetect[group] : 0;
    if (!validDetect(d)) {
        PlainCopy();
        return;
    }
    ShapeMatch(d);
}

void CammerRecong::ShapeMatch(int d)
{
    CammerData* data = links.data;
    if (!data || !data->workImage || !data->failImage)
        return;
    try {
        const WizardPara& p = record();
        const cv::Rect s = validDetect(d) ? searchRect[d] : cv::Rect();
        if (validDetect(d) && p.motionCorrect == MOTION_CORRECT_ON && findShape[d].IsValid() && !gisColor
            && insideImage(s)) {
            const cv::Mat work(gImageH, gImageW, CV_8UC1, data->workImage);
            cv::Mat fail(gImageH, gImageW, CV_8UC1, data->failImage);
            // The finder reads the search area in place (a view: nothing writes the work image
            // while it is aligned), which spares a copy of up to a whole frame at every cycle.
            const cv::Mat search = work(s);
            FindShape::Found f;
            if (findShape[d].Find(search, 0, f)) {
                // The shift is a whole-pixel move (interpolating it would soften small objects
                // everywhere); the turn, when one is asked and the target can tell it, is applied
                // about the target's centre on top of it. A turn that moves no pixel of the frame
                // by a twentieth of a pixel is none.
                const double cx = targetCentre[0][d], cy = targetCentre[1][d];
                const double reach = std::hypot(std::max(cx, gImageW - cx), std::max(cy, gImageH - cy));
                if (angleRange(p) > 0 && std::abs(f.angle) * CV_PI / 180.0 * reach >= 0.05)
                    TransformImage(work, fail, cv::Point2f(float(f.x - s.x), float(f.y - s.y)),
                                   cv::Point2f(float(targetCentre[0][d]), float(targetCentre[1][d])), f.angle);
                else
                    MoveImage(work, fail, f.x - s.x, f.y - s.y);
                if (fail.data == data->failImage) {
                    lastFound[d] = true;
                    return;
                }
                qWarning() << "engine: aligned image of camera" << links.camera << "lost its buffer";
            } else if (lastFound[d]) {
                // Once per loss, not at every cycle: the image is judged unaligned.
                lastFound[d] = false;
                qInfo() << "engine: camera" << links.camera << "detection" << d
                        << "position target not found; judging the image unaligned";
            }
        }
    } catch (const std::exception& e) {
        qWarning() << "engine: alignment of camera" << links.camera << "failed:" << e.what();
    }
    PlainCopy();
}
