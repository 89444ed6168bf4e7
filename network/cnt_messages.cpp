/*
 * Turns the station's state into the bodies of the link's outbound messages and queues them. The
 * cntmsg functions work from their arguments (ReadCounts alone reads globals) and return either
 * "key=value&..." text or printed JSON. The CNT_Net send methods further down test the message's
 * switch, gather what the body needs from the parameter record, the main window or the counters,
 * and hand the bytes to Queue, which frames them and wakes the sender. CNT_SendStatistics_Once and
 * CNT_SendCancle are tied together by bindUtc, kept under statsMutex: the release message repeats
 * the time of the latest result message.
 */
#include "network/cnt_messages.h"

#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/messagetable.h"
#include "core/mojuwizard.h"
#include "core/records.h"
#include "core/wizardpara.h"
#include "engine/cammerdata.h"
#include "network/cnt_json.h"
#include "network/cnt_net.h"
#include "platform/clock.h"
#include "view/cammerwidget.h"

namespace {

using namespace cntjson;

// The arguments are integers, so chaining arg() is harmless here: no inserted value can contain a
// place marker. Element 0 becomes the leftmost part.
QString Dotted(const int (&a)[4]) { return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]); }

qint64 NowUtc() { return platform::now().toMSecsSinceEpoch(); }

// The name CNT_Net's constructor read from the system serves as the device id in the bodies.
QString Host(const CNT_Net* net) { return net->netCard.hostName; }

}  // namespace

// ---- Item functions

void CNT_Net::ccJSON_AddItemToObject(cJSON* object, const char* key, const char* value)
{
    // A null text is sent as "", so the key stays in the object. cJSON copies the text, and the
    // object owns the new item.
    cJSON_AddItemToObject(object, key, cJSON_CreateString(value ? value : ""));
}

// cJSON holds numbers as double, exact for integers up to 2^53 (about 9.0e15). UTC milliseconds,
// about 1.7e12, therefore arrive unchanged.
void CNT_Net::ccJSON_AddItemToObject(cJSON* object, const char* key, const long& value)
{
    cJSON_AddItemToObject(object, key, cJSON_CreateNumber(double(value)));
}

void CNT_Net::ccJSON_AddItemToObject(cJSON* object, const char* key, const QString& value)
{
    // UTF-8, so Chinese product and operator names reach the client intact.
    const QByteArray bytes = value.toUtf8();
    // cJSON copies the bytes, so the local buffer may go when the function returns.
    cJSON_AddItemToObject(object, key, cJSON_CreateString(bytes.constData()));
}

void CNT_Net::ccJSON_AddItemToObject(cJSON* object, const char* key, const std::string& value)
{
    // Taken as UTF-8 already, without conversion, and read up to the first zero byte.
    cJSON_AddItemToObject(object, key, cJSON_CreateString(value.c_str()));
}

