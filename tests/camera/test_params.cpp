// Camera parameters: the values each maker's camera is given for exposure, gain, sharpness,
// contrast, gamma, white balance, mirror and capture speed, as the stand-ins journal them, the
// factory defaults read back into the edit copy, and which record the setters read.
#include "tests/camera/camerafixture.h"

#include "camera/cameraparams.h"

#include <QJsonArray>

#include <cstring>

namespace {

// `want` appears in `journal` in this order (other entries may come between).
::testing::AssertionResult InOrder(const QStringList& journal, const QStringList& want)
{
    // Lowest index the next wanted entry may match. It moves past each hit, so a list naming
    // "CameraStop" twice needs two separate journal entries, and an entry that came too early
    // doesn't count.
    int at = 0;
    for (const QString& w : want) {
        // Entries are compared as whole strings, so a wanted line must match the journal's number
        // formatting exactly. A miss gives -1, which ends the check and prints the full journal.
        const int i = int(journal.indexOf(w, at));
        if (i < 0)
            return ::testing::AssertionFailure() << "missing (in order) \"" << w.toStdString() << "\" in\n"
                                                 << journal.join('\n').toStdString();
        at = i + 1;
    }
    return ::testing::AssertionSuccess();
}

// Builds the "ranges" object of a simulated camera, with each name mapped to a two-element array
// of minimum and maximum. A repeated name would keep only its last pair.
QJsonObject Ranges(std::initializer_list<std::pair<const char*, std::pair<double, double>>> r)
{
    QJsonObject o;
    for (const auto& e : r)
        o.insert(e.first, QJsonArray{e.second.first, e.second.second});
    return o;
}

// Formats a number in Qt's 'g' style, which drops trailing zeros, so 12.0 becomes "12". Pass 9
// digits for values computed as float: that is enough to tell two neighbouring floats apart.
QString Num(double v, int digits = 12) { return QString::number(v, 'g', digits); }

// Fixture that gives every test the same known settings in slot 0 and one simulated camera to
// apply them to. Tests change host.record or host.edit first, call the setter and then read the
// camera's journal, so a wrong value, order or source record shows up as text.
class Params : public CameraTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the values below are not overwritten by it.
        CameraTest::SetUp();
        WizardPara& r = host.record;
        r.exposeTime[0] = 30;
        r.adjustPlus[0] = 32;
        r.sharp[0] = 50;
        r.contrast[0] = 100;
        r.gamma[0] = 100;
        r.vMirror[0] = 1;
        r.hMirror[0] = 0;
        r.autoExposure = 0;
        r.autoShading = 1;
        r.captureSpeed = 12;
        // Both copies start equal. A test that wants to prove which one a setter reads has to make
        // them differ itself.
        host.edit = r;
    }
    // One camera of `maker` in slot 0, opened, with its parameters applied by the open.
    CameraCore* OpenOne(const char* maker, const QJsonObject& ranges, bool color = false)
    {
        QJsonObject extra{{"ranges", ranges}};
        cams.add("a", maker, "SN0000001", 1280, 1024, color, 50, extra);
        Detect();
        // Drops what detection journaled, so the journal afterwards holds the open and the
        // parameters it applies.
        simcam::SimBus::instance().clearJournal();
        CameraCore* c = Open(0);
        numCamera = 1;
        return c;
    }
};

}  // namespace

