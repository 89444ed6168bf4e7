// The simulated camera bus and the makers' stand-ins over it.
#include "sdk/galaxy.h"
#include "sdk/hikvision.h"
#include "sdk/mindvision.h"
#include "sdk/simbus.h"
#include "sdk/ueye.h"
#include "tests/camera/simcameras.h"

#include <QThread>

#include <gtest/gtest.h>

using simcam::Frame;
using simcam::PixelFormat;
using simcam::SimBus;

namespace {

SimBus& bus() { return SimBus::instance(); }

// Returns 0 both when no camera of the maker is present and when the open is refused, which is the
// bus's own value for a failed open, so callers get one failure value to deal with.
int openFirst(const QString& maker)
{
    const auto ids = bus().enumerate(maker);
    return ids.isEmpty() ? 0 : bus().open(ids.first());
}

}  // namespace

// The cameras are added as c2, then c1, so the expected order c1, c2 can't come from the order of
// adding.
TEST(SimBus, EnumeratesPresentCamerasOfOneMakerInFolderOrder)
{
    SimCameras cams;
    cams.add("c2", "daheng", "DH0000002", 640, 480);
    cams.add("c1", "daheng", "DH0000001", 640, 480);
    cams.add("m1", "mindvision", "MV0000001", 640, 480);
    cams.add("g1", "gige", "HK0000001", 640, 480);
    // The folder stays while the camera is off the bus, so the same camera can return below
    // without being added again.
    cams.unplug("c2", true);
    const auto dh = bus().enumerate("daheng");
    ASSERT_EQ(dh.size(), 1);
    EXPECT_EQ(bus().config(dh[0]).serial, "DH0000001");
    cams.unplug("c2", false);
    const auto again = bus().enumerate("daheng");
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(bus().config(again[0]).serial, "DH0000001");  // folder c1 sorts first
    EXPECT_EQ(bus().config(again[1]).serial, "DH0000002");
    // "gige" is a Hikvision camera on the GigE transport.
    const auto hik = bus().enumerate("hikvision");
    ASSERT_EQ(hik.size(), 1);
    EXPECT_TRUE(bus().config(hik[0]).gige);
}

// The id from enumerate names the camera and stays usable across an unplug, while the handle from
// open belongs to one connection. The test therefore reopens with the old id but expects the old
// handle to be refused.
TEST(SimBus, OpenIsExclusiveAndAnUnplugKillsTheHandleForGood)
{
    SimCameras cams;
    cams.add("a", "daheng", "DH0000001", 640, 480);
    const int id = bus().enumerate("daheng").first();
    const int h = bus().open(id);
    ASSERT_GT(h, 0);
    EXPECT_EQ(bus().open(id), 0);  // already open
    qint64 w = 0;
    EXPECT_TRUE(bus().getInt(h, "Width", &w));

    cams.unplug("a", true);
    EXPECT_FALSE(bus().getInt(h, "Width", &w));
    EXPECT_TRUE(bus().enumerate("daheng").isEmpty());
    cams.unplug("a", false);
    // Back on the bus, but the old handle stays dead: only a new open recovers.
    EXPECT_EQ(bus().enumerate("daheng").size(), 1);
    EXPECT_FALSE(bus().alive(h));
    const int h2 = bus().open(id);
    EXPECT_GT(h2, 0);
    EXPECT_TRUE(bus().close(h));  // closing the dead handle is still fine
    EXPECT_TRUE(bus().close(h2));
    // Succeeds only if closing h2 released the exclusive claim, since a second open of a held
    // camera gives 0.
    EXPECT_GT(bus().open(id), 0);
}

