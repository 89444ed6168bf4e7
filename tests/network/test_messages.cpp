// The outbound message bodies, key by key and in order, and how the builders of the link frame them.
#include "core/cammersingleton.h"
#include "core/mojuwizard.h"
#include "engine/cammerdata.h"
#include "network/cnt_messages.h"
#include "tests/network/linkfixture.h"

#include <cjson/cJSON.h>

#include <memory>

namespace {

using Json = std::unique_ptr<cJSON, void (*)(cJSON*)>;

// The returned pointer owns the whole tree and frees it with cJSON_Delete, so the raw pointers
// that at() and cJSON_GetArrayItem hand out are valid only while it lives. A body that does not
// parse records a failure with its text and gives a null tree.
Json parse(const QByteArray& body)
{
    Json j(cJSON_Parse(body.constData()), cJSON_Delete);
    EXPECT_TRUE(j) << body.toStdString();
    return j;
}

// cJSON keeps members in the order they were read, so comparing this list checks the order of the
// keys as well as their presence.
QStringList keys(const cJSON* o)
{
    QStringList k;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, o) k << QString::fromUtf8(item->string);
    return k;
}

const cJSON* at(const cJSON* o, const char* key) { return cJSON_GetObjectItemCaseSensitive(o, key); }
// A missing key or a value of another type is recorded as a failure but does not stop the test.
// The -1 for a missing key only keeps the null pointer from being read.
double num(const cJSON* o, const char* key)
{
    const cJSON* v = at(o, key);
    EXPECT_TRUE(cJSON_IsNumber(v)) << key;
    return v ? v->valuedouble : -1;
}
// Like num, but a value that is no string gives a null QString, since its valuestring must not be
// read.
QString str(const cJSON* o, const char* key)
{
    const cJSON* v = at(o, key);
    EXPECT_TRUE(cJSON_IsString(v)) << key;
    return v && cJSON_IsString(v) ? QString::fromUtf8(v->valuestring) : QString();
}

// Camera, detection and ROI are counted from 0 here, while the messages count them from 1. The
// limits and the function are the same for each row, so the cases differ only in what the caller
// passes.
param_roi row(int cam, int detect, int roi, int value = 0)
{
    param_roi r;
    r.cam = cam;
    r.detect = detect;
    r.roi = roi;
    r.func = 1;
    r.value = value;
    r.low = 2;
    r.high = 9;
    r.ok = 1;
    return r;
}

}  // namespace

TEST(Messages, RecordFormKeepsTheTextAsItIs)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1700000000123);
    // The description holds & and =, which are separators of the form, and Chinese text. They come
    // out unescaped, as plain UTF-8 bytes.
    EXPECT_EQ(cntmsg::RecordForm("panel", t, "Primary", "a&b=c 停止"),
              QString::fromUtf8("device_id=panel&operater=Primary&utc=1700000000123&description=a&b=c 停止").toUtf8());
}

