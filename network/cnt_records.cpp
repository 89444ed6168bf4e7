/*
 * Keeps two running records, manual stops and inspection statistics, and turns each into a JSON
 * body that is both written to disk and queued for the client. At start-up the Init methods load
 * the last body back, so the keys Json writes and Load reads must stay in step. Alarms and their
 * durations are added as they are reported, while run state and counters are taken in only when a
 * message is built. statsMutex guards both records, and the send methods hold it from the update
 * through to queueing.
 */
#include "network/cnt_records.h"

#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/records.h"
#include "core/wizardpara.h"
#include "network/cnt_json.h"
#include "network/cnt_messages.h"
#include "network/cnt_net.h"
#include "platform/clock.h"

#include <QFile>
#include <QSaveFile>

#include <glog/logging.h>

namespace {

using namespace cntjson;

// Members of a record file; one of the wrong JSON type counts as missing.
bool GetNum(const cJSON* o, const char* key, qint64* out)
{
    // valuedouble holds whole numbers exactly up to 2^53, so UTC milliseconds come back unchanged.
    // On failure *out is not touched, which leaves the caller's previous value in place.
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, key);
    if (!cJSON_IsNumber(v))
        return false;
    *out = qint64(v->valuedouble);
    return true;
}

// Clamps instead of wrapping: a stored 3000000000 is read as 2147483647.
bool GetInt(const cJSON* o, const char* key, int* out)
{
    qint64 v = 0;
    if (!GetNum(o, key, &v))
        return false;
    *out = int(qBound<qint64>(qint64(INT_MIN), v, qint64(INT_MAX)));
    return true;
}

bool GetStr(const cJSON* o, const char* key, std::string* out)
{
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, key);
    if (!cJSON_IsString(v))
        return false;
    *out = v->valuestring;
    return true;
}

// The array under `key`; an absent one counts as empty.
const cJSON* Array(const cJSON* o, const char* key)
{
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, key);
    return cJSON_IsArray(v) ? v : nullptr;
}

qint64 NowUtc() { return platform::now().toMSecsSinceEpoch(); }

// Local time, on the 24-hour clock.
QString HourMinute(qint64 utc) { return QDateTime::fromMSecsSinceEpoch(utc).toString(QStringLiteral("hh:mm")); }

int RunState() { return gpWin ? gpWin->runState : 0; }

// The last machine cycle's length in tenths of a second, as the inspection cycle measures it.
int LastCycleTime() { return gpWin ? gpWin->cycleTime : 0; }

}  // namespace

namespace cntrecord {

const char* const kManualStopFile = "./cnt_net/data/ManualStop";
const char* const kStatisticsFile = "./cnt_net/data/Statistics";

// Takes at most kCntRecordFileMax bytes and ends the text at the first zero byte, so nothing after
// a terminator reaches the parser. False means the file could not be opened; an empty file still
// returns true.
bool ReadFile(const char* path, QByteArray* text)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *text = f.read(kCntRecordFileMax);
    const qsizetype zero = text->indexOf('\0');
    if (zero >= 0)
        text->truncate(zero);
    return true;
}

// QSaveFile writes to a temporary file and commit() puts it in place of the old one, so a failed
// write leaves the previous record on disk. A failure is only logged, and the callers queue their
// message all the same.
void WriteFile(const char* path, const char* buf, int size)
{
    QSaveFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::WriteOnly) || f.write(buf, size) != size || !f.commit())
        LOG(ERROR) << "open " << path << ": " << f.errorString().toStdString();
}

int StateCode(int runState)
{
    if (runState == DETECT_STOPPED)
        return 1;
    return runState == DETECT_RUNNING ? 0 : 2;
}

// The share in hundredths of a percent, rounded down: 7 of 120 gives 583, that is 5.83 %. A total
// of zero gives 0 instead of a division by zero.
int Rate(qint64 part, qint64 all) { return all > 0 ? int(part * 10000 / all) : 0; }

}  // namespace cntrecord

// ---- Manual-stop record

