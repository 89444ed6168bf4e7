/*
 * Runs the built clearmould program as a child process in a temporary directory and judges it from
 * outside: by its exit code, by rows read with the sqlite3 tool and by the files it leaves. A test
 * prepares the directory with make-program-dir or leaves it empty, may spoil or lock a database,
 * and then starts the station. runToEnd serves starts that must end by themselves with a recorded
 * reboot, expectRunsOn those that must report ready and stay up. The directory carries the state
 * from one start to the next, so the order of starts and file checks within a test matters.
 */
#include "tests/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The station's clock in these runs: a fixed day, so no run meets a midnight it did not choose.
const char* const kStationClock = "2031-05-06T12:00:00";

// Starts build/clearmould in `dir` without any simulated hardware; modal questions are answered.
void startStation(QProcess& station, const QString& dir)
{
    // The station gets no arguments, so the working directory is what ties a run to `dir`.
    station.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The environment is inherited from whoever runs the tests, so hardware settings from that
    // shell have to be taken out, not merely left unset here.
    env.remove("CLEARMOULD_SERIAL");
    env.remove("CLEARMOULD_CAMERAS");
    env.remove("CLEARMOULD_LED");
    env.insert("CLEARMOULD_DIALOG_ANSWER", "yes");
    env.insert("CLEARMOULD_CLOCK", kStationClock);
    // The tests count the "reboot" lines in this file, so it lies inside the run's own directory
    // and disappears with it.
    env.insert("CLEARMOULD_COMMAND_LOG", QDir(dir).filePath("RECORD/LOG/commands.log"));
    station.setProcessEnvironment(env);
    station.setProcessChannelMode(QProcess::MergedChannels);
    // start() returns before the process is up; callers have to follow it with waitForStarted().
    station.start(testsupport::buildDir() + "/clearmould", {});
}

// True only if the tool ends within 30 s, normally and with code 0. The exit status is checked
// before the code because the code means nothing after a crash.
bool makeProgramDir(const QString& dir)
{
    QProcess tool;
    tool.start(testsupport::buildDir() + "/make-program-dir", {dir});
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Output of the sqlite3 command-line tool on a database.
QString sqlite(const QString& db, const QString& sql)
{
    // Failure is not reported separately: a missing table or a timeout just yields whatever
    // reached standard output, often nothing. Polling callers rely on this, reading it as "not
    // there yet". Trimming turns "27\n" into "27", so results compare directly with literals.
    QProcess p;
    p.start("sqlite3", {db, sql});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Runs the station to its end (a recorded reboot); returns its exit code.
int runToEnd(const QString& dir, QByteArray* output)
{
    // A failed start, a timeout and a crash all return -1, which cannot be mistaken for the
    // expected code 3. `output` is filled only if the process ended within its time.
    QProcess station;
    startStation(station, dir);
    if (!station.waitForStarted(10000) || !station.waitForFinished(30000)) {
        station.kill();
        // Waiting after the kill lets the process be gone before the QProcess object is destroyed.
        station.waitForFinished(5000);
        return -1;
    }
    *output = station.readAll();
    return station.exitStatus() == QProcess::NormalExit ? station.exitCode() : -1;
}

// Starts the station, checks that it comes up and keeps running, and stops it.
void expectRunsOn(const QString& dir)
{
    QProcess station;
    startStation(station, dir);
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with its next
    // line.
    ASSERT_TRUE(station.waitForStarted(10000));
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return sqlite(dir + "/RECORD.db", "SELECT remarks FROM RECORD").contains("The system is ready"); },
        20000))
        << station.readAll().toStdString();
    // The sense is inverted: waitForFinished() returning false after 1.5 s is the good case, since
    // the process has not ended.
    EXPECT_FALSE(station.waitForFinished(1500)) << station.readAll().toStdString();
    // waitForFinished() also returns false for a process that had already ended, so the state has
    // to be checked as well.
    EXPECT_EQ(station.state(), QProcess::Running);
    station.kill();
    station.waitForFinished(5000);
}

}  // namespace

