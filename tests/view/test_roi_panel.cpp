// The function and parameter panel of the ROI editor on a camera view: set up for a selection
// without editing anything, which controls each function and setting shows, the spot grey band
// and its switch, a slider change written and previewed, the function button, the output choice,
// the labels of the part and size buttons, where the panel goes, and the mould-cavity boxes.
#include "tests/view/viewfixture.h"

#include "engine/cammerrecongnize.h"
#include "view/roiparams.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/slider.h"

#include <QLabel>

#include <cstring>
#include <vector>

namespace {

class RoiPanel : public ViewTest {
protected:
    void SetUp() override
    {
        SetUpStation(160, 120);  // on a 1024 x 768 screen: 6.4 screen pixels per image pixel
        record->minimumSize = 3;
        record->minimumArea = 40;
        record->minSpot = 1;
        v = &View(0);
    }
    // ROI r alone selected and its panel shown, as a touch on it does.
    void Select(int r)
    {
        CammerSingleton& s = *v->editSet;
        for (int i = 0; i < s.roiCount[0]; ++i) {
            s.roiRect[0][i].SetSelected(i == r && s.roiShape[0][i] == ROI_SHAPE_RECT);
            s.roiCircle[0][i].SetSelected(i == r && s.roiShape[0][i] == ROI_SHAPE_CIRCLE);
            s.roiPolygon[0][i].SetSelected(i == r && s.roiShape[0][i] == ROI_SHAPE_POLYGON);
        }
        v->selectedRoi = r;
        v->editPart = 0;
        v->ShowHideROIPara();
    }
    bool Shown(QWidget* w) const { return w->isVisibleTo(v); }
    // The function button's caption as one line (a long one is broken in two).
    QString FunctionText() const { return v->funcButton->text().replace(QLatin1Char('\n'), QLatin1Char(' ')); }
    // What the ROIs' parameters, functions and outputs hold, to tell whether anything was edited.
    std::vector<int> Params() const
    {
        const CammerSingleton& s = *v->editSet;
        std::vector<int> all;
        for (const auto* table : {&s.roiPara1, &s.roiPara2, &s.roiPara3, &s.roiFunc})
            all.insert(all.end(), &(*table)[0][0], &(*table)[0][0] + 8 * 50);
        all.insert(all.end(), s.roiOutN, s.roiOutN + 50);
        return all;
    }

    CammerWidget* v = nullptr;
};

}  // namespace

TEST_F(RoiPanel, SettingUpTheSlidersForASelectionEditsNothing)
{
    record->displayDetail = 1;
    CammerSingleton& s = *v->editSet;
    // Stored parameters outside the sliders' ranges (the loader takes them as they are).
    for (int f = 0; f < 10; ++f)
        Rect(s, v->editMask, 0, f, f, 10 + 10 * (f % 5), 10 + 20 * (f / 5), 18 + 10 * (f % 5), 25 + 20 * (f / 5),
             200000, -5, 777777);
    const std::vector<int> before = Params();
    for (int f = 0; f < 10; ++f) {
        SCOPED_TRACE(f);
        Select(f);
        const roiparams::PanelSetup setup = roiparams::SetupFor(s, 0, f, false);
        EXPECT_EQ(FunctionText(), gaLanStr[setup.functionText][gLan]);
        Slider* sliders[3] = {v->minWHSlider, v->sensitivitySlider, v->areaSlider};
        for (int k = 0; k < 3; ++k) {
            const roiparams::SliderSetup& want = setup.slider[k];
            if (want.keep)
                continue;
            EXPECT_EQ(sliders[k]->objectName(), gaLanStr[want.name][gLan]) << k;
            EXPECT_EQ(sliders[k]->minimum(), want.minimum) << k;
            EXPECT_EQ(sliders[k]->maximum(), want.maximum) << k;
        }
    }
    EXPECT_EQ(Params(), before);
    EXPECT_EQ(v->recognizer->previewRepaints, 0);  // and nothing was previewed
    EXPECT_FALSE(v->testShown);
}

