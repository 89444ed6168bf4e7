// The cameras of a group inspected at the same time give what they give one after the other: the
// aligned images, the alarm maps, every ROI's pass flag, value and detail, and the operation
// records in camera order.
#include "engine/groupinspect.h"
#include "engine/judging.h"
#include "tests/engine/enginefixture.h"
#include "tests/engine/scenegen.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// What one inspection of a camera leaves.
struct Outcome {
    std::vector<uchar> fail, alarm;
    int resultOk = -1;
    std::vector<int> ok, value, detail;

    bool operator==(const Outcome& o) const
    {
        return fail == o.fail && alarm == o.alarm && resultOk == o.resultOk && ok == o.ok && value == o.value
            && detail == o.detail;
    }
};

class GroupInspection : public EngineTest {
protected:
    static constexpr int kCameras = 5;

    void SetUp() override
    {
        SetUpStation(320, 240, 2);
        record->displayDetail = 1;
        record->minimumSize = 3;
        record->minimumArea = 100;
        record->minSpot = 3;
        record->correctAngle = 1;
        judging::SetRecordSink([this](const QString& t) { records << t; });
        const scenegen::Mould m = scenegen::MakeMould(320, 240, 5, 96);
        for (int c = 0; c < kCameras; ++c) {
            cams.push_back(std::make_unique<TestCamera>());
            TestCamera& t = *cams.back();
            t.AllocateInspectionBuffers(1);
            t.Rect(0, 0, ROI_FUNC_DEFECT, 10, 10, 109, 89, 2, 10, 3);
            t.Rect(0, 1, ROI_FUNC_DEFECT, 200, 140, 309, 229, 2, 10, 3);
            t.Rect(0, 2, ROI_FUNC_WHITE_AREA, 120, 20, 199, 99, 0, 200, 40);
            t.Rect(0, 3, ROI_FUNC_SIMILARITY, 20, 150, 119, 229, 0, 80);
            if (c == 2)
                t.activeMask[0][1].release();  // a ROI in error: a record, the camera NG
            for (int k = 0; k < 2; ++k) {
                scenegen::Shot s;
                s.noise = 2.0;
                s.seed = unsigned(c * 10 + k + 1);
                t.Template(0, k, scenegen::Render(m, s));
            }
            CammerLinks l = t.Links();
            l.camera = c;
            engines.push_back(std::make_unique<CammerRecong>(t.set.get(), l));
            engines.back()->CreateShape(0);
            engines.back()->VarTrain(0);
            // Each camera its own picture: shifted, turned a little, some with objects.
            scenegen::Shot s;
            s.dx = 2.5 - c;
            s.dy = c * 0.7 - 1;
            s.angle = 0.2 * (c - 2);
            s.gain = 1.0 + 0.02 * c;
            s.noise = 2.0;
            s.seed = unsigned(100 + c);
            if (c % 2 == 1)
                s.objects = {scenegen::Object{60.0 + c, 50, 7, 45, scenegen::OBJECT_SQUARE}};
            t.Work(scenegen::Render(m, s));
        }
    }
    void TearDown() override
    {
        judging::SetRecordSink({});
        engines.clear();
        cams.clear();
        EngineTest::TearDown();
    }

    Outcome Take(int c)
    {
        TestCamera& t = *cams[size_t(c)];
        Outcome o;
        o.fail.assign(t.failImage, t.failImage + gColorLen);
        o.alarm.assign(t.alarmMap, t.alarmMap + gImageLen);
        o.resultOk = t.resultOk;
        for (int r = 0; r < t.set->roiCount[0]; ++r) {
            o.ok.push_back(t.roiOk[0][r]);
            o.value.push_back(t.roiValue[0][r]);
            const RoiDetail& det = t.roiDetail[0][r];
            o.detail.insert(o.detail.end(), &det.rows[0][0], &det.rows[0][0] + 4 * (1 + det.rows[0][0]));
        }
        return o;
    }
    // Results of every camera overwritten, so nothing passes for being left from before.
    void Spoil()
    {
        for (auto& t : cams) {
            std::memset(t->failImage, 0x5A, size_t(gColorLen));
            std::memset(t->alarmMap, 0xA5, size_t(gImageLen));
            t->MarkAlarmArea(0, 0, gImageW, gImageH);
            t->resultOk = 7;
            for (int r = 0; r < 50; ++r) {
                t->roiOk[0][r] = 9;
                t->roiValue[0][r] = -77;
                t->roiDetail[0][r].rows[0][0] = 0;
            }
        }
    }

    std::vector<std::unique_ptr<TestCamera>> cams;
    std::vector<std::unique_ptr<CammerRecong>> engines;
    QStringList records;
};

TEST_F(GroupInspection, TogetherGivesWhatOneAfterTheOtherGives)
{
    Spoil();
    for (auto& e : engines) {
        e->ShapeMatch(0);
        e->Run(0);
    }
    std::vector<Outcome> serial;
    for (int c = 0; c < kCameras; ++c)
        serial.push_back(Take(c));
    const QStringList serialRecords = records;
    // The scenes make a difference between the cameras: objects, an error, good ones.
    EXPECT_EQ(serial[0].resultOk, 1);
    EXPECT_EQ(serial[1].resultOk, 0);
    EXPECT_EQ(serial[2].resultOk, 0);
    EXPECT_EQ(serialRecords, QStringList{judging::RunErrorText(2, 0, judging::ERR_MASK)});

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        Spoil();
        records.clear();
        std::vector<engine::GroupJob> jobs;
        for (auto& e : engines)
            jobs.push_back({e.get(), 0});
        engine::InspectTogether(jobs);
        // Nothing of the judging reaches the records before the cycle hands each camera over.
        EXPECT_TRUE(records.isEmpty());
        for (int c = 0; c < kCameras; ++c) {
            EXPECT_FALSE(jobs[size_t(c)].failed);
            engines[size_t(c)]->FlushHeld();
            EXPECT_TRUE(Take(c) == serial[size_t(c)]) << "camera " << c;
        }
        EXPECT_EQ(records, serialRecords);
    }
}

TEST_F(GroupInspection, DroppedHoldsWriteNothing)
{
    std::vector<engine::GroupJob> jobs{{engines[2].get(), 0}};
    engine::InspectTogether(jobs);
    engines[2]->DropHeld();
    engines[2]->FlushHeld();
    EXPECT_TRUE(records.isEmpty());
    // Judged the ordinary way afterwards, the record is written at once.
    engines[2]->Run(0);
    EXPECT_EQ(records.size(), 1);
}

TEST(RunTogether, EveryTaskRunsOnceAtTheSameTimeAndAFailureComesBack)
{
    // Eight tasks that wait until all have started: they can only finish if they run together.
    std::atomic<int> started{0};
    std::vector<int> runs(8, 0);
    std::vector<std::function<void()>> tasks;
    for (int i = 0; i < 8; ++i)
        tasks.emplace_back([&, i] {
            ++runs[size_t(i)];
            ++started;
            while (started.load() < 8) {
            }
        });
    engine::RunTogether(tasks);
    EXPECT_EQ(runs, std::vector<int>(8, 1));

    int after = 0;
    tasks = {[] {}, [] { throw std::runtime_error("task failed"); }, [&] { ++after; }};
    EXPECT_THROW(engine::RunTogether(tasks), std::runtime_error);
    EXPECT_EQ(after, 1);  // the others still ran
    engine::RunTogether({});
}

}  // namespace