TEST(Startup, StationStartsInALaidOutProgramDirectoryAndKeepsRunning)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(makeProgramDir(dir.path()));
    EXPECT_EQ(sqlite(dir.filePath("PARAM.db"), "SELECT count(*) FROM sysparam"), "27");
    // The pattern matches one digit from 0 to 7, so a count of 8 means cammer0 to cammer7 are all
    // there.
    EXPECT_EQ(sqlite(dir.filePath("PARAM.db"),
                     "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name GLOB 'cammer[0-7]'"),
              "8");
    EXPECT_TRUE(QFile::exists(dir.filePath("images/background.png")));

    QProcess station;
    startStation(station, dir.path());
    ASSERT_TRUE(station.waitForStarted(10000));
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return testsupport::diagnosticLog(dir.path()).contains("2.5.0 release"); }, 20000))
        << testsupport::diagnosticLog(dir.path()).toStdString();
    // sqlite3 prints one line per row; the multiline option lets ^ and $ match at each of them, so
    // the ready remark must fill a whole row but need not be the first.
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            return sqlite(dir.filePath("RECORD.db"), "SELECT remarks FROM RECORD")
                .contains(QRegularExpression("^The system is ready, there is \\d+ cameras$",
                                             QRegularExpression::MultilineOption));
        },
        20000))
        << sqlite(dir.filePath("RECORD.db"), "SELECT * FROM RECORD").toStdString();
    // Still running its event loop, no reboot asked for.
    EXPECT_FALSE(station.waitForFinished(1500)) << station.readAll().toStdString();
    EXPECT_EQ(station.state(), QProcess::Running);
    EXPECT_FALSE(testsupport::readFile(dir.filePath("RECORD/LOG/commands.log")).contains("reboot"));
    // "Use Log" is on in the factory settings: this run's application log.
    const QStringList logs = QDir(dir.filePath("RECORD/LOG")).entryList({"*_log.txt"}, QDir::Files);
    // Has to be an ASSERT: logs.first() below needs a non-empty list.
    ASSERT_EQ(logs.size(), 1);
    // A name such as 20310506_120000_log.txt matches: eight digits, six digits and the fixed
    // ending.
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{6}_log\\.txt$").match(logs.first()).hasMatch()) << logs.first().toStdString();
    // The first ten characters of the clock are "2031-05-06"; the whole file is compared, so it
    // may hold nothing else, not even a line end.
    EXPECT_EQ(testsupport::readFile(dir.filePath("time.txt")), QByteArray(kStationClock).left(10));

    station.kill();
    station.waitForFinished(5000);
}

TEST(Startup, InAnEmptyDirectoryTheFactoryFilesAreMadeAndThePanelReboots)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray output;
    EXPECT_EQ(runToEnd(dir.path(), &output), 3) << output.toStdString();
    // filter() keeps the lines containing "reboot". Comparing with a one-element list checks both
    // that there is exactly one and that it has no further text.
    EXPECT_EQ(testsupport::readLines(dir.filePath("RECORD/LOG/commands.log")).filter("reboot"), QStringList{"reboot"});
    for (const char* f : {"PARAM.db", "SN.db"})
        EXPECT_EQ(testsupport::readFile(dir.filePath(f)), testsupport::readFile(dir.filePath(QString("paraGroup/default/") + f)))
            << f;
    // Has to be compared before the next start, because a station that comes up writes its ready
    // remark into RECORD.db and the two files then differ.
    EXPECT_EQ(testsupport::readFile(dir.filePath("RECORD.db")), testsupport::readFile(dir.filePath("RECORDNULL.db")));
    EXPECT_EQ(sqlite(dir.filePath("PARAM.db"), "SELECT count(*) FROM sysparam"), "27");

    // The next start runs on.
    expectRunsOn(dir.path());
    // The log still holds the line of the first start, so a single entry shows that the second
    // start added none.
    EXPECT_EQ(testsupport::readLines(dir.filePath("RECORD/LOG/commands.log")).filter("reboot"), QStringList{"reboot"});
}

TEST(Startup, ADamagedParameterFileIsReplacedByTheFactoryCopy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(makeProgramDir(dir.path()));
    // The bytes may stay uninitialized because the loop below writes each of them.
    QByteArray junk(8192, Qt::Uninitialized);
    for (char& c : junk)
        c = char(QRandomGenerator::global()->generate());
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("PARAM.db"), junk));

    QByteArray output;
    EXPECT_EQ(runToEnd(dir.path(), &output), 3) << output.toStdString();
    EXPECT_EQ(testsupport::readLines(dir.filePath("RECORD/LOG/commands.log")).filter("reboot"), QStringList{"reboot"});
    EXPECT_EQ(testsupport::readFile(dir.filePath("PARAM.db")), testsupport::readFile(dir.filePath("paraGroup/default/PARAM.db")));
    // The unusable file must be set aside byte for byte, not just overwritten by the factory copy.
    EXPECT_EQ(testsupport::readFile(dir.filePath("PARAM.db.damaged")), junk);

    expectRunsOn(dir.path());
}

