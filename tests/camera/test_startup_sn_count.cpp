// Start-up with more cameras than are bound by serial number: the station asks whether to clear
// the binding; yes clears it, closes the databases and asks for a reboot, and construction goes on
// with the cameras opened by the old binding.
#include "tests/camera/simcameras.h"

#include "camera/camera_api.h"
#include "camera/cameracore.h"
#include "camera/cameraloss.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "platform/commandrunner.h"
#include "tests/testsupport.h"
#include "widgets/dialogseam.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

QString Sqlite(const QString& db, const QString& sql)
{
    QProcess p;
    p.start("sqlite3", {"-cmd", ".timeout 5000", db, sql});  // waits while the station writes
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST(StartupSerialCount, TheQuestionIsAskedAndYesClearsTheBindingAndReboots)
{
    ASSERT_TRUE(testsupport::makeProgramDir());
    if (!pMutexIO)
        CreateProcessMutexes();
    SimCameras cams;
    for (const char* serial : {"MVCOUNT01", "MVCOUNT02", "MVCOUNT03"})
        cams.add(QString("cam_%1").arg(serial), "mindvision", serial, 640, 480, false, 30);
    // Two cameras bound (slot 1 to the first listed, slot 0 to the second), three found.
    Sqlite("SN.db", "UPDATE sysparam SET value = 'MVCOUNT02' WHERE name = 'serialNB0'");
    Sqlite("SN.db", "UPDATE sysparam SET value = 'MVCOUNT01' WHERE name = 'serialNB1'");
    auto* runner = new platform::MemoryRunner;
    auto previous = platform::setRunner(std::unique_ptr<platform::CommandRunner>(runner));
    dialogseam::answered().clear();
    dialogseam::queueAnswer(dialogseam::Answer::Yes);

    new MoJuWizard;

    EXPECT_EQ(dialogseam::answered(), QStringList{gaLanStr[360][gLan]});
    EXPECT_EQ(runner->lines.filter("reboot"), QStringList{"reboot"});
    EXPECT_EQ(Sqlite("SN.db", "SELECT group_concat(value, ',') FROM (SELECT value FROM sysparam WHERE name LIKE "
                              "'serialNB%' ORDER BY name)"),
              "0,0,0,0,0,0,0,0");
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(Sqlite("RECORD.db", QString("SELECT count(*) FROM RECORD WHERE remarks = 'Save SN %1: 0'").arg(n)), "1");
    // Construction went on with this run's cameras, opened by the binding read at start.
    ASSERT_EQ(numCamera, 3);
    EXPECT_EQ(CameraCore::Slot(0)->CameraSerialText(), "MVCOUNT02");
    EXPECT_EQ(CameraCore::Slot(1)->CameraSerialText(), "MVCOUNT01");
    EXPECT_EQ(CameraCore::Slot(2)->CameraSerialText(), "MVCOUNT03");
    platform::setRunner(std::move(previous));
    // The grab threads end before the simulated bus goes with the program's statics.
    gpWin->StopCycle();
    for (int slot = 0; slot < 8; ++slot)
        if (CameraCore* c = CameraCore::Slot(slot)) {
            c->CameraStop();
            c->CameraClose();
        }
}