// Runs the same settings through four makers. Each row is opened and its journal compared with
// atOpen, then the camera is started, the journal cleared and CameraSetSpeed compared with
// atSpeed. The order matters in both lists, because a speed change has to sit between stopping and
// restarting the stream where the maker needs that.
TEST_F(Params, EachMakerGetsItsScaledValuesAtOpenAndTheCaptureSpeed)
{
    // 17 / 64 * 32 = 8.5. It is worked out in float rather than double so that the expected text
    // carries the same rounding as a float sent to the camera.
    const float hikGain = (17.0f - 0.0f) * 0.015625f * 32.0f + 0.0f;
    // 4 / 250 * 100 = 1.6, which a float cannot hold exactly, hence the 9 digits when it is turned
    // into text below.
    const float hikGamma = (4.0f - 0.0f) / 250.0f * 100.0f + 0.0f;
    struct Row {
        const char* maker;
        QJsonObject ranges;
        // Worked from the fixture's settings: MindVision gain 32 over 16..128 is 16 + 32 * (112 /
        // 64) = 72, and exposure 30 becomes 30000. Daheng takes exposure as a percentage instead:
        // 20 + 30 % of 1000000 = 300020. Its sharpness is 1.5 cut to 1, and its gamma comes to
        // 1.66.
        QStringList atOpen;   // in this order
        QStringList atSpeed;  // CameraSetSpeed with the capture speed 12
    } rows[] = {
        {"daheng",
         Ranges({{"ExposureTime", {20, 1000020}}, {"Gain", {0, 24}}, {"Sharpness", {0, 3}}, {"Gamma", {0.1, 4}}}),
         {"GXSetFloat 0x20001393 12",             // gain 32 of 64 over 0..24
          "GXSetEnum 0x30000BC2 0",               // automatic exposure off
          "GXSetFloat 0x20000BC1 300020",         // 30 % of the exposure range
          "GXSetEnum 0x300036B0 1",               // automatic shading on
          "GXSetFloat 0x2000178B 1",              // trunc(50 % of 0..3)
          "GXSetFloat 0x20001397 " + Num(0.1 + (4 - 0.1) / 250.0 * 100)},  // not truncated
         {"GXSendCommand 0x70000BBA", "GXSendCommand 0x70000BB9"}},  // no speed of its own
        {"ueye",
         QJsonObject(),
         {"is_SetHardwareGain 32 32 32 32", "is_Exposure 12 30", "is_Gamma 1 100"},
         {"is_StopLiveVideo 0x4000", "is_PixelClock 6 12", "is_CaptureVideo 1"}},
        {"mindvision",
         Ranges({{"AnalogGain", {16, 128}}, {"Gamma", {0, 1000}}, {"Contrast", {0, 200}}, {"Sharpness", {0, 100}}}),
         {"CameraSetAnalogGain 72", "CameraSetAeState 0", "CameraSetExposureTime 30000",
          "CameraCommonCall set_awdr_enable(true)", "CameraSetContrast 100", "CameraSetSharpness 50",
          "CameraSetGamma 400",  // step 1000 / 250 = 4
          "CameraSetMirror 1 true", "CameraSetMirror 0 false"},
         {"CameraStop", "CameraSetFrameSpeed 12", "CameraPlay"}},
        {"gige",
         Ranges({{"Gain", {0, 17}}, {"Sharpness", {0, 100}}, {"Gamma", {0, 4}}}),
         {"MV_CC_SetEnumValue GainAuto 0", "MV_CC_SetFloatValue Gain " + Num(double(hikGain), 9),
          "MV_CC_SetEnumValue ExposureMode 0", "MV_CC_SetEnumValue ExposureAuto 0",
          "MV_CC_SetFloatValue ExposureTime 30000", "MV_CC_SetIntValue Sharpness 50",
          "MV_CC_SetFloatValue Gamma " + Num(double(hikGamma), 9)},
         {"MV_CC_StopGrabbing", "MV_CC_SetBoolValue AcquisitionFrameRateEnable true",
          "MV_CC_SetFloatValue AcquisitionFrameRate 12", "MV_CC_StartGrabbing"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.maker);
        simcam::SimBus::instance().reset();
        // Cleared by hand so that the assertion after the open reports this row's camera and not
        // the previous row's.
        host.opened[0] = false;
        CameraCore* c = OpenOne(r.maker, r.ranges);
        ASSERT_TRUE(host.opened[0]);
        EXPECT_TRUE(InOrder(Journal("SN0000001"), r.atOpen));
        // The speed lists contain a stop and a restart of the stream, so the camera must be
        // running before the speed is set.
        ASSERT_EQ(c->CameraStart(), 1);
        simcam::SimBus::instance().clearJournal();
        CameraSetSpeed();
        EXPECT_TRUE(InOrder(Journal("SN0000001"), r.atSpeed));
        if (std::string(r.maker) == "daheng") {
            // gContrast is shared with the grab thread started above, so it is read under the
            // slot's mutex.
            QMutexLocker l(pMutex[0]);
            EXPECT_EQ(gContrast[0], 50);  // contrast 100 as the grab loop's software factor
        }
        if (std::string(r.maker) != "mindvision") {
            for (const QString& e : Journal("SN0000001"))
                EXPECT_FALSE(e.startsWith("CameraSetMirror")) << "only MindVision cameras mirror";
        }
        // Lets go of this row's camera before the next pass resets the bus and opens slot 0 again.
        cores.clear();
    }
}

// Checks two rules at once: how the capture speed is turned into a frame rate, and when white
// balance is redone. In these rows a colour station gives MindVision one more than the setting (12
// becomes 13), while GigE cameras get 20 for settings 3 and 4 but the setting itself for 5 and 12.
TEST_F(Params, SpeedAndWhiteBalanceFollowTheStationAndTheMaker)
{
    struct Row {
        const char* maker;
        bool colorStation;
        int speed;
        QString wantSpeed;
        QString whiteBalance;  // empty: none
    } rows[] = {
        {"mindvision", false, 12, "CameraSetFrameSpeed 12", ""},
        {"mindvision", true, 12, "CameraSetFrameSpeed 13", "CameraSetOnceWB"},
        {"gige", false, 3, "MV_CC_SetFloatValue AcquisitionFrameRate 20", ""},
        {"gige", false, 4, "MV_CC_SetFloatValue AcquisitionFrameRate 20", ""},
        {"gige", false, 5, "MV_CC_SetFloatValue AcquisitionFrameRate 5", ""},
        {"gige", true, 12, "MV_CC_SetFloatValue AcquisitionFrameRate 12", "MV_CC_SetBalanceWhiteAuto 2"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.maker) + " speed " + std::to_string(r.speed) + (r.colorStation ? " colour" : ""));
        simcam::SimBus::instance().reset();
        host.opened[0] = false;
        // The camera is opened as a colour one in every row, so the station's flag alone makes the
        // difference between white balance and none.
        gisColor = r.colorStation ? 1 : 0;
        host.record.captureSpeed = r.speed;
        host.edit.captureSpeed = 30;  // the settings screen's value is not the one in force
        host.settingsShown = true;
        CameraCore* c = OpenOne(r.maker, QJsonObject(), true);
        ASSERT_TRUE(host.opened[0]);
        c->CameraStart();
        simcam::SimBus::instance().clearJournal();
        CameraSetSpeed();
        // Only the presence of the speed entry is checked here; its place between stop and start
        // is covered by the test above.
        EXPECT_TRUE(Journal("SN0000001").contains(r.wantSpeed)) << Journal("SN0000001").join('\n').toStdString();
        // Cleared again so that the white balance count below covers just the two setters.
        simcam::SimBus::instance().clearJournal();
        c->SetExposeTime();
        c->SetAdjustPlus();
        const QStringList j = Journal("SN0000001");
        if (r.whiteBalance.isEmpty())
            EXPECT_FALSE(j.contains("CameraSetOnceWB") || j.contains("MV_CC_SetBalanceWhiteAuto 2"));
        else
            EXPECT_EQ(j.count(r.whiteBalance), 2) << "after the exposure and after the gain";
        cores.clear();
        host.settingsShown = false;
    }
    // This is a global, not part of the fixture, so it is put back for the tests that follow.
    gisColor = 0;
}