namespace cntmsg {

// A fixed text whose length tells nothing about the password's own length.
const char* const kPasswordMarker = "******";

// Loads the sixteen counters one after another without a common lock, so an inspection counted
// meanwhile can show in one of a slot's two numbers and not yet in the other.
Counts ReadCounts()
{
    Counts c;
    for (int i = 0; i < 8; ++i) {
        c.all[i] = gAllNum[i].load();
        c.fail[i] = gFailNum[i].load();
    }
    return c;
}

// The length is bounded by WP_TEXT, so a field filled to its last byte, without a terminating
// zero, is not read past its end.
QString FieldText(const char* field) { return QString::fromUtf8(field, int(qstrnlen(field, WP_TEXT))); }

// The texts are string literals: callers neither free nor copy them. The client receives them as
// shown, so changing one changes the wire format.
const char* RunStateText(int runState)
{
    switch (runState) {
    case DETECT_RUNNING:
        return "正在检测";
    case DETECT_LEARNING:
        return "模板训练中";
    case DETECT_STOPPED:
        return "停止检测";
    default:
        return "";
    }
}

// Positive sources are machine signals, negative ones captures taken by hand. 0 and other values
// give "", and ResultJson still sends the key.
const char* DetectMethodText(int source)
{
    switch (source) {
    case 1:
        return "开模到位";
    case 2:
        return "安全门";
    case 3:
        return "顶针";
    case -1:
        return "成品手动抓拍";
    case -2:
        return "模腔手动抓拍";
    default:
        return "";
    }
}

// States 4 to 8 have a text. Others, such as the 0 CNT_SendCancle passes without a main window,
// give "", and the "method" key is still sent.
const char* ReleaseMethodText(int resultState)
{
    switch (resultState) {
    case 4:
        return "不检测此模解除";
    case 5:
        return "添加为模板解除";
    case 6:
        return "重新检测切换到模腔检测";
    case 7:
        return "进行重检检测";
    case 8:
        return "重检检测OK";
    default:
        return "";
    }
}

// Nothing is escaped. The description stands last because it may hold "&": the client can take
// everything after "description=" as one value.
QByteArray RecordForm(const QString& host, const QDateTime& time, const QString& level, const QString& text)
{
    // One arg() call with several strings replaces the markers in a single pass, so a "%1" inside
    // the description stays text. Chained calls would substitute into values already inserted.
    return QStringLiteral("device_id=%1&operater=%2&utc=%3&description=%4")
        .arg(host, level, QString::number(time.toMSecsSinceEpoch()), text)
        .toUtf8();
}

// The key names are the client's contract and are kept as they are, including spellings such as
// "enabe_one_test"; several differ from the field that supplies the value.
QByteArray ParamJson(const QString& host, const WizardPara& p, int lan, const Counts& counts, const char (*serials)[100])
{
    const Json root = Object();
    // A borrowed pointer: root owns the whole tree and frees it on return, after Print has copied
    // the text out.
    cJSON* o = root.get();
    Str(o, "device_id", host);
    Num(o, "finished_product_detect", p.multiDetDelay[0]);
    Num(o, "cavity_detect", p.multiDetDelay[1]);
    Num(o, "neutron_detect", p.multiDetDelay[2]);
    Num(o, "fourth_detect", p.multiDetDelay[3]);
    Num(o, "is_psw_used", p.isPswUsed);
    // The fixed marker goes out whatever p holds; is_psw_used alone tells whether a password is in
    // use.
    CNT_Net::ccJSON_AddItemToObject(o, "password", kPasswordMarker);
    Num(o, "semi_auto", p.semiAuto);
    Num(o, "enabe_one_test", p.detectEnable[0]);
    Num(o, "enabe_two_test", p.twoSameParam);
    Num(o, "enable_correct", p.motionCorrect);
    Num(o, "enable_stop_mold", p.stopClampOnStop);
    Num(o, "front_mold_timelen", p.frontMoldTimeLen);
    Num(o, "front_auto_check_time", p.redetectTimes);
    Num(o, "ok_record_max_num", p.okRecordMax);
    // A constant, not a setting: no field of p stands behind this key.
    Num(o, "enable_watch_dog", 1);
    Num(o, "mold_cutoff", p.cutEjectorOnClamp);
    Num(o, "max_mold_num", p.tempNumber);
    Num(o, "enable_stop_check", p.minSpot);
    Num(o, "ng_max_num", p.ngRecordMax);
    Num(o, "thimble_pulse", p.ejectorPulse);
    Num(o, "mold_pulse", p.clampPulse);
    Num(o, "enable_stop_not_alarm", p.prodPulseNoAlarm);
    Num(o, "is_cut_ontime", p.cutClampAfterMoldOk);
    Num(o, "is_cut_ontime_thimble", p.cutEjectorAfterProdOk);
    Num(o, "enable_cutoff_ontime", p.prodNoEjectorCtrl);
    Num(o, "enable_pass_protect", p.pswNoDetect);
    Num(o, "language", lan);
    Num(o, "enable_mold_backup", p.output4Sync);
    Num(o, "location_adge", p.locationEdge);
    Num(o, "location_level", p.screenOffTime);
    Num(o, "capture_speed", p.captureSpeed);
    Num(o, "input_timeout_len", p.inputTimeout);
    Num(o, "enable_output_thimble_pulse", p.input4Sync);
    Num(o, "enable_disarm_before_open", p.doorOpenToClear);
    Num(o, "difference_multiplier", p.differenceMultiplier);
    Num(o, "enable_defect_detect", p.defectDetect);
    Num(o, "enable_spot_detect", p.spotDetect);
    Num(o, "enable_ignore_area", p.ignoreArea);
    Num(o, "enable_manual_edit", p.manualEdit);
    Num(o, "enable_display_detail", p.displayDetail);
    Num(o, "auto_cancel_timelen", p.autoLogoutTime);
    Num(o, "enable_one_not_mold", p.oneNotMold);
    Num(o, "enable_trigger_safety", p.triggerSafety);
    Num(o, "enable_network", p.enableNetwork);
    // The message has four address slots but the record fills just the first; the other three
    // carry this placeholder so that the keys exist.
    const QString none = QStringLiteral("0.0.0.0");
    Str(o, "local_addr_1", Dotted(p.localAddr));
    Str(o, "local_addr_2", none);
    Str(o, "local_addr_3", none);
    Str(o, "local_addr_4", none);
    Str(o, "mask_1", Dotted(p.netMask));
    Str(o, "mask_2", none);
    Str(o, "mask_3", none);
    Str(o, "mask_4", none);
    Str(o, "gateway_1", Dotted(p.gateway));
    Str(o, "gateway_2", none);
    Str(o, "gateway_3", none);
    Str(o, "gateway_4", none);
    Num(o, "minimum_size", p.minimumSize);
    Num(o, "minimum_area", p.minimumArea);
    Num(o, "serial_port", p.serialPort);
    Num(o, "enable_color_camera", p.colorCamera);
    Num(o, "enable_gray_channel", p.grayChannel);
    Num(o, "snap_shot", p.snapShot);
    Num(o, "min_spot", p.minSpot);
    Num(o, "factory_param", p.factoryParam);
    Num(o, "report_alarm", p.outputInitState[2]);
    Num(o, "prohibit_optimize", p.noLensOptimize);
    cJSON* cameras = cJSON_AddArrayToObject(o, "camera");
    // Eight entries go out however many cameras are fitted. Slot 0 becomes camera_id "1", a string
    // here, whereas ResultJson sends camera_id as a number.
    for (int c = 0; c < 8; ++c) {
        cJSON* cam = cJSON_CreateObject();
        Str(cam, "camera_id", QString::number(c + 1));
        Num(cam, "expose_time", p.exposeTime[c]);
        Num(cam, "adjust_plus", p.adjustPlus[c]);
        Num(cam, "num_fail_detect", counts.fail[c]);
        Num(cam, "num_all_detect", counts.all[c]);
        Num(cam, "sharp", p.sharp[c]);
        Num(cam, "contrast", p.contrast[c]);
        // A serial may fill its 100 bytes without a terminating zero, hence the bounded length.
        Str(cam, "camera_serial", QString::fromUtf8(serials[c], int(qstrnlen(serials[c], 100))));
        // From here the array owns cam, and deleting root frees it too.
        cJSON_AddItemToArray(cameras, cam);
    }
    return Print(root.get());
}

// detect counts from 0 and is sent counted from 1: detection 0 goes out as "detect": 1. An unknown
// detection still gives a complete message, with count 0 and an empty "roi" array.
QByteArray RoiJson(const QString& host, const CammerSingleton& set, int detect)
{
    const Json root = Object();
    cJSON* o = root.get();
    // The range test comes first because detect indexes roiCount. The stored count is then clamped
    // to 0..ROI_MAX, which also bounds the loop over the per-ROI arrays.
    const int count = detect >= 0 && detect < ROI_DETECTS ? qBound(0, set.roiCount[detect], int(ROI_MAX)) : 0;
    Str(o, "device_id", host);
    Str(o, "camera_id", QString::number(set.camera + 1));
    Num(o, "detect", detect + 1);
    Num(o, "count", count);
    cJSON* rois = cJSON_AddArrayToObject(o, "roi");
    // Corner keys are numbered from 0: i = 1 writes "top_1_x" and "top_1_y". cJSON copies the key,
    // so the temporary QByteArray suffices.
    const auto point = [](cJSON* roi, int i, int x, int y) {
        Num(roi, QByteArray("top_" + QByteArray::number(i) + "_x").constData(), x);
        Num(roi, QByteArray("top_" + QByteArray::number(i) + "_y").constData(), y);
    };
    for (int r = 0; r < count; ++r) {
        cJSON* roi = cJSON_CreateObject();
        Num(roi, "roi_idx", r + 1);
        Num(roi, "min_size", set.roiPara1[detect][r]);
        Num(roi, "sensibility", set.roiPara2[detect][r]);
        Num(roi, "max_area", set.roiPara3[detect][r]);
        Num(roi, "algorithm", set.roiFunc[detect][r]);
        // Indexed by the ROI alone, unlike the values around it, so the same number goes out for
        // ROI r whatever the detection.
        Num(roi, "output_point", set.roiOutN[r]);
        // Both radii are sent for each shape and stay 0 unless it is a circle.
        int inR = 0;
        int outR = 0;
        switch (set.roiShape[detect][r]) {
        case ROI_SHAPE_RECT: {
            const ClustomRect& rect = set.roiRect[detect][r];
            // The roi_type numbers (0 rectangle, 1 circle, 2 polygon, -1 other) are written out
            // here, so the wire does not depend on the values of the ROI_SHAPE constants.
            Num(roi, "roi_type", 0);
            // A rectangle travels as two opposite corners, in stored order.
            Num(roi, "top_point_count", 2);
            point(roi, 0, rect.x1, rect.y1);
            point(roi, 1, rect.x2, rect.y2);
            break;
        }
        case ROI_SHAPE_CIRCLE: {
            const Circle& circle = set.roiCircle[detect][r];
            Num(roi, "roi_type", 1);
            Num(roi, "top_point_count", 1);
            // The single point of a circle is its centre; the size follows in in_r and out_r.
            point(roi, 0, circle.cx, circle.cy);
            // The two radii as they are: the outer one and the inner one.
            outR = circle.r1;
            inR = circle.r2;
            break;
        }
        case ROI_SHAPE_POLYGON: {
            const RePolygon& poly = set.roiPolygon[detect][r];
            const int n = poly.count();
            // The client needs the count to know how many top_<i> pairs follow, as a polygon's
            // number of points varies.
            Num(roi, "roi_type", 2);
            Num(roi, "top_point_count", n);
            for (int i = 0; i < n; ++i)
                point(roi, i, poly.points[i].x(), poly.points[i].y());
            break;
        }
        // An unknown shape keeps its place in the list with no points, so "count" still matches
        // the array's length.
        default:
            Num(roi, "roi_type", -1);
            Num(roi, "top_point_count", 0);
            break;
        }
        Num(roi, "in_r", inR);
        Num(roi, "out_r", outR);
        cJSON_AddItemToArray(rois, roi);
    }
    return Print(root.get());
}

// camera and detect go out as passed in, without the shift by one that TelInfoForm applies, so the
// caller chooses the numbering.
QByteArray DelTempForm(const QString& host, int camera, int detect, const QString& name, qint64 utc,
                       const QString& operatorText)
{
    return QStringLiteral("deviceId=%1&cameraId=%2&detectId=%3&template=%4&utc=%5&operator=%6")
        .arg(host, QString::number(camera), QString::number(detect), name, QString::number(utc), operatorText)
        .toUtf8();
}

// camera and isng are passed through unchanged. The product is not escaped, so an "&" in it would
// read as the start of another key.
QByteArray NgVideoForm(const QString& host, int camera, const QString& product, int isng)
{
    return QStringLiteral("device_id=%1&camera_id=%2&product=%3&isng=%4")
        .arg(host, QString::number(camera), product, QString::number(isng))
        .toUtf8();
}

// detect counts from 0 and is sent from 1: detect 2 becomes "check_id=3".
QByteArray TelInfoForm(const QString& host, int detect, int ngCount, const QString& worker, const QString& mobile)
{
    return QStringLiteral("device_id=%1&check_id=%2&product_count=%3&worker_name=%4&mobile=%5")
        .arg(host, QString::number(detect + 1), QString::number(ngCount), worker, mobile)
        .toUtf8();
}

// Groups the flat rows into camera, detection and ROI levels, in order of first appearance. A row
// with cam 0, detect 1, roi 2 lands under camera_id 1, detect_id 2 as roi_id 3; a second row with
// the same cam and detect adds to the same roi_array.
QByteArray ResultJson(const QString& host, qint64 utc, int runState, int source, const WizardPara& p,
                      const QList<param_roi>& rows, bool result, int numCamera, const Counts& counts)
{
    const Json root = Object();
    cJSON* o = root.get();
    Str(o, "device_id", host);
    Num(o, "utc", utc);
    CNT_Net::ccJSON_AddItemToObject(o, "state", RunStateText(runState));
    CNT_Net::ccJSON_AddItemToObject(o, "detect_method", DetectMethodText(source));
    Str(o, "product_name", FieldText(p.cntNetProName));
    Str(o, "product_serial", QString::number(p.cntNetBatch));
    Num(o, "product_num", p.cntNetCapacity);
    Num(o, "product_moldcavity", p.cntNetCavity);
    Str(o, "product_operator", FieldText(p.cntNetOperator));
    Num(o, "result", result ? 1 : 0);
    cJSON* array = cJSON_AddArrayToObject(o, "array");
    // Searches the array built so far, so rows need not arrive sorted. The lists are short (at
    // most 8 cameras with 5 detections each), so a linear search is enough.
    const auto findById = [](cJSON* list, const char* key, int id) -> cJSON* {
        cJSON* item = nullptr;
        cJSON_ArrayForEach(item, list)
        {
            const cJSON* v = cJSON_GetObjectItemCaseSensitive(item, key);
            if (cJSON_IsNumber(v) && int(v->valuedouble) == id)
                return item;
        }
        return nullptr;
    };
    // The Counts arrays have eight slots; the clamp keeps row.cam a valid index even if numCamera
    // is larger.
    const int cameras = qBound(0, numCamera, 8);
    for (const param_roi& row : rows) {
        if (row.cam < 0 || row.cam >= cameras)
            continue;
        cJSON* cam = findById(array, "camera_id", row.cam + 1);
        if (!cam) {
            cam = cJSON_CreateObject();
            Num(cam, "camera_id", row.cam + 1);
            Num(cam, "device_ng", counts.fail[row.cam]);
            Num(cam, "device_all", counts.all[row.cam]);
            // Created together with the camera, so the lookup below finds it and a camera without
            // usable detections still carries an empty list.
            cJSON_AddArrayToObject(cam, "detect_array");
            cJSON_AddItemToArray(array, cam);
        }
        // This test stands after the camera was added on purpose: a row with detect 5 still
        // reports its camera and counters, only without a ROI entry.
        if (row.detect < 0 || row.detect > 4)
            continue;
        cJSON* detects = cJSON_GetObjectItemCaseSensitive(cam, "detect_array");
        // The ids are stored counted from 1, so the search uses the shifted number as well.
        cJSON* det = findById(detects, "detect_id", row.detect + 1);
        if (!det) {
            det = cJSON_CreateObject();
            Num(det, "detect_id", row.detect + 1);
            cJSON_AddArrayToObject(det, "roi_array");
            cJSON_AddItemToArray(detects, det);
        }
        cJSON* roi = cJSON_CreateObject();
        Num(roi, "roi_id", row.roi + 1);
        Num(roi, "algorithm_type", row.func);
        Num(roi, "algorithm_result", row.value);
        Num(roi, "algorithm_premin", row.low);
        Num(roi, "algorithm_premax", row.high);
        Num(roi, "is_alarm", row.ok);
        cJSON_AddItemToArray(cJSON_GetObjectItemCaseSensitive(det, "roi_array"), roi);
    }
    return Print(root.get());
}

// bindUtc is the time of the result this release belongs to, utc the time of the release itself;
// the client can match bind_utc with the "utc" of a ResultJson message.
QByteArray CancelJson(const QString& host, qint64 bindUtc, qint64 utc, int resultState, const WizardPara& p)
{
    const Json root = Object();
    cJSON* o = root.get();
    Str(o, "device_id", host);
    Num(o, "bind_utc", bindUtc);
    Num(o, "utc", utc);
    CNT_Net::ccJSON_AddItemToObject(o, "method", ReleaseMethodText(resultState));
    Str(o, "product_operator", FieldText(p.cntNetOperator));
    return Print(root.get());
}

}  // namespace cntmsg