TEST_F(RoiPanel, EachFunctionAndSettingShowsItsControls)
{
    CammerSingleton& s = *v->editSet;
    Rect(s, v->editMask, 0, 0, ROI_FUNC_DEFECT, 20, 20, 60, 50);
    struct Case {
        int func;
        int detail;
        bool first, third, graySwitch;
    } cases[] = {
        {ROI_FUNC_DEFECT, 0, false, false, false},      {ROI_FUNC_DEFECT, 1, true, true, false},
        {ROI_FUNC_SPOT, 1, true, true, true},           {ROI_FUNC_SPOT, 0, false, false, true},
        {ROI_FUNC_BLACK_AREA, 1, false, true, false},   {ROI_FUNC_WHITE_AREA, 1, false, true, false},
        {ROI_FUNC_SIMILARITY, 1, false, false, false},  {ROI_FUNC_WHITE_COUNT, 1, true, true, false},
        {ROI_FUNC_DIRECTION, 1, true, true, false},     {ROI_FUNC_DISTANCE, 1, true, true, false},
        {42, 1, true, true, false},  // an unknown code is shown as defect
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << c.func << " detail " << c.detail);
        record->displayDetail = c.detail;
        s.roiFunc[0][0] = c.func;
        Select(0);
        EXPECT_EQ(Shown(v->minWHSlider), c.first);
        EXPECT_TRUE(Shown(v->sensitivitySlider));
        EXPECT_EQ(Shown(v->areaSlider), c.third);
        EXPECT_EQ(Shown(v->graySwitchButton), c.graySwitch);
        for (QWidget* w : {static_cast<QWidget*>(v->partButton), static_cast<QWidget*>(v->add10Button),
                           static_cast<QWidget*>(v->sub10Button), static_cast<QWidget*>(v->nextRoiButton),
                           static_cast<QWidget*>(v->moveUpButton), static_cast<QWidget*>(v->moveAllButton)})
            EXPECT_TRUE(Shown(w));
        if (c.func == 42) {
            EXPECT_EQ(FunctionText(), gaLanStr[25][gLan]);
        }
    }
    // The function button and its label: only with two functions or more to choose from.
    record->defectDetect = 1;
    Select(0);
    EXPECT_FALSE(Shown(v->funcButton));
    EXPECT_FALSE(Shown(v->funcLabel));
    record->spotDetect = 1;
    Select(0);
    EXPECT_TRUE(Shown(v->funcButton));
    EXPECT_TRUE(Shown(v->funcLabel));
    // The output choice: detection 0 with "NG pulses without alarm" only, showing the ROI's output.
    s.roiOutN[0] = 2;
    Select(0);
    EXPECT_FALSE(Shown(v->outNCombo));
    record->prodPulseNoAlarm = 1;
    Select(0);
    EXPECT_TRUE(Shown(v->outNCombo));
    EXPECT_EQ(v->outNCombo->currentIndex(), 2);
    EXPECT_EQ(s.roiOutN[0], 2);
    // The move modes hide the parameter controls and keep the move buttons.
    v->SlotMoveAll();
    EXPECT_EQ(v->moveAllButton->text(), gaLanStr[32][gLan]);
    for (QWidget* w : {static_cast<QWidget*>(v->sensitivitySlider), static_cast<QWidget*>(v->funcButton),
                       static_cast<QWidget*>(v->partButton), static_cast<QWidget*>(v->outNCombo)})
        EXPECT_FALSE(Shown(w));
    EXPECT_TRUE(Shown(v->moveLeftButton));
    v->SlotMoveAll();
    EXPECT_EQ(v->moveAllButton->text(), gaLanStr[34][gLan]);
    // Nothing selected: the whole panel goes, and the move mode starts over.
    v->DeselectROI();
    v->ShowHideROIPara();
    for (QWidget* w : v->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!qobject_cast<CheckBox*>(w)) {
            EXPECT_FALSE(Shown(w)) << w->metaObject()->className();
        }
    EXPECT_EQ(v->moveMode, MOVE_ONE);
    EXPECT_EQ(v->moveAllButton->text(), gaLanStr[12][gLan]);
}

