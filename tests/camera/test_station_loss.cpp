// The whole station with two simulated MindVision cameras and the IO board simulator: pulling a
// camera's cable (the `unplugged` marker) is recorded and shown, and holds the machine (output 0 on,
// on the board itself); plugging it back brings the cameras back within the restart period with
// their frames flowing again, twenty times over, without a leaked thread, handle or descriptor and
// without a stuck state.
#include "tests/camera/simcameras.h"

#include "camera/camera_api.h"
#include "camera/cameracore.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "run/controlport.h"
#include "run/iothread.h"
#include "tests/run/simstation.h"
#include "tests/testsupport.h"
#include "widgets/warnbox.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <gtest/gtest.h>

namespace {

constexpr int kRestartMs = 100;

int Threads()
{
    for (const QByteArray& line : testsupport::readFile("/proc/self/status").split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

int Descriptors() { return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

QStringList Records() { return testsupport::recordRemarks(gpWin->dbRecord); }

quint64 Frames(int slot)
{
    QMutexLocker l(pMutex[slot]);
    return gFrameSeq[slot];
}

// The word published to the IO thread.
int Published()
{
    QMutexLocker lock(pMutexIO);
    return gDataOut;
}

SimStation gStation;

// The outputs the board has been set to, as it reports them itself ("status"); -1 without an answer.
int BoardOutputs()
{
    gStation.board->proc.readAllStandardOutput();
    gStation.board->Send("status");
    QByteArray line;
    testsupport::waitFor(
        [&] {
            while (gStation.board->proc.canReadLine()) {
                line = gStation.board->proc.readLine();
                if (line.startsWith("status outputs 0x"))
                    return true;
            }
            return false;
        },
        3000);
    bool ok = false;
    const int v = line.startsWith("status outputs 0x") ? line.mid(17, 3).toInt(&ok, 16) : -1;
    return ok ? v : -1;
}

class StationLoss : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(gStation.Start(QStringLiteral("MVLOSS"), 50, kRestartMs, QStringLiteral("board.log")));
        cams = gStation.cams;
        new MoJuWizard;
    }
    static void TearDownTestSuite()
    {
        gStation.Stop();
    }
    static SimCameras* cams;
};

SimCameras* StationLoss::cams = nullptr;

}  // namespace

TEST_F(StationLoss, APulledCameraIsRecordedShownAndHeldThenBackWithItsFramesTwentyTimes)
{
    ASSERT_EQ(gCameraID, MAKER_MINDVISION);
    ASSERT_EQ(numCamera, 2);
    ASSERT_TRUE(testsupport::waitFor([] { return Frames(0) > 0 && Frames(1) > 0; }, 5000));
    // Start-up: the MindVision SDK's version is recorded and the capture speed applied.
    EXPECT_TRUE(Records().contains("2.1.0.sim")) << Records().join('\n').toStdString();
    EXPECT_TRUE(simcam::SimBus::instance().journalFor("MVLOSS1").contains("CameraSetFrameSpeed 12"));
    const QString warning = gaLanStr[39][gLan];
    ASSERT_TRUE(testsupport::waitFor([] { return gpControlIO->LinkHealthy(); }, 5000)) << "the IO board answers";
    int threads = -1, descriptors = -1;
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        // The machine runs free: output 0 off, on the board too.
        gpControlIO->IOSetOut(0, 0);
        gpControlIO->IOFlashOut();
        const bool wire = round <= 3;  // the board is asked in the first rounds
        if (wire) {
            ASSERT_TRUE(testsupport::waitFor([] { return (BoardOutputs() & 1) == 0; }, 5000));
        }

        cams->unplug(round % 2 ? "cam1" : "cam2", true);
        const QString lost = gaLanStr[332][gLan].arg(round).arg(1);  // named by the first slot checked
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return Records().contains(lost) && gpWarnBox->isVisible() && gpWarnBox->Text() == warning; }, 5000))
            << Records().join('\n').toStdString();
        EXPECT_EQ(Published() & 1, 1) << "the machine is held: output 0 on in the word the IO thread sends";
        if (wire) {
            EXPECT_TRUE(testsupport::waitFor([] { return (BoardOutputs() & 1) == 1; }, 5000)) << "and on the board";
        }
        EXPECT_TRUE(AnyCameraLost());
        EXPECT_FALSE(gpWin->cameraOpened[0] || gpWin->cameraOpened[1]);

        const quint64 f0 = Frames(0), f1 = Frames(1);
        cams->unplug(round % 2 ? "cam1" : "cam2", false);
        ASSERT_TRUE(testsupport::waitFor(
            [&] { return int(Records().count("Camera Restart")) == round && !gpWarnBox->isVisible(); }, 10000));
        EXPECT_TRUE(gpWin->cameraOpened[0] && gpWin->cameraOpened[1]);
        ASSERT_TRUE(testsupport::waitFor([&] { return Frames(0) >= f0 + 3 && Frames(1) >= f1 + 3; }, 5000))
            << "frames flow again";
        const qint64 now = CameraClockMs();
        EXPECT_TRUE(testsupport::waitFor([&] { return CameraFresh(0, now) && CameraFresh(1, now); }, 3000));
        EXPECT_FALSE(AnyCameraLost());
        EXPECT_EQ(gisLost, 0);
        EXPECT_FALSE(gpWin->cameraFault.load());
        if (round == 2) {
            threads = Threads();
            descriptors = Descriptors();
        }
    }
    EXPECT_EQ(gLost, 20);
    EXPECT_EQ(simcam::SimBus::instance().openHandles(), 2) << "one handle per camera, none left over";
    EXPECT_LE(Threads(), threads + 1) << "no grab thread left behind";
    EXPECT_LE(Descriptors(), descriptors + 2);
    // The serial numbers of the cameras are the ones they had.
    EXPECT_EQ(CameraCore::Slot(0)->CameraSerialText(), "MVLOSS1");
    EXPECT_EQ(CameraCore::Slot(1)->CameraSerialText(), "MVLOSS2");
}
