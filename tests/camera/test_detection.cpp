// Maker detection and image geometry from the simulated bus.
#include "tests/camera/camerafixture.h"

#include <QJsonArray>

namespace {

struct Cam {
    const char* folder;
    const char* maker;
    const char* serial;
    int w, h;
    bool color;
    const char* model;  // Hikvision model name ("" for the default)
};

// One detection run: cut goes into gisCut beforehand, the fields after it are the globals expected
// afterwards. imageW x imageH is the size the station works with, ow x oh the sensor's own, which
// stays 0 for uEye and when nothing is found.
struct Case {
    const char* name;
    std::vector<Cam> cams;
    int cut;
    int maker;
    int found;
    int imageW, imageH;
    int ow, oh;
    int sensorColor;
};

// With no camera the defaults are 4 cameras and 1920 x 1080. A 2592 x 1944 Daheng is halved to
// 1296 x 972 with or without the crop, while 2048 x 1536 becomes 1600 x 1200 just when cropping.
// In the two "wins over" rows the losing camera sits in folder "a", so the result comes from the
// order of makers and not from the order of folders.
const Case kCases[] = {
    {"none", {}, 1, MAKER_NONE, 4, 1920, 1080, 0, 0, 0},
    {"daheng 2592 halves with crop", {{"a", "daheng", "DH0000001", 2592, 1944, false, ""}}, 1, MAKER_DAHENG, 1, 1296, 972, 2592, 1944, 0},
    {"daheng 2592 halves without crop", {{"a", "daheng", "DH0000001", 2592, 1944, false, ""}}, 0, MAKER_DAHENG, 1, 1296, 972, 2592, 1944, 0},
    {"daheng 2048 crop", {{"a", "daheng", "DH0000001", 2048, 1536, false, ""}}, 1, MAKER_DAHENG, 1, 1600, 1200, 2048, 1536, 0},
    {"daheng 2048 full", {{"a", "daheng", "DH0000001", 2048, 1536, false, ""}}, 0, MAKER_DAHENG, 1, 2048, 1536, 2048, 1536, 0},
    {"daheng 1280 crop, two cameras",
     {{"a", "daheng", "DH0000001", 1280, 1024, false, ""}, {"b", "daheng", "DH0000002", 1280, 1024, false, ""}},
     1, MAKER_DAHENG, 2, 1120, 840, 1280, 1024, 0},
    {"daheng 1600 always full", {{"a", "daheng", "DH0000001", 1600, 1200, false, ""}}, 1, MAKER_DAHENG, 1, 1600, 1200, 1600, 1200, 0},
    {"daheng other size", {{"a", "daheng", "DH0000001", 1440, 1080, false, ""}}, 1, MAKER_DAHENG, 1, 1440, 1080, 1440, 1080, 0},
    {"ueye fixed size", {{"a", "ueye", "4102000001", 1280, 1024, false, ""}, {"b", "ueye", "4102000002", 1280, 1024, false, ""}},
     1, MAKER_UEYE, 2, 1280, 1024, 0, 0, 0},
    {"mindvision 3088 crop", {{"a", "mindvision", "MV0000001", 3088, 2064, true, ""}}, 1, MAKER_MINDVISION, 1, 2592, 1944, 3088, 2064, 1},
    {"mindvision 3088 full", {{"a", "mindvision", "MV0000001", 3088, 2064, false, ""}}, 0, MAKER_MINDVISION, 1, 3088, 2064, 3088, 2064, 0},
    {"mindvision 1600 crop", {{"a", "mindvision", "MV0000001", 1600, 1200, false, ""}}, 1, MAKER_MINDVISION, 1, 1300, 1000, 1600, 1200, 0},
    {"mindvision 1280 crop", {{"a", "mindvision", "MV0000001", 1280, 1024, false, ""}}, 1, MAKER_MINDVISION, 1, 1120, 840, 1280, 1024, 0},
    {"hikvision mono, current size, no crop", {{"a", "hikvision", "HK0000001", 2448, 2048, false, "MV-CA050-10GM"}},
     1, MAKER_HIKVISION, 1, 2448, 2048, 2448, 2048, 0},
    {"hikvision colour", {{"a", "gige", "HK0000001", 1440, 1080, true, "MV-CA016-10GC"}}, 1, MAKER_HIKVISION, 1, 1440, 1080, 1440, 1080, 1},
    {"daheng wins over mindvision",
     {{"a", "mindvision", "MV0000001", 1280, 1024, false, ""}, {"b", "daheng", "DH0000001", 2048, 1536, false, ""}},
     1, MAKER_DAHENG, 1, 1600, 1200, 2048, 1536, 0},
    {"ueye wins over mindvision",
     {{"a", "mindvision", "MV0000001", 1280, 1024, false, ""}, {"b", "ueye", "4102000001", 1280, 1024, false, ""}},
     1, MAKER_UEYE, 1, 1280, 1024, 0, 0, 0},
};

class Detection : public CameraTest, public ::testing::WithParamInterface<Case> {};

}  // namespace

