/*
 * Compares two settings records and words the logged differences as one text in the current
 * language. BuildChangeLog starts from a heading and walks the settings in a set order, partly
 * through tables that pair a record field with a wording form and a label message. Append decides
 * whether a table entry changed and Fragment turns it into words, while array elements and
 * settings with a message of their own are compared directly in BuildChangeLog. Since the text
 * grows by appending, the order of the tables and loops is the order of the entries in the record.
 */
#include "settings/changelog.h"

#include "core/messagetable.h"
#include "core/wizardpara.h"

#include <cstring>

namespace settings {

namespace {

// How an entry words its change.
enum class Form {
    Value,         // ", <label> is changed from <old> to <new>"
    Switch,        // ", <label> is changed to active|deactive"
    MotionSwitch,  // a switch whose "on" is MOTION_CORRECT_ON (0)
    ClampSwitch,   // a switch worded "Prohibit to clamp" / "Allow to clamp"
};

// One logged setting that is a plain int of the record. The label is the message number of the
// setting's name, looked up when the entry is worded, so the tables hold no text of any language.
struct Entry {
    int WizardPara::*field;
    Form form;
    int label;
};

// Entries after the per-camera ones, in record order.
const Entry kSwitchesAfterCameras[] = {
    {&WizardPara::captureSpeed, Form::Value, 244},
    {&WizardPara::colorCamera, Form::Switch, 270},
    {&WizardPara::grayChannel, Form::Switch, 271},
    {&WizardPara::autoShading, Form::Switch, 388},
    {&WizardPara::noLensOptimize, Form::Switch, 337},
    {&WizardPara::externalTrigger, Form::Switch, 519},
    {&WizardPara::defectDetect, Form::Switch, 196},
    {&WizardPara::spotDetect, Form::Switch, 197},
    {&WizardPara::ignoreArea, Form::Switch, 198},
    {&WizardPara::manualEdit, Form::Switch, 199},
    {&WizardPara::displayDetail, Form::Switch, 200},
    {&WizardPara::blackArea, Form::Switch, 390},
    {&WizardPara::whiteArea, Form::Switch, 391},
    {&WizardPara::whiteNumber, Form::Switch, 520},
    {&WizardPara::similarity, Form::Switch, 397},
    {&WizardPara::serialPort, Form::Value, 269},
    {&WizardPara::inputTimeout, Form::Value, 336},
    {&WizardPara::preCutTime, Form::Value, 166},
    {&WizardPara::ejectorPulse, Form::Value, 168},
    {&WizardPara::clampPulse, Form::Value, 169},
    {&WizardPara::input4Sync, Form::Value, 203},
    {&WizardPara::output4Sync, Form::Value, 334},
};

// The position in this table is the position in the log. These entries come after the output
// states, which need a loop of their own because an Entry cannot point at an array element.
const Entry kAfterOutputs[] = {
    {&WizardPara::skipCount, Form::Value, 571},
    {&WizardPara::cutEjectorOnClamp, Form::Switch, 178},
    {&WizardPara::stopClampOnStop, Form::ClampSwitch, 179},
    {&WizardPara::prodNoEjectorCtrl, Form::Switch, 192},
    {&WizardPara::prodPulseNoAlarm, Form::Switch, 190},
    {&WizardPara::cutClampAfterMoldOk, Form::Switch, 193},
    {&WizardPara::doorOpenToClear, Form::Switch, 195},
    {&WizardPara::triggerSafety, Form::Switch, 265},
    {&WizardPara::okNgPulse, Form::Switch, 202},
    {&WizardPara::tempNumber, Form::Value, 185},
    {&WizardPara::ngRecordMax, Form::Value, 186},
    {&WizardPara::okRecordMax, Form::Value, 187},
    {&WizardPara::differenceMultiplier, Form::Value, 188},
    {&WizardPara::autoLogoutTime, Form::Value, 189},
    {&WizardPara::locationEdge, Form::Value, 213},
    {&WizardPara::screenOffTime, Form::Value, 243},
    {&WizardPara::minSpot, Form::Value, 181},
    {&WizardPara::correctAngle, Form::Value, 403},
    {&WizardPara::skipDetect, Form::Switch, 572},
    {&WizardPara::pswNoDetect, Form::Switch, 194},
    {&WizardPara::pswAddTemplate, Form::Switch, 341},
    {&WizardPara::pswIgnoreAlarm, Form::Switch, 342},
    {&WizardPara::autoGenArea, Form::Switch, 191},
    {&WizardPara::isPswUsed, Form::Switch, 170},
};

// Each arg() call fills the lowest numbered marker still left, so the label has to go in first,
// then the old value, then the new one. The switch forms use the new value alone.
QString Fragment(Form form, int label, int before, int after)
{
    if (form == Form::Value)
        return MessageText(245).arg(MessageText(label)).arg(before).arg(after);
    // The motion switch is the exception to "not zero is on": going from 0 to -1 must read as
    // deactive, although -1 would count as on for the other switches.
    bool on = after != 0;
    if (form == Form::MotionSwitch)
        on = after == MOTION_CORRECT_ON;
    // The clamp switch says what it does to the clamping in place of "active" / "deactive".
    if (form == Form::ClampSwitch)
        return MessageText(240).arg(MessageText(label)) + MessageText(on ? 252 : 253);
    return MessageText(240).arg(MessageText(label)) + MessageText(on ? 250 : 251);
}

void Append(QString& text, const Entry& e, const WizardPara& before, const WizardPara& after)
{
    // The raw stored numbers are compared, and an equal pair adds nothing to the text.
    if (before.*e.field != after.*e.field)
        text += Fragment(e.form, e.label, before.*e.field, after.*e.field);
}

// The stored password texts, compared as texts (the bytes after the terminating NUL do not count).
bool SamePassword(const WizardPara& a, const WizardPara& b)
{
    // The comparison ends at the first NUL or after WP_TEXT characters, whichever comes first, so
    // leftovers of an earlier, longer password do not count as a change.
    return qstrncmp(a.password, b.password, WP_TEXT) == 0;
}

}  // namespace

QString BuildChangeLog(const WizardPara& before, const WizardPara& after)
{
    // With no logged difference the result is this heading alone, not an empty text.
    QString text = MessageText(235);
    // For values an Entry cannot describe: array elements, or a setting whose sentence has its own
    // message. That message takes the name or camera number first, then old and new value.
    auto own = [&](int id, const QString& what, int b, int a) {
        if (b != a)
            text += MessageText(id).arg(what).arg(b).arg(a);
    };
    // Delays of the first camera group (the second group's are not logged).
    own(236, MessageText(263), before.detectDelay[0][0], after.detectDelay[0][0]);
    own(236, MessageText(264), before.detectDelay[0][1], after.detectDelay[0][1]);
    own(239, MessageText(264), before.redetectTimes, after.redetectTimes);
    static const Entry kFirst[] = {
        {&WizardPara::minimumSize, Form::Value, 22},
        {&WizardPara::minimumArea, Form::Value, 24},
        {&WizardPara::semiAuto, Form::Switch, 174},
        {&WizardPara::enableFirstDetect, Form::Switch, 175},
        {&WizardPara::motionCorrect, Form::MotionSwitch, 176},
        {&WizardPara::twoSameParam, Form::Switch, 177},
        {&WizardPara::templateAutoUpdate, Form::Switch, 400},
    };
    for (const Entry& e : kFirst)
        Append(text, e, before, after);
    // All eight camera slots are compared, whether or not a camera is connected. The log counts
    // from 1, so slot 0 appears as camera "1".
    for (int k = 0; k < 8; ++k) {
        const QString camera = QString::number(k + 1);
        own(237, camera, before.exposeTime[k], after.exposeTime[k]);
        own(238, camera, before.adjustPlus[k], after.adjustPlus[k]);
        own(246, camera, before.sharp[k], after.sharp[k]);
        own(247, camera, before.contrast[k], after.contrast[k]);
        own(365, camera, before.gamma[k], after.gamma[k]);
    }
    for (const Entry& e : kSwitchesAfterCameras)
        Append(text, e, before, after);
    // The four first output states: "Output 1", "Output 2", "Alarm", "Output 4" initial state.
    static const int kOutputLabels[4] = {273, 274, 275, 281};
    // The record holds nine output states, of which the first four are compared here. The numbers
    // are logged as stored, not as the words shown in the combo.
    for (int i = 0; i < 4; ++i)
        if (before.outputInitState[i] != after.outputInitState[i])
            text += Fragment(Form::Value, kOutputLabels[i], before.outputInitState[i], after.outputInitState[i]);
    for (const Entry& e : kAfterOutputs)
        Append(text, e, before, after);
    if (!SamePassword(before, after))
        text += MessageText(249);
    return text;
}

}  // namespace settings