TEST(Startup, RowsAnOlderParameterFileLacksAreAddedAtStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(makeProgramDir(dir.path()));
    // Leaves 25 of the 27 rows, so the final count of 27 shows that both came back, and the value
    // check shows what system9 is filled with.
    sqlite(dir.filePath("PARAM.db"), "DELETE FROM sysparam WHERE name IN ('system9', 'system12')");
    expectRunsOn(dir.path());
    // Twenty zeros separated by single blanks: nineteen times "0 " and a last "0" without a blank,
    // since sqlite() trims the end.
    EXPECT_EQ(sqlite(dir.filePath("PARAM.db"), "SELECT value FROM sysparam WHERE name = 'system9'"),
              QString("0 ").repeated(19) + "0");
    EXPECT_EQ(sqlite(dir.filePath("PARAM.db"), "SELECT count(*) FROM sysparam"), "27");
}

TEST(Startup, ADamagedFactoryCopyIsMadeAnewSoOneRebootIsEnough)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(makeProgramDir(dir.path()));
    // The two files get different contents, so the checks below would notice if the kept copies
    // were swapped or one was written over the other.
    const QByteArray junk = QByteArray(8192, '\x5a') + "not a database";
    const QByteArray factoryJunk = QByteArray(8192, '\x33') + "not a factory copy";
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("PARAM.db"), junk));
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("paraGroup/default/PARAM.db"), factoryJunk));

    QByteArray output;
    EXPECT_EQ(runToEnd(dir.path(), &output), 3) << output.toStdString();
    // Equality of the two files alone would also hold if both were useless; counting the rows
    // first proves that the new factory copy is a readable database.
    EXPECT_EQ(sqlite(dir.filePath("paraGroup/default/PARAM.db"), "SELECT count(*) FROM sysparam"), "27");
    EXPECT_EQ(testsupport::readFile(dir.filePath("PARAM.db")), testsupport::readFile(dir.filePath("paraGroup/default/PARAM.db")));
    EXPECT_EQ(testsupport::readFile(dir.filePath("PARAM.db.damaged")), junk);
    EXPECT_EQ(testsupport::readFile(dir.filePath("paraGroup/default/PARAM.db.damaged")), factoryJunk);

    // The next start runs on: no reboot loop, and the kept copy is still the operator's file.
    expectRunsOn(dir.path());
    EXPECT_EQ(testsupport::readLines(dir.filePath("RECORD/LOG/commands.log")).filter("reboot"), QStringList{"reboot"});
    // A second start must not replace the kept file with something newer.
    EXPECT_EQ(testsupport::readFile(dir.filePath("PARAM.db.damaged")), junk);
}

TEST(Startup, AParameterFileHeldByAnotherProgramIsWaitedForAndKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(makeProgramDir(dir.path()));
    // An operator's setting that a factory copy would not have.
    sqlite(dir.filePath("PARAM.db"), "UPDATE sysparam SET value = '4321' WHERE name = 'exposeTime'");
    // Reading the value back proves that the update took effect; without it the final comparison
    // could pass on an untouched factory value.
    const QString before = sqlite(dir.filePath("PARAM.db"), "SELECT value FROM sysparam WHERE name = 'exposeTime'");
    ASSERT_TRUE(before.startsWith("4321"));

    // The lock is taken before the station starts, so the station already meets it on its first
    // access to the file.
    testsupport::DatabaseLock lock(dir.filePath("PARAM.db"));
    ASSERT_TRUE(lock.held);
    QProcess station;
    startStation(station, dir.path());
    ASSERT_TRUE(station.waitForStarted(10000));
    // Far past the 5 s a lock was waited for before the file was taken for damaged.
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return testsupport::diagnosticLog(dir.path()).contains("PARAM.db is in use by another program"); }, 20000))
        << station.readAll().toStdString();
    EXPECT_FALSE(station.waitForFinished(7000)) << "it keeps waiting: " << station.readAll().toStdString();
    // Checked while the lock is still held: a file in use must not be set aside as damaged.
    EXPECT_FALSE(QFile::exists(dir.filePath("PARAM.db.damaged")));
    // The station can only become ready after this, so the wait for the ready remark has to
    // follow.
    lock.release();

    EXPECT_TRUE(testsupport::waitFor(
        [&] { return sqlite(dir.filePath("RECORD.db"), "SELECT remarks FROM RECORD").contains("The system is ready"); },
        30000))
        << station.readAll().toStdString();
    EXPECT_EQ(station.state(), QProcess::Running);
    station.kill();
    station.waitForFinished(5000);
    // The operator's value is still there, so the file was neither replaced by the factory copy
    // nor reset after the wait.
    EXPECT_EQ(sqlite(dir.filePath("PARAM.db"), "SELECT value FROM sysparam WHERE name = 'exposeTime'"), before);
    EXPECT_FALSE(QFile::exists(dir.filePath("PARAM.db.damaged")));
    EXPECT_FALSE(testsupport::readFile(dir.filePath("RECORD/LOG/commands.log")).contains("reboot"));
}
