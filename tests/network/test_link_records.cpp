// The link's manual-stop and statistics records: refreshing, their files, damaged files, and
// building them from two threads at once.
#include "core/mojuwizard.h"
#include "core/records.h"
#include "platform/clock.h"
#include "tests/network/linkfixture.h"

#include <cjson/cJSON.h>

#include <memory>
#include <thread>

namespace {

using Json = std::unique_ptr<cJSON, void (*)(cJSON*)>;

// The returned pointer frees the tree with cJSON_Delete. Text that does not parse records a
// failure and gives null, but the test goes on.
Json parse(const QByteArray& body)
{
    Json j(cJSON_Parse(body.constData()), cJSON_Delete);
    EXPECT_TRUE(j) << body.left(300).toStdString();
    return j;
}

// cJSON answers null for a null object as well as for a missing key, so calls can be nested
// without a check between them.
const cJSON* at(const cJSON* o, const char* key) { return cJSON_GetObjectItemCaseSensitive(o, key); }
// A missing key gives -1, which keeps it apart from a real 0.
double num(const cJSON* o, const char* key) { return at(o, key) ? at(o, key)->valuedouble : -1; }
QString str(const cJSON* o, const char* key)
{
    // A number under this key also gives "(none)", so comparing with "7" proves that the value was
    // written as a string.
    const cJSON* v = at(o, key);
    return cJSON_IsString(v) ? QString::fromUtf8(v->valuestring) : QStringLiteral("(none)");
}

qint64 utcOf(const char* localTime)
{
    // The text names no zone and is read as local time, so the slots expected below hold in
    // whatever zone the tests run.
    return QDateTime::fromString(localTime, "yyyy-MM-dd hh:mm:ss").toMSecsSinceEpoch();
}

// The body of the last frame of `id` in the link's queue.
QByteArray lastBody(const CNT_Net& net, int id)
{
    // Stays empty when no frame of this id is queued, which the tests use to see that nothing was
    // sent. No client connects in this file's link tests, so the frames stay in the queue.
    QByteArray last;
    for (const QByteArray& f : net.sendQueue.Frames()) {
        // Every queue entry is one whole frame, so a fresh reader for each is enough and a broken
        // one cannot spoil the next.
        cntframe::FrameReader r;
        r.Append(f);
        int sid;
        QByteArray body;
        if (r.Next(&sid, &body) && sid == id)
            last = body;
    }
    return last;
}

// Takes at most eight pairs, one per camera from index 0; the counters after the last pair are set
// to zero, so setCounts({}) clears them all.
void setCounts(std::initializer_list<std::pair<int, int>> allFail)
{
    int i = 0;
    for (auto [all, fail] : allFail) {
        gAllNum[i] = all;
        gFailNum[i] = fail;
        ++i;
    }
    for (; i < 8; ++i)
        gAllNum[i] = gFailNum[i] = 0;
}

class LinkRecords : public linktest::LinkTest {
protected:
    void TearDown() override
    {
        // The counters, the camera number and the clock are globals that outlive the fixture, so
        // they are put back here for the next test.
        setCounts({});
        numCamera = 0;
        platform::setClockForTest({});
        LinkTest::TearDown();
    }
};

}  // namespace

TEST(LinkRecordsPlain, StopSlotOpensAndClosesInWholeMinutes)
{
    CNT_Path_ManualStop m;
    m.Update(DETECT_STOPPED, utcOf("2024-03-01 10:15:10"), "op");
    EXPECT_EQ(m.stop_check_timeslot, "10:15---:--");
    m.Update(DETECT_STOPPED, utcOf("2024-03-01 10:15:20"), "op");  // stopped again: the slot starts anew
    // Counted from the second stop: 10:15:20 to 10:16:50 is 90 s. The rest of the division is
    // dropped.
    m.Update(DETECT_RUNNING, utcOf("2024-03-01 10:16:50"), "op2");
    EXPECT_EQ(m.stop_check_timeslot, "10:15-10:16");
    EXPECT_EQ(m.stop_check_timelen, 1) << "90 s are one whole minute";
    // The operator who starts again replaces the one who stopped, and is entered as the one who
    // lifted the stop.
    EXPECT_EQ(m.operator_id, "op2");
    EXPECT_EQ(m.disalarm_operator_id, "op2");
    m.Update(DETECT_RUNNING, utcOf("2024-03-01 11:00:00"), "op2");  // no open stop: nothing changes
    EXPECT_EQ(m.stop_check_timelen, 1);
    EXPECT_EQ(m.stop_check_timeslot, "10:15-10:16");
}