// With the settings screen shown, the gain setter takes the edit copy: 16 + 64 * 1.75 = 128. Once
// the screen is hidden it takes the live record again: 16 + 32 * 1.75 = 72. The edit copy still
// holds 64 at that point, so the second value proves the source changed.
TEST_F(Params, TheSettingsScreenPreviewsItsEditCopyOnTheCamera)
{
    CameraCore* c = OpenOne("mindvision", Ranges({{"AnalogGain", {16, 128}}}));
    ASSERT_TRUE(host.opened[0]);
    host.edit.adjustPlus[0] = 64;
    // Set in the edit copy alone, so a trigger call that read this copy would journal mode 1 and
    // not the 0 expected below.
    host.edit.externalTrigger = 1;
    host.settingsShown = true;
    simcam::SimBus::instance().clearJournal();
    c->SetAdjustPlus();
    c->CameraChangeTrig(false);  // always the live record's trigger setting
    EXPECT_TRUE(InOrder(Journal("SN0000001"), {"CameraSetAnalogGain 128", "CameraSetTriggerMode 0"}));
    // Closed without committing: the live value again.
    host.settingsShown = false;
    simcam::SimBus::instance().clearJournal();
    c->SetAdjustPlus();
    EXPECT_TRUE(Journal("SN0000001").contains("CameraSetAnalogGain 72"));
    // A closed slot is not touched.
    c->CameraStop();
    c->CameraClose();
    simcam::SimBus::instance().clearJournal();
    c->SetAdjustPlus();
    c->SetExposeTime();
    c->SetGamma();
    c->RestoreDefaultSettings();
    EXPECT_TRUE(Journal("SN0000001").isEmpty()) << Journal("SN0000001").join('\n').toStdString();
}