TEST(SimBus, SizeFeaturesFollowTheRangeRules)
{
    SimCameras cams;
    cams.add("a", "daheng", "DH0000001", 1280, 1024);
    const int h = openFirst("daheng");
    qint64 v = 0;
    // The steps run in order on one handle, and each result depends on the writes accepted before
    // it. With width 1120 on the 1280 sensor an offset may reach 160, so 80 passes and 161 fails;
    // with offset 80 the width may reach 1200, so 1201 fails. Height 840 of 1024 leaves 184, so 92
    // passes and 185 fails. WidthMax can't be written, a width of 0 is refused and so is a
    // negative offset.
    struct Step {
        const char* name;
        qint64 value;
        bool ok;
    } steps[] = {
        {"OffsetX", 80, false},  // full width: no room for an offset
        {"Width", 1120, true},   {"OffsetX", 80, true},   {"OffsetX", 161, false}, {"Width", 1201, false},
        {"Height", 840, true},   {"OffsetY", 92, true},   {"OffsetY", 185, false}, {"WidthMax", 10, false},
        {"Width", 0, false},     {"OffsetX", -1, false},
    };
    for (const Step& s : steps)
        EXPECT_EQ(bus().setInt(h, s.name, s.value), s.ok) << s.name << " " << s.value;
    // A bus that clamped bad values instead of refusing them would show 160 or 0 here.
    ASSERT_TRUE(bus().getInt(h, "OffsetX", &v));
    EXPECT_EQ(v, 80);  // failed writes left it unchanged

    // Binning halves the maxima and the size follows.
    ASSERT_TRUE(bus().setInt(h, "BinningHorizontal", 2));
    ASSERT_TRUE(bus().getInt(h, "WidthMax", &v));
    EXPECT_EQ(v, 640);
    // The width stood at 1120, more than the new maximum of 640, so it is cut to 640. That fills
    // the halved sensor, leaving no room for the old offset of 80, which drops to 0.
    ASSERT_TRUE(bus().getInt(h, "Width", &v));
    EXPECT_EQ(v, 640);
    ASSERT_TRUE(bus().getInt(h, "OffsetX", &v));
    EXPECT_EQ(v, 0);

    // Size features are locked while acquiring.
    ASSERT_TRUE(bus().setAcquiring(h, true));
    // 320 fits the maximum of 640, so only the running acquisition can be the reason for the
    // refusal; the same write passes once it stops.
    EXPECT_FALSE(bus().setInt(h, "Width", 320));
    ASSERT_TRUE(bus().setAcquiring(h, false));
    EXPECT_TRUE(bus().setInt(h, "Width", 320));
}

TEST(SimBus, ServesItsPicturesInNameOrderAndLivePngInstead)
{
    SimCameras cams;
    const QString f = cams.add("a", "daheng", "DH0000001", 64, 48, false, 200);
    // Each picture has its own grey level, so one byte of a frame tells which file it came from.
    // The three file types also show that the order follows the name and not the format.
    SimCameras::picture(f + "/1.png", QColor(10, 10, 10), 64, 48);
    SimCameras::picture(f + "/2.bmp", QColor(20, 20, 20), 64, 48);
    SimCameras::picture(f + "/3.jpg", QColor(30, 30, 30), 32, 24);  // fitted to the sensor
    const int h = openFirst("daheng");
    ASSERT_TRUE(bus().setAcquiring(h, true));
    QVector<int> seen;
    for (int i = 0; i < 4; ++i) {
        Frame fr;
        ASSERT_TRUE(bus().grab(h, PixelFormat::Mono8, 500, &fr));
        ASSERT_EQ(fr.data.size(), 64 * 48);
        EXPECT_EQ(fr.width, 64);
        // Byte 1000 is row 15, column 40 of a 64-wide Mono8 frame (15 * 64 + 40), well inside the
        // picture. The size check above keeps the index within the 3072 bytes.
        seen.append(uchar(fr.data[1000]));
    }
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0], 10);
    EXPECT_EQ(seen[1], 20);
    EXPECT_NEAR(seen[2], 30, 2);  // jpeg
    EXPECT_EQ(seen[3], 10);       // looping

    // Written while the camera is acquiring: the next grab must already show it, with no restart,
    // and repeated grabs must not fall back to the numbered pictures.
    SimCameras::picture(f + "/live.png", QColor(200, 200, 200), 64, 48);
    for (int i = 0; i < 3; ++i) {
        Frame fr;
        ASSERT_TRUE(bus().grab(h, PixelFormat::Mono8, 500, &fr));
        EXPECT_EQ(uchar(fr.data[0]), 200);
    }
}

