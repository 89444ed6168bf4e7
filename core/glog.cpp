/*
 * Sets up two independent logs. GLog configures glog, opens a crash file in advance and prunes the
 * log folder. LogManager fixes the folder and file name of this run and then installs
 * outputMessage as Qt's message handler, which turns each message into a line of that file while
 * logging is enabled. The handler reads the static path and name, so they must be set before it is
 * installed.
 */
#include "core/glog.h"

#include "core/wizardpara.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTextStream>

#include <glog/logging.h>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The crash writer runs inside a signal handler, where glog's own locks and the heap may be in any
// state, so it only writes to a descriptor opened beforehand.
std::atomic<int> gCrashFd{-1};

void failureWriter(const char* data, size_t size) { SignalHandle(data, int(size)); }
}  // namespace

GLog::GLog(const std::string& dir, char** argv, QObject* parent)
{
    Q_UNUSED(parent);
    // The folder is set before InitGoogleLogging so that the first log file already lands there. A
    // buffer time of 0 seconds keeps messages from waiting in memory, and the size limit counts
    // megabytes.
    FLAGS_log_dir = dir;
    FLAGS_logbufsecs = 0;
    FLAGS_max_log_size = 100;
    FLAGS_stop_logging_if_full_disk = true;
    FLAGS_logtostderr = false;
    google::SetLogFilenameExtension("log");
    FLAGS_logtostderr = false;
    google::InitGoogleLogging(argv && argv[0] ? argv[0] : "clearmould");
    const std::string crash = dir + "/crash.log";
    // O_APPEND keeps the reports already in the file. If the open fails, the descriptor is -1 and
    // SignalHandle drops the report.
    gCrashFd = ::open(crash.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    google::InstallFailureSignalHandler();
    google::InstallFailureWriter(&failureWriter);
    PruneDir(QString::fromStdString(dir), 49);
}

GLog::~GLog() { google::ShutdownGoogleLogging(); }

void GLog::PruneDir(const QString& dir, int keep)
{
    // QDir::Time sorts the newest first, so the oldest file is last: of 52 files with `keep` 49,
    // the last three go. The entry leaves the list even if its removal fails, which guarantees
    // that the loop ends.
    QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::System | QDir::Hidden, QDir::Time);
    while (files.size() > keep) {
        QFile::remove(files.last().absoluteFilePath());
        files.removeLast();
    }
}

void GLog::Flush() { google::FlushLogFiles(google::GLOG_INFO); }

void SignalHandle(const char* data, int size)
{
    const int fd = gCrashFd.load();
    if (fd < 0 || size <= 0)
        return;
    // write() may be called inside a signal handler, unlike stdio or Qt file calls.
    ssize_t n = ::write(fd, data, size_t(size));
    (void)n;
}

LogManager* LogManager::__instance = nullptr;
QString LogManager::__CurTaskPath;
QString LogManager::__CurName;

LogManager::LogManager(QObject* parent) : QObject(parent)
{
    // The program directory is the working directory, as on the panel.
    __CurTaskPath = QDir::currentPath() + QStringLiteral("/RECORD/LOG");
    __CurName = platform::now().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral("_log.txt");
    QDir().mkpath(__CurTaskPath);
    qInstallMessageHandler(&LogManager::outputMessage);
    PruneOne(__CurTaskPath, 49);
}

void LogManager::PruneOne(const QString& dir, int keep)
{
    // Reversed puts the oldest file first. Removing one per start is enough to hold the number
    // steady, because a run uses a single file name.
    const QFileInfoList files =
        QDir(dir).entryInfoList({QStringLiteral("*_log.txt")}, QDir::Files, QDir::Time | QDir::Reversed);
    if (files.size() > keep)
        QFile::remove(files.first().absoluteFilePath());
}

void LogManager::outputMessage(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    // Messages that arrive while there is no parameter object are dropped, not stored for later.
    if (!gpWPara || gpWPara->useLog == 0)
        return;
    char level = 'I';
    switch (type) {
    case QtWarningMsg: level = 'W'; break;
    case QtCriticalMsg: level = 'E'; break;
    case QtFatalMsg: level = 'F'; break;
    default: level = 'I'; break;
    }
    const QString stamp = platform::now().toString(QStringLiteral("yyyy/MM/dd-HH:mm:ss.zzz"));
    // The three-argument arg() replaces all markers in one pass, so a "%1" inside the message
    // itself stays as it is.
    const QString line = QStringLiteral("[%1 %2] %3").arg(QString(QLatin1Char(level)), stamp, msg);

    // Qt calls the handler in the thread that logs, so the lock guards the shared file object and
    // keeps lines whole. The time is taken before the lock; lines of two threads can therefore
    // stand slightly out of order.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    static QFile file;
    const QString path = __CurTaskPath + QLatin1Char('/') + __CurName;
    if (file.fileName() != path) {
        file.close();
        file.setFileName(path);
    }
    // Tested for each message: if the file is deleted during the run, the open handle would go on
    // writing to a file without a name. Closing and reopening makes a new one with its version
    // line.
    if (!QFileInfo::exists(path)) {
        file.close();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QString first = QStringLiteral("create newlog version %1 %2\n")
                                  .arg(QLatin1String(kApplicationLogVersion), stamp);
        file.write(first.toUtf8());
    } else if (!file.isOpen()) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
    }
    file.write(line.toUtf8());
    file.write("\n");
    file.flush();
}
