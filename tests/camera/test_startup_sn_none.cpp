// Start-up without a camera: the station asks whether to drop the serial-number binding; no keeps
// it, and the station runs with four camera views.
#include "camera/camera_api.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "platform/commandrunner.h"
#include "tests/testsupport.h"
#include "widgets/dialogseam.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Runs the sqlite3 program as a separate process and returns its trimmed standard output. An
// UPDATE yields an empty string, and so does a failed start or an SQL error, so a broken query
// shows up only where a value is compared.
QString Sqlite(const QString& db, const QString& sql)
{
    QProcess p;
    p.start("sqlite3", {"-cmd", ".timeout 5000", db, sql});  // waits while the station writes
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST(StartupSerialNone, TheQuestionIsAskedAndNoKeepsTheBinding)
{
    ASSERT_TRUE(testsupport::makeProgramDir());
    if (!pMutexIO)
        CreateProcessMutexes();
    qunsetenv("CLEARMOULD_CAMERAS");
    // The binding must be in the database before the wizard is built, because start-up reads it
    // into gSerialNB.
    Sqlite("SN.db", "UPDATE sysparam SET value = 'MVNONE001' WHERE name = 'serialNB0'");
    // The raw pointer stays usable for reading the recorded lines after ownership moves to
    // setRunner, until the previous runner is put back at the end.
    auto* runner = new platform::MemoryRunner;
    auto previous = platform::setRunner(std::unique_ptr<platform::CommandRunner>(runner));
    dialogseam::answered().clear();
    dialogseam::queueAnswer(dialogseam::Answer::No);

    new MoJuWizard;

    EXPECT_EQ(dialogseam::answered(), QStringList{gaLanStr[134][gLan]}) << "one question, not the count's";
    EXPECT_EQ(Sqlite("SN.db", "SELECT value FROM sysparam WHERE name = 'serialNB0'"), "MVNONE001");
    EXPECT_EQ(QString::fromLatin1(gSerialNB[0]), "MVNONE001");
    EXPECT_TRUE(runner->lines.filter("reboot").isEmpty());
    EXPECT_EQ(gCameraID, MAKER_NONE);
    EXPECT_EQ(numCamera, 4);
    EXPECT_EQ(Sqlite("RECORD.db", "SELECT count(*) FROM RECORD WHERE remarks LIKE 'Save SN%'"), "0");
    platform::setRunner(std::move(previous));
}