// ---- Builders of CNT_Net: switch test, body from the station's state, queue.

namespace {
// Lets the builders run before the parameter record exists: they then read a default-constructed
// one. The reference is for immediate use, since gpWPara can change between calls.
const WizardPara& Para()
{
    static const WizardPara none;
    return gpWPara ? *gpWPara : none;
}
}  // namespace

// The switch is tested before the body is built, here and in the methods below, so a message type
// that is off costs almost nothing.
void CNT_Net::CNT_SendRecord(const QDateTime& time, const QString& level, const QString& text)
{
    if (SwitchOn(SESSION_RECORD))
        Queue(SESSION_RECORD, cntmsg::RecordForm(Host(this), time, level, text));
}

void CNT_Net::CNT_SendParam()
{
    if (SwitchOn(SESSION_PARAM))
        Queue(SESSION_PARAM, cntmsg::ParamJson(Host(this), Para(), gLan, cntmsg::ReadCounts(), gSerialNB));
}

// The body is the bare path in UTF-8, without keys; the picture itself does not travel over the
// link.
void CNT_Net::CNT_SendAlarmPic(const QString& path)
{
    if (SwitchOn(SESSION_ALARM_PIC))
        Queue(SESSION_ALARM_PIC, path.toUtf8());
}

void CNT_Net::CNT_SendTempPic(const QString& path)
{
    if (SwitchOn(SESSION_TEMP_PIC))
        Queue(SESSION_TEMP_PIC, path.toUtf8());
}