TEST_F(Params, DahengAutomaticExposureLeavesTheExposureTime)
{
    // Both flags are changed before the open, because it is the open that sends them to the
    // camera.
    host.record.autoExposure = 1;
    host.record.autoShading = 0;
    OpenOne("daheng", QJsonObject());
    const QStringList j = Journal("SN0000001");
    EXPECT_TRUE(InOrder(j, {"GXSetEnum 0x30000BC2 1", "GXSetEnum 0x300036B0 0"}));
    // Matches on the start of the entry, so an exposure time of whatever value fails the test.
    for (const QString& e : j)
        EXPECT_FALSE(e.startsWith("GXSetFloat 0x20000BC1")) << e.toStdString();
}

// Checks the scaling functions without a camera. The Daheng contrast factor is the setting minus
// 50, held at 100 from 150 upward. MindStep is an integer division, so 99 / 100 gives 0, and
// ReadBack has to answer 0 for such a step instead of dividing by it.
TEST(ParamScalings, DahengContrastMindStepsAndReadBack)
{
    using namespace cameraparams;
    EXPECT_EQ(DahengContrastFactor(1), -49);
    EXPECT_EQ(DahengContrastFactor(50), 0);
    EXPECT_EQ(DahengContrastFactor(150), 100);
    for (int c = 151; c <= 200; ++c)
        EXPECT_EQ(DahengContrastFactor(c), 100) << c;
    EXPECT_EQ(MindStep(0, 1000, 250), 4);
    EXPECT_EQ(MindStep(0, 99, 100), 0);  // narrower than its divisor
    EXPECT_EQ(ReadBack(400, 0, 4), 100);
    EXPECT_EQ(ReadBack(50, 0, 0), 0);    // no step: no division
    EXPECT_FLOAT_EQ(V4l2Contrast(150), 1.0f);
    EXPECT_FLOAT_EQ(V4l2Gamma(250), 10.0f);
    EXPECT_FLOAT_EQ(V4l2Sharp(100), 5.0f);
}