TEST(SimBus, FramesComeAtTheFrameRateOnlyWhileAcquiringAndOnTriggerInTriggerMode)
{
    SimCameras cams;
    cams.add("a", "daheng", "DH0000001", 32, 24, false, 5);  // one frame every 200 ms
    const int h = openFirst("daheng");
    Frame fr;
    EXPECT_FALSE(bus().grab(h, PixelFormat::Mono8, 50, &fr));  // not acquiring
    ASSERT_TRUE(bus().setAcquiring(h, true));
    // The first frame is due at once, so 50 ms is enough although the period is 200 ms.
    EXPECT_TRUE(bus().grab(h, PixelFormat::Mono8, 50, &fr));
    EXPECT_FALSE(bus().grab(h, PixelFormat::Mono8, 50, &fr));  // next one due in 200 ms
    // 400 ms covers what is left of the 200 ms period with a margin for a slow machine.
    EXPECT_TRUE(bus().grab(h, PixelFormat::Mono8, 400, &fr));

    ASSERT_TRUE(bus().setTriggerMode(h, true));
    // The wait is longer than the 200 ms period, so a camera still running freely would deliver a
    // frame and fail the check.
    EXPECT_FALSE(bus().grab(h, PixelFormat::Mono8, 300, &fr));
    ASSERT_TRUE(bus().trigger("DH0000001"));
    EXPECT_TRUE(bus().grab(h, PixelFormat::Mono8, 50, &fr));
    EXPECT_FALSE(bus().grab(h, PixelFormat::Mono8, 50, &fr));  // one pulse, one frame
    // The marker file is a pulse too (for whole-station runs).
    testsupport::writeFile(cams.folder("a") + "/trigger", "");
    EXPECT_TRUE(bus().grab(h, PixelFormat::Mono8, 50, &fr));
    // The grab removes the marker, so one file counts as one pulse, and the next pulse needs the
    // file to be written again.
    EXPECT_FALSE(QFile::exists(cams.folder("a") + "/trigger"));
}

// A Bayer frame holds one colour per pixel: in a pure red picture the red sites carry 255 and the
// green and blue sites 0. Because the picture is uniform, interpolating between neighbours gives
// exact values, and the test can compare without a tolerance, borders included.
TEST(SimBus, ColourSurvivesBayerMosaicAndDemosaic)
{
    SimCameras cams;
    const QString f = cams.add("a", "hikvision", "HK0000001", 8, 6, true);
    SimCameras::picture(f + "/red.png", QColor(255, 0, 0), 8, 6);
    const int h = openFirst("hikvision");
    ASSERT_TRUE(bus().setAcquiring(h, true));
    Frame fr;
    ASSERT_TRUE(bus().grab(h, PixelFormat::BayerRG8, 500, &fr));
    std::vector<unsigned char> rgb(8 * 6 * 3);
    simcam::BayerRGToRGB(reinterpret_cast<const unsigned char*>(fr.data.constData()), rgb.data(), 8, 6);
    for (int i = 0; i < 8 * 6; ++i) {
        EXPECT_EQ(rgb[3 * i], 255);
        EXPECT_EQ(rgb[3 * i + 1], 0);
        EXPECT_EQ(rgb[3 * i + 2], 0);
    }
}

