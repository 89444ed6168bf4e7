/*
 * Checks how log folders are pruned and how Qt messages reach the application log. The pruning
 * tests fill a folder with files of known age and look at which names remain: PruneDir cuts down
 * to the limit in one call, while PruneOne removes a single file. The last test drives the message
 * handler through gpWPara->useLog, reading the file back after each step. Its steps build on each
 * other, since the handler, LogManager::__instance and gpWPara are shared by the whole process.
 */
#include "core/glog.h"
#include "core/wizardpara.h"
#include "tests/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Makes `n` files named by `pattern` in `dir`, the i-th one i hours old (file 0 the newest).
void makeAgedFiles(const QString& dir, const QString& pattern, int n)
{
    QDir().mkpath(dir);
    // Read once, so that the files are exactly one hour apart.
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < n; ++i) {
        // Zero padding to three digits makes name order equal age order: file 7 becomes
        // "old007.log".
        const QString path = QDir(dir).filePath(pattern.arg(i, 3, 10, QLatin1Char('0')));
        testsupport::writeFile(path, "x");
        QFile f(path);
        // setFileTime needs an open file, and the time is set after the content is written because
        // writing would renew it.
        f.open(QIODevice::ReadWrite);
        f.setFileTime(now.addSecs(-3600 * i), QFileDevice::FileModificationTime);
    }
}

QStringList names(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

}  // namespace

TEST(Logs, DiagnosticFolderIsPrunedToTheNewest49)
{
    const QString dir = QDir::current().filePath("diag");
    makeAgedFiles(dir, "old%1.log", 60);
    GLog::PruneDir(dir, 49);
    const QStringList left = names(dir);
    ASSERT_EQ(left.size(), 49);
    // Files 000 to 048 are the 49 newest; 049 to 059 are gone.
    EXPECT_EQ(left.first().toStdString(), "old000.log");
    EXPECT_EQ(left.last().toStdString(), "old048.log");
}

TEST(Logs, ApplicationLogPruningDeletesOnlyTheOldestOne)
{
    const QString dir = QDir::current().filePath("applog");
    makeAgedFiles(dir, "2024%1_log.txt", 60);
    testsupport::writeFile(QDir(dir).filePath("commands.log"), "other files are left alone");
    LogManager::PruneOne(dir, 49);
    const QStringList left = names(dir);
    // 60 logs and commands.log make 61 files, less the one deleted.
    EXPECT_EQ(left.size(), 60);
    EXPECT_FALSE(left.contains("2024059_log.txt"));
    EXPECT_TRUE(left.contains("commands.log"));
}

// The handler is process-wide, so one test follows a whole run: off, on, line format, threads.
TEST(Logs, MessagesAreWrittenOnlyWhileUseLogIsOn)
{
    WizardPara para;
    // The handler reads useLog through this pointer to a local, so it must be detached before the
    // test returns.
    gpWPara = &para;
    para.useLog = 0;
    LogManager::__instance = new LogManager;
    const QString file = LogManager::__CurTaskPath + "/" + LogManager::__CurName;
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{6}_log\\.txt$").match(LogManager::__CurName).hasMatch());
    EXPECT_EQ(LogManager::__CurTaskPath, QDir::currentPath() + "/RECORD/LOG");

    qDebug("dropped");
    EXPECT_FALSE(QFile::exists(file));

    para.useLog = 1;
    qWarning("camera %d lost", 2);
    QStringList lines = testsupport::readLines(file);
    // The first message after switching on creates the file, which puts the version line ahead of
    // it.
    ASSERT_EQ(lines.size(), 2);
    const QString stamp = "\\d{4}/\\d{2}/\\d{2}-\\d{2}:\\d{2}:\\d{2}\\.\\d{3}";
    EXPECT_TRUE(QRegularExpression("^create newlog version 15\\.7\\.1\\.30 " + stamp + "$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression("^\\[W " + stamp + "\\] camera 2 lost$").match(lines[1]).hasMatch())
        << lines[1].toStdString();

    // Lines from several threads never interleave.
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t)
        threads << QThread::create([t] {
            for (int i = 0; i < 200; ++i)
                qCritical("thread %d line %d end", t, i);
        });
    for (QThread* t : threads)
        t->start();
    for (QThread* t : threads) {
        // All threads must have finished before the file is read and the objects are deleted.
        t->wait();
        delete t;
    }
    lines = testsupport::readLines(file);
    EXPECT_EQ(lines.size(), 2 + 800);
    const QRegularExpression whole("^\\[E " + stamp + "\\] thread \\d line \\d+ end$");
    for (int i = 2; i < lines.size(); ++i)
        ASSERT_TRUE(whole.match(lines[i]).hasMatch()) << lines[i].toStdString();

    // A file deleted while running is made anew, with its first line.
    QFile::remove(file);
    qInfo("again");
    lines = testsupport::readLines(file);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("create newlog version"));

    para.useLog = 0;
    // The handler goes first; a message arriving after the pointer is cleared would otherwise
    // still reach it.
    qInstallMessageHandler(nullptr);
    gpWPara = nullptr;
}