// Restoring loads the camera's own defaults, then turns them back into settings by undoing the
// scaling. Loading also replaces the resolution and speed, so the crop and the capture speed 12
// have to be sent again afterwards.
TEST_F(Params, MindVisionFactoryDefaultsAreReadBackIntoTheEditCopy)
{
    QJsonObject extra{{"ranges", Ranges({{"AnalogGain", {16, 128}}, {"Gamma", {0, 1000}}, {"Contrast", {0, 200}},
                                         {"Sharpness", {0, 100}}})},
                      {"defaults", QJsonObject{{"ExposureTime", 25000},
                                               {"AnalogGain", 44},
                                               {"Sharpness", 30},
                                               {"Contrast", 120},
                                               {"Gamma", 480}}}};
    cams.add("a", "mindvision", "SN0000001", 1600, 1200, false, 50, extra);
    Detect();
    // The crop offsets expected below depend on this width: (1600 - 1300) / 2 = 150 across and
    // (1200 - 1000) / 2 = 100 down.
    ASSERT_EQ(gImageW, 1300);
    CameraCore* c = Open(0);
    numCamera = 1;
    ASSERT_EQ(c->CameraStart(), 1);
    // A value that is neither the old setting nor the default, so finding 120 later proves it was
    // written.
    host.edit.contrast[0] = 7;
    simcam::SimBus::instance().clearJournal();
    c->RestoreDefaultSettings();
    EXPECT_TRUE(InOrder(Journal("SN0000001"),
                        {"CameraStop", "CameraLoadParameter 255",
                         "CameraSetImageResolution 255 150 100 1300 1000 1300 1000",  // the centred crop again
                         "CameraSetAeState 0", "CameraSetFrameSpeed 0", "CameraPlay",
                         "CameraStop", "CameraSetFrameSpeed 12", "CameraPlay"}));
    // 25000 divided by 1000, the reverse of the factor used when the exposure is sent.
    EXPECT_EQ(host.edit.exposeTime[0], 25);
    EXPECT_EQ(host.edit.adjustPlus[0], 16);  // (44 - 16) / (112 / 64)
    EXPECT_EQ(host.edit.sharp[0], 30);
    EXPECT_EQ(host.edit.contrast[0], 120);
    EXPECT_EQ(host.edit.gamma[0], 120);      // 480 / 4
    EXPECT_EQ(host.record.exposeTime[0], 30) << "the live record is not touched";
    // Frames still come after the restore.
    const quint64 seq = Frames(0);
    EXPECT_TRUE(WaitFrames(0, seq + 2, 3000));
}

// A range narrower than its divisor has an integer step of 0: 100 / 250 for gamma, and 0 / 64 for
// a gain whose ends are equal. The read-back then writes 0 over the 77 placed in each field.
TEST_F(Params, AReadBackOverARangeWithoutStepWritesZero)
{
    // Gamma 0..100 has no integer step over 250 values; gain has no range at all.
    QJsonObject extra{{"ranges", Ranges({{"Gamma", {0, 100}}, {"AnalogGain", {20, 20}}})},
                      {"defaults", QJsonObject{{"Gamma", 60}, {"AnalogGain", 20}}}};
    cams.add("a", "mindvision", "SN0000001", 1280, 1024, false, 50, extra);
    Detect();
    CameraCore* c = Open(0);
    numCamera = 1;
    c->CameraStart();
    host.edit.gamma[0] = 77;
    host.edit.adjustPlus[0] = 77;
    c->RestoreDefaultSettings();
    EXPECT_EQ(host.edit.gamma[0], 0);
    EXPECT_EQ(host.edit.adjustPlus[0], 0);
    simcam::SimBus::instance().clearJournal();
    // The live gamma is still 100, but 0 + 100 * 0 gives the range's minimum.
    c->SetGamma();
    EXPECT_TRUE(Journal("SN0000001").contains("CameraSetGamma 0")) << "the minimum";
}

// The defaults arrive by loading a user set while grabbing is stopped. The pixel format is sent
// again after the load and before grabbing restarts. Read-back drops the fraction: gamma 1.5 /
// 0.016 = 93.75 becomes 93. Contrast has no default to read, so the 123 put in the edit copy must
// survive.
TEST_F(Params, HikvisionDefaultsComeFromItsUserSetAndKeepTheContrast)
{
    QJsonObject extra{{"ranges", Ranges({{"Gain", {0, 24}}, {"Sharpness", {0, 100}}, {"Gamma", {0, 4}}})},
                      {"defaults", QJsonObject{{"ExposureTime", 15000}, {"Gain", 6}, {"Sharpness", 40}, {"Gamma", 1.5}}}};
    cams.add("a", "gige", "SN0000001", 1280, 1024, false, 50, extra);
    Detect();
    CameraCore* c = Open(0);
    numCamera = 1;
    c->CameraStart();
    host.edit.contrast[0] = 123;
    simcam::SimBus::instance().clearJournal();
    c->RestoreDefaultSettings();
    EXPECT_TRUE(InOrder(Journal("SN0000001"),
                        {"MV_CC_StopGrabbing", "MV_CC_SetEnumValue UserSetSelector 0", "MV_CC_SetCommandValue UserSetLoad",
                         "MV_CC_SetEnumValue PixelFormat " + QString::number(0x01080001), "MV_CC_StartGrabbing"}));
    for (const QString& e : Journal("SN0000001"))
        EXPECT_FALSE(e.startsWith("MV_CC_SetFloatValue AcquisitionFrameRate")) << "no capture speed here";
    EXPECT_EQ(host.edit.exposeTime[0], 15);
    EXPECT_EQ(host.edit.adjustPlus[0], 16);  // 6 / (24 / 64)
    EXPECT_EQ(host.edit.sharp[0], 40);
    EXPECT_EQ(host.edit.gamma[0], 93);       // 1.5 / (4 / 250)
    EXPECT_EQ(host.edit.contrast[0], 123);
}

