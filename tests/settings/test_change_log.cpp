// The record text of a confirmed settings commit, as a table over every field it logs: each field
// changed alone gives exactly its entry; fields it does not log give the opening words alone; the
// entries keep their fixed order; the password never shows.
#include "core/messagetable.h"
#include "core/wizardpara.h"
#include "settings/changelog.h"

#include <gtest/gtest.h>

#include <functional>

using settings::BuildChangeLog;

namespace {

// The literal is English, so the comparisons with it hold only while gLan is LANG_EN, which the
// fixture below sets. A record without any logged change must equal it exactly, with no trailing
// comma.
const QString kOpening = QStringLiteral("Modify the system parameters");

// Puts the program-wide language switch on English for the length of one test and restores it
// afterwards.
class ChangeLog : public ::testing::Test {
protected:
    // BuildChangeLog words its text by the global gLan, not by a parameter, so the language has to
    // be fixed before a test compares literal text.
    void SetUp() override
    {
        savedLan = gLan;
        gLan = LANG_EN;
    }
    // Runs after a failed check too, so the switch to Chinese in the last test cannot leak into
    // the tests that follow it.
    void TearDown() override { gLan = savedLan; }
    int savedLan = 0;
};

// A record with some value in every logged field, so "changed" is a real change in either direction.
WizardPara Base()
{
    // Fields not set below keep the value the constructor gives them. The table relies on that: a
    // switch has to start in a state other than 1, or setting it to 1 would change nothing.
    WizardPara p;
    // Off is a value of its own here, not 0, so it is set by name. Starting from off lets the
    // table switch it on.
    p.motionCorrect = MOTION_CORRECT_OFF;
    p.detectDelay[0][0] = 10;
    p.detectDelay[0][1] = 20;
    p.redetectTimes = 1;
    p.minimumSize = 3;
    p.minimumArea = 40;
    // The exposure differs from slot to slot (30 for slot 0, 37 for slot 7), so an entry that took
    // its old value from the wrong camera would show the wrong number.
    for (int k = 0; k < 8; ++k) {
        p.exposeTime[k] = 30 + k;
        p.adjustPlus[k] = 4;
        p.sharp[k] = 50;
        p.contrast[k] = 100;
        p.gamma[k] = 120;
    }
    // strcpy writes up to the terminator and leaves the rest of the array as constructed. The text
    // only has to differ from the one used for a change; no password is checked against it.
    std::strcpy(p.password, "$p2$stored-form");
    return p;
}

// One row of the table: `change` edits a copy of Base(), and `entry` is what that edit alone must
// append, beginning with its own comma.
struct Case {
    const char* name;
    // A function rather than a member pointer, because some rows touch array elements or the
    // password text, which a pointer to an int member cannot name.
    std::function<void(WizardPara&)> change;
    QString entry;  // the text after the opening words
};

// Builds the rows from Base(), so the old values in the expected texts come from the same record
// the test compares with. The labels are compared character by character, blanks included; a
// reworded message needs the same change here.
std::vector<Case> EveryLoggedField()
{
    std::vector<Case> t;
    // Adds a row for a number. The old value is read from Base() and raised by 7, so minimumSize
    // gives "from 3 to 10". The member pointer is captured by value because the row outlives this
    // call.
    auto value = [&t](const char* n, int WizardPara::*f, const char* label) {
        t.push_back({n, [f](WizardPara& p) { p.*f += 7; },
                     QStringLiteral(", %1 is changed from %2 to %3").arg(QLatin1String(label)).arg(Base().*f).arg(Base().*f + 7)});
    };
    // Adds a row for a switch that goes to 1. The text names the new state and no numbers, unlike
    // the rows made by `value`.
    auto onOff = [&t](const char* n, int WizardPara::*f, const char* label) {
        t.push_back({n, [f](WizardPara& p) { p.*f = 1; }, QStringLiteral(", %1 is changed to active").arg(QLatin1String(label))});
    };
    // Of the two-dimensional delays, the elements of row 0 have entries of their own; changes in
    // row 1 are expected to leave no trace, as a later test checks.
    t.push_back({"detectDelay[0][0]", [](WizardPara& p) { p.detectDelay[0][0] = 25; },
                 ", The time delay for detection Prodis changed from 10 to 25"});
    // This one goes down, from 20 to 5, so a lowered value is covered as well as a raised one.
    t.push_back({"detectDelay[0][1]", [](WizardPara& p) { p.detectDelay[0][1] = 5; },
                 ", The time delay for detection Moldis changed from 20 to 5"});
    t.push_back({"redetectTimes", [](WizardPara& p) { p.redetectTimes = 3; },
                 ", The automatic redetecting times for detection Mold is changed from 1 to 3"});
    value("minimumSize", &WizardPara::minimumSize, "filter Size");
    value("minimumArea", &WizardPara::minimumArea, "Area");
    onOff("semiAuto", &WizardPara::semiAuto, "Semiauto");
    onOff("enableFirstDetect", &WizardPara::enableFirstDetect, "Enable detection prod");
    // Motion correction is on at 0 (from -1).
    t.push_back({"motionCorrect", [](WizardPara& p) { p.motionCorrect = MOTION_CORRECT_ON; },
                 ", Motion correcte is changed to active"});
    onOff("twoSameParam", &WizardPara::twoSameParam, "Two same parameters");
    onOff("templateAutoUpdate", &WizardPara::templateAutoUpdate, "Template auto update");
    // The two ends of the eight camera slots: a loop that started late or stopped early would miss
    // one of them. The text counts from 1, so slot 7 reads as camera 8.
    for (int k : {0, 7}) {
        const QString c = QString::number(k + 1);
        // Gives 30 for slot 0 and 37 for slot 7; the new value 90 differs from both.
        const int e = Base().exposeTime[k];
        // The slot is captured by value, since the row runs long after this loop has ended. The
        // blank after 90 is part of the expected text.
        t.push_back({"exposeTime", [k](WizardPara& p) { p.exposeTime[k] = 90; },
                     QStringLiteral(", The exposure time of camera %1is changed from %2 to 90 ").arg(c).arg(e)});
        t.push_back({"adjustPlus", [k](WizardPara& p) { p.adjustPlus[k] = 9; },
                     QStringLiteral(", The gain of camera %1 is changed from 4 to 9").arg(c)});
        t.push_back({"sharp", [k](WizardPara& p) { p.sharp[k] = 60; },
                     QStringLiteral(", the clarity of camera %1 is changed from 50 to 60 ").arg(c)});
        t.push_back({"contrast", [k](WizardPara& p) { p.contrast[k] = 110; },
                     QStringLiteral(", the truth of camera %1 is changed from 100 to 110").arg(c)});
        t.push_back({"gamma", [k](WizardPara& p) { p.gamma[k] = 130; },
                     QStringLiteral(", the Gamma of camera %1 is changed from 120 to 130").arg(c)});
    }
    // Base() does not set this field, so the row starts from the constructor's value. Because the
    // text is computed from Base(), it follows if that default changes.
    value("captureSpeed", &WizardPara::captureSpeed, "Speed");
    onOff("colorCamera", &WizardPara::colorCamera, "Color camera instead of monochrome");
    onOff("grayChannel", &WizardPara::grayChannel, "Gray channel instead of color");
    onOff("autoShading", &WizardPara::autoShading, "Automatic shading");
    onOff("noLensOptimize", &WizardPara::noLensOptimize, "No lens optimization");
    onOff("externalTrigger", &WizardPara::externalTrigger, "Use External Trigger");
    onOff("defectDetect", &WizardPara::defectDetect, "Enable the defect detection algorithm");
    onOff("spotDetect", &WizardPara::spotDetect, "Enable the spot detection algorithm");
    onOff("ignoreArea", &WizardPara::ignoreArea, "Enable ignore area algorithm");
    onOff("manualEdit", &WizardPara::manualEdit, "Enable manually editing to locate area");
    onOff("displayDetail", &WizardPara::displayDetail, "Display all the parameters");
    onOff("blackArea", &WizardPara::blackArea, "Enable black area");
    onOff("whiteArea", &WizardPara::whiteArea, "Enable white area");
    onOff("whiteNumber", &WizardPara::whiteNumber, "Enable white number");
    onOff("similarity", &WizardPara::similarity, "Enable similarity");
    value("serialPort", &WizardPara::serialPort, "IO Port");
    value("inputTimeout", &WizardPara::inputTimeout, "I-Time");
    value("preCutTime", &WizardPara::preCutTime, "Pre-Cut");
    value("ejectorPulse", &WizardPara::ejectorPulse, "Ejector P");
    value("clampPulse", &WizardPara::clampPulse, "Clamp P");
    value("input4Sync", &WizardPara::input4Sync, "Iuput 4 synch for");
    value("output4Sync", &WizardPara::output4Sync, "Output 4 synch for");
    // Labels for output slots 0 to 3 in array order; slot 2 is the alarm. The higher slots have no
    // entry, and 4 and 8 are checked as such further down.
    const char* const outputs[4] = {"Output 1 initial state", "Output 2 initial state", "Alarm initial state",
                                    "Output 4 initial state"};
    for (int i = 0; i < 4; ++i)
        t.push_back({"outputInitState", [i](WizardPara& p) { p.outputInitState[i] = 1; },
                     QStringLiteral(", %1 is changed from 0 to 1").arg(QLatin1String(outputs[i]))});
    // A plain number again, taken from its default in Base() and raised by 7.
    value("skipCount", &WizardPara::skipCount, "Number of times not detected");
    onOff("cutEjectorOnClamp", &WizardPara::cutEjectorOnClamp, "Cut ejector when clamping");
    // The clamp switch says what it does to the clamping.
    t.push_back({"stopClampOnStop", [](WizardPara& p) { p.stopClampOnStop = 1; },
                 ", Stop clamping when stopping detection is changed to Prohibit to clamp"});
    onOff("prodNoEjectorCtrl", &WizardPara::prodNoEjectorCtrl, "No ejector signal control in prod");
    onOff("prodPulseNoAlarm", &WizardPara::prodPulseNoAlarm, "Ejector pulse when NG in prod, don't' alarm");
    onOff("cutClampAfterMoldOk", &WizardPara::cutClampAfterMoldOk, "Cut the clamping at fixed time after mold ok");
    onOff("doorOpenToClear", &WizardPara::doorOpenToClear, "Open the safety door to lift the alarm");
    onOff("triggerSafety", &WizardPara::triggerSafety, "Safety door trigger detection");
    onOff("okNgPulse", &WizardPara::okNgPulse, "OK and NG output pulses");
    value("tempNumber", &WizardPara::tempNumber, "Temp number");
    value("ngRecordMax", &WizardPara::ngRecordMax, "NG-Rec");
    value("okRecordMax", &WizardPara::okRecordMax, "OK-Rec");
    value("differenceMultiplier", &WizardPara::differenceMultiplier, "Amplify");
    value("autoLogoutTime", &WizardPara::autoLogoutTime, "A-Logout");
    value("locationEdge", &WizardPara::locationEdge, "Offset");
    value("screenOffTime", &WizardPara::screenOffTime, "Scr Off");
    value("minSpot", &WizardPara::minSpot, "Min Spot");
    value("correctAngle", &WizardPara::correctAngle, "Angle");
    onOff("skipDetect", &WizardPara::skipDetect, "skipDetect");
    onOff("pswNoDetect", &WizardPara::pswNoDetect, "Don't detect this password protection");
    onOff("pswAddTemplate", &WizardPara::pswAddTemplate, "Add to template password protection");
    onOff("pswIgnoreAlarm", &WizardPara::pswIgnoreAlarm, "Ignore alarm point password protection");
    onOff("autoGenArea", &WizardPara::autoGenArea, "Automatic generate area");
    onOff("isPswUsed", &WizardPara::isPswUsed, "Enable Password");
    // The two forms share the "$p2$" start and differ after it, so a comparison that looked at the
    // first characters alone would miss the change. The entry carries neither form.
    t.push_back({"password", [](WizardPara& p) { std::strcpy(p.password, "$p2$another-form"); },
                 ", the password has been modified"});
    return t;
}

}  // namespace

