/*
 * Describes the controls of the settings screen as one table and moves their values between the
 * screen and the stored settings. Each row names a widget member and its page and may carry a
 * label, a range, a place, a condition for showing, signal connections and access to the value
 * behind it. To fill the screen, a value goes from FieldValue to SetControlValue; at a commit
 * ReadBackControls takes it back through ControlValue and SetFieldValue. Behind the rows stand the
 * edit copy gpWParaBak, the language gLan and a flag of the main window, so without an edit copy
 * or main window the reads give 0 and the writes do nothing.
 */
#include "settings/controltable.h"

#include "core/mojuwizard.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/screens.h"
#include "core/wizardpara.h"
#include "settings/wizardparawidget.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

namespace settings {

// The row keeps a way to reach the field, not an address, so it stays valid when the edit copy is
// replaced and works on whichever record is passed in. The camera argument is ignored here.
ControlRow& ControlRow::Of(int WizardPara::*m)
{
    source = Source::EditCopy;
    field = [m](WizardPara& p, int) { return &(p.*m); };
    return *this;
}

// The camera number picks the element and is bounded to 0..7, so a stray index such as -1 reaches
// slot 0 instead of memory outside the array. The perCamera mark also keeps the row out of
// ReadBackControls.
ControlRow& ControlRow::OfCamera(int (WizardPara::*m)[8])
{
    source = Source::EditCopy;
    perCamera = true;
    field = [m](WizardPara& p, int camera) { return &(p.*m)[qBound(0, camera, 7)]; };
    return *this;
}

// The element is fixed when the row is built and is not bounded, so k must be 0..8. The table uses
// 2..7 for the multiple-detection delays and 0..8 for the output states.
ControlRow& ControlRow::OfElement(int (WizardPara::*m)[9], int k)
{
    source = Source::EditCopy;
    field = [m, k](WizardPara& p, int) { return &(p.*m)[k]; };
    return *this;
}

// Neither index is bounded; the table passes 0 or 1 for both, which gives the four delay boxes of
// the two groups.
ControlRow& ControlRow::OfDelay(int group, int detect)
{
    source = Source::EditCopy;
    field = [group, detect](WizardPara& p, int) { return &p.detectDelay[group][detect]; };
    return *this;
}

namespace {

// The list follows the order of the alternatives in the Member variant, and a change there needs
// the same change here. ControlValue and SetControlValue cast the widget by this kind, so a wrong
// entry would make them cast to the wrong class. Two kinds appear twice because different
// alternatives can lead to the same kind.
Kind KindOf(const Member& m)
{
    static const Kind kinds[] = {Kind::NumberBox, Kind::CheckBox, Kind::Combo, Kind::Button, Kind::TextEdit,
                                 Kind::AddressEdit, Kind::List, Kind::Table, Kind::NumberBox, Kind::Combo};
    return kinds[m.index()];
}

// For an array member the "[]" at the end of the name is replaced by the element:
// "multiDelayBox[]" with element 3 becomes "multiDelayBox[3]". That keeps the names distinct,
// which FindRow relies on.
ControlRow Row(const QString& name, Member member, int page, int element = 0)
{
    ControlRow r;
    r.name = name.endsWith(QLatin1String("[]")) ? name.chopped(2) + QStringLiteral("[%1]").arg(element) : name;
    r.member = member;
    r.element = element;
    r.kind = KindOf(member);
    r.page = page;
    return r;
}

// A field of the screen by name: "exposeBox", &WizardParaWidget::exposeBox.
#define F(field) QStringLiteral(#field), &WizardParaWidget::field
// The same for a member that is an array of controls; the "[]" it adds to the name is what Row
// looks for.
#define FA(field) QStringLiteral(#field "[]"), &WizardParaWidget::field

// Rows placed with Rect give two of these, the first for the small screen (700 x 500) and the
// second for the larger one (1800 x 950).
QRect S(int x, int y, int w, int h) { return QRect(x, y, w, h); }

// The order of the rows is the order in which the loops over the table visit the controls, for
// instance when the camera boxes are reloaded. Places do not depend on it, since each row carries
// its own slot or rectangle.
std::vector<ControlRow> BuildTable()
{
    using P = WizardPara;
    std::vector<ControlRow> t;
    // The returned reference points into the vector and may dangle after the next push_back. A row
    // therefore has to be finished, through the chained calls or a local reference, before another
    // one is added.
    auto add = [&t](ControlRow r) -> ControlRow& {
        t.push_back(std::move(r));
        return t.back();
    };
    // The number of the message with the unit's text, passed to Range with the boxes that show
    // this unit.
    const int S10 = 540;  // the unit "S"

    // ---- Page 0, System.
    add(Row(F(group1ProdDelayBox), PAGE_SYSTEM)).Label(592, 508).Range(0, 10000, 2, 10, S10).OfDelay(0, 0).Load(2).At(Area::Left, 0);
    add(Row(F(group1MoldDelayBox), PAGE_SYSTEM)).Label(593, 509).Range(0, 10000, 2, 10, S10).OfDelay(0, 1).Load(2).At(Area::Left, 1);
    add(Row(F(group2ProdDelayBox), PAGE_SYSTEM)).Label(594).Range(0, 10000, 2, 10, S10).OfDelay(1, 0).Load(2).At(Area::Left, 2)
        .When(Show::OutsideMultiDet);
    add(Row(F(group2MoldDelayBox), PAGE_SYSTEM)).Label(595).Range(0, 10000, 2, 10, S10).OfDelay(1, 1).Load(2).At(Area::Left, 3)
        .When(Show::OutsideMultiDet);
    // Box k edits element k + 2 and stands in left slot k + 2: box 0 edits element 2 under label
    // 485, box 5 edits element 7 under label 490. Slots 2 and 3 are also the places of the second
    // group's delay boxes, so the two sets need conditions that do not hold together.
    for (int k = 0; k < 6; ++k) {
        ControlRow& r = add(Row(FA(multiDelayBox), PAGE_SYSTEM, k)).Label(485 + k).Range(0, 10000, 2, 10, S10)
                            .OfElement(&P::multiDetDelay, k + 2).Load(2).At(Area::Left, k + 2).When(Show::MultiDetDelay);
        r.multiDetOnly = true;
    }
    {
        ControlRow& r = add(Row(F(redetectBox), PAGE_SYSTEM)).Label(167, 511).Range(0, 10).Of(&P::redetectTimes).Load(3)
                            .At(Area::BelowDelays, 0);
        r.labelWithCount = true;
    }
    // Slots below the delays are counted from the redetect box. On the small screen that box
    // starts at 35 * 4 + 98 = 238, this one at 238 + 70 = 308 and the next at 343.
    add(Row(F(filterSizeBox), PAGE_SYSTEM)).Label(22).Range(1, 10).Of(&P::minimumSize).Load(3).At(Area::BelowDelays, 1)
        .When(Show::WithoutDetail);
    add(Row(F(areaBox), PAGE_SYSTEM)).Label(24).Range(0, 1000).Of(&P::minimumArea).Load(3).At(Area::BelowDelays, 2)
        .When(Show::WithoutDetail);
    // The last number picks half of the row, and the first half is the wider one. On the small
    // screen the column runs from 380 to 690, 310 wide, so this box gets 310 * 3 / 5 - 5 = 181 and
    // its neighbour 119.
    add(Row(F(enableFirstDetectCheck), PAGE_SYSTEM)).Label(175, 510).Of(&P::enableFirstDetect).Load(4).At(Area::Right, 0, 1);
    add(Row(F(semiAutoCheck), PAGE_SYSTEM)).Label(174).Of(&P::semiAuto).Load(4).At(Area::Right, 0, 2);
    add(Row(F(twoSameParamCheck), PAGE_SYSTEM)).Label(177).Of(&P::twoSameParam).Load(4).At(Area::Right, 1, 1);
    // Ticked is MOTION_CORRECT_ON (0), unticked MOTION_CORRECT_OFF (-1).
    add(Row(F(motionCorrectCheck), PAGE_SYSTEM)).Label(176).Of(&P::motionCorrect).Offset(1).Load(4).At(Area::Right, 1, 2);
    add(Row(F(pswUsedCheck), PAGE_SYSTEM)).Label(170).Of(&P::isPswUsed).Load(14).At(Area::Right, 2, 1);
    add(Row(F(resetCountButton), PAGE_SYSTEM)).Label(172).Rect(S(615, 35, 80, 30), S(1640, 110, 150, 55))
        .On(&QPushButton::clicked, &W::ResetTotal);
    {
        // The value shown is gLan, not a field of the record. A change goes through SlotChangeLan,
        // and ReadBackControls leaves the row out.
        ControlRow& r = add(Row(F(languageCombo), PAGE_SYSTEM)).From(Source::Language).Load(13)
                            .Rect(S(530, 35, 80, 30), S(1640, 175, 150, 55))
                            .On(&QComboBox::currentIndexChanged, &W::SlotChangeLan);
        r.itemsFromColumns = 317;
    }
    add(Row(F(shutDownButton), PAGE_SYSTEM)).Label(209).Rect(S(445, 35, 80, 30), S(1640, 240, 150, 55))
        .On(&QPushButton::clicked, &W::SlotShutDown);

    // ---- Page 1, Camera: the image settings of the camera slot cameraIndex apply at once.
    add(Row(F(showModeButton), PAGE_CAMERA)).Label(300).Rect(S(200, 35, 70, 30), S(610, 60, 120, 60))
        .On(&QPushButton::clicked, &W::SlotChangeShowMode);
    add(Row(F(switchCameraButton), PAGE_CAMERA)).Label(163).Rect(S(275, 35, 70, 30), S(740, 60, 120, 60))
        .On(&QPushButton::clicked, &W::SlotChangeCamera);
    add(Row(F(autoExposeButton), PAGE_CAMERA)).Label(500).Rect(S(350, 35, 70, 30), S(330, 60, 120, 60))
        .On(&QPushButton::clicked, &W::SlotAutoExposeTime);
    add(Row(F(restoreCameraButton), PAGE_CAMERA)).Label(526).Rect(S(425, 35, 70, 30), S(200, 60, 120, 60))
        .On(&QPushButton::clicked, &W::SlotRestoreDefaultSettings);
    // The connected setter writes the value to the edit copy and sends it to the camera, so
    // filling the box from the program also reaches the camera. The range counts here too: an
    // automatic exposure of 400 microseconds is truncated to 0 ms and the box raises it to 1.
    add(Row(F(exposeBox), PAGE_CAMERA)).Label(164).Range(1, 100).OfCamera(&P::exposeTime).Load(5).At(Area::Left, 0)
        .On(&EditBox::valueChanged, &W::SetExposeTime);
    add(Row(F(gainBox), PAGE_CAMERA)).Label(165).Range(0, 64).OfCamera(&P::adjustPlus).Load(5).At(Area::Left, 1)
        .On(&EditBox::valueChanged, &W::SetAdjust);
    add(Row(F(sharpBox), PAGE_CAMERA)).Label(241).Range(0, 100).OfCamera(&P::sharp).Load(5).At(Area::Left, 2)
        .When(Show::Factory).On(&EditBox::valueChanged, &W::SetSharp);
    add(Row(F(contrastBox), PAGE_CAMERA)).Label(242).Range(1, 200).OfCamera(&P::contrast).Load(5).At(Area::Left, 3)
        .When(Show::Factory).On(&EditBox::valueChanged, &W::SetContrast);
    add(Row(F(gammaBox), PAGE_CAMERA)).Label(364).Range(0, 250).OfCamera(&P::gamma).Load(5).At(Area::Left, 4)
        .When(Show::Factory).On(&EditBox::valueChanged, &W::SetGamma);
    // One speed serves all cameras, so the row is not per camera and ReloadCameraBoxes has to set
    // it separately. No setter is connected; the value enters the edit copy when ReadBackControls
    // runs.
    add(Row(F(speedBox), PAGE_CAMERA)).Label(244).Range(0, 32).Of(&P::captureSpeed).Load(6).At(Area::Left, 5).When(Show::Factory);
    // Bound to the change of state, so the slot also runs when the program changes the tick. It
    // sends the exposure setting again to the cameras of all eight slots.
    add(Row(F(autoShadingCheck), PAGE_CAMERA)).Label(388).Of(&P::autoShading).Load(6).At(Area::Right, 0).When(Show::Factory)
        .On(&QCheckBox::stateChanged, &W::SetAutoWDR);
    add(Row(F(noLensOptimizeCheck), PAGE_CAMERA)).Label(337).Of(&P::noLensOptimize).Load(6).At(Area::Right, 1).When(Show::Factory);
    add(Row(F(colorCameraCheck), PAGE_CAMERA)).Label(270).Of(&P::colorCamera).Load(6).At(Area::Right, 2).When(Show::Factory);
    add(Row(F(grayChannelCheck), PAGE_CAMERA)).Label(271).Of(&P::grayChannel).Load(6).At(Area::Right, 3).When(Show::Factory);
    add(Row(F(externalTriggerCheck), PAGE_CAMERA)).Label(519).Of(&P::externalTrigger).Load(6).At(Area::Right, 4).When(Show::Factory);
    add(Row(F(displayDetailCheck), PAGE_CAMERA)).Label(200).Of(&P::displayDetail).Load(6).At(Area::Right, 5).When(Show::Factory);
    add(Row(F(defectDetectCheck), PAGE_CAMERA)).Label(196).Of(&P::defectDetect).Load(6).At(Area::Right, 6).When(Show::Factory);
    add(Row(F(spotDetectCheck), PAGE_CAMERA)).Label(197).Of(&P::spotDetect).Load(6).At(Area::Right, 7).When(Show::Factory);
    add(Row(F(ignoreAreaCheck), PAGE_CAMERA)).Label(198).Of(&P::ignoreArea).Load(6).At(Area::Right, 8).When(Show::Factory);
    add(Row(F(manualEditCheck), PAGE_CAMERA)).Label(199).Of(&P::manualEdit).Load(6).At(Area::Right, 9).When(Show::Factory);
    add(Row(F(blackAreaCheck), PAGE_CAMERA)).Label(390).Of(&P::blackArea).Load(6).At(Area::Right, 10).When(Show::Factory);
    add(Row(F(whiteAreaCheck), PAGE_CAMERA)).Label(391).Of(&P::whiteArea).Load(6).At(Area::Right, 11).When(Show::Factory);
    add(Row(F(similarityCheck), PAGE_CAMERA)).Label(397).Of(&P::similarity).Load(6).At(Area::Right, 12).When(Show::Factory);
    // Bound to clicked, which Qt emits for a user's click but not when the program sets the tick.
    // ReloadCameraBoxes depends on this: it can show another camera's mirror state without running
    // the slot. The same holds for the horizontal mirror.
    add(Row(F(vMirrorCheck), PAGE_CAMERA)).Label(566).OfCamera(&P::vMirror).Load(6).At(Area::Right, 13).When(Show::Factory)
        .On(&QCheckBox::clicked, &W::SetVMirror);
    add(Row(F(hMirrorCheck), PAGE_CAMERA)).Label(565).OfCamera(&P::hMirror).Load(6).At(Area::Right, 14).When(Show::Factory)
        .On(&QCheckBox::clicked, &W::SetHMirror);
    add(Row(F(whiteNumberCheck), PAGE_CAMERA)).Label(520).Of(&P::whiteNumber).Load(6).At(Area::Right, 15).When(Show::Factory);
    // Shares slot 16 with the next row, which works because this one is not shown.
    // SlotChangeShowMode also leaves it out when it brings the switches back, as it would
    // otherwise cover its neighbour.
    add(Row(F(directionRecogCheck), PAGE_CAMERA)).Label(561).Of(&P::directionRecog).Load(6).At(Area::Right, 16).When(Show::Never);
    add(Row(F(distMeasureCheck), PAGE_CAMERA)).Label(581).Of(&P::distMeasure).Load(6).At(Area::Right, 16).When(Show::Factory);
    // The condition is a function because the table is built once, possibly before the window it
    // asks about exists; each call looks at the current state of gpWin.
    add(Row(F(reorderButton), PAGE_CAMERA)).Label(396).Rect(S(585, 35, 110, 30), S(1550, 60, 200, 55))
        .On(&QPushButton::clicked, &W::SlotTuneCamera).Needs([] { return gpWin && gpWin->widgetChangeCamera; });

    // ---- Page 2, Network (its cards, addresses and link controls are filled by the network page).
    add(Row(F(cntNetCheck), PAGE_NETWORK)).Label(358).Of(&P::cntNet).Load(7).Rect(S(30, 110, 320, 30), S(40, 200, 800, 50))
        .On(&QCheckBox::stateChanged, &W::SlotCBoxIsUseCntNet);
    // Two signals lead to two slots: one follows a change of the selected card, the other a click
    // on the combo itself. The row is bound to no field of the record, so a commit takes nothing
    // from it.
    add(Row(F(cardCombo), PAGE_NETWORK)).Rect(S(190, 35, 200, 30), S(340, 60, 340, 55))
        .On(&QComboBox::currentIndexChanged, &W::SlotCmbCard).On(&ComboBox::clicked, &W::SlotClickCmbCard);
    add(Row(F(ipEdit), PAGE_NETWORK)).Label(329).Rect(S(380, 70, 310, 50), S(930, 130, 800, 80))
        .On(&EditIP::textchange, &W::SlotIpTimelyModify);
    add(Row(F(maskEdit), PAGE_NETWORK)).Label(330).Rect(S(380, 125, 310, 50), S(930, 220, 800, 80))
        .On(&EditIP::textchange, &W::SlotMaskTimelyModify);
    add(Row(F(gatewayEdit), PAGE_NETWORK)).Label(331).Rect(S(380, 180, 310, 50), S(930, 310, 800, 80))
        .On(&EditIP::textchange, &W::SlotWayTimelyModify);
    {
        ControlRow& r = add(Row(F(hostNameEdit), PAGE_NETWORK)).Rect(S(145, 220, 200, 30), S(340, 375, 400, 55)).When(Show::LinkOn);
        r.editType = 6;
    }
    // On a user's click pressed comes before the change of state, so SlotCntClick runs ahead of
    // SlotCntName. When the program sets the tick only the second one runs.
    add(Row(F(useCardCheck), PAGE_NETWORK)).Label(410).Rect(S(30, 150, 320, 30), S(40, 280, 800, 50)).When(Show::LinkOn)
        .On(&QAbstractButton::pressed, &W::SlotCntClick).On(&QCheckBox::stateChanged, &W::SlotCntName);
    add(Row(F(testConnectionButton), PAGE_NETWORK)).Label(411).Rect(S(30, 285, 110, 30), S(40, 490, 280, 60))
        .When(Show::LinkOn).On(&QPushButton::clicked, &W::SlotCheckPing);
    add(Row(F(videoTypeCombo), PAGE_NETWORK)).Items({412, 413, 414}).Of(&P::cntNetVideoType).Load(7)
        .Rect(S(145, 322, 180, 30), S(340, 555, 400, 55)).When(Show::LinkOn);
    // The field keeps the index of the item, not the rate: 2 stands for "15". Inserting or
    // reordering items would change the meaning of values already stored. This applies to the
    // other combos bound to the record as well.
    add(Row(F(fpsCombo), PAGE_NETWORK)).Literal({"5", "10", "15", "20", "25"}).Of(&P::cntNetFps).Load(7)
        .Rect(S(145, 357, 180, 30), S(340, 615, 400, 55)).When(Show::LinkOn);
    add(Row(F(otherNetButton), PAGE_NETWORK)).Label(424).Rect(S(380, 400, 200, 35), S(930, 700, 400, 70))
        .When(Show::LinkOn).On(&QPushButton::clicked, &W::SlotNetOthers).Needs([] { return gpWin && gpWin->otherNetWidget; });
    add(Row(F(serialPortCombo), PAGE_NETWORK))
        .Literal({"  COM1", "  COM2", "  COM3", "  COM4", "  COM5", "  COM6", "  COM7", "  COM8"})
        .Of(&P::serialPort).Load(7).Rect(S(380, 245, 150, 30), S(930, 420, 300, 55)).When(Show::Factory);

    // ---- Page 3, Input/output.
    add(Row(F(inputTimeoutBox), PAGE_IO)).Label(336).Range(0, 10000, 2, 1, S10).Of(&P::inputTimeout).Load(8).At(Area::Left, 0);
    add(Row(F(ejectorPulseBox), PAGE_IO)).Label(168).Range(0, 1000, 2, 10, S10).Of(&P::ejectorPulse).Load(8).At(Area::Left, 1);
    add(Row(F(clampPulseBox), PAGE_IO)).Label(169).Range(0, 1000, 2, 10, S10).Of(&P::clampPulse).Load(8).At(Area::Left, 2);
    add(Row(F(preCutBox), PAGE_IO)).Label(166).Range(0, 100, 2, 10, S10).Of(&P::preCutTime).Load(8).At(Area::Left, 3);
    add(Row(F(debounceBox), PAGE_IO)).Label(524).Range(0, 100, 2, 10, S10).Of(&P::debounceTime).Load(8).At(Area::Left, 4);
    // Last free row of this column. On the small screen it runs from 38 + 28 * 5 = 178 to 206, and
    // the combos below begin at 210; a further box at slot 6 would overlap them.
    add(Row(F(skipCountBox), PAGE_IO)).Label(571).Range(0, 100).Of(&P::skipCount).Load(3).At(Area::Left, 5);
    add(Row(F(input4SyncCombo), PAGE_IO)).Items({455, 404, 405, 406}).Of(&P::input4Sync).Load(8).At(Area::Beside, 0).Popup(50);
    add(Row(F(output4SyncCombo), PAGE_IO)).Items({455, 407, 408, 409}).Of(&P::output4Sync).Load(8).At(Area::Beside, 1).Popup(50);
    // One combo for each of the nine output states, standing below the two synchronisation combos,
    // hence slot 2 + i. Outputs from index 4 on are marked for multiple detection only.
    for (int i = 0; i < 9; ++i) {
        ControlRow& r = add(Row(FA(outputStateCombo), PAGE_IO, i)).Items({204, 211}).OfElement(&P::outputInitState, i).Load(8)
                            .At(Area::Beside, 2 + i).Popup(50).When(Show::OutputState);
        r.multiDetOnly = i >= 4;
    }
    add(Row(F(stopClampCheck), PAGE_IO)).Label(179).Of(&P::stopClampOnStop).Load(9).At(Area::Right, 2);
    // Filling the combo from the program can also change its index and so run SlotChangeSysFun,
    // not only a choice by the user.
    add(Row(F(sysFunCombo), PAGE_IO)).Items({384, 385, 386, 399, 472}).Of(&P::sysFunSetting).Load(10).At(Area::Right, 0, 1)
        .Popup(50).On(&QComboBox::currentIndexChanged, &W::SlotChangeSysFun);
    add(Row(F(cutEjectorOnClampCheck), PAGE_IO)).Label(178).Of(&P::cutEjectorOnClamp).Load(9).At(Area::Right, 3);
    add(Row(F(moldCombo), PAGE_IO)).Items({376, 377, 383}).Of(&P::moldSelect).Load(10).At(Area::Right, 0, 2).Popup(50)
        .When(Show::MouldFunction);
    add(Row(F(customIOButton), PAGE_IO)).Label(473).At(Area::Right, 1, 1).When(Show::MultiDetFunction)
        .On(&QPushButton::clicked, &W::SlotShowIOWidget);
    // No row has been added since the button's, so back() is still that row. The whole chain of
    // pointers is tested on each call, because the screen or its window may not exist yet.
    t.back().needs = [] { return gpWin && gpWin->wizardParaWidget && gpWin->wizardParaWidget->ioWidget; };
    add(Row(F(prodNoEjectorCheck), PAGE_IO)).Label(192).Of(&P::prodNoEjectorCtrl).Load(9).At(Area::Right, 4);
    add(Row(F(ioNameButton), PAGE_IO)).Label(498).At(Area::Right, 1, 2).When(Show::MultiDetFunction)
        .On(&QPushButton::clicked, &W::SlotShowCustomIONameWidget).Needs([] { return gpWin && gpWin->customIONameWidget; });
    add(Row(F(prodPulseNoAlarmCheck), PAGE_IO)).Label(190).Of(&P::prodPulseNoAlarm).Load(9).At(Area::Right, 5);
    add(Row(F(okNgPulseCheck), PAGE_IO)).Label(202).Of(&P::okNgPulse).Load(9).At(Area::Right, 6);
    add(Row(F(cutClampAfterMoldOkCheck), PAGE_IO)).Label(193).Of(&P::cutClampAfterMoldOk).Load(9).At(Area::Right, 7);
    add(Row(F(cutEjectorAfterProdOkCheck), PAGE_IO)).Label(513).Of(&P::cutEjectorAfterProdOk).Load(9).At(Area::Right, 8);
    add(Row(F(triggerSafetyCheck), PAGE_IO)).Label(265).Of(&P::triggerSafety).Load(9).At(Area::Right, 9);
    add(Row(F(doorOpenToClearCheck), PAGE_IO)).Label(195).Of(&P::doorOpenToClear).Load(9).At(Area::Right, 10);
    add(Row(F(cutEjectorOnProdAlarmCheck), PAGE_IO)).Label(515).Of(&P::cutEjectorOnProdAlarm).Load(10).At(Area::Right, 11);
    add(Row(F(cutClampOnMoldAlarmCheck), PAGE_IO)).Label(562).Of(&P::cutClampOnMoldAlarm).Load(10).At(Area::Right, 12);

    // ---- Page 4, Advanced.
    add(Row(F(exportButton), PAGE_ADVANCED)).Label(326).At(Area::ActionRow, 0).On(&QPushButton::clicked, &W::SlotExportData);
    add(Row(F(updateButton), PAGE_ADVANCED)).Label(325).At(Area::ActionRow, 1).On(&QPushButton::clicked, &W::SlotUpdateApp);
    {
        ControlRow& r = add(Row(F(groupNameEdit), PAGE_ADVANCED)).Rect(S(30, 70, 150, 28), S(30, 120, 400, 50));
        r.editType = 6;
    }
    add(Row(F(groupBackupButton), PAGE_ADVANCED)).Label(182).Rect(S(190, 70, 80, 28), S(450, 120, 200, 50))
        .On(&QPushButton::clicked, &W::SlotParaGroupBackup);
    add(Row(F(groupCombo), PAGE_ADVANCED)).Rect(S(30, 103, 150, 28), S(30, 180, 400, 50))
        .On(&QComboBox::currentIndexChanged, &W::SlotParaGroupChange);
    add(Row(F(groupRestoreButton), PAGE_ADVANCED)).Label(183).Rect(S(190, 103, 65, 28), S(450, 180, 200, 50))
        .On(&QPushButton::clicked, &W::SlotParaGroupRestore);
    add(Row(F(groupDeleteButton), PAGE_ADVANCED)).Label(184).Rect(S(260, 103, 65, 28), S(670, 180, 200, 50))
        .On(&QPushButton::clicked, &W::SlotParaGroupDelete);
    // The ninth row fits the larger screen only: there it ends at 250 + 57 * 8 + 50 = 756, above
    // the action buttons at 770. On the small screen it would run from 409 to 437, across the
    // buttons that begin at 412.
    add(Row(F(offsetBox), PAGE_ADVANCED)).Label(213).Range(1, 8000).Of(&P::locationEdge).Load(11).At(Area::Left, 8)
        .When(Show::LargeScreen);
    add(Row(F(amplifyBox), PAGE_ADVANCED)).Label(188).Range(0, 4).Of(&P::differenceMultiplier).Load(11).At(Area::Left, 4);
    add(Row(F(minSpotBox), PAGE_ADVANCED)).Label(181).Range(1, 20).Of(&P::minSpot).Load(11).At(Area::Left, 6);
    add(Row(F(angleBox), PAGE_ADVANCED)).Label(403).Range(0, 180).Of(&P::correctAngle).Load(11).At(Area::Left, 7);
    add(Row(F(screenOffBox), PAGE_ADVANCED)).Label(243).Range(30, 9999, 0, 1, S10).Use0().Of(&P::screenOffTime).Load(11)
        .At(Area::Left, 3);
    add(Row(F(autoLogoutBox), PAGE_ADVANCED)).Label(189).Range(0, 1000, 0, 1, S10).Of(&P::autoLogoutTime).Load(11)
        .At(Area::Left, 5);
    add(Row(F(tempNumberBox), PAGE_ADVANCED)).Label(185).Range(1, 100).Of(&P::tempNumber).Load(11).At(Area::Left, 0);
    add(Row(F(ngRecordBox), PAGE_ADVANCED)).Label(186).Range(0, 500).Of(&P::ngRecordMax).Load(11).At(Area::Left, 1);
    add(Row(F(okRecordBox), PAGE_ADVANCED)).Label(187).Range(0, 500).Of(&P::okRecordMax).Load(11).At(Area::Left, 2);
    // The member varies inside the loop, so the name is written out instead of coming from the F
    // macro. No record field is bound to either box, which keeps the typed texts out of FieldValue
    // and ReadBackControls.
    for (auto field : {&W::newPasswordEdit, &W::confirmPasswordEdit}) {
        const bool first = field == &W::newPasswordEdit;
        ControlRow& r = add(Row(first ? QStringLiteral("newPasswordEdit") : QStringLiteral("confirmPasswordEdit"), field,
                                PAGE_ADVANCED))
                            .Rect(first ? S(425, 68, 100, 28) : S(615, 68, 80, 28),
                                  first ? S(1040, 120, 240, 50) : S(1440, 120, 240, 50));
        r.editType = 5;
        r.password = true;
    }
    add(Row(F(changePasswordButton), PAGE_ADVANCED)).Label(171).Rect(S(590, 35, 100, 28), S(1300, 60, 200, 50))
        .On(&QPushButton::clicked, &W::ChangePwd);
    // SlotChangeShowMode reads this box directly from the screen: on leaving the simple display,
    // the detailed camera controls come back only while it is ticked.
    add(Row(F(factoryParamCheck), PAGE_ADVANCED)).Label(254).Of(&P::factoryParam).Load(12).At(Area::Right, 0);
    add(Row(F(snapShotCheck), PAGE_ADVANCED)).Label(272).Of(&P::snapShot).Load(12).At(Area::Right, 1);
    add(Row(F(factoryResetButton), PAGE_ADVANCED)).Label(551).At(Area::ActionRow, 2)
        .On(&QPushButton::clicked, &W::SlotRestoreFactorySet);
    add(Row(F(hardwareConfigButton), PAGE_ADVANCED)).Label(568).At(Area::ActionRow, 3)
        .On(&QPushButton::clicked, &W::SlotShowHardwareConfigurationWidget)
        .Needs([] { return gpWin && gpWin->hardwareConfigurationWidget; });
    add(Row(F(autoGenAreaCheck), PAGE_ADVANCED)).Label(191).Of(&P::autoGenArea).Load(13).At(Area::Right, 2);
    add(Row(F(pswNoDetectCheck), PAGE_ADVANCED)).Label(194).Of(&P::pswNoDetect).Load(12).At(Area::Right, 3);
    add(Row(F(pswAddTemplateCheck), PAGE_ADVANCED)).Label(341).Of(&P::pswAddTemplate).Load(12).At(Area::Right, 4);
    add(Row(F(pswIgnoreAlarmCheck), PAGE_ADVANCED)).Label(342).Of(&P::pswIgnoreAlarm).Load(12).At(Area::Right, 5);
    add(Row(F(pswStopDetectCheck), PAGE_ADVANCED)).Label(556).Of(&P::pswStopDetect).Load(12).At(Area::Right, 6);
    // Kept as a flag of the main window and not in the record, so a commit writes it straight to
    // gpWin and the change log, which compares two records, has no entry for it.
    add(Row(F(saveTestImagesCheck), PAGE_ADVANCED)).Label(201).From(Source::TestImages).Load(12).At(Area::Right, 7);
    add(Row(F(templateIsNgCheck), PAGE_ADVANCED)).Label(457).Of(&P::templateIsNg).Load(12).At(Area::Right, 8);
    add(Row(F(showRoiLiveCheck), PAGE_ADVANCED)).Label(470).Of(&P::showRoiLive).Load(12).At(Area::Right, 9);
    add(Row(F(templateAutoUpdateCheck), PAGE_ADVANCED)).Label(400).Of(&P::templateAutoUpdate).Load(4).At(Area::Right, 10);
    add(Row(F(useStatisticsCheck), PAGE_ADVANCED)).Label(554).Of(&P::useStatistics).Load(13).At(Area::Right, 11);
    add(Row(F(showMoldNoCheck), PAGE_ADVANCED)).Label(471).Of(&P::showMoldNo).Load(12).At(Area::Right, 12);
    add(Row(F(useLogCheck), PAGE_ADVANCED)).Label(558).Of(&P::useLog).Load(12).At(Area::Right, 13);
    add(Row(F(skipDetectCheck), PAGE_ADVANCED)).Label(572).Of(&P::skipDetect).Load(12).At(Area::Right, 14);
    // Stands on the same slot as the row above and is not shown. That slot is the last one above
    // the action buttons: on the small screen it ends at 106 + 20 * 14 + 18 = 404, and the buttons
    // start at 412.
    add(Row(F(separateSignalCheck), PAGE_ADVANCED)).Label(1007).Of(&P::separateSignal).Load(12).At(Area::Right, 14)
        .When(Show::Never);
    add(Row(F(recordButton), PAGE_ADVANCED)).Label(206).At(Area::ActionRow, 4).On(&QPushButton::clicked, &W::SlotToRecord);
    add(Row(F(exitButton), PAGE_ADVANCED)).Label(210).At(Area::ActionRow, 5).On(&QPushButton::clicked, &W::SlotExit);
    add(Row(F(modifyTimeButton), PAGE_ADVANCED)).Label(401).At(Area::ActionRow, 6)
        .On(&QPushButton::clicked, &W::SlotModifyTime);
    // The eighth button fills the row: on the small screen it ends at 30 + 82 * 7 + 78 = 682 of
    // 700, on the larger one at 1780 of 1800.
    add(Row(F(calibrateButton), PAGE_ADVANCED)).Label(458).At(Area::ActionRow, 7)
        .On(&QPushButton::clicked, &W::SlotCalibration);

    // ---- Page 5, Operation record.
    add(Row(F(recordList), PAGE_RECORD)).Rect(S(10, 40, 100, 405), S(30, 65, 150, 770))
        .On(&QListWidget::itemClicked, &W::UpdateRecord);
    add(Row(F(recordTable), PAGE_RECORD)).Rect(S(115, 40, 580, 405), S(190, 65, 1590, 770));

    // ---- The bottom row, on every page.
    add(Row(F(systemPageButton), -1)).Label(267).At(Area::Bottom, 0).On(&QPushButton::clicked, &W::SlotToCommon);
    add(Row(F(cameraPageButton), -1)).Label(128).At(Area::Bottom, 1).On(&QPushButton::clicked, &W::SlotToCamera);
    add(Row(F(networkPageButton), -1)).Label(262).At(Area::Bottom, 2).On(&QPushButton::clicked, &W::SlotToNetwork);
    add(Row(F(ioPageButton), -1)).Label(266).At(Area::Bottom, 3).On(&QPushButton::clicked, &W::SlotToIO);
    add(Row(F(advancedPageButton), -1)).Label(205).At(Area::Bottom, 4).On(&QPushButton::clicked, &W::SlotToAdvance);
    // Page -1 marks the row as belonging to every page. SlotChangeShowMode finds the buttons to
    // hide by that number, so the confirm button disappears in the simple display together with
    // the page buttons. On the small screen a seventh button would start at 10 + 115 * 6 = 700,
    // just outside.
    add(Row(F(confirmButton), -1)).Label(121).At(Area::Bottom, 5).On(&QPushButton::clicked, &W::accept);
    return t;
}

#undef F
#undef FA

}  // namespace

// Built on the first call and constant from then on, so references and pointers to rows stay valid
// until the program ends. BuildTable must not call this function itself, as the table would still
// be under construction.
const std::vector<ControlRow>& ControlTable()
{
    static const std::vector<ControlRow> table = BuildTable();
    return table;
}

// Needs the exact name, upper and lower case included, and for an array control the element too,
// as in "outputStateCombo[0]". An unknown name gives a null pointer.
const ControlRow* FindRow(const QString& name)
{
    for (const ControlRow& r : ControlTable())
        if (r.name == name)
            return &r;
    return nullptr;
}

// Takes the row's offset off again, so the result is in the form the record stores. The motion
// correction box has offset 1: ticked gives 1 - 1 = 0, unticked 0 - 1 = -1. A control that does
// not exist, or a kind without a number, gives 0, which a caller cannot tell from a real 0.
int ControlValue(const ControlRow& row, const WizardParaWidget& screen)
{
    QWidget* c = screen.Control(row);
    if (!c)
        return 0;
    switch (row.kind) {
    case Kind::NumberBox: return static_cast<EditBox*>(c)->value() - row.offset;
    case Kind::CheckBox: return static_cast<CheckBox*>(c)->value() - row.offset;
    case Kind::Combo: return static_cast<ComboBox*>(c)->currentIndex() - row.offset;
    default: return 0;
    }
}

void SetControlValue(const ControlRow& row, WizardParaWidget& screen, int value)
{
    QWidget* c = screen.Control(row);
    if (!c)
        return;
    // The reverse of ControlValue: a stored -1 with offset 1 becomes 0, an empty tick box.
    const int shown = value + row.offset;
    switch (row.kind) {
    case Kind::NumberBox: static_cast<EditBox*>(c)->setValue(shown); break;
    case Kind::CheckBox: static_cast<CheckBox*>(c)->setValue(shown); break;
    case Kind::Combo: {
        // A stored index outside the items shows the nearest item, never no item at all (which
        // a commit would store back as -1).
        auto* combo = static_cast<ComboBox*>(c);
        // With five items a stored 9 selects item 4 and a stored -1 selects item 0. The empty
        // combo is handled apart because the upper bound would be -1, below the lower one.
        combo->setCurrentIndex(combo->count() > 0 ? qBound(0, shown, combo->count() - 1) : -1);
        break;
    }
    default: break;
    }
}

// The camera number matters for the per-camera rows alone; the other accessors ignore it.
int FieldValue(const ControlRow& row, int camera)
{
    switch (row.source) {
    case Source::EditCopy: return gpWParaBak && row.field ? *row.field(*gpWParaBak, camera) : 0;
    case Source::Language: return gLan;
    case Source::TestImages: return gpWin && gpWin->saveAllTestImages ? 1 : 0;
    case Source::None: break;
    }
    return 0;
}

// Writes the value as given, with no check against the row's range; the limits are those of the
// control it came from.
void SetFieldValue(const ControlRow& row, int camera, int value)
{
    switch (row.source) {
    case Source::EditCopy:
        // Rows without a bound field, such as buttons, end here with no effect.
        if (gpWParaBak && row.field)
            *row.field(*gpWParaBak, camera) = value;
        break;
    case Source::Language: gLan = value; break;
    case Source::TestImages:
        if (gpWin)
            gpWin->saveAllTestImages = value != 0;
        break;
    case Source::None: break;
    }
}

// Per-camera rows are skipped because their controls show one camera and their slots have already
// written to the edit copy. Taking them here with camera 0 would put the values of, say, the shown
// camera 2 into slot 0. A missing control is skipped too, since its 0 from ControlValue would
// overwrite the stored value.
void ReadBackControls(const WizardParaWidget& screen)
{
    for (const ControlRow& row : ControlTable()) {
        // The language combo switches the language through its own slot (with its question and
        // restart); a commit never takes it.
        if (row.source == Source::None || row.source == Source::Language || row.perCamera || !screen.Control(row))
            continue;
        SetFieldValue(row, 0, ControlValue(row, screen));
    }
}

}  // namespace settings