TEST(Messages, ParameterRecordHasEveryKeyInOrderAndNoPassword)
{
    WizardPara p;
    std::strcpy(p.password, "$pbkdf2$secret-hash");
    p.multiDetDelay[2] = 7;
    p.minSpot = 4;
    p.outputInitState[2] = 1;
    p.localAddr[0] = 192, p.localAddr[1] = 168, p.localAddr[2] = 1, p.localAddr[3] = 20;
    p.exposeTime[7] = 33;
    cntmsg::Counts counts;
    counts.all[1] = 10, counts.fail[1] = 3;
    // Zeroed, so the seven cameras without a serial hold empty strings rather than stack contents.
    char serials[8][100] = {};
    std::strcpy(serials[1], "SN-2");
    const QByteArray body = cntmsg::ParamJson("panel", p, 1, counts, serials);
    // Searching the raw body finds the hash under whatever key it might appear, which the check of
    // the password key alone would not.
    EXPECT_FALSE(body.contains("secret")) << "the password never leaves the station";
    const Json j = parse(body);
    const QStringList expected = QString(
        "device_id finished_product_detect cavity_detect neutron_detect fourth_detect is_psw_used password semi_auto "
        "enabe_one_test enabe_two_test enable_correct enable_stop_mold front_mold_timelen front_auto_check_time "
        "ok_record_max_num enable_watch_dog mold_cutoff max_mold_num enable_stop_check ng_max_num thimble_pulse "
        "mold_pulse enable_stop_not_alarm is_cut_ontime is_cut_ontime_thimble enable_cutoff_ontime enable_pass_protect "
        "language enable_mold_backup location_adge location_level capture_speed input_timeout_len "
        "enable_output_thimble_pulse enable_disarm_before_open difference_multiplier enable_defect_detect "
        "enable_spot_detect enable_ignore_area enable_manual_edit enable_display_detail auto_cancel_timelen "
        "enable_one_not_mold enable_trigger_safety enable_network local_addr_1 local_addr_2 local_addr_3 local_addr_4 "
        "mask_1 mask_2 mask_3 mask_4 gateway_1 gateway_2 gateway_3 gateway_4 minimum_size minimum_area serial_port "
        "enable_color_camera enable_gray_channel snap_shot min_spot factory_param report_alarm prohibit_optimize camera")
                                       .split(' ');
    // Guards the literal above: a doubled blank between two of its pieces would add an empty name,
    // a missing one would join two names.
    EXPECT_EQ(expected.size(), 68);
    EXPECT_EQ(keys(j.get()), expected);
    EXPECT_EQ(str(j.get(), "password"), cntmsg::kPasswordMarker);
    // The key does not resemble its source: the 7 was put into multiDetDelay[2].
    EXPECT_EQ(num(j.get(), "neutron_detect"), 7);
    EXPECT_EQ(num(j.get(), "enable_watch_dog"), 1);
    EXPECT_EQ(num(j.get(), "enable_stop_check"), 4);
    EXPECT_EQ(num(j.get(), "min_spot"), 4);
    EXPECT_EQ(num(j.get(), "report_alarm"), 1);
    EXPECT_EQ(num(j.get(), "language"), 1);
    EXPECT_EQ(str(j.get(), "local_addr_1"), "192.168.1.20");
    EXPECT_EQ(str(j.get(), "gateway_4"), "0.0.0.0");
    const cJSON* cams = at(j.get(), "camera");
    ASSERT_EQ(cJSON_GetArraySize(cams), 8);
    const cJSON* cam1 = cJSON_GetArrayItem(cams, 1);
    EXPECT_EQ(keys(cam1), QString("camera_id expose_time adjust_plus num_fail_detect num_all_detect sharp contrast "
                                  "camera_serial").split(' '));
    // Camera index 1 goes out as the text "2", while counts and serials are looked up with the
    // index itself: all[1] is 10, fail[1] is 3, serials[1] is SN-2.
    EXPECT_EQ(str(cam1, "camera_id"), "2");
    EXPECT_EQ(num(cam1, "num_fail_detect"), 3);
    EXPECT_EQ(num(cam1, "num_all_detect"), 10);
    EXPECT_EQ(str(cam1, "camera_serial"), "SN-2");
    EXPECT_EQ(num(cJSON_GetArrayItem(cams, 7), "expose_time"), 33);
}