TEST(SimBus, JournalRecordsCallsPerCameraWithFailuresMarked)
{
    SimCameras cams;
    cams.add("a", "daheng", "DH0000001", 1280, 1024);
    uint32_t n = 0;
    ASSERT_EQ(galaxy::GXUpdateDeviceList(&n, 20), 0);
    ASSERT_EQ(n, 1u);
    galaxy::GX_DEV_HANDLE h = nullptr;
    ASSERT_EQ(galaxy::GXOpenDeviceByIndex(1, &h), 0);
    galaxy::GX_DEV_HANDLE h2 = nullptr;
    EXPECT_NE(galaxy::GXOpenDeviceByIndex(1, &h2), 0);  // exclusive
    // Device indexes start at 1 and one camera was listed, so 2 matches nothing. That is why this
    // failure is missing from the camera's own journal below.
    EXPECT_NE(galaxy::GXOpenDeviceByIndex(2, &h2), 0);  // beyond the list
    // The width is still the full 1280, so no offset fits; the journal must keep the failed call
    // together with its error code.
    EXPECT_NE(galaxy::GXSetInt(h, galaxy::GX_INT_OFFSET_X, 80), 0);
    EXPECT_EQ(galaxy::GXSetInt(h, galaxy::GX_INT_WIDTH, 1120), 0);
    EXPECT_EQ(galaxy::GXCloseDevice(h), 0);
    const QStringList j = bus().journalFor("DH0000001");
    const QStringList want = {"GXOpenDeviceByIndex 1", "GXOpenDeviceByIndex 1 !-17", "GXSetInt 0x100003EC 80 !-15",
                              "GXSetInt 0x100003EE 1120", "GXCloseDevice"};
    EXPECT_EQ(j, want);
    // A call that concerns no single camera is journalled under "-", here with the number of
    // cameras found after the equals sign.
    EXPECT_TRUE(bus().journal().contains("- GXUpdateDeviceList 20 = 1"));

    // The injected failure is used up by one call: the first open returns -99 and the second
    // succeeds.
    bus().failNext("GXOpenDeviceByIndex", -99);
    EXPECT_EQ(galaxy::GXOpenDeviceByIndex(1, &h), -99);
    EXPECT_EQ(galaxy::GXOpenDeviceByIndex(1, &h), 0);
    galaxy::GXCloseDevice(h);
}

