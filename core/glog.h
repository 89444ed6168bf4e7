#pragma once
// The two logs of the station: the diagnostic log (glog, ./cnt_net/cnt_log_app/) and the
// application log (every Qt message, one file per run in RECORD/LOG of the program directory,
// written only while "Use Log" is on).
#include <QObject>
#include <QString>
#include <string>

class GLog {
public:
    // Sets glog up to write into `dir` and prunes that folder to the 49 newest files.
    GLog(const std::string& dir, char** argv, QObject* parent);
    ~GLog();
    // Deletes the oldest files of `dir` until at most `keep` remain (every file counts).
    static void PruneDir(const QString& dir, int keep);
    // Writes everything buffered to the files (before the process ends without destructors).
    static void Flush();
};

// glog's failure writer: called from the crash signal handler with pieces of the report.
void SignalHandle(const char* data, int size);

class LogManager : public QObject {
    Q_OBJECT
public:
    explicit LogManager(QObject* parent = nullptr);
    ~LogManager() override = default;

    static void outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg);
    // Keeps the newest `keep` "*_log.txt" files: deletes the oldest one when more are present.
    static void PruneOne(const QString& dir, int keep);

    static LogManager* __instance;
    static QString __CurTaskPath;
    static QString __CurName;
};

// The version texts the logs carry.
inline constexpr const char* kDiagnosticVersion = "2.5.0";
inline constexpr const char* kApplicationLogVersion = "15.7.1.30";
