// Automatic region through the main window: it works on the edit set of the camera shown alone,
// leaves the editing state as the ROI screen expects it, tells the operator why when it makes
// nothing, and is offered only with the setting on, for an empty detection, after a Yes.
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "support/imagegeometry.h"
#include "tests/widgets/kitfixture.h"
#include "view/viewsource.h"
#include "view/cammerwidget.h"
#include "widgets/dialogseam.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstring>

namespace {

class AutoRegionWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kit::ensureMainWindow(); }
    void SetUp() override
    {
        ASSERT_GE(numCamera, 2);
        dialogseam::setAutoAnswer(dialogseam::Answer::Yes);
        dialogseam::clearQueue();
        dialogseam::answered().clear();
        gpWPara->autoGenArea = 1;
        for (int c = 0; c < 2; ++c) {
            CammerWidget* cw = gpWin->cammerWidget[c];
            for (int d = 0; d < 8; ++d) {
                cw->editSet->roiCount[d] = 0;
                cw->activeSet->roiCount[d] = 0;
                for (cv::Mat& m : cw->editMask[d])
                    m.release();
            }
        }
        gpWin->shownCamera = 0;
        gpWin->ChangeCammer();
        gpWin->editDetect = 1;
        Templates(0, true);
    }
    void TearDown() override
    {
        dialogseam::setAutoAnswer(dialogseam::Answer::None);
        gSource = savedSource;
        gpWin->shownCamera = numCamera;
        gpWin->ChangeCammer();
    }
    // Camera c's product template shows a bright disc on the mould's grey (or nothing: flat).
    static void Templates(int c, bool disc)
    {
        CammerWidget* cw = gpWin->cammerWidget[c];
        for (int d : {0, 1}) {
            ASSERT_NE(cw->templateImage[d][0], nullptr);
            cv::Mat t(gImageH, gImageW, CV_8UC1, cw->templateImage[d][0]);
            t.setTo(120);
            if (d == 0 && disc)
                cv::circle(t, {gImageW / 2, gImageH / 2}, gImageH / 8, cv::Scalar(230), cv::FILLED);
            cw->templateValid[d][0] = 1;
        }
    }
    static CammerWidget& Shown() { return *gpWin->cammerWidget[gpWin->shownCamera]; }
    int savedSource = gSource;
};

TEST_F(AutoRegionWindow, GeneratesIntoTheShownCamerasEditSet)
{
    Templates(1, true);
    gpWin->shownCamera = 1;
    gpWin->ChangeCammer();
    gpWin->drawShape = 2;
    Shown().selectedRoi = 3;
    gpWin->AutogenerationRegion(1);
    CammerWidget& cw = Shown();
    EXPECT_EQ(cw.editSet->roiCount[1], 1);
    EXPECT_EQ(cw.editSet->roiShape[1][0], ROI_SHAPE_POLYGON);
    EXPECT_FALSE(cw.editMask[1][0].empty());
    EXPECT_EQ(cw.activeSet->roiCount[1], 0);  // takes effect only when the edits are saved
    EXPECT_EQ(gpWin->cammerWidget[0]->editSet->roiCount[1], 0);
    EXPECT_EQ(gpWin->drawShape, 0);
    EXPECT_EQ(cw.selectedRoi, -1);
    EXPECT_TRUE(dialogseam::answered().isEmpty());
}

TEST_F(AutoRegionWindow, SaysWhyNothingWasGenerated)
{
    struct Case {
        const char* name;
        bool disc;
        bool productTemplate;
        int message;
    } cases[] = {{"flat templates", false, true, 1120}, {"no product template", true, false, 1121}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogseam::answered().clear();
        Templates(0, c.disc);
        Shown().templateValid[0][0] = c.productTemplate ? 1 : 0;
        gpWin->AutogenerationRegion(1);
        EXPECT_EQ(Shown().editSet->roiCount[1], 0);
        EXPECT_EQ(dialogseam::answered(), QStringList{gaLanStr[c.message][gLan]});
    }
    // In the grid no camera is shown alone: nothing is made and nothing is said.
    dialogseam::answered().clear();
    Templates(0, true);
    gpWin->shownCamera = numCamera;
    gpWin->ChangeCammer();
    gpWin->AutogenerationRegion(1);
    EXPECT_EQ(gpWin->cammerWidget[0]->editSet->roiCount[1], 0);
    EXPECT_TRUE(dialogseam::answered().isEmpty());
}

TEST_F(AutoRegionWindow, OfferedForAnEmptyDetectionWithTheSettingOn)
{
    const QString question = gaLanStr[354][gLan];
    struct Case {
        const char* name;
        int setting;
        int roisBefore;
        dialogseam::Answer answer;
        bool asked;
        bool added;
    } cases[] = {
        {"setting off", 0, 0, dialogseam::Answer::Yes, false, false},
        {"detection has a ROI", 1, 1, dialogseam::Answer::Yes, false, false},
        {"answered No", 1, 0, dialogseam::Answer::No, true, false},
        {"answered Yes", 1, 0, dialogseam::Answer::Yes, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogseam::answered().clear();
        gpWPara->autoGenArea = c.setting;
        CammerWidget& cw = Shown();
        cw.editSet->roiCount[1] = c.roisBefore;
        dialogseam::queueAnswer(c.answer);
        EXPECT_EQ(gpWin->OfferAutomaticRegion(1), c.added);
        EXPECT_EQ(dialogseam::answered().contains(question), c.asked);
        EXPECT_EQ(cw.editSet->roiCount[1], c.added ? 1 : c.roisBefore);
        dialogseam::clearQueue();
    }
}

}  // namespace

namespace {

// The ROI tool panel offers the region only while it shows a picture of the camera: a template or
// a recorded picture, not the live picture and not before the ROI screen was opened.
TEST_F(AutoRegionWindow, PanelOffersOnlyOverAPictureOfTheCamera)
{
    const QString question = gaLanStr[354][gLan];
    struct Case {
        const char* name;
        int source;
        bool offered;
    } cases[] = {
        {"template", SOURCE_TEMPLATE, true},      {"recorded NG picture", SOURCE_NG_RECORD, true},
        {"recent NG picture", SOURCE_RECENT_NG, true}, {"live picture", SOURCE_LIVE, false},
        {"ROI screen not opened", SOURCE_NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogseam::answered().clear();
        Shown().editSet->roiCount[2] = 0;
        for (cv::Mat& m : Shown().editMask[2])
            m.release();
        gSource = c.source;
        EXPECT_EQ(gpWin->OfferAutomaticRegionOnPanel(2), c.offered);
        EXPECT_EQ(dialogseam::answered().contains(question), c.offered);
        EXPECT_EQ(Shown().editSet->roiCount[2], c.offered ? 1 : 0);
        EXPECT_EQ(Shown().editMask[2][0].empty(), !c.offered);
    }
}

}  // namespace