// For these two makers a restore sends nothing to the camera and leaves the edit copy as it was.
TEST_F(Params, DahengAndUeyeKeepTheirSettingsOnRestore)
{
    for (const char* maker : {"daheng", "ueye"}) {
        SCOPED_TRACE(maker);
        simcam::SimBus::instance().reset();
        host.opened[0] = false;
        CameraCore* c = OpenOne(maker, QJsonObject());
        c->CameraStart();
        const WizardPara before = host.edit;
        simcam::SimBus::instance().clearJournal();
        c->RestoreDefaultSettings();
        EXPECT_TRUE(Journal("SN0000001").isEmpty()) << Journal("SN0000001").join('\n').toStdString();
        // Compares the exposure of all slots in one go, while the gamma check below looks at slot
        // 0 only.
        EXPECT_EQ(std::memcmp(&before.exposeTime, &host.edit.exposeTime, sizeof before.exposeTime), 0);
        EXPECT_EQ(before.gamma[0], host.edit.gamma[0]);
        cores.clear();
    }
}

// Here the settings become FFmpeg filter text instead of camera calls. Contrast 150 gives 1.0 and
// the default 140 gives 0.8; gamma 40 gives 0.1 + 40 * 9.9 / 250 = 1.684; sharpness 100 gives 5.0.
// Restore updates the three partial texts, and the joined text is checked again after the next
// setter.
TEST_F(Params, V4l2RestoreWritesItsThreeDefaultsAndTheirFilterTexts)
{
    // The device list and the video source are both replaced, by a small text file and a generated
    // 320x240 test picture, so no real camera is needed. All of this must be in place before
    // Detect.
    testsupport::writeFile("input.txt", "N: Name=\"USB Camera\"\n");
    qputenv("CLEARMOULD_INPUT_DEVICES", "input.txt");
    qputenv("CLEARMOULD_V4L2_FORMAT", "lavfi");
    qputenv("CLEARMOULD_V4L2_URL", "testsrc2=size=320x240:rate=30");
    host.record.contrast[0] = 150;
    host.record.gamma[0] = 40;
    host.record.sharp[0] = 0;
    Detect();
    ASSERT_EQ(gCameraID, MAKER_V4L2);
    CameraCore* c = Open(0);
    ASSERT_TRUE(host.opened[0]);
    EXPECT_STREQ(c->filterText, "eq=contrast=1.000000:gamma=1.684000,unsharp=5:5:0.000000");
    c->RestoreDefaultSettings();
    EXPECT_EQ(host.edit.contrast[0], 140);
    EXPECT_EQ(host.edit.gamma[0], 40);
    EXPECT_EQ(host.edit.sharp[0], 0);
    EXPECT_STREQ(c->contrastFilter, "eq=contrast=0.800000:");
    EXPECT_STREQ(c->gammaFilter, "gamma=1.684000,");
    EXPECT_STREQ(c->sharpFilter, "unsharp=5:5:0.000000");
    // The graph follows at the next change: a previewed sharpness rebuilds it with all three.
    host.settingsShown = true;
    host.edit.sharp[0] = 100;
    // Only sharpness is set, yet the joined text must also carry the restored contrast 0.8, which
    // shows that it is put together from all three stored parts.
    c->SetSharp();
    EXPECT_STREQ(c->filterText, "eq=contrast=0.800000:gamma=1.684000,unsharp=5:5:5.000000");
    EXPECT_NE(c->filterGraph, nullptr);
}
