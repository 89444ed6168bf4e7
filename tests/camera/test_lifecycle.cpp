// Camera lifecycle: open by serial number or position, exclusive open, trigger mode, start, stop
// and close, with the calls and values the stand-ins journal.
#include "tests/camera/camerafixture.h"

#include <QThread>

namespace {

// Matches a whole journal line, arguments included, wherever it stands in the list, so it proves
// that a call was made but not when.
bool HasEntry(const QStringList& journal, const QString& entry) { return journal.contains(entry); }

}  // namespace

// Tries all eight slots with two cameras found. A slot with no camera must end without a thread,
// and starting it anyway must return 0 instead of failing on the missing thread.
TEST_F(CameraTest, SlotsBeyondTheCamerasFoundAreNeverOpened)
{
    cams.add("a", "daheng", "DH0000001", 1280, 1024);
    cams.add("b", "daheng", "DH0000002", 1280, 1024);
    Detect();
    ASSERT_EQ(gFindCamera, 2);
    // Drops what detection journaled, so the loop at the end judges just the lines written by the
    // opens and starts below.
    simcam::SimBus::instance().clearJournal();
    for (int slot = 0; slot < 8; ++slot)
        Open(slot);
    EXPECT_TRUE(host.opened[0]);
    EXPECT_TRUE(host.opened[1]);
    for (int slot = 2; slot < 8; ++slot) {
        EXPECT_FALSE(host.opened[slot]);
        EXPECT_EQ(cores[size_t(slot)]->cameraThread, nullptr);
        EXPECT_EQ(cores[size_t(slot)]->CameraStart(), 0);
    }
    // Only the two cameras and their list were touched.
    for (const QString& line : simcam::SimBus::instance().journal())
        EXPECT_TRUE(line.startsWith("DH0000001 ") || line.startsWith("DH0000002 ")) << line.toStdString();
}

TEST_F(CameraTest, DahengOpenAppliesBinningForTheHalvedSensor)
{
    cams.add("a", "daheng", "DH0000001", 2592, 1944);
    Detect();
    Open(0);
    ASSERT_TRUE(host.opened[0]);
    const QStringList j = Journal("DH0000001");
    // The last two sizes are the sensor halved: 2592 / 2 = 1296 and 1944 / 2 = 972.
    const QStringList want = {"GXSetInt 0x10000BBB 0",    "GXSetInt 0x100003F0 2",   "GXSetInt 0x100003F1 2",
                              "GXSetInt 0x100003F2 2",    "GXSetInt 0x100003F3 2",   "GXSetInt 0x100003EC 0",
                              "GXSetInt 0x100003ED 0",    "GXSetInt 0x100003EE 1296", "GXSetInt 0x100003EF 972",
                              "GXSetEnum 0x3000178A 1",   "GXSetBool 0x40001395 true"};
    // The whole run is compared from its first entry on, so a call that is missing, reordered or
    // slipped in between fails the test. The guard below catches a first entry that was not
    // journaled at all, where indexOf gives -1.
    const int from = int(j.indexOf("GXSetInt 0x10000BBB 0"));
    ASSERT_GE(from, 0) << j.join('\n').toStdString();
    EXPECT_EQ(j.mid(from, want.size()), want);
}

// The offsets split what the crop leaves over equally between both sides: (1280 - 1120) / 2 = 80
// and (1024 - 840) / 2 = 92.
TEST_F(CameraTest, DahengCropIsCentredOnTheSensor)
{
    // A sensor picture whose centre pixel region is bright: the 1120 x 840 crop must hold it in its
    // centre, which only happens when the offsets 80 and 92 were accepted.
    const QString f = cams.add("a", "daheng", "DH0000001", 1280, 1024, false, 50);
    QImage img(1280, 1024, QImage::Format_RGB888);
    img.fill(Qt::black);
    // Paints an 8 x 8 white square over columns 636 to 643 and rows 508 to 515; the rest of the
    // picture stays black.
    for (int y = 1024 / 2 - 4; y < 1024 / 2 + 4; ++y)
        for (int x = 1280 / 2 - 4; x < 1280 / 2 + 4; ++x)
            img.setPixelColor(x, y, Qt::white);
    img.save(f + "/scene.png");
    Detect();
    ASSERT_EQ(gImageW, 1120);
    CameraCore* c = Open(0);
    ASSERT_TRUE(host.opened[0]);
    const QStringList j = Journal("DH0000001");
    for (const char* e : {"GXSetInt 0x100003EE 1120", "GXSetInt 0x100003EF 840", "GXSetInt 0x100003EC 80",
                          "GXSetInt 0x100003ED 92"})
        EXPECT_TRUE(HasEntry(j, e)) << e << "\n" << j.join('\n').toStdString();
    ASSERT_EQ(c->CameraStart(), 1);
    ASSERT_TRUE(WaitFrames(0, 1, 3000));
    const QByteArray frame = Take(c);
    // The frame holds one byte per pixel, row after row. Crop pixel (560, 420) plus the offsets is
    // sensor pixel (640, 512), inside the white square. With offsets of 0 it would be sensor pixel
    // (560, 420), which is black.
    EXPECT_EQ(uchar(frame[(840 / 2) * 1120 + 1120 / 2]), 255);
    // Six columns to the left is sensor column 634, just outside the square that begins at 636, so
    // a picture that is white throughout cannot pass.
    EXPECT_EQ(uchar(frame[(840 / 2) * 1120 + 1120 / 2 - 6]), 0);
}