// Compares the whole text, so the test also fails when one change brings in an entry for some
// other field or gives its own entry twice.
TEST_F(ChangeLog, EachLoggedFieldChangedAloneGivesExactlyItsEntry)
{
    const WizardPara before = Base();
    for (const Case& c : EveryLoggedField()) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so the changes do not add up from one row to the next.
        WizardPara after = before;
        c.change(after);
        EXPECT_EQ(BuildChangeLog(before, after), kOpening + c.entry);
    }
}

// Covers the way back, which the table above leaves out: the switch is on in the earlier record
// and off in the later one.
TEST_F(ChangeLog, SwitchesOffWordTheirOwnWay)
{
    struct Off {
        // Applied to the earlier record, so the plain Base() plays the part of the later one.
        std::function<void(WizardPara&)> on;
        QString tail;
    } cases[] = {
        {[](WizardPara& p) { p.semiAuto = 1; }, ", Semiauto is changed to deactive"},
        {[](WizardPara& p) { p.motionCorrect = MOTION_CORRECT_ON; }, ", Motion correcte is changed to deactive"},
        {[](WizardPara& p) { p.stopClampOnStop = 1; }, ", Stop clamping when stopping detection is changed to Allow to clamp"},
    };
    for (const Off& c : cases) {
        WizardPara before = Base();
        c.on(before);
        // The arguments are the old record, then the new one; swapped, these cases would read as
        // being switched on.
        EXPECT_EQ(BuildChangeLog(before, Base()), kOpening + c.tail);
    }
}