TEST(Messages, RoiSetByShape)
{
    // Built for camera index 2, and the ROIs below are put into detection index 3, so the message
    // has to name camera "3" and detection 4.
    auto set = std::make_unique<CammerSingleton>(2);
    set->roiCount[3] = 4;
    set->roiShape[3][0] = ROI_SHAPE_RECT;
    set->roiRect[3][0] = ClustomRect(10, 20, 110, 220);
    set->roiPara1[3][0] = 3, set->roiPara2[3][0] = 25, set->roiPara3[3][0] = 100, set->roiFunc[3][0] = ROI_FUNC_SPOT;
    set->roiOutN[0] = 2;
    set->roiShape[3][1] = ROI_SHAPE_CIRCLE;
    // The third number is the outer radius and the fourth the inner one, as out_r 1000 and in_r
    // 300 show below.
    set->roiCircle[3][1] = Circle(300, 400, 1000, 300);
    set->roiShape[3][2] = ROI_SHAPE_POLYGON;
    const QPoint pts[3] = {{1, 2}, {30, 4}, {5, 60}};
    set->roiPolygon[3][2] = RePolygon(3, pts);
    // 9 is none of the three shapes used above, so this ROI covers the fallback: it stays in the
    // list with roi_type -1 and without points.
    set->roiShape[3][3] = 9;
    const Json j = parse(cntmsg::RoiJson("panel", *set, 3));
    EXPECT_EQ(keys(j.get()), QString("device_id camera_id detect count roi").split(' '));
    EXPECT_EQ(str(j.get(), "camera_id"), "3");
    EXPECT_EQ(num(j.get(), "detect"), 4);
    EXPECT_EQ(num(j.get(), "count"), 4);
    const cJSON* rois = at(j.get(), "roi");
    ASSERT_EQ(cJSON_GetArraySize(rois), 4);
    const cJSON* rect = cJSON_GetArrayItem(rois, 0);
    EXPECT_EQ(keys(rect), QString("roi_idx min_size sensibility max_area algorithm output_point roi_type top_point_count "
                                  "top_0_x top_0_y top_1_x top_1_y in_r out_r")
                              .split(' '));
    EXPECT_EQ(num(rect, "algorithm"), ROI_FUNC_SPOT);
    EXPECT_EQ(num(rect, "output_point"), 2);
    // The second point is the opposite corner, 110 and 220, not the width and height of 100 and
    // 200.
    EXPECT_EQ(num(rect, "top_1_x"), 110);
    EXPECT_EQ(num(rect, "top_1_y"), 220);
    const cJSON* circle = cJSON_GetArrayItem(rois, 1);
    EXPECT_EQ(num(circle, "roi_type"), 1);
    // A circle has its centre as its single point, and the radii go into in_r and out_r.
    EXPECT_EQ(num(circle, "top_point_count"), 1);
    EXPECT_EQ(num(circle, "top_0_x"), 300);
    EXPECT_EQ(num(circle, "out_r"), 1000) << "radii unmasked";
    EXPECT_EQ(num(circle, "in_r"), 300);
    const cJSON* poly = cJSON_GetArrayItem(rois, 2);
    EXPECT_EQ(num(poly, "roi_type"), 2);
    EXPECT_EQ(num(poly, "top_point_count"), 3);
    EXPECT_EQ(num(poly, "top_2_y"), 60);
    EXPECT_EQ(num(poly, "in_r"), 0);
    const cJSON* other = cJSON_GetArrayItem(rois, 3);
    EXPECT_EQ(num(other, "roi_type"), -1);
    // The filter matches each key that contains top_, so one hit means that no coordinate key was
    // written.
    EXPECT_EQ(keys(other).filter("top_").size(), 1) << "only top_point_count";

    // An empty polygon and a detection without ROIs.
    set->roiCount[3] = 3;
    // With the count lowered to 3 the ROI of unknown shape drops out, and the polygon without
    // points becomes the last one. It is still listed, with a point count of 0.
    set->roiPolygon[3][2] = RePolygon();
    const Json empty = parse(cntmsg::RoiJson("panel", *set, 3));
    EXPECT_EQ(num(cJSON_GetArrayItem(at(empty.get(), "roi"), 2), "top_point_count"), 0);
    // Detection 5 was given no ROIs. The roi key has to be there all the same, holding an empty
    // array.
    const Json none = parse(cntmsg::RoiJson("panel", *set, 5));
    EXPECT_EQ(num(none.get(), "count"), 0);
    EXPECT_EQ(cJSON_GetArraySize(at(none.get(), "roi")), 0);
}