TEST(LinkRecordsPlain, RatesInSixtyFourBits)
{
    CNT_Path_Statistics s;
    // Creates the node for camera 0, detection 0, which Refresh then fills with rates.
    s.AddAlarm(0, 0, 0);
    cntmsg::Counts c;
    c.all[0] = 300000, c.fail[0] = 150000;
    c.all[1] = 0, c.fail[1] = 0;
    WizardPara p;
    p.cntNetCavity = 4;
    s.start_utc = 0;
    s.Refresh(c, 2, p, 50000000LL * 60000, 40000000, 0, 0, 0);
    // Rates are parts in 10,000: 150000 * 10000 / 300000 = 5000.
    EXPECT_EQ(s.ng_notification_rate, 5000);
    EXPECT_EQ(s.real_produce, 600000);
    // 50,000,000 minutes less the 40,000,000 passed in leaves 10,000,000 minutes, or
    // 600,000,000,000 ms, far beyond 32 bits.
    EXPECT_EQ(s.utc_watch_total, 10000000LL * 60000);
    EXPECT_EQ(s.cameras[0].ng_monitors[0].ok_rate, 5000);
    EXPECT_EQ(s.cameras[0].ng_monitors[0].not_ok_rate, 5000);
    // Camera 1 has no inspections, so its rate would divide by zero if that case were not handled.
    s.AddAlarm(1, 0, 0);
    s.Refresh(c, 2, p, 0, 0, 0, 0, 0);
    EXPECT_EQ(s.cameras[1].ng_monitors[0].ok_rate, 0) << "no inspections: rate 0";
}

TEST_F(LinkRecords, FirstStatisticsWithoutFiles)
{
    std::strcpy(para.cntNetProName, "杯子");
    para.cntNetBatch = 7, para.cntNetCapacity = 3;
    // Taken before start(), as a lower bound: without a file the record's start time must be the
    // present and not 0.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    CNT_Net& net = start();
    net.CNT_SendStatistics("null");
    const Json j = parse(lastBody(net, SESSION_STATISTICS));
    QStringList k;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, j.get()) k << item->string;
    // cJSON keeps members in the order they were added, so this compares the order of the keys as
    // well as their presence.
    EXPECT_EQ(k, QString("device_id state product_name product_serial products_num start_utc real_produce "
                         "utc_watch_total total_stop_alarm_timelen watch_count_total ng_count_total "
                         "ng_notification_rate watch_circle utc ng_image camera")
                     .split(' '));
    EXPECT_EQ(str(j.get(), "product_name"), QString::fromUtf8("杯子"));
    // The batch number goes out as a string, the capacity as a number.
    EXPECT_EQ(str(j.get(), "product_serial"), "7");
    EXPECT_EQ(num(j.get(), "products_num"), 3);
    EXPECT_GE(num(j.get(), "start_utc"), before);
    EXPECT_EQ(str(j.get(), "ng_image"), "null");
    EXPECT_EQ(num(j.get(), "state"), 2) << "no main window: neither running nor stopped";
    EXPECT_EQ(cJSON_GetArraySize(at(at(j.get(), "camera"), "ng")), 0);
    // The file holds the message body byte for byte, so the next start can read back what was last
    // sent.
    EXPECT_EQ(testsupport::readFile("cnt_net/data/Statistics"), lastBody(net, SESSION_STATISTICS));
}

TEST_F(LinkRecords, AlarmsAreCountedPerCameraDetectionAndRoi)
{
    numCamera = 2;
    setCounts({{10, 1}, {40, 4}});
    CNT_Net& net = start();
    // Indexes are counted from 0 here and from 1 in the message: (1, 0, 3) comes out as camera
    // "2", time 1, area 4. The second call finds the same node and raises its alarm_result to 2.
    net.ChkandAddStaticticsItem(1, 0, 3);
    net.ChkandAddStaticticsItem(1, 0, 3);
    net.CNT_AddNgTimes(1500);
    net.CNT_AddNgTimes(2500);
    net.CNT_SendStatistics("./alarmimage/camera2/detect1/NG/a.jpg");
    const Json j = parse(lastBody(net, SESSION_STATISTICS));
    // The totals are 40 and 4, not the sums 50 and 5 over both cameras. The rate follows from
    // them: 4 * 10000 / 40 = 1000.
    EXPECT_EQ(num(j.get(), "watch_count_total"), 40);
    EXPECT_EQ(num(j.get(), "ng_count_total"), 4);
    EXPECT_EQ(num(j.get(), "ng_notification_rate"), 1000);
    EXPECT_EQ(num(j.get(), "total_stop_alarm_timelen"), 4000);
    const cJSON* ng = at(at(j.get(), "camera"), "ng");
    ASSERT_EQ(cJSON_GetArraySize(ng), 1);
    const cJSON* cam = cJSON_GetArrayItem(ng, 0);
    EXPECT_EQ(str(cam, "camera_id"), "2");
    EXPECT_EQ(num(cam, "disalarm_timeout_time"), 1);
    // From 1500 and 2500 come the sum 4000, the latest value 2500 and the mean 2000, in this
    // order.
    EXPECT_EQ(num(cam, "last_monitor_period"), 4000);
    EXPECT_EQ(num(cam, "now_monitor_period"), 2500);
    EXPECT_EQ(num(cam, "average_monitor_period"), 2000);
    ASSERT_EQ(cJSON_GetArraySize(at(cam, "ng_monitors")), 1);
    const cJSON* det = cJSON_GetArrayItem(at(cam, "ng_monitors"), 0);
    EXPECT_EQ(num(det, "time"), 1);
    EXPECT_EQ(num(det, "monitor_times"), 40);
    // (40 - 4) * 10000 / 40 = 9000, from the counts of this camera alone.
    EXPECT_EQ(num(det, "ok_rate"), 9000);
    const cJSON* alarm = cJSON_GetArrayItem(at(det, "alarm"), 0);
    EXPECT_EQ(num(alarm, "alarm_area_num"), 4);
    EXPECT_EQ(num(alarm, "alarm_result"), 2);
    EXPECT_EQ(str(alarm, "alarm_algorithm_type"), "----");
}

