#include "tests/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString diagnosticLogText(const QString& programDir)
{
    QString all;
    QDirIterator it(programDir + "/cnt_net/cnt_log_app", QDir::Files);
    while (it.hasNext())
        all += QString::fromUtf8(testsupport::readFile(it.next()));
    return all;
}

}  // namespace

TEST(Startup, StationStartsInAnEmptyProgramDirectoryAndKeepsRunning)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess station;
    station.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("CLEARMOULD_SERIAL");
    env.remove("CLEARMOULD_CAMERAS");
    env.remove("CLEARMOULD_LED");
    env.insert("CLEARMOULD_COMMAND_LOG", dir.filePath("RECORD/LOG/commands.log"));
    station.setProcessEnvironment(env);
    station.setProcessChannelMode(QProcess::MergedChannels);
    station.start(testsupport::buildDir() + "/clearmould", {});
    ASSERT_TRUE(station.waitForStarted(10000));

    EXPECT_TRUE(testsupport::waitFor(
        [&] { return diagnosticLogText(dir.path()).contains("2.5.0 release"); }, 20000))
        << diagnosticLogText(dir.path()).toStdString();
    // Still running its event loop.
    EXPECT_FALSE(station.waitForFinished(1500)) << station.readAll().toStdString();
    EXPECT_EQ(station.state(), QProcess::Running);
    EXPECT_TRUE(QDir(dir.filePath("RECORD/LOG")).exists());

    station.kill();
    station.waitForFinished(5000);
}