TEST(Messages, InspectionResultGroupsRowsByCameraAndDetection)
{
    WizardPara p;
    std::strcpy(p.cntNetProName, "杯子");
    std::strcpy(p.cntNetOperator, "张三");
    p.cntNetBatch = 42, p.cntNetCapacity = 5, p.cntNetCavity = 2;
    cntmsg::Counts counts;
    counts.all[0] = 9, counts.fail[0] = 1, counts.all[1] = 8, counts.fail[1] = 2;
    // Camera 1 comes first and so opens array entry 0. Its ROI 1 arrives after a row of camera 0
    // but still joins the same detection. Camera 0 gets detections 0 and 1, while its row for
    // detection 6 adds nothing. Cameras 2 and -1 lie outside 0 to 1, so two entries remain.
    const QList<param_roi> rows = {row(1, 0, 0), row(0, 0, 0), row(1, 0, 1, 77), row(0, 1, 4), row(0, 6, 2),
                                   row(2, 0, 0) /* numCamera 2: skipped */, row(-1, 0, 0), row(2, 6, 0)};
    const Json j = parse(cntmsg::ResultJson("panel", 1700000000000, DETECT_RUNNING, -2, p, rows, true, 2, counts));
    EXPECT_EQ(keys(j.get()), QString("device_id utc state detect_method product_name product_serial product_num "
                                     "product_moldcavity product_operator result array")
                                 .split(' '));
    EXPECT_EQ(str(j.get(), "state"), QString::fromUtf8("正在检测"));
    EXPECT_EQ(str(j.get(), "detect_method"), QString::fromUtf8("模腔手动抓拍"));
    EXPECT_EQ(str(j.get(), "product_name"), QString::fromUtf8("杯子")) << "UTF-8 throughout";
    EXPECT_EQ(str(j.get(), "product_operator"), QString::fromUtf8("张三"));
    // The batch number goes out as text, although it is stored as a number.
    EXPECT_EQ(str(j.get(), "product_serial"), "42");
    EXPECT_EQ(num(j.get(), "result"), 1);
    const cJSON* array = at(j.get(), "array");
    ASSERT_EQ(cJSON_GetArraySize(array), 2);
    const cJSON* cam2 = cJSON_GetArrayItem(array, 0);
    EXPECT_EQ(num(cam2, "camera_id"), 2) << "cameras in the order of their first rows";
    // Taken from counts.fail[1], not counted from the rows, of which camera 1 has only two in this
    // message.
    EXPECT_EQ(num(cam2, "device_ng"), 2);
    const cJSON* det = cJSON_GetArrayItem(at(cam2, "detect_array"), 0);
    ASSERT_EQ(cJSON_GetArraySize(at(det, "roi_array")), 2);
    const cJSON* roi = cJSON_GetArrayItem(at(det, "roi_array"), 1);
    EXPECT_EQ(keys(roi), QString("roi_id algorithm_type algorithm_result algorithm_premin algorithm_premax is_alarm").split(' '));
    // ROI index 1 is sent as 2, and the 77 of that row shows that its values stayed with it.
    EXPECT_EQ(num(roi, "roi_id"), 2);
    EXPECT_EQ(num(roi, "algorithm_result"), 77);
    const cJSON* cam1 = cJSON_GetArrayItem(array, 1);
    EXPECT_EQ(cJSON_GetArraySize(at(cam1, "detect_array")), 2) << "detection 6 adds no detection object";

    // State 99 and method 0 have no text, so both keys carry empty strings. The result flag false
    // becomes 0, and an empty list of rows is accepted.
    const Json manual = parse(cntmsg::ResultJson("panel", 1, 99, 0, p, {}, false, 2, counts));
    EXPECT_EQ(str(manual.get(), "detect_method"), "");
    EXPECT_EQ(str(manual.get(), "state"), "");
    EXPECT_EQ(num(manual.get(), "result"), 0);
}