TEST_F(LinkRecords, HeldAlarmDurationsLoseOnePerRefresh)
{
    CNT_Net& net = start();
    // Durations 1..held: the oldest (1) goes, the mean is that of 2..held.
    for (const int held : {101, 150}) {
        net.ngTimes.clear();
        for (int i = 1; i <= held; ++i)
            net.ngTimes.append(i);
        // For 101 values the mean of 2..101 is 51.5, cut to 51; for 150 it is 76. One value goes
        // per call even at 150, so a long list shrinks by one at a time.
        EXPECT_EQ(net.CNT_AddCycle(), (2 + held) / 2) << held;
        EXPECT_EQ(net.ngTimes.size(), held - 1) << held;
    }
    net.ngTimes.clear();
    // An empty list gives 0 and is not divided by its size.
    EXPECT_EQ(net.CNT_AddCycle(), 0);
}

TEST_F(LinkRecords, ManualStopFileMissingAKeyIsTakenUpToItAndRemoved)
{
    // "operator_id" is the missing key. The two keys after it are present but are not taken,
    // because reading stops at the gap; that is why disalarm_operator_id keeps its default "--"
    // below.
    testsupport::writeFile("cnt_net/data/ManualStop",
                           "{\"utc\":123456,\"stop_check_timeslot\":\"08:00-08:30\",\"stop_check_timelen\":30,"
                           "\"timeout_time\":2,\"disalarm_operator_id\":\"x\",\"stop_check_reason\":\"y\"}");
    CNT_Net& net = start();
    EXPECT_EQ(net.manualStop.utc, 123456);
    EXPECT_EQ(net.manualStop.stop_check_timeslot, "08:00-08:30");
    EXPECT_EQ(net.manualStop.stop_check_timelen, 30);
    EXPECT_EQ(net.manualStop.timeout_time, 2);
    EXPECT_EQ(net.manualStop.operator_id, "--");
    EXPECT_EQ(net.manualStop.disalarm_operator_id, "--");
    EXPECT_FALSE(net.manualStop.complete);
    EXPECT_FALSE(QFile::exists("cnt_net/data/ManualStop"));
    // start() builds the new link before it lets go of the old one, so without this reset two
    // links would exist side by side for a moment.
    link.reset();

    // Not JSON: left alone. Whole: taken and kept, and the next message writes it again.
    testsupport::writeFile("cnt_net/data/ManualStop", "{broken");
    start();
    EXPECT_TRUE(QFile::exists("cnt_net/data/ManualStop"));
    link.reset();
    // The operator comes from the live parameter record when the message is built and replaces the
    // "a" of the file, while the length and the reason are kept from it.
    std::strcpy(para.cntNetOperator, "王");
    testsupport::writeFile("cnt_net/data/ManualStop",
                           "{\"utc\":1,\"stop_check_timeslot\":\"\",\"stop_check_timelen\":5,\"timeout_time\":0,"
                           "\"operator_id\":\"a\",\"disalarm_operator_id\":\"b\",\"stop_check_reason\":\"c\"}");
    CNT_Net& again = start();
    EXPECT_TRUE(again.manualStop.complete);
    again.CNT_SendManualStop();
    const Json j = parse(testsupport::readFile("cnt_net/data/ManualStop"));
    EXPECT_EQ(num(j.get(), "stop_check_timelen"), 5);
    EXPECT_EQ(str(j.get(), "operator_id"), QString::fromUtf8("王"));
    EXPECT_EQ(str(j.get(), "stop_check_reason"), "c");
    EXPECT_EQ(lastBody(again, SESSION_MANUAL_STOP), testsupport::readFile("cnt_net/data/ManualStop"));
}