TEST_P(Detection, FindsTheMakerCountAndImageSize)
{
    const Case& c = GetParam();
    for (const Cam& cam : c.cams) {
        QJsonObject extra;
        // An empty name leaves the key out of camera.json altogether instead of writing an empty
        // model.
        if (*cam.model)
            extra.insert("model", cam.model);
        cams.add(cam.folder, cam.maker, cam.serial, cam.w, cam.h, cam.color, 30, extra);
    }
    // Must be set before Detect(), which picks the image size from it.
    gisCut = c.cut;
    Detect();
    EXPECT_EQ(gCameraID, c.maker);
    EXPECT_EQ(gFindCamera, c.found);
    EXPECT_EQ(gImageW, c.imageW);
    EXPECT_EQ(gImageH, c.imageH);
    EXPECT_EQ(gOW, c.ow);
    EXPECT_EQ(gOH, c.oh);
    EXPECT_EQ(gSensorColor, c.sensorColor);
    // The length is one byte per pixel of the cropped size, not of the sensor.
    EXPECT_EQ(gImageLen, c.imageW * c.imageH);
    // The probe leaves no camera open.
    for (const char* maker : {"daheng", "ueye", "mindvision", "hikvision"})
        for (int id : simcam::SimBus::instance().enumerate(maker)) {
            // All four makers are walked, not just the one found, so a camera that was passed over
            // is checked as well, such as the MindVision one in "daheng wins over mindvision".
            const int h = simcam::SimBus::instance().open(id);
            EXPECT_GT(h, 0) << maker;
            simcam::SimBus::instance().close(h);
        }
}

INSTANTIATE_TEST_SUITE_P(Makers, Detection, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             // Test names may hold only letters, digits and underscores, so
                             // "daheng 2048 crop" becomes "daheng_2048_crop". Two case names that
                             // differ just in spaces or punctuation would end up the same, and
                             // names must be unique.
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (!isalnum(uchar(ch)))
                                     ch = '_';
                             return n;
                         });

TEST_F(CameraTest, MindVision2592TakesItsFirstPresetWhenCropping)
{
    // The offsets centre the smaller window on the sensor: (2592 - 2048) / 2 = 272 and (1944 -
    // 1536) / 2 = 204. The full-size preset comes second, so taking the last or the largest one
    // would fail the test.
    QJsonArray presets{QJsonObject{{"width", 2048}, {"height", 1536}, {"offsetX", 272}, {"offsetY", 204}},
                       QJsonObject{{"width", 2592}, {"height", 1944}}};
    cams.add("a", "mindvision", "MV0000001", 2592, 1944, false, 30, {{"presets", presets}});
    Detect();
    EXPECT_EQ(gCameraID, MAKER_MINDVISION);
    EXPECT_EQ(gImageW, 2048);
    EXPECT_EQ(gImageH, 1536);
    // The preset is taken over with its offset, not just its size.
    EXPECT_EQ(gImageResolution.iHOffsetFOV, 272);
    EXPECT_EQ(gImageResolution.iWidth, 2048);

    // The same camera folder is detected again, this time without the crop, and the full sensor
    // width is expected although the smaller preset is still listed first.
    simcam::SimBus::instance().reset();
    gisCut = 0;
    Detect();
    EXPECT_EQ(gImageW, 2592);
}