TEST_F(RoiPanel, TheGreyBandSwitchAndASliderChangeEditAndPreviewTheSpotRoi)
{
    CammerSingleton& s = *v->editSet;
    record->displayDetail = 1;
    Rect(s, v->editMask, 0, 0, ROI_FUNC_SPOT, 20, 20, 60, 50, 20 + 200 * 256, 0, 99999);
    // A grey patch of 100 on the template inside the ROI: spots of a band that holds 100.
    for (int y = 30; y < 40; ++y)
        std::memset(v->templateImage[0][0] + y * gImageW + 30, 100, 10);
    Select(0);
    EXPECT_EQ(v->minWHSlider->value(), 20);
    EXPECT_EQ(v->minWHSlider->objectName(), gaLanStr[10][gLan]);
    v->graySwitchButton->click();
    EXPECT_TRUE(v->grayBandUpper);
    EXPECT_EQ(v->minWHSlider->value(), 200);
    EXPECT_EQ(v->minWHSlider->objectName(), gaLanStr[11][gLan]);
    EXPECT_EQ(s.roiPara1[0][0], 20 + 200 * 256);  // switching edits nothing
    v->minWHSlider->setValue(180);
    EXPECT_EQ(s.roiPara1[0][0], 20 + 180 * 256);
    EXPECT_TRUE(v->testShown);
    EXPECT_EQ(v->roiValue[0][0], 100);
    // A band that leaves the patch out finds nothing.
    v->minWHSlider->setValue(90);
    EXPECT_EQ(v->roiValue[0][0], 0);
    // The other sliders write para2 and para3.
    v->sensitivitySlider->setValue(7);
    v->areaSlider->setValue(4321);
    EXPECT_EQ(s.roiPara2[0][0], 7);
    EXPECT_EQ(s.roiPara3[0][0], 4321);
    // Selecting again starts on the lower bound, and the preview is cleared.
    Select(0);
    EXPECT_FALSE(v->grayBandUpper);
    EXPECT_FALSE(v->testShown);
    EXPECT_EQ(v->minWHSlider->value(), 20);
    // Without a selection the sliders edit nothing.
    v->DeselectROI();
    const std::vector<int> before = Params();
    v->SlotSensitivity(11);
    v->SlotMinWH(11);
    EXPECT_EQ(Params(), before);
}

TEST_F(RoiPanel, TheFunctionButtonAndTheOutputChoiceChangeTheSelectedRoi)
{
    CammerSingleton& s = *v->editSet;
    record->spotDetect = record->blackArea = 1;
    Rect(s, v->editMask, 0, 0, ROI_FUNC_DEFECT, 20, 20, 60, 50, 3, 25, 100);
    Select(0);
    v->funcButton->click();
    EXPECT_EQ(s.roiFunc[0][0], ROI_FUNC_SPOT);
    EXPECT_EQ(s.roiPara1[0][0], 12800);
    EXPECT_EQ(FunctionText(), gaLanStr[15][gLan]);
    EXPECT_TRUE(Shown(v->graySwitchButton));
    v->funcButton->click();
    EXPECT_EQ(s.roiFunc[0][0], ROI_FUNC_BLACK_AREA);
    EXPECT_EQ(s.roiPara1[0][0], 12800);
    EXPECT_EQ(s.roiPara2[0][0], 50);
    // The output of a ROI of detection 0; on detection 1 the choice changes nothing.
    v->SlotOutN(3);
    EXPECT_EQ(s.roiOutN[0], 3);
    v->EditDetect() = 1;
    Rect(s, v->editMask, 1, 0, ROI_FUNC_DEFECT, 20, 20, 60, 50);
    s.roiRect[1][0].SetSelected(true);
    v->selectedRoi = 0;
    v->SlotOutN(1);
    EXPECT_EQ(s.roiOutN[0], 3);
}