// Sends the camera's active set. camera counts from 0, and the whole chain of pointers is tested,
// so a missing window, widget or set means no message.
void CNT_Net::CNT_SendROIParam(int camera, int detect)
{
    if (!SwitchOn(SESSION_ROI_PARAM) || camera < 0 || camera > 7 || !gpWin || !gpWin->cammerWidget[camera] ||
        !gpWin->cammerWidget[camera]->activeSet)
        return;
    CNT_SendROIParam(*gpWin->cammerWidget[camera]->activeSet, detect);
}

void CNT_Net::CNT_SendROIParam(const CammerSingleton& set, int detect)
{
    if (SwitchOn(SESSION_ROI_PARAM))
        Queue(SESSION_ROI_PARAM, cntmsg::RoiJson(Host(this), set, detect));
}

// The operator comes from manualStop, which statsMutex guards. It is copied inside a short block
// so that the lock is released before the body is built and queued.
void CNT_Net::CNT_SendDelTempPic(int camera, int detect, const QString& name)
{
    if (!SwitchOn(SESSION_DEL_TEMP_PIC))
        return;
    QString op;
    {
        QMutexLocker lock(&statsMutex);
        op = QString::fromStdString(manualStop.operator_id);
    }
    Queue(SESSION_DEL_TEMP_PIC, cntmsg::DelTempForm(Host(this), camera, detect, name, NowUtc(), op));
}