TEST_F(CameraTest, AHikvisionSizeThatCannotBeReadFallsThroughToTheNextMaker)
{
    cams.add("a", "hikvision", "HK0000001", 1440, 1080);
    // The failure is armed before Detect() so that it hits the width query made while probing. No
    // other maker is on the bus, so falling through ends at MAKER_NONE and the default width.
    simcam::SimBus::instance().failNext("MV_CC_GetIntValue:Width", int(0x80000006));
    Detect();
    EXPECT_EQ(gCameraID, MAKER_NONE);
    EXPECT_EQ(gImageW, 1920);
}

TEST_F(CameraTest, SizesNoSensorDeliversAreRefusedWithARecordAndTheNextMakerIsTried)
{
    // 46341 x 46341 is 2147488281, just above the 31-bit limit of 2147483647, and 65536 x 65536 is
    // exactly 2 to the 32nd. The 2592 x 20 row shows that the size is judged after halving, where
    // 10 lines are too few.
    struct Row {
        const char* maker;
        int w, h;
        int cut;
    } rows[] = {
        {"daheng", 46341, 46341, 1},  // its pixel count does not fit 31 bits
        {"mindvision", 65536, 65536, 1},  // wraps to 0 in 32 bits
        {"hikvision", 20000, 20000, 1},  // would take 9 GB of buffers
        {"daheng", 2592, 20, 0},  // halved to 1296 x 10
        {"hikvision", 8, 8, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.maker) + " " + std::to_string(r.w) + " x " + std::to_string(r.h));
        simcam::SimBus::instance().reset();
        cams.remove("a");
        cams.add("a", r.maker, "SN0000001", r.w, r.h);
        // Emptied for each size so that the single record expected below belongs to this camera.
        host.records.clear();
        gisCut = r.cut;
        Detect();
        EXPECT_EQ(gCameraID, MAKER_NONE);
        EXPECT_EQ(gImageW, 1920);
        EXPECT_EQ(gImageH, 1080);
        // The length has to match the default size again; a value left from the refused size would
        // no longer fit the image.
        EXPECT_EQ(gImageLen, 1920 * 1080);
        // Fatal on purpose, since the next line reads records[0].
        ASSERT_EQ(host.records.size(), 1) << host.records.join('\n').toStdString();
        EXPECT_TRUE(host.records[0].contains(r.maker, Qt::CaseInsensitive)) << host.records[0].toStdString();
    }
    // The bounds themselves are usable sizes.
    EXPECT_TRUE(ImageSizeUsable(kMinImageSide, kMaxImageSide));
    // One side is moved one step past its bound while the other stays at an ordinary 1000, so each
    // bound is tested by itself.
    EXPECT_FALSE(ImageSizeUsable(kMinImageSide - 1, 1000));
    EXPECT_FALSE(ImageSizeUsable(1000, kMaxImageSide + 1));
    // The largest usable frame's lengths are computed in 64 bits.
    gImageW = gImageH = kMaxImageSide;
    // Colour takes four bytes per pixel. The 4LL keeps the expected product in 64 bits as well, so
    // that it cannot wrap along with a 32-bit result.
    gisColor = 1;
    DeriveImageGeometry();
    EXPECT_EQ(gColorLen, 4LL * kMaxImageSide * kMaxImageSide);
}