TEST(SimBus, CallbacksOfTheStandInsStopWhenToldAndReportTheLoss)
{
    SimCameras cams;
    cams.add("h", "hikvision", "HK0000001", 32, 24, false, 100);
    cams.add("m", "mindvision", "MV0000001", 32, 24, false, 100);

    // Hikvision: frames through the callback only between start and stop; a lost camera reports
    // the disconnection through the exception callback.
    hikvision::MV_CC_DEVICE_INFO_LIST list;
    ASSERT_EQ(hikvision::MV_CC_EnumDevices(5, &list), 0);
    ASSERT_EQ(list.nDeviceNum, 1u);
    void* hk = nullptr;
    ASSERT_EQ(hikvision::MV_CC_CreateHandle(&hk, list.pDeviceInfo[0]), 0);
    ASSERT_EQ(hikvision::MV_CC_OpenDevice(hk, 1, 0), 0);
    // The callbacks are lambdas without captures, as a plain function pointer requires, so their
    // counters must be static. They are atomic because the test reads them while callbacks may be
    // counting, and they are reset because statics outlive one run of the test.
    static std::atomic<int> frames{0}, exceptions{0};
    frames = exceptions = 0;
    hikvision::MV_CC_RegisterImageCallBack(hk, [](unsigned char*, hikvision::MV_FRAME_OUT_INFO*, void*) { ++frames; },
                                           nullptr);
    // Adds 1 for the disconnection code and 0 for another code, so unrelated exceptions don't
    // satisfy the wait below.
    hikvision::MV_CC_RegisterExceptionCallBack(hk, [](unsigned code, void*) { exceptions += code == 0x8001; }, nullptr);
    ASSERT_EQ(hikvision::MV_CC_StartGrabbing(hk), 0);
    ASSERT_TRUE(testsupport::waitFor([] { return frames.load() >= 3; }, 2000));
    ASSERT_EQ(hikvision::MV_CC_StopGrabbing(hk), 0);
    const int after = frames.load();
    // At 100 frames a second this pause would let about ten more frames through if the callback
    // were still active.
    QThread::msleep(100);
    EXPECT_EQ(frames.load(), after);  // nothing after StopGrabbing returned

    // MindVision: the connection callback says 0 on the loss and 1 when the camera is back.
    mindvision::tSdkCameraDevInfo devs[12];
    int n = 12;
    ASSERT_EQ(mindvision::CameraEnumerateDevice(devs, &n), 0);
    mindvision::CameraHandle mv = 0;
    ASSERT_EQ(mindvision::CameraInit(&devs[0], -1, -1, &mv), 0);
    static std::atomic<int> lost{0}, back{0};
    lost = back = 0;
    mindvision::CameraSetConnectionStatusCallback(
        mv, [](mindvision::CameraHandle, unsigned state, void*) { (state ? back : lost)++; }, nullptr);

    // Neither camera is streaming now: the Hikvision one was stopped and the MindVision one was
    // never started. The loss must be reported all the same.
    cams.unplug("h", true);
    cams.unplug("m", true);
    EXPECT_TRUE(testsupport::waitFor([] { return exceptions.load() == 1 && lost.load() == 1; }, 2000));
    EXPECT_NE(hikvision::MV_CC_StartGrabbing(hk), 0);
    EXPECT_NE(mindvision::CameraPlay(mv), 0);
    cams.unplug("m", false);
    EXPECT_TRUE(testsupport::waitFor([] { return back.load() == 1; }, 2000));
    EXPECT_NE(mindvision::CameraPlay(mv), 0);  // the old handle is dead
    mindvision::CameraUnInit(mv);
    // The device entry from the first enumeration still serves after the replug; only the handle
    // has to be made anew.
    ASSERT_EQ(mindvision::CameraInit(&devs[0], -1, -1, &mv), 0);
    EXPECT_EQ(mindvision::CameraPlay(mv), 0);
    mindvision::CameraUnInit(mv);
    hikvision::MV_CC_CloseDevice(hk);
    hikvision::MV_CC_DestroyHandle(hk);
}

TEST(SimBus, UeyeWritesLiveVideoIntoTheActiveMemory)
{
    SimCameras cams;
    const QString f = cams.add("u", "ueye", "4102000001", 64, 48, false, 100);
    SimCameras::picture(f + "/a.png", QColor(90, 90, 90), 64, 48);
    // The variable goes in as device id 1 plus the flag that marks it as a device id, and comes
    // back as the camera handle used from then on.
    ueye::HIDS h = 1 | ueye::IS_USE_DEVICE_ID;
    ASSERT_EQ(ueye::is_InitCamera(&h, nullptr), 0);
    char* mem = nullptr;
    int id = 0;
    ASSERT_EQ(ueye::is_AllocImageMem(h, 64, 48, 8, &mem, &id), 0);
    ASSERT_EQ(ueye::is_SetImageMem(h, mem, id), 0);
    ueye::IS_SIZE_2D size{64, 48};
    ASSERT_EQ(ueye::is_AOI(h, ueye::IS_AOI_IMAGE_SET_SIZE, &size, sizeof size), 0);
    ASSERT_EQ(ueye::is_CaptureVideo(h, 1), 0);
    // No frame is handed over: the capture writes straight into the buffer, so the test watches
    // byte 100 (row 1, column 36) until the picture's grey appears.
    EXPECT_TRUE(testsupport::waitFor([&] { return uchar(mem[100]) == 90; }, 2000));
    // Video must stop before the memory is freed, or a later frame would be written into released
    // memory.
    ASSERT_EQ(ueye::is_StopLiveVideo(h, 0x4000), 0);
    EXPECT_EQ(ueye::is_FreeImageMem(h, mem, id), 0);
    EXPECT_EQ(ueye::is_ExitCamera(h), 0);
}