CNT_Path_ManualStop::CNT_Path_ManualStop()
{
    utc = QDateTime::fromString(QStringLiteral("1970-11-12 13:14:15"), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
              .toMSecsSinceEpoch();
}

// Text that does not parse leaves the record and its complete flag as they were. Otherwise reading
// stops at the first missing or mistyped member: those before it are already replaced, those after
// it keep their old values, and complete stays false.
CNT_Load CNT_Path_ManualStop::Load(const QByteArray& text)
{
    const cntjson::Json root = Parse(text);
    if (!root)
        return CNT_Load::NotJson;
    complete = false;
    const cJSON* o = root.get();
    if (!GetNum(o, "utc", &utc) || !GetStr(o, "stop_check_timeslot", &stop_check_timeslot) ||
        !GetInt(o, "stop_check_timelen", &stop_check_timelen) || !GetInt(o, "timeout_time", &timeout_time) ||
        !GetStr(o, "operator_id", &operator_id) || !GetStr(o, "disalarm_operator_id", &disalarm_operator_id) ||
        !GetStr(o, "stop_check_reason", &stop_check_reason))
        return CNT_Load::Incomplete;
    complete = true;
    return CNT_Load::Complete;
}

// Called for each manual-stop message, with statsMutex held by the link. Each call in the stopped
// state sets utc again, so a stop's length runs from the last such call.
void CNT_Path_ManualStop::Update(int runState, qint64 nowUtc, const std::string& operatorText)
{
    if (runState == DETECT_STOPPED) {
        utc = nowUtc;
        // The text ends in --:-- while the stop is open, for example 08:15---:--; the next branch
        // recognises an open stop by that marker.
        stop_check_timeslot = QStringLiteral("%1---:--").arg(HourMinute(nowUtc)).toStdString();
    } else if (stop_check_timeslot.find("--:--") != std::string::npos) {
        // Closes the open stop at the first update in another state: stopped at 08:15 and updated
        // at 08:42, it adds 27 and the slot becomes 08:15-08:42. The marker is then gone, so later
        // updates do not add the same stop twice. Part minutes are dropped: 90 seconds count as 1.
        stop_check_timelen += int((nowUtc - utc) / 60000);
        stop_check_timeslot = QStringLiteral("%1-%2").arg(HourMinute(utc), HourMinute(nowUtc)).toStdString();
    }
    operator_id = operatorText;
    disalarm_operator_id = operatorText;
}

// Load ignores device_id and state, so both are passed in anew for each message.
QByteArray CNT_Path_ManualStop::Json(const QString& host, int state) const
{
    const cntjson::Json root = Object();
    cJSON* o = root.get();
    CNT_Net::ccJSON_AddItemToObject(o, "device_id", host);
    Num(o, "state", state);
    Num(o, "utc", utc);
    Str(o, "stop_check_timeslot", stop_check_timeslot);
    Num(o, "stop_check_timelen", stop_check_timelen);
    Num(o, "timeout_time", timeout_time);
    Str(o, "operator_id", operator_id);
    Str(o, "disalarm_operator_id", disalarm_operator_id);
    Str(o, "stop_check_reason", stop_check_reason);
    return Print(o);
}

void CNT_Path_ManualStop::SaveToFile(const char* buf, int size) const
{
    cntrecord::WriteFile(cntrecord::kManualStopFile, buf, size);
}

// ---- Statistics record

CNT_Path_Statistics::CNT_Path_Statistics() : start_utc(NowUtc()) {}

// Leaves the camera nodes, real_produce and watch_circle alone. After DropBadNodes the remaining
// cameras therefore keep their alarm counts through a reset.
void CNT_Path_Statistics::Reset(qint64 nowUtc)
{
    product_name = "no set";
    product_serial = "1";
    products_num = 10000;
    start_utc = nowUtc;
    total_stop_alarm_timelen = 0;
    utc_watch_total = 0;
    watch_count_total = ng_count_total = ng_notification_rate = 0;
}

// Follows the manual-stop Load for the plain members: the first bad one gives Incomplete, with the
// earlier ones already replaced. The camera nodes are read only once all of these are present.
CNT_Load CNT_Path_Statistics::Load(const QByteArray& text)
{
    const cntjson::Json root = Parse(text);
    if (!root)
        return CNT_Load::NotJson;
    complete = false;
    const cJSON* o = root.get();
    if (!GetStr(o, "product_name", &product_name) || !GetStr(o, "product_serial", &product_serial) ||
        !GetInt(o, "products_num", &products_num) || !GetNum(o, "start_utc", &start_utc) ||
        !GetNum(o, "real_produce", &real_produce) || !GetNum(o, "utc_watch_total", &utc_watch_total) ||
        !GetNum(o, "total_stop_alarm_timelen", &total_stop_alarm_timelen) ||
        !GetInt(o, "watch_count_total", &watch_count_total) || !GetInt(o, "ng_count_total", &ng_count_total) ||
        !GetInt(o, "ng_notification_rate", &ng_notification_rate) || !GetNum(o, "watch_circle", &watch_circle))
        return CNT_Load::Incomplete;

    // The camera list may be missing, and the loop then runs zero times. A bad entry ends only the
    // list it stands in: entries before it stay, the node that holds the list is still stored, and
    // the result is still Complete.
    const cJSON* cameraObject = cJSON_GetObjectItemCaseSensitive(o, "camera");
    const cJSON* camItem = nullptr;
    cJSON_ArrayForEach(camItem, Array(cameraObject, "ng"))
    {
        CNT_Path_Statistics_Camera cam;
        std::string id;
        GetStr(camItem, "camera_id", &id);
        cam.camera_id = id;
        if (!GetInt(camItem, "disalarm_timeout_time", &cam.disalarm_timeout_time) ||
            !GetInt(camItem, "last_monitor_period", &cam.last_monitor_period) ||
            !GetInt(camItem, "now_monitor_period", &cam.now_monitor_period) ||
            !GetInt(camItem, "average_monitor_period", &cam.average_monitor_period))
            break;
        const cJSON* detItem = nullptr;
        cJSON_ArrayForEach(detItem, Array(camItem, "ng_monitors"))
        {
            CNT_Path_Statistics_Detect det;
            if (!GetInt(detItem, "time", &det.time) || !GetInt(detItem, "ng_sum", &det.ng_sum) ||
                !GetInt(detItem, "produce", &det.produce) || !GetInt(detItem, "monitor_times", &det.monitor_times) ||
                !GetInt(detItem, "ok_num", &det.ok_num) || !GetInt(detItem, "ok_rate", &det.ok_rate) ||
                !GetInt(detItem, "not_ok_num", &det.not_ok_num) || !GetInt(detItem, "not_ok_rate", &det.not_ok_rate))
                break;
            const cJSON* alarmItem = nullptr;
            cJSON_ArrayForEach(alarmItem, Array(detItem, "alarm"))
            {
                CNT_Path_Statistics_Alarm alarm;
                if (!GetInt(alarmItem, "alarm_area_num", &alarm.alarm_area_num) ||
                    !GetStr(alarmItem, "alarm_algorithm_type", &alarm.alarm_algorithm_type) ||
                    !GetInt(alarmItem, "alarm_result", &alarm.alarm_result))
                    break;
                // The file counts from 1 and the map keys from 0, so alarm_area_num 5 goes under
                // key 4. The same shift applies to detections and cameras below.
                det.alarm[alarm.alarm_area_num - 1] = alarm;
            }
            cam.ng_monitors[det.time - 1] = det;
        }
        // camera_id "3" goes under key 2. An id that is not a number converts to 0 and lands under
        // key -1, where DropBadNodes later finds it. A repeated id replaces the earlier camera.
        cameras[QString::fromStdString(id).toInt() - 1] = cam;
    }
    complete = true;
    return CNT_Load::Complete;
}

// Creates whichever nodes are missing on the way down. A first call with (0, 2, 4) makes camera_id
// "1", time 3 and alarm_area_num 5 with alarm_result 1; the same call again only raises
// alarm_result to 2.
void CNT_Path_Statistics::AddAlarm(int camera, int detect, int roi)
{
    auto cam = cameras.find(camera);
    if (cam == cameras.end()) {
        cam = cameras.emplace(camera, CNT_Path_Statistics_Camera()).first;
        cam->second.camera_id = std::to_string(camera + 1);
    }
    auto det = cam->second.ng_monitors.find(detect);
    if (det == cam->second.ng_monitors.end()) {
        det = cam->second.ng_monitors.emplace(detect, CNT_Path_Statistics_Detect()).first;
        det->second.time = detect + 1;
    }
    auto alarm = det->second.alarm.find(roi);
    if (alarm != det->second.alarm.end()) {
        ++alarm->second.alarm_result;
    } else {
        CNT_Path_Statistics_Alarm a;
        a.alarm_area_num = roi + 1;
        a.alarm_result = 1;
        det->second.alarm.emplace(roi, a);
    }
}

void CNT_Path_Statistics::Refresh(const cntmsg::Counts& counts, int numCamera, const WizardPara& p, qint64 nowUtc,
                                  int stopMinutes, int cycleTime, int lastDuration, int meanDuration)
{
    // The totals are the highest count of any camera, not a sum, and the two maxima may come from
    // different cameras. With 120 and 100 inspections and 3 and 7 failures, watch is 120 and ng is
    // 7. The bound of 8 keeps k within the eight cameras.
    int watch = 0;
    int ng = 0;
    for (int k = 0; k < qBound(0, numCamera, 8); ++k) {
        watch = qMax(watch, counts.all[k]);
        ng = qMax(ng, counts.fail[k]);
    }
    // 64-bit throughout: counts times 10,000 pass 32 bits after a few weeks of production.
    watch_count_total = watch;
    ng_count_total = ng;
    ng_notification_rate = cntrecord::Rate(ng, watch);
    // Watching time in milliseconds: the time since start_utc less the minutes of manual stops.
    utc_watch_total = nowUtc - start_utc - qint64(stopMinutes) * 60000;
    // Pieces, not cycles: 120 inspections, 7 of them failed, with 2 cavities give 226.
    real_produce = qint64(watch - ng) * p.cntNetCavity;
    // Tenths of a second to milliseconds: 123 becomes 12300.
    watch_circle = qint64(cycleTime) * 100;
    product_name = cntmsg::FieldText(p.cntNetProName).toStdString();
    product_serial = std::to_string(p.cntNetBatch);
    products_num = p.cntNetCapacity;
    for (auto& [k, cam] : cameras) {
        // k indexes the count arrays below, so a key outside them must be skipped.
        if (k < 0 || k > 7)
            continue;
        cam.disalarm_timeout_time = 1;
        cam.last_monitor_period = int(total_stop_alarm_timelen);
        cam.now_monitor_period = lastDuration;
        cam.average_monitor_period = meanDuration;
        for (auto& [d, det] : cam.ng_monitors) {
            // The counts are held per camera, so all detections of one camera get the same figures
            // and differ only in their alarm lists. Both rates round down and need not add up to
            // 10000: 1 failure in 3 gives 6666 and 3333.
            det.ng_sum = counts.fail[k];
            det.produce = p.cntNetCapacity;
            det.monitor_times = counts.all[k];
            det.ok_num = counts.all[k] - counts.fail[k];
            det.ok_rate = cntrecord::Rate(det.ok_num, counts.all[k]);
            det.not_ok_num = counts.fail[k];
            det.not_ok_rate = cntrecord::Rate(det.not_ok_num, counts.all[k]);
        }
    }
}

// Returns true when it removed anything. Only camera and detection keys are checked, not ROI keys.
bool CNT_Path_Statistics::DropBadNodes()
{
    bool bad = false;
    for (auto cam = cameras.begin(); cam != cameras.end();) {
        if (cam->first < 0 || cam->first > 7) {
            // erase() hands back the next node, so the loop must not step again; the camera's
            // detections go with it.
            cam = cameras.erase(cam);
            bad = true;
            continue;
        }
        auto& detects = cam->second.ng_monitors;
        for (auto det = detects.begin(); det != detects.end();) {
            if (det->first < 0 || det->first > 7) {
                det = detects.erase(det);
                bad = true;
            } else {
                ++det;
            }
        }
        ++cam;
    }
    return bad;
}

// Reads the record without changing it, so Refresh has to run first for current figures. Load does
// not take back device_id, state, utc or ng_image.
QByteArray CNT_Path_Statistics::Json(const QString& host, int state, qint64 nowUtc, const QString& ngImage) const
{
    const cntjson::Json root = Object();
    cJSON* o = root.get();
    CNT_Net::ccJSON_AddItemToObject(o, "device_id", host);
    Num(o, "state", state);
    Str(o, "product_name", product_name);
    Str(o, "product_serial", product_serial);
    Num(o, "products_num", products_num);
    Num(o, "start_utc", start_utc);
    Num(o, "real_produce", real_produce);
    Num(o, "utc_watch_total", utc_watch_total);
    Num(o, "total_stop_alarm_timelen", total_stop_alarm_timelen);
    Num(o, "watch_count_total", watch_count_total);
    Num(o, "ng_count_total", ng_count_total);
    Num(o, "ng_notification_rate", ng_notification_rate);
    Num(o, "watch_circle", watch_circle);
    Num(o, "utc", nowUtc);
    CNT_Net::ccJSON_AddItemToObject(o, "ng_image", ngImage);
    // Both are added even when there are no cameras, which gives an empty ng array. Each node
    // created below passes to its parent array when added, and is then freed with the root.
    cJSON* ng = cJSON_AddArrayToObject(cJSON_AddObjectToObject(o, "camera"), "ng");
    for (const auto& [k, cam] : cameras) {
        cJSON* c = cJSON_CreateObject();
        Str(c, "camera_id", cam.camera_id);
        Num(c, "disalarm_timeout_time", cam.disalarm_timeout_time);
        Num(c, "last_monitor_period", cam.last_monitor_period);
        Num(c, "now_monitor_period", cam.now_monitor_period);
        Num(c, "average_monitor_period", cam.average_monitor_period);
        cJSON* monitors = cJSON_AddArrayToObject(c, "ng_monitors");
        for (const auto& [d, det] : cam.ng_monitors) {
            cJSON* m = cJSON_CreateObject();
            Num(m, "time", det.time);
            Num(m, "ng_sum", det.ng_sum);
            Num(m, "produce", det.produce);
            Num(m, "monitor_times", det.monitor_times);
            Num(m, "ok_num", det.ok_num);
            Num(m, "ok_rate", det.ok_rate);
            Num(m, "not_ok_num", det.not_ok_num);
            Num(m, "not_ok_rate", det.not_ok_rate);
            cJSON* alarms = cJSON_AddArrayToObject(m, "alarm");
            for (const auto& [r, alarm] : det.alarm) {
                cJSON* a = cJSON_CreateObject();
                Num(a, "alarm_area_num", alarm.alarm_area_num);
                Str(a, "alarm_algorithm_type", alarm.alarm_algorithm_type);
                Num(a, "alarm_result", alarm.alarm_result);
                cJSON_AddItemToArray(alarms, a);
            }
            cJSON_AddItemToArray(monitors, m);
        }
        cJSON_AddItemToArray(ng, c);
    }
    return Print(o);
}

void CNT_Path_Statistics::SaveToFile(const char* buf, int size) const
{
    cntrecord::WriteFile(cntrecord::kStatisticsFile, buf, size);
}

// ---- The link's use of them

void CNT_Net::InitManualStop()
{
    QByteArray text;
    if (!cntrecord::ReadFile(cntrecord::kManualStopFile, &text))
        return;
    QMutexLocker lock(&statsMutex);
    if (manualStop.Load(text) == CNT_Load::Incomplete)
        QFile::remove(QString::fromLatin1(cntrecord::kManualStopFile));
}

// Resets first, so the defaults stand when there is no file to load. It takes statsMutex itself,
// so a caller must not hold it.
void CNT_Net::InitStatistics()
{
    QMutexLocker lock(&statsMutex);
    statistics.Reset(NowUtc());
    QByteArray text;
    if (!cntrecord::ReadFile(cntrecord::kStatisticsFile, &text))
        return;
    if (statistics.Load(text) == CNT_Load::Incomplete)
        QFile::remove(QString::fromLatin1(cntrecord::kStatisticsFile));
}

// With the message switched off nothing happens at all: the record is neither updated nor saved.
// Otherwise the update must come before Json, so that the file and the client get the same new
// state.
void CNT_Net::CNT_SendManualStop()
{
    if (!SwitchOn(SESSION_MANUAL_STOP))
        return;
    const qint64 now = NowUtc();
    const int runState = RunState();
    QMutexLocker lock(&statsMutex);
    manualStop.Update(runState, now, cntmsg::FieldText(gpWPara ? gpWPara->cntNetOperator : "").toStdString());
    const QByteArray body = manualStop.Json(netCard.hostName, cntrecord::StateCode(runState));
    manualStop.SaveToFile(body.constData(), int(body.size()));
    Queue(SESSION_MANUAL_STOP, body);
}

int CNT_Net::CNT_AddCycle(int)
{
    // statsMutex held by the caller.
    if (ngTimes.size() > 100)
        ngTimes.removeFirst();
    if (ngTimes.isEmpty())
        return 0;
    // 64 bits, because up to 10000 durations in milliseconds can pass the int range: 10000 alarms
    // of 5 minutes make 3000000000. The mean covers all durations still held, even when more than
    // 100 are left.
    qint64 sum = 0;
    for (const int ms : ngTimes)
        sum += ms;
    return int(sum / ngTimes.size());
}

void CNT_Net::CNT_AddNgTimes(int ms)
{
    // Released alarms are counted with or without a client; the list is trimmed only while one is
    // served, so it is also held to a bound here.
    static constexpr int kMaxHeld = 10000;
    // The running total keeps every duration added here, including those later trimmed from
    // ngTimes.
    QMutexLocker lock(&statsMutex);
    statistics.total_stop_alarm_timelen += ms;
    ngTimes.append(ms);
    if (ngTimes.size() > kMaxHeld)
        ngTimes.remove(0, ngTimes.size() - kMaxHeld);
}

// Counts without looking at the message switch, so alarms raised while statistics are switched off
// appear in the next message sent.
void CNT_Net::ChkandAddStaticticsItem(int camera, int detect, int roi)
{
    QMutexLocker lock(&statsMutex);
    statistics.AddAlarm(camera, detect, roi);
}

void CNT_Net::CNT_SendStatistics(const QString& ngImage)
{
    if (!SwitchOn(SESSION_STATISTICS))
        return;
    const qint64 now = NowUtc();
    const cntmsg::Counts counts = cntmsg::ReadCounts();
    // Default parameters stand in when gpWPara is not set.
    const WizardPara none;
    const WizardPara& p = gpWPara ? *gpWPara : none;
    const int runState = RunState();
    {
        QMutexLocker lock(&statsMutex);
        CNT_Path_Statistics& s = statistics;
        // Taken from the end of the list, while CNT_AddCycle trims from the front; statsMutex must
        // already be held for both.
        const int lastDuration = ngTimes.isEmpty() ? 0 : ngTimes.last();
        const int meanDuration = CNT_AddCycle();
        // Nodes outside the eight cameras and detections come only from a damaged file: the file
        // goes, the record is loaded afresh without them, and this message is not sent.
        if (s.DropBadNodes()) {
            // InitStatistics locks statsMutex again and would deadlock if it were still held here.
            lock.unlock();
            QFile::remove(QString::fromLatin1(cntrecord::kStatisticsFile));
            InitStatistics();
            return;
        }
        s.Refresh(counts, numCamera, p, now, manualStop.stop_check_timelen, LastCycleTime(), lastDuration, meanDuration);
        const QByteArray body = s.Json(netCard.hostName, cntrecord::StateCode(runState), now, ngImage);
        s.SaveToFile(body.constData(), int(body.size()));
        // Queued under the record's lock, so two threads' snapshots go out in the order they were
        // taken (the queue's own lock is always taken after this one, never before).
        Queue(SESSION_STATISTICS, body);
    }
}