TEST(Messages, FormsAndTheReleaseMessage)
{
    // The spelling of the keys differs from form to form, such as deviceId here and device_id in
    // the next two, so each string is compared whole. The camera number 2 goes out as given,
    // whereas the 0 passed to TelInfoForm becomes check_id=1.
    EXPECT_EQ(cntmsg::DelTempForm("panel", 2, 1, "template3.bmp", 1700000000001, "--"),
              "deviceId=panel&cameraId=2&detectId=1&template=template3.bmp&utc=1700000000001&operator=--");
    EXPECT_EQ(cntmsg::NgVideoForm("panel", 1, "no set", 1), "device_id=panel&camera_id=1&product=no set&isng=1");
    EXPECT_EQ(cntmsg::TelInfoForm("panel", 0, 3, "Li", "138"), "device_id=panel&check_id=1&product_count=3&worker_name=Li&mobile=138");

    WizardPara p;
    // State 3 has no text of its own and gives an empty method. The message keeps its five keys
    // even then.
    const struct {
        int state;
        const char* method;
    } methods[] = {{4, "不检测此模解除"}, {5, "添加为模板解除"}, {6, "重新检测切换到模腔检测"},
                   {7, "进行重检检测"},   {8, "重检检测OK"},     {3, ""}};
    for (const auto& m : methods) {
        const Json j = parse(cntmsg::CancelJson("panel", 11, 22, m.state, p));
        EXPECT_EQ(keys(j.get()), QString("device_id bind_utc utc method product_operator").split(' '));
        EXPECT_EQ(str(j.get(), "method"), QString::fromUtf8(m.method));
        EXPECT_EQ(num(j.get(), "bind_utc"), 11);
    }
}

using MessageBuilders = linktest::LinkTest;

// The same release message is sent before and after a result, which shows that the link remembers
// the time of the last result and puts it into bind_utc.
TEST_F(MessageBuilders, BuildersFrameTheirBodiesAndTheReleaseNamesTheLastResult)
{
    CNT_Net& net = start();
    net.netCard.hostName = "panel";
    net.CNT_SendCancle();
    // Rows of cameras at or above the camera count are skipped, so the count has to be 1 for the
    // row of camera 0.
    numCamera = 1;
    net.CNT_SendStatistics_Once({row(0, 0, 0)}, true, 1);
    net.CNT_SendCancle();
    net.CNT_SendGetProduct();
    net.CNT_SendTempPic(QString::fromUtf8("/模板/t.bmp"));
    const QList<QByteArray> frames = net.sendQueue.Frames();
    ASSERT_EQ(frames.size(), 5);
    cntframe::FrameReader r;
    // The frames are joined into one stream, so the reader has to find their borders from the
    // framing alone.
    for (const QByteArray& f : frames)
        r.Append(f);
    QList<QPair<int, QByteArray>> got;
    int id;
    QByteArray body;
    while (r.Next(&id, &body))
        got.append({id, body});
    ASSERT_EQ(got.size(), 5);
    // The tree is a temporary that lives to the end of the statement. That is enough, because num
    // returns a plain number.
    EXPECT_EQ(num(parse(got[0].second).get(), "bind_utc"), 0) << "no result yet";
    const double resultUtc = num(parse(got[1].second).get(), "utc");
    EXPECT_EQ(num(parse(got[2].second).get(), "bind_utc"), resultUtc);
    EXPECT_EQ(frames[3], "14:0:..!");
    EXPECT_EQ(got[4].second, QString::fromUtf8("/模板/t.bmp").toUtf8());
    // numCamera is global, and the tests that follow would otherwise see one camera.
    numCamera = 0;
}
