// The function and parameter panel of the ROI editor: next to the selected ROI, its function, three
// sliders for its parameters (each change previewed at once on the template), the grey-band switch
// of spot ROIs, the output choice, "ROI Switch", the part and size buttons and the move buttons;
// and the eight mould-cavity check boxes of the view.
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "engine/cammerrecongnize.h"
#include "view/cammerwidget.h"
#include "view/roiparams.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/kitfont.h"
#include "widgets/slider.h"

#include <QFontMetrics>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kDrawHintMs = 3000;

const WizardPara& settings()
{
    static const WizardPara none;
    return gpWPara ? *gpWPara : none;
}

// A slider set up for a ROI without telling its slot: setting up a selection is not an edit.
void setUp(Slider* slider, const roiparams::SliderSetup& s)
{
    if (s.keep)
        return;
    const QSignalBlocker quiet(slider);
    slider->Reset(s.minimum, s.maximum, 1, s.value, gaLanStr[s.name][gLan]);
}

// A caption too long for its button goes on two lines, broken at the space nearest its middle
// (the button draws it smaller only if it still does not fit).
QString fitted(const ColorButton* button, const QString& text)
{
    if (QFontMetrics(KitFont(button->captionPixelSize())).horizontalAdvance(text) <= button->width() - 4)
        return text;
    int cut = -1;
    for (int i = text.indexOf(QLatin1Char(' ')); i >= 0; i = text.indexOf(QLatin1Char(' '), i + 1))
        if (cut < 0 || std::abs(i - int(text.size()) / 2) < std::abs(cut - int(text.size()) / 2))
            cut = i;
    if (cut < 0)
        return text;
    QString two = text;
    two[cut] = QLatin1Char('\n');
    return two;
}

}  // namespace

void CammerWidget::ShowHideROIPara()
{
    testShown = false;
    if (!minWHSlider)
        return;  // a view that was never built has no panel
    QWidget* const panel[] = {minWHSlider,  sensitivitySlider, areaSlider,      funcLabel,      funcButton,
                              graySwitchButton, partButton,    add10Button,     add1Button,     sub1Button,
                              sub10Button,  nextRoiButton,     moveUpButton,    moveDownButton, moveLeftButton,
                              moveRightButton, moveAllButton,  outNCombo};
    if (!editSet || !SelectionValid()) {
        for (QWidget* w : panel)
            w->hide();
        moveMode = MOVE_ONE;
        editPart = 0;
        moveAllButton->setText(gaLanStr[12][gLan]);
        update();
        return;
    }
    const CammerSingleton& set = *editSet;
    const WizardPara& para = settings();
    const int d = Detect(), r = selectedRoi;
    const int f = set.roiFunc[d][r];
    const int kind = set.roiShape[d][r];
    const bool large = gShowW > 1024;
    const bool detail = para.displayDetail != 0;

    // Placement: the sliders in rows below (or above) the ROI, then the button row.
    const roiparams::PanelPlace at = roiparams::PlacePanel(set.RoiBox(d, r), large, detail);
    const int h = at.rowHeight, rowStep = h + 5;
    int y = at.y;
    sensitivitySlider->setGeometry(at.x, y, at.xr - at.x, h);
    if (detail) {
        areaSlider->setGeometry(at.x, y += rowStep, at.xr - at.x, h);
        minWHSlider->setGeometry(at.x, y += rowStep, at.xr - at.x, h);
    }
    y += rowStep;
    const struct {
        QWidget* control;
        int gap[2];    // from the start of the one before it: small, large screen
        int width[2];
    } row[] = {{funcLabel, {0, 0}, {40, 80}},        {funcButton, {43, 83}, {70, 120}},
               {graySwitchButton, {73, 123}, {70, 120}}, {outNCombo, {73, 123}, {44, 55}},
               {nextRoiButton, {47, 58}, {70, 120}},  {partButton, {73, 123}, {56, 93}},
               {add10Button, {59, 96}, {56, 93}},     {add1Button, {59, 96}, {56, 93}},
               {sub1Button, {59, 96}, {56, 93}},      {sub10Button, {59, 96}, {56, 93}}};
    int x = at.x;
    for (const auto& c : row) {
        x += c.gap[large];
        c.control->setGeometry(x, y, c.width[large], h);
    }

    // The sliders and the function button for the ROI's function.
    grayBandUpper = false;
    const roiparams::PanelSetup setup = roiparams::SetupFor(set, d, r, false);
    setUp(minWHSlider, setup.slider[0]);
    setUp(sensitivitySlider, setup.slider[1]);
    setUp(areaSlider, setup.slider[2]);
    funcButton->setText(fitted(funcButton, gaLanStr[setup.functionText][gLan]));

    // What is shown.
    for (QWidget* w : {moveUpButton, moveDownButton, moveLeftButton, moveRightButton, moveAllButton})
        w->show();
    const bool one = moveMode == MOVE_ONE;
    graySwitchButton->setVisible(one && f == ROI_FUNC_SPOT);
    const bool noFirst = f == ROI_FUNC_BLACK_AREA || f == ROI_FUNC_WHITE_AREA || f == ROI_FUNC_SIMILARITY;
    minWHSlider->setVisible(one && detail && !noFirst);
    areaSlider->setVisible(one && detail && f != ROI_FUNC_SIMILARITY);
    const bool functions = roiparams::EnabledFunctions(para) >= 2;
    funcButton->setVisible(one && functions);
    funcLabel->setVisible(one && functions);
    for (QWidget* w : {static_cast<QWidget*>(sensitivitySlider), static_cast<QWidget*>(partButton),
                       static_cast<QWidget*>(add10Button), static_cast<QWidget*>(add1Button),
                       static_cast<QWidget*>(sub1Button), static_cast<QWidget*>(sub10Button),
                       static_cast<QWidget*>(nextRoiButton)})
        w->setVisible(one);
    const bool output = one && d == 0 && para.prodPulseNoAlarm != 0;
    if (output) {
        const QSignalBlocker quiet(outNCombo);
        outNCombo->setCurrentIndex(std::clamp(set.roiOutN[r], 0, 3));
    }
    outNCombo->setVisible(output);

    // Labels of the size, part and move-mode buttons.
    const bool radius = kind == ROI_SHAPE_CIRCLE && (editPart == 0 || editPart == 1);
    static const char* const kRadius[4] = {"+10", "+1", "-1", "-10"};
    static const char* const kPoint[4] = {"Y -1", "X -1", "Y +1", "X +1"};
    ColorButton* const sizes[4] = {add10Button, add1Button, sub1Button, sub10Button};
    for (int i = 0; i < 4; ++i)
        sizes[i]->setText(QString::fromLatin1(radius ? kRadius[i] : kPoint[i]));
    QString part;
    if (kind == ROI_SHAPE_RECT)
        part = gaLanStr[editPart == 1 ? 29 : 30][gLan];
    else if (kind == ROI_SHAPE_CIRCLE)
        part = gaLanStr[editPart == 1 ? 26 : editPart == 2 ? 27 : 28][gLan];
    else if (kind == ROI_SHAPE_POLYGON)
        part = gaLanStr[31][gLan].arg(editPart + 1);
    partButton->setText(part);
    moveAllButton->setText(gaLanStr[moveMode == MOVE_HIDDEN ? 32 : moveMode == MOVE_ALL ? 34 : 12][gLan]);
    update();
}