TEST_F(LinkRecords, StatisticsFileRoundTripAndDamagedFiles)
{
    // A record with many alarm nodes (well over 8 KB) comes back whole at the next start.
    numCamera = 8;
    CNT_Net& net = start();
    // 8 cameras with 2 detections and 20 areas each make 320 alarm nodes, all different.
    for (int c = 0; c < 8; ++c)
        for (int d = 0; d < 2; ++d)
            for (int r = 0; r < 20; ++r)
                net.ChkandAddStaticticsItem(c, d, r);
    net.CNT_SendStatistics("null");
    const QByteArray written = testsupport::readFile("cnt_net/data/Statistics");
    ASSERT_GT(written.size(), 8192);
    link.reset();
    CNT_Net& reloaded = start();
    EXPECT_TRUE(reloaded.statistics.complete);
    ASSERT_EQ(reloaded.statistics.cameras.size(), 8u);
    EXPECT_EQ(reloaded.statistics.cameras[7].ng_monitors[1].alarm.size(), 20u);
    EXPECT_EQ(reloaded.statistics.cameras[7].ng_monitors[1].alarm[19].alarm_area_num, 20);
    link.reset();

    // A camera "12" (or "0", or not a number): the next refresh removes the file and sends nothing,
    // the one after that sends without the bad node.
    for (const char* id : {"12", "0", "x"}) {
        QByteArray text = written;
        // The pattern relies on the tab that cJSON prints after the colon. If the format changed,
        // nothing would be replaced, and the ASSERT_NE below would stop the test instead of
        // letting it pass on an undamaged file.
        text.replace("\"camera_id\":\t\"1\"", QByteArray("\"camera_id\":\t\"") + id + "\"");
        ASSERT_NE(text, written);
        testsupport::writeFile("cnt_net/data/Statistics", text);
        CNT_Net& bad = start();
        // The node is loaded under the number less one: "12" gives 11, "0" gives -1, and "x" gives
        // -1 too, because toInt() returns 0 for it. Loading accepts it; the refresh is what
        // rejects it.
        EXPECT_EQ(bad.statistics.cameras.count(QString(id).toInt() - 1), 1u) << id;
        bad.CNT_SendStatistics("null");
        EXPECT_TRUE(lastBody(bad, SESSION_STATISTICS).isEmpty()) << id;
        EXPECT_FALSE(QFile::exists("cnt_net/data/Statistics")) << id;
        bad.CNT_SendStatistics("null");
        EXPECT_FALSE(lastBody(bad, SESSION_STATISTICS).isEmpty()) << id;
        link.reset();
    }

    // A file missing "real_produce": what came before it is taken, the file goes.
    testsupport::writeFile("cnt_net/data/Statistics", "{\"product_name\":\"p\",\"product_serial\":\"9\",\"products_num\":4,"
                                                      "\"start_utc\":77}");
    CNT_Net& partial = start();
    EXPECT_EQ(partial.statistics.product_name, "p");
    EXPECT_EQ(partial.statistics.start_utc, 77);
    EXPECT_FALSE(partial.statistics.complete);
    EXPECT_FALSE(QFile::exists("cnt_net/data/Statistics"));
}

TEST_F(LinkRecords, BuiltFromTwoThreadsAtOnce)
{
    numCamera = 1;
    CNT_Net& net = start();
    // This thread builds statistics while the other one adds nodes and durations to the same
    // record, so building and changing have to exclude each other.
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            net.CNT_SendAlarmPic("/a.jpg");
            net.CNT_SendStatistics("./a.jpg");
        }
    });
    for (int i = 0; i < 300; ++i) {
        // The pair (i % 8, i % 50) repeats after 200 rounds, so the record grows during the first
        // 200 and the last 100 raise counts in nodes that exist.
        net.ChkandAddStaticticsItem(0, i % 8, i % 50);
        net.CNT_AddNgTimes(i);
        net.CNT_SendStatistics("null");
        net.CNT_SendManualStop();
    }
    writer.join();
    // Both threads queue two messages in each of 300 rounds, 1200 together; adding alarms or
    // durations queues nothing. A lost, skipped or evicted message would show here.
    EXPECT_EQ(net.sendQueue.Size(), 1200);
    // Both threads write this file, so it parses only if their writes did not mix.
    EXPECT_TRUE(parse(testsupport::readFile("cnt_net/data/Statistics")));
}