// Each row lists two cameras of one maker and binds a serial number to slot 0. A serial that is
// searched for must pick camera b; an empty one, "0" or one of 20 characters falls back to the
// position, which is camera a.
TEST_F(CameraTest, OpensByTheBoundSerialNumberOrByPosition)
{
    struct Row {
        const char* maker;
        QString serialA, serialB;
        QString bound;  // bound to slot 0
        bool byB;       // slot 0 gets camera b
    } rows[] = {
        {"daheng", "DH0000001", "DH0000002", "DH0000002", true},
        {"daheng", "DH0000001", "DH0000002", "0", false},
        {"ueye", "4102000001", "4102000002", "4102000002", true},
        // 20 characters: not searched for, by position.
        {"ueye", "41020000000000000001", "41020000000000000002", "41020000000000000002", false},
        {"mindvision", "MV0000001", "MV0000002", "MV0000002", true},
        {"mindvision", "MV0000001", "MV0000002", "", false},
        {"gige", "HK0000001", "HK0000002", "HK0000002", true},
        {"hikvision", "HK0000001", "HK0000002", "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.maker) + " " + r.bound.toStdString());
        simcam::SimBus::instance().reset();
        cams.add("a", r.maker, r.serialA, 1280, 1024);
        cams.add("b", r.maker, r.serialB, 1280, 1024);
        Detect();
        host.serials[0] = r.bound;
        // Cleared after detection, so a start command found below can come just from this row's
        // open and start.
        simcam::SimBus::instance().clearJournal();
        CameraCore* c = Open(0);
        ASSERT_TRUE(host.opened[0]);
        c->CameraStart();
        // The camera acquiring is the one the slot opened.
        const QStringList wanted = Journal(r.byB ? r.serialB : r.serialA);
        const QStringList other = Journal(r.byB ? r.serialA : r.serialB);
        // Looks for the start command of any of the four camera interfaces. It compares the
        // beginning of the line, because arguments or a result may follow the name.
        const auto started = [](const QStringList& j) {
            for (const QString& e : j)
                if (e.startsWith("GXSendCommand 0x70000BB9") || e.startsWith("is_CaptureVideo") ||
                    e.startsWith("CameraPlay") || e.startsWith("MV_CC_StartGrabbing"))
                    return true;
            return false;
        };
        EXPECT_TRUE(started(wanted)) << wanted.join('\n').toStdString();
        EXPECT_FALSE(started(other)) << other.join('\n').toStdString();
        // The core goes before the next row resets the bus. The opened flag is cleared by hand,
        // since one left true would satisfy the next row's assertion even if its open failed.
        cores.clear();
        host.opened[0] = false;
    }
}

// A bound serial that matches no camera is a failed open: slot 1 does not fall back to the camera
// at its position.
TEST_F(CameraTest, MindVisionRecordsTheOpenBySerialAndItsFailure)
{
    cams.add("a", "mindvision", "MV0000001", 1280, 1024);
    cams.add("b", "mindvision", "MV0000002", 1280, 1024);
    Detect();
    host.serials[0] = "MV0000002";
    host.serials[1] = "MV0000009";  // no listed camera carries it
    Open(0);
    Open(1);
    EXPECT_TRUE(host.opened[0]);
    EXPECT_FALSE(host.opened[1]);
    EXPECT_EQ(cores[1]->cameraThread, nullptr);
    // Compares the complete list, so an extra record or the opposite order fails as well.
    EXPECT_EQ(host.records, (QStringList{"Mind Open 1 = MV0000002", "Mind Fail = -1"}));
}

TEST_F(CameraTest, ACameraOpenElsewhereDoesNotOpenTwice)
{
    cams.add("a", "hikvision", "HK0000001", 640, 480);
    Detect();
    CameraCore* first = Open(0);
    ASSERT_TRUE(host.opened[0]);
    // A second view of the same slot (a restart that forgot to close, say) must fail, cleanly.
    FakeCameraHost other;
    // The second core reports to its own host, so its failure can be read there while
    // host.opened[0] still shows the first core's open.
    setCameraHost(&other);
    auto second = std::make_unique<CameraCore>(0);
    second->AllocateCameraBuffers();
    second->CameraOpen();
    EXPECT_FALSE(other.opened[0]);
    EXPECT_EQ(second->cameraThread, nullptr);
    EXPECT_EQ(second->hikHandle, nullptr);
    // The journal writes the failure after "!" as a signed decimal: 0x80000203 becomes
    // -2147483133.
    EXPECT_TRUE(Journal("HK0000001").contains(QString("MV_CC_OpenDevice 1 0 !%1").arg(int(0x80000203))));
    // The second core is destroyed while its host is still installed, and the fixture's host is
    // put back before the first core is used again. The other host is a local and must not stay
    // installed after this test ends.
    second.reset();
    setCameraHost(&host);
    // The refused second open must leave the first core able to start.
    EXPECT_EQ(first->CameraStart(), 1);
}

TEST_F(CameraTest, TriggerModeByMaker)
{
    // Set before the open, because the open itself sends the trigger mode to the camera.
    host.record.externalTrigger = 1;
    const QString fh = cams.add("h", "hikvision", "HK0000001", 64, 48, false, 100);
    Detect();
    CameraCore* c = Open(0);
    QStringList j = Journal("HK0000001");
    const int mode = int(j.indexOf("MV_CC_SetEnumValue TriggerMode 1"));
    ASSERT_GE(mode, 0) << j.join('\n').toStdString();
    // The source must follow the mode directly. value() gives an empty string past the end of the
    // list, so a journal that stops at the mode fails the comparison without a bad index.
    EXPECT_EQ(j.value(mode + 1), "MV_CC_SetEnumValue TriggerSource 0");
    // In trigger mode a frame comes only with a pulse on the line.
    c->CameraStart();
    QThread::msleep(500);
    EXPECT_EQ(Frames(0), 0u);
    simcam::SimBus::instance().trigger("HK0000001");
    EXPECT_TRUE(WaitFrames(0, 1, 2000));

    // Free run again when the setting is off.
    host.record.externalTrigger = 0;
    // Switches the running camera without a new start. Five frames in total, with a single pulse
    // given, show that it really runs free.
    c->CameraChangeTrig(false);
    EXPECT_TRUE(Journal("HK0000001").contains("MV_CC_SetEnumValue TriggerMode 0"));
    EXPECT_TRUE(WaitFrames(0, 5, 2000));
    // The core is destroyed while its simulated camera still exists; removing the camera and
    // resetting the bus come after.
    cores.clear();
    cams.remove("h");

    // Daheng cameras run free whatever the setting; at open the change is framed by stop and start.
    simcam::SimBus::instance().reset();
    // Switched on again because the part above turned it off; without this the Daheng check would
    // prove nothing about ignoring the setting. It stays on for the MindVision part, which
    // therefore expects mode 2.
    host.record.externalTrigger = 1;
    host.opened[0] = false;
    cams.add("d", "daheng", "DH0000001", 640, 480);
    Detect();
    Open(0);
    j = Journal("DH0000001");
    const int stop = int(j.indexOf("GXSendCommand 0x70000BBA"));
    ASSERT_GE(stop, 0) << j.join('\n').toStdString();
    EXPECT_EQ(j.mid(stop, 4), (QStringList{"GXSendCommand 0x70000BBA", "GXSetEnum 0x30000BB8 2", "GXSetEnum 0x30000BBD 0",
                                           "GXSendCommand 0x70000BB9"}));
    cores.clear();
    cams.remove("d");

    // MindVision: hardware trigger (2) or continuous (0).
    simcam::SimBus::instance().reset();
    host.opened[0] = false;
    cams.add("m", "mindvision", "MV0000001", 640, 480);
    Detect();
    Open(0);
    EXPECT_TRUE(Journal("MV0000001").contains("CameraSetTriggerMode 2"));
}

TEST_F(CameraTest, StartStopAndCloseLeaveExactlyOneLoopOrNone)
{
    cams.add("a", "mindvision", "MV0000001", 320, 240, false, 100);
    Detect();
    CameraCore* c = Open(0);
    ASSERT_TRUE(host.opened[0]);
    ASSERT_NE(c->cameraThread, nullptr);
    EXPECT_FALSE(c->cameraThread->isRunning());  // made by the open, started only by the start

    ASSERT_EQ(c->CameraStart(), 1);
    ASSERT_TRUE(WaitFrames(0, 3, 3000));
    c->CameraStop();
    // The test polls for the end of the thread and does not assume that the loop is over when
    // CameraStop returns.
    ASSERT_TRUE(testsupport::waitFor([&] { return c->cameraThread->isFinished(); }, 10000));
    // Read after the thread has finished, so a count that still moves in the next 200 ms would
    // mean that another loop is delivering frames.
    const quint64 stopped = Frames(0);
    QThread::msleep(200);
    EXPECT_EQ(Frames(0), stopped);
    {
        // The flag is shared with the grabbing side and is read under the slot's mutex.
        QMutexLocker l(pMutex[0]);
        EXPECT_TRUE(isImageFill[0]);  // the last frame waits for the cycle
    }

    // Stop and start back to back, as the frame-rate setting does: the loop always survives.
    for (int i = 0; i < 200; ++i) {
        c->CameraStop();
        // Rounds 0, 7, 14 and so on up to 196 pause briefly, 29 of the 200. The start thus meets
        // the old loop at different stages of its exit, not just immediately after the stop.
        if (i % 7 == 0)
            QThread::usleep(300);
        ASSERT_EQ(c->CameraStart(), 1);
    }
    EXPECT_TRUE(c->cameraThread->isRunning());
    // Counted from here, because frames from before the stops and starts would already satisfy a
    // fixed number.
    const quint64 before = Frames(0);
    EXPECT_TRUE(WaitFrames(0, before + 5, 3000));

    c->CameraStop();
    c->CameraClose();
    EXPECT_FALSE(host.opened[0]);
    EXPECT_EQ(c->cameraThread, nullptr);
    EXPECT_EQ(c->mindHandle, 0);
    // After the close there is no thread, so a start is refused with 0, as for a slot that was not
    // opened.
    EXPECT_EQ(c->CameraStart(), 0);
    // Released: the camera opens again.
    c->CameraOpen();
    EXPECT_TRUE(host.opened[0]);
}

TEST_F(CameraTest, TheCameraLessStationHasFourIdleSlots)
{
    Detect();
    ASSERT_EQ(gCameraID, MAKER_NONE);
    // Goes one slot past the four, to show that the fifth stays closed.
    for (int slot = 0; slot < 5; ++slot)
        Open(slot);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_TRUE(host.opened[slot]);
        ASSERT_NE(cores[size_t(slot)]->cameraThread, nullptr);
        EXPECT_EQ(cores[size_t(slot)]->CameraStart(), 1);
    }
    EXPECT_FALSE(host.opened[4]);
    QThread::msleep(400);
    // The starts succeeded and the loop still runs, yet no frame may be counted.
    EXPECT_EQ(Frames(0), 0u);
    EXPECT_TRUE(cores[0]->cameraThread->isRunning());
}

TEST_F(CameraTest, AViewDestroyedWhileGrabbingStopsItsThreadsFirst)
{
    for (const char* maker : {"daheng", "ueye", "mindvision", "hikvision"}) {
        SCOPED_TRACE(maker);
        simcam::SimBus::instance().reset();
        host.opened[0] = false;
        cams.add("a", maker, "SN0000001", 1280, 1024, false, 200);
        Detect();
        CameraCore* c = Open(0);
        ASSERT_TRUE(host.opened[0]);
        c->CameraStart();
        ASSERT_TRUE(WaitFrames(0, 1, 3000));
        cores.clear();  // no stop, no close: the destructor must do it
        // Zeroed once the core is gone: a grabbing thread that outlived it would raise the count
        // again during the 100 ms wait.
        gFrameSeq[0] = 0;
        QThread::msleep(100);
        EXPECT_EQ(Frames(0), 0u);
    }
}