void CammerWidget::RunSelectedTest()
{
    if (recognizer)
        recognizer->RunTest(Detect(), selectedRoi);
    if (gpWin && gpWin->drawHintTimer)
        gpWin->drawHintTimer->start(kDrawHintMs);
}

void CammerWidget::SlotMinWH(int v)
{
    if (!editSet || !SelectionValid())
        return;
    const int d = Detect(), r = selectedRoi;
    int& p1 = editSet->roiPara1[d][r];
    p1 = editSet->roiFunc[d][r] == ROI_FUNC_SPOT ? roiparams::WithSpotBound(p1, grayBandUpper, v) : v;
    RunSelectedTest();
}

void CammerWidget::SlotSensitivity(int v)
{
    if (!editSet || !SelectionValid())
        return;
    editSet->roiPara2[Detect()][selectedRoi] = v;
    RunSelectedTest();
}

void CammerWidget::SlotArea(int v)
{
    if (!editSet || !SelectionValid())
        return;
    editSet->roiPara3[Detect()][selectedRoi] = v;
    RunSelectedTest();
}

void CammerWidget::SlotOutN(int n)
{
    if (!editSet || EditDetect() != 0 || !SelectionValid() || n < 0 || n >= ROI_OUTPUTS)
        return;
    editSet->roiOutN[selectedRoi] = n;
}

void CammerWidget::SlotChangeFunc()
{
    if (!editSet || !SelectionValid())
        return;
    roiparams::NextFunction(*editSet, Detect(), selectedRoi, settings());
    ShowHideROIPara();
    grayBandUpper = false;
}

void CammerWidget::SlotChangeParaSow()
{
    grayBandUpper = !grayBandUpper;
    if (editSet && SelectionValid() && editSet->roiFunc[Detect()][selectedRoi] == ROI_FUNC_SPOT)
        setUp(minWHSlider, roiparams::SpotSlider(editSet->roiPara1[Detect()][selectedRoi], grayBandUpper));
    update();
}

void CammerWidget::ShowHideCheckBox(bool show)
{
    for (CheckBox* box : cavityCheck)
        if (box)
            box->setVisible(show);
}

void CammerWidget::SetCheckBoxState(int d)
{
    if (!editSet || d < 0 || d >= ROI_DETECTS)
        return;
    for (int k = 0; k < 8; ++k)
        if (cavityCheck[k])
            cavityCheck[k]->setCheckState(editSet->cavityFlags[d][k] ? Qt::Checked : Qt::Unchecked);
}

void CammerWidget::SlotClickCheckBox(int box)
{
    // The boxes always edit the mould detection's cavities.
    if (editSet && box >= 0 && box < 8 && cavityCheck[box])
        editSet->cavityFlags[1][box] = int(cavityCheck[box]->checkState());
}