TEST_F(RoiPanel, PartAndSizeButtonLabelsFollowTheShapeAndPart)
{
    CammerSingleton& s = *v->editSet;
    Rect(s, v->editMask, 0, 0, ROI_FUNC_DEFECT, 20, 20, 60, 50);
    Ring(s, v->editMask, 0, 1, ROI_FUNC_DEFECT, 100, 60, 20, 5);
    Polygon(s, v->editMask, 0, 2, ROI_FUNC_DEFECT, {{10, 80}, {50, 80}, {30, 110}});
    Select(0);
    EXPECT_EQ(v->partButton->text(), gaLanStr[30][gLan]);
    v->partButton->click();
    EXPECT_EQ(v->partButton->text(), gaLanStr[29][gLan]);
    v->partButton->click();
    EXPECT_EQ(v->partButton->text(), gaLanStr[30][gLan]);
    EXPECT_EQ(v->add10Button->text(), "Y -1");
    EXPECT_EQ(v->sub10Button->text(), "X +1");
    Select(1);
    EXPECT_EQ(v->partButton->text(), gaLanStr[28][gLan]);
    EXPECT_EQ(v->add10Button->text(), "+10");
    EXPECT_EQ(v->sub1Button->text(), "-1");
    v->add10Button->click();  // the inner radius grows by ten
    EXPECT_EQ(s.roiCircle[0][1].r2, 15);
    v->partButton->click();
    EXPECT_EQ(v->partButton->text(), gaLanStr[26][gLan]);
    v->partButton->click();
    EXPECT_EQ(v->partButton->text(), gaLanStr[27][gLan]);
    EXPECT_EQ(v->add10Button->text(), "Y -1");
    v->add10Button->click();  // the centre moves up by one
    EXPECT_EQ(s.roiCircle[0][1].cy, 59);
    Select(2);
    v->partButton->click();
    v->partButton->click();
    EXPECT_EQ(v->partButton->text(), gaLanStr[31][gLan].arg(3));
}

TEST_F(RoiPanel, ThePanelSitsBelowTheRoiOrAboveItWhenThereIsNoRoomBelow)
{
    CammerSingleton& s = *v->editSet;
    Rect(s, v->editMask, 0, 0, ROI_FUNC_DEFECT, 10, 10, 40, 40);
    Rect(s, v->editMask, 0, 1, ROI_FUNC_DEFECT, 10, 80, 40, 110);
    const double ah = gShowAH;
    Select(0);
    EXPECT_EQ(v->sensitivitySlider->y(), int(41 * ah) + 5);  // just below the ROI
    const QRect rowStart = v->funcLabel->geometry();
    EXPECT_EQ(rowStart.x(), int(10 * gShowAW));
    EXPECT_EQ(v->funcButton->x(), rowStart.x() + 43);
    EXPECT_EQ(v->sub10Button->geometry().right(), rowStart.x() + 600);
    EXPECT_EQ(v->funcLabel->y(), v->sensitivitySlider->y() + 45);
    Select(1);
    EXPECT_EQ(v->sensitivitySlider->y(), int(80 * ah) - (2 * 40 + 12));  // its block ends above the ROI
}

TEST_F(RoiPanel, CavityBoxesEditTheMouldDetectionsCavities)
{
    CammerSingleton& s = *v->editSet;
    s.cavityFlags[0][1] = 2;
    s.cavityFlags[1][5] = 2;
    v->ShowHideCheckBox(true);
    for (CheckBox* box : v->cavityCheck)
        EXPECT_TRUE(Shown(box));
    v->SetCheckBoxState(0);
    EXPECT_EQ(v->cavityCheck[1]->checkState(), Qt::Checked);
    EXPECT_EQ(v->cavityCheck[5]->checkState(), Qt::Unchecked);
    v->SetCheckBoxState(1);
    EXPECT_EQ(v->cavityCheck[1]->checkState(), Qt::Unchecked);
    EXPECT_EQ(v->cavityCheck[5]->checkState(), Qt::Checked);
    // Ticking box 3 while detection 0 is edited sets the cavity of detection 1.
    v->EditDetect() = 0;
    v->cavityCheck[3]->click();
    EXPECT_EQ(s.cavityFlags[1][3], 2);
    EXPECT_EQ(s.cavityFlags[0][3], 0);
    v->cavityCheck[5]->click();
    EXPECT_EQ(s.cavityFlags[1][5], 0);
    v->ShowHideCheckBox(false);
    EXPECT_FALSE(Shown(v->cavityCheck[0]));
}