// A commit may change such fields and still write a record, which then holds the opening words and
// nothing else.
TEST_F(ChangeLog, FieldsItDoesNotLogGiveTheOpeningWordsAlone)
{
    const WizardPara before = Base();
    // These rows have no names, so a failure is traced by its index, counted from 0 in the order
    // listed.
    const std::function<void(WizardPara&)> unlogged[] = {
        [](WizardPara& p) { p.detectDelay[1][0] = 99; },
        [](WizardPara& p) { p.detectDelay[1][1] = 99; },
        [](WizardPara& p) { p.multiDetDelay[3] = 99; },
        [](WizardPara& p) { p.debounceTime = 9; },
        [](WizardPara& p) { p.cutEjectorAfterProdOk = 1; },
        [](WizardPara& p) { p.cutEjectorOnProdAlarm = 1; },
        [](WizardPara& p) { p.cutClampOnMoldAlarm = 1; },
        [](WizardPara& p) { p.templateIsNg = 1; },
        [](WizardPara& p) { p.showRoiLive = 1; },
        [](WizardPara& p) { p.showMoldNo = 1; },
        [](WizardPara& p) { p.useLog = 1; },
        [](WizardPara& p) { p.useStatistics = 1; },
        [](WizardPara& p) { p.factoryParam = 1; },
        [](WizardPara& p) { p.snapShot = 1; },
        [](WizardPara& p) { p.pswStopDetect = 1; },
        [](WizardPara& p) { p.separateSignal = 1; },
        [](WizardPara& p) { p.directionRecog = 1; },
        [](WizardPara& p) { p.distMeasure = 1; },
        [](WizardPara& p) { p.outputInitState[4] = 1; },
        [](WizardPara& p) { p.outputInitState[8] = 1; },
        [](WizardPara& p) { p.sysFunSetting = SYSFUN_MULTI_DET; },
        [](WizardPara& p) { p.hMirror[2] = 1; },
        [](WizardPara& p) { p.cntNet = 1; },
        [](WizardPara& p) { p.moldSelect = MOLD_ALL; },
        // Bytes after the password's end do not make it another password.
        [](WizardPara& p) { p.password[WP_TEXT - 2] = 'x'; },
    };
    for (std::size_t i = 0; i < std::size(unlogged); ++i) {
        SCOPED_TRACE(i);
        WizardPara after = before;
        unlogged[i](after);
        EXPECT_EQ(BuildChangeLog(before, after), kOpening);
    }
}

