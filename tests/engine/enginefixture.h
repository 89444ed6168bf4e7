#pragma once
// A camera without a view for the engine's tests: the engine's data, the two mask tables, a ROI set
// and the geometry and parameter globals, set for a small grey station.
#include "camera/cameraid.h"
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "engine/cammerrecongnize.h"
#include "support/imagegeometry.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

struct TestCamera : CammerData {
    cv::Mat activeMask[8][50];
    cv::Mat editMask[8][50];
    std::unique_ptr<CammerSingleton> set = std::make_unique<CammerSingleton>(0);

    CammerLinks Links()
    {
        CammerLinks l;
        l.data = this;
        l.activeMask = activeMask;
        l.editMask = editMask;
        l.editSet = nullptr;
        l.camera = 0;
        l.cameraGroup = 0;
        return l;
    }

    // ROI r of detection d as a rectangle (inclusive corners) or a circle; its mask is built.
    void Rect(int d, int r, int func, int x1, int y1, int x2, int y2, int p1 = 3, int p2 = 25, int p3 = 100)
    {
        set->roiShape[d][r] = ROI_SHAPE_RECT;
        set->roiRect[d][r] = ClustomRect(x1, y1, x2, y2);
        set->roiRect[d][r].setImageRect();
        Finish(d, r, func, p1, p2, p3);
    }
    void Disc(int d, int r, int func, int cx, int cy, int radius, int p1 = 3, int p2 = 25, int p3 = 100)
    {
        set->roiShape[d][r] = ROI_SHAPE_CIRCLE;
        set->roiCircle[d][r] = Circle(cx, cy, radius, 0);
        set->roiCircle[d][r].UpdateRect();
        set->roiCircle[d][r].setImageRect();
        Finish(d, r, func, p1, p2, p3);
    }
    void Finish(int d, int r, int func, int p1, int p2, int p3)
    {
        set->roiFunc[d][r] = func;
        set->roiPara1[d][r] = p1;
        set->roiPara2[d][r] = p2;
        set->roiPara3[d][r] = p3;
        activeMask[d][r] = set->RoiMask(d, r);
        set->roiCount[d] = std::max(set->roiCount[d], r + 1);
    }

    // Template slot k of detection d (grey stations): the picture, flagged valid.
    void Template(int d, int k, const cv::Mat& img, bool valid = true)
    {
        ASSERT_EQ(img.type(), CV_8UC1);
        ASSERT_EQ(int(img.total()), gImageLen);
        ASSERT_NE(templateImage[d][k], nullptr);
        std::memcpy(templateImage[d][k], img.data, size_t(gImageLen));
        if (valid && !templateValid[d][k])
            ++templateCount[d];
        templateValid[d][k] = valid ? 1 : 0;
    }
    void Work(const cv::Mat& img)
    {
        ASSERT_EQ(int(img.total() * img.elemSize()), gColorLen);
        std::memcpy(workImage, img.data, size_t(gColorLen));
    }
    cv::Mat IgnoreMap(int d) { return cv::Mat(gImageH, gImageW, CV_8UC1, ignoreMap[d]); }
    cv::Mat Fail() { return cv::Mat(gImageH, gImageW, CV_8UC1, failImage); }
    cv::Mat WorkView() { return cv::Mat(gImageH, gImageW, CV_8UC1, workImage); }
};

// Sets a grey station of w x h pixels with `templates` template slots and a live parameter record
// with alignment on and no detection enabled (each test trains what it needs).
class EngineTest : public ::testing::Test {
protected:
    void SetUpStation(int w, int h, int templates = 3, bool colour = false)
    {
        gImageW = w;
        gImageH = h;
        gImageLen = w * h;
        gisColor = colour ? 1 : 0;
        gColorLen = colour ? 4 * gImageLen : gImageLen;
        gTempNum = templates;
        gisGrayHue = 1;
        record = std::make_unique<WizardPara>();
        for (int& e : record->detectEnable)
            e = 0;
        record->motionCorrect = MOTION_CORRECT_ON;
        record->correctAngle = 0;
        record->locationEdge = 8000;
        record->differenceMultiplier = 0;
        gpWPara = record.get();
        cam = std::make_unique<TestCamera>();
        cam->AllocateInspectionBuffers(8);
    }
    void SetUp() override { SetUpStation(320, 240); }
    void TearDown() override
    {
        engine.reset();
        cam.reset();
        gpWPara = nullptr;
    }
    CammerRecong& Engine()
    {
        if (!engine)
            engine = std::make_unique<CammerRecong>(cam->set.get(), cam->Links());
        return *engine;
    }

    std::unique_ptr<WizardPara> record;
    std::unique_ptr<TestCamera> cam;
    std::unique_ptr<CammerRecong> engine;
};
