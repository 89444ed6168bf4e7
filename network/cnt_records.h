#pragma once
// The link's own records for the network client: the manual-stop record (when detection was
// stopped by hand, for how long, by whom) and the production statistics record (counts, rates,
// watch times, alarm durations and per camera, detection and ROI how often a ROI raised an alarm).
// Each is kept as the JSON text of its last message in ./cnt_net/data/. These classes hold, load
// and print them; CNT_Net refreshes and sends them.
#include "network/cnt_messages.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

struct cJSON;
class WizardPara;

// How loading a record file went.
enum class CNT_Load {
    NoFile,      // missing or unreadable: the record keeps its values
    NotJson,     // the file stays and is ignored
    Incomplete,  // a top-level key was missing: what came before it was taken, the file goes
    Complete
};

// Reads at most this much of a record file (a full statistics record is about 0.3 MB).
constexpr qint64 kCntRecordFileMax = 4 << 20;

class CNT_Path_ManualStop {
public:
    CNT_Path_ManualStop();

    // Takes the values of a record file's text.
    CNT_Load Load(const QByteArray& text);
    // A stop opens while detection is stopped and closes (adding its whole minutes) at the first
    // update while it runs; the operator of the settings becomes both operators.
    void Update(int runState, qint64 nowUtc, const std::string& operatorText);
    // The body of the manual-stop message (and of its file).
    QByteArray Json(const QString& host, int state) const;
    // Writes `size` bytes of `buf` as the whole file ./cnt_net/data/ManualStop.
    void SaveToFile(const char* buf, int size) const;

    bool complete = true;
    qint64 utc = 0;  // start of the last stop, UTC ms
    std::string stop_check_timeslot;
    int stop_check_timelen = 0;  // minutes
    int timeout_time = 0;
    std::string operator_id = "--";
    std::string disalarm_operator_id = "--";
    std::string stop_check_reason = "--";
};

struct CNT_Path_Statistics_Alarm {
    int alarm_area_num = 0;
    std::string alarm_algorithm_type = "----";
    int alarm_result = 0;
};

struct CNT_Path_Statistics_Detect {
    int time = 0;
    int ng_sum = 0;
    int produce = 0;
    int monitor_times = 0;
    int ok_num = 0;
    int ok_rate = 0;
    int not_ok_num = 0;
    int not_ok_rate = 0;
    std::map<int, CNT_Path_Statistics_Alarm> alarm;  // by ROI index
};

struct CNT_Path_Statistics_Camera {
    std::string camera_id = "1";
    int disalarm_timeout_time = 0;
    int last_monitor_period = 0;
    int now_monitor_period = 0;
    int average_monitor_period = 0;
    std::map<int, CNT_Path_Statistics_Detect> ng_monitors;  // by detection
};

class CNT_Path_Statistics {
public:
    CNT_Path_Statistics();

    // The scalars back to their start values, start_utc = now; real_produce, watch_circle and the
    // camera nodes stay.
    void Reset(qint64 nowUtc);
    // Takes the values of a record file's text (after Reset).
    CNT_Load Load(const QByteArray& text);
    // Counts one alarm of ROI `roi` of detection `detect` of camera slot `camera`.
    void AddAlarm(int camera, int detect, int roi);
    // Refreshes the totals and every camera and detection node from the run counters and the
    // settings: `stopMinutes` of manual stops are not watch time, `cycleTime` is in tenths of a
    // second, the durations are those of released alarms (newest and mean).
    void Refresh(const cntmsg::Counts& counts, int numCamera, const WizardPara& p, qint64 nowUtc, int stopMinutes,
                 int cycleTime, int lastDuration, int meanDuration);
    // Drops camera and detection nodes whose key lies outside 0..7 (they come only from a damaged
    // file); true when there were any.
    bool DropBadNodes();
    // The body of the statistics message (and of its file). The camera and detection values must
    // have been refreshed before.
    QByteArray Json(const QString& host, int state, qint64 nowUtc, const QString& ngImage) const;
    void SaveToFile(const char* buf, int size) const;

    bool complete = true;
    std::string product_name = "no set";
    std::string product_serial = "1";
    int products_num = 10000;
    qint64 start_utc = 0;
    qint64 real_produce = 0;
    qint64 utc_watch_total = 0;
    qint64 total_stop_alarm_timelen = 0;
    int watch_count_total = 0;
    int ng_count_total = 0;
    int ng_notification_rate = 0;
    qint64 watch_circle = 0;
    std::map<int, CNT_Path_Statistics_Camera> cameras;  // by camera slot
};

namespace cntrecord {

// The record files.
extern const char* const kManualStopFile;  // ./cnt_net/data/ManualStop
extern const char* const kStatisticsFile;  // ./cnt_net/data/Statistics

// The first kCntRecordFileMax bytes of a file, up to its first zero byte; false when it does not open.
bool ReadFile(const char* path, QByteArray* text);
// Writes a record file whole (replacing it in one step); failures go to the log.
void WriteFile(const char* path, const char* buf, int size);
// "state" of both records: 1 detection stopped, 0 running, 2 anything else.
int StateCode(int runState);
// Rate per ten thousand, rounded toward zero; 0 when `all` is not above 0.
int Rate(qint64 part, qint64 all);

}  // namespace cntrecord