// The fields are set in a different order from the one expected in the text, so the order must
// come from BuildChangeLog itself.
TEST_F(ChangeLog, EntriesFollowTheFixedOrderAndTheExampleReads)
{
    WizardPara before = Base();
    WizardPara after = before;
    // Set first but expected second, after the filter size.
    after.semiAuto = 1;
    after.minimumSize = 5;
    EXPECT_EQ(BuildChangeLog(before, after),
              "Modify the system parameters, filter Size is changed from 3 to 5, Semiauto is changed to active");

    // Camera slot 0's gain comes before slot 2's exposure; the password comes last.
    after = before;
    // Set first but expected last, after the entry for isPswUsed.
    std::strcpy(after.password, "$p2$new");
    // Base() gives slot 2 the exposure 30 + 2, hence "from 32 to 77" for camera 3. With the gain
    // of camera 1 in front, the entries are grouped by camera and not by quantity.
    after.exposeTime[2] = 77;
    after.adjustPlus[0] = 8;
    after.isPswUsed = 1;
    EXPECT_EQ(BuildChangeLog(before, after),
              "Modify the system parameters, The gain of camera 1 is changed from 4 to 8"
              ", The exposure time of camera 3is changed from 32 to 77 , Enable Password is changed to active"
              ", the password has been modified");
}

// The expected text is put together from the message table, so it tests the choice of language and
// the filling of the template, not the Chinese wording.
TEST_F(ChangeLog, IsWrittenInTheLanguageInForce)
{
    // Overrides what SetUp() chose; TearDown() puts the saved language back.
    gLan = LANG_ZH_CN;
    WizardPara after = Base();
    after.minimumSize = 5;
    // Message 245 is the template for a changed number. The chained arg() calls fill its
    // placeholders from the lowest number up: the label from message 22, then the old value 3,
    // then the new value 5.
    EXPECT_EQ(BuildChangeLog(Base(), after), gaLanStr[235][0] + gaLanStr[245][0].arg(gaLanStr[22][0]).arg(3).arg(5));
}