TEST_F(CameraTest, V4L2CamerasAreCountedFromTheInputDeviceList)
{
    // Two of the three names contain the word camera, once with a capital and once without, so the
    // count of 2 needs a match that ignores case. "Power Button" must not count.
    testsupport::writeFile("list.txt",
                           "I: Bus=0003\nN: Name=\"USB Camera\"\nH: Handlers=kbd event3\n\n"
                           "N: Name=\"Integrated HD camera\"\nN: Name=\"Power Button\"\n");
    qputenv("CLEARMOULD_INPUT_DEVICES", "list.txt");
    EXPECT_EQ(CheckUSBCameraNum(), 2);
    EXPECT_TRUE(QFile::exists("devices"));  // the copy the count is made on

    // FFmpeg's lavfi input generates a test picture, so the V4L2 path can open a source without a
    // device.
    qputenv("CLEARMOULD_V4L2_FORMAT", "lavfi");
    qputenv("CLEARMOULD_V4L2_URL", "testsrc2=size=320x240:rate=30");
    Detect();
    EXPECT_EQ(gCameraID, MAKER_V4L2);
    EXPECT_EQ(gFindCamera, 2);
    // The generated picture is 320 x 240, yet 960 x 540 is expected: the image size does not
    // follow the source.
    EXPECT_EQ(gImageW, 960);
    EXPECT_EQ(gImageH, 540);

    // Listed but not openable: no camera.
    qputenv("CLEARMOULD_V4L2_URL", "nosuchfilter");
    Detect();
    EXPECT_EQ(gCameraID, MAKER_NONE);
    // The input list still names two cameras, but once the open fails the count goes back to the
    // default 4, as with an empty bus.
    EXPECT_EQ(gFindCamera, 4);
}

// Needs no simulated bus: ImageSizeFor gets all it uses as arguments, and DeriveImageGeometry
// works from the globals set below.
TEST(ImageGeometry, CropTableAndScaleFactors)
{
    // An empty preset means the camera listed none. The crop is checked on both sides: for a 2048
    // x 1000 sensor the 1600 width would fit but the 1200 height would not, so the full sensor is
    // kept rather than a crop on one side.
    struct Row {
        int maker, ow, oh, cut;
        QSize preset, want;
    } rows[] = {
        {MAKER_DAHENG, 1280, 1024, 1, {}, {1120, 840}},
        {MAKER_DAHENG, 1280, 1024, 0, {}, {1280, 1024}},
        {MAKER_DAHENG, 2592, 1944, 0, {}, {1296, 972}},
        {MAKER_DAHENG, 3088, 2064, 1, {}, {3088, 2064}},
        {MAKER_MINDVISION, 2048, 1536, 1, {}, {1600, 1200}},
        {MAKER_MINDVISION, 2592, 1944, 1, {2400, 1800}, {2400, 1800}},
        {MAKER_MINDVISION, 2592, 1944, 1, {}, {2592, 1944}},  // no preset listed: full sensor
        // A crop larger than the sensor is never taken.
        {MAKER_DAHENG, 2048, 1000, 1, {}, {2048, 1000}},
        {MAKER_MINDVISION, 1600, 900, 1, {}, {1600, 900}},
        {MAKER_MINDVISION, 3088, 1500, 1, {}, {3088, 1500}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ImageSizeFor(r.maker, r.ow, r.oh, r.cut, r.preset), r.want) << r.maker << " " << r.ow << "x" << r.oh;

    // The two scales are worked out separately as shown size over image size: 1024 / 1280 = 0.8
    // across and 768 / 1024 = 0.75 down.
    gImageW = 1280;
    gImageH = 1024;
    gShowW = 1024;
    gShowH = 768;
    gisColor = 0;
    DeriveImageGeometry();
    EXPECT_FLOAT_EQ(gShowAW, 0.8f);
    EXPECT_FLOAT_EQ(gShowAH, 0.75f);
    EXPECT_EQ(gImageLen, 1280 * 1024);
    EXPECT_EQ(gColorLen, 1280 * 1024);
    // Switching to colour makes gColorLen four times the pixel count, where in grey it equals
    // gImageLen.
    gisColor = 1;
    DeriveImageGeometry();
    EXPECT_EQ(gColorLen, 4 * 1280 * 1024);
    // gisColor is global, so grey is put back for the tests that follow.
    gisColor = 0;
}