// An empty body is the request itself. The client's answer comes back as a reply with the same
// SessionId, and CNT_Net::Handle passes it on through SignalReply.
void CNT_Net::CNT_SendGetProduct()
{
    if (SwitchOn(SESSION_GET_PRODUCT))
        Queue(SESSION_GET_PRODUCT, QByteArray());
}

void CNT_Net::CNT_SendGetRemindList()
{
    if (SwitchOn(SESSION_GET_REMIND_LIST))
        Queue(SESSION_GET_REMIND_LIST, QByteArray());
}

// The product name is taken from the statistics under statsMutex, and the lock is given up before
// queueing.
void CNT_Net::CNT_SendSaveNgVideo(int camera, int isng)
{
    if (!SwitchOn(SESSION_SAVE_NG_VIDEO))
        return;
    QString product;
    {
        QMutexLocker lock(&statsMutex);
        product = QString::fromStdString(statistics.product_name);
    }
    Queue(SESSION_SAVE_NG_VIDEO, cntmsg::NgVideoForm(Host(this), camera, product, isng));
}

// Worker and mobile number come from the parameter record at the time of the call; detect counts
// from 0.
void CNT_Net::CNT_SendTelInfo(int detect, int ngCount)
{
    if (SwitchOn(SESSION_TEL_INFO))
        Queue(SESSION_TEL_INFO, cntmsg::TelInfoForm(Host(this), detect, ngCount, cntmsg::FieldText(Para().cntNetMsgTechName),
                                                    cntmsg::FieldText(Para().cntNetMsgTechNum)));
}

void CNT_Net::CNT_SendStatistics_Once(const QList<param_roi>& rows, bool result, int source)
{
    if (!SwitchOn(SESSION_STATISTICS_ONCE))
        return;
    // One clock reading serves both the body and bindUtc. Two readings could differ by a
    // millisecond, and the release would then name no known result.
    const qint64 utc = NowUtc();
    {
        QMutexLocker lock(&statsMutex);
        bindUtc = utc;
    }
    Queue(SESSION_STATISTICS_ONCE, cntmsg::ResultJson(Host(this), utc, gpWin ? gpWin->runState : 0, source, Para(), rows,
                                                      result, numCamera, cntmsg::ReadCounts()));
}

// bindUtc is left in place after reading, so two releases in a row refer to the same result.
void CNT_Net::CNT_SendCancle()
{
    if (!SwitchOn(SESSION_CANCEL))
        return;
    qint64 bind = 0;
    {
        QMutexLocker lock(&statsMutex);
        bind = bindUtc;
    }
    Queue(SESSION_CANCEL, cntmsg::CancelJson(Host(this), bind, NowUtc(), gpWin ? gpWin->resultState[0][0] : 0, Para()));
}
