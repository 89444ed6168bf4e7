// Alignment of a work image onto its template (CammerRecong::ShapeMatch) at the station's image
// sizes, on synthetic mould scenes with noise, changed light and a shift (and a turn), beside a
// plain copy of the same frame (the floor: what the engine does when alignment is off).
//
//   cmake -B build-bench -DCLEARMOULD_BENCH=ON && cmake --build build-bench --target bench-alignment
//   build-bench/bench-alignment
//
// Default settings: the default target (the centred half of the image), the widest search margin
// (the whole frame is searched), least match 5. Turns: 3 degrees with the correction angle setting
// 10 (every turn searched from the coarsest level on), and 0.4 degree with the setting 1.
#include "camera/cameraid.h"
#include "core/cammersingleton.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "engine/cammerrecongnize.h"
#include "support/imagefunctions.h"
#include "support/simdpath.h"
#include "support/imagegeometry.h"
#include "tests/engine/scenegen.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

struct Station {
    std::unique_ptr<WizardPara> record = std::make_unique<WizardPara>();
    std::unique_ptr<CammerData> data = std::make_unique<CammerData>();
    std::unique_ptr<CammerSingleton> set = std::make_unique<CammerSingleton>(0);
    cv::Mat activeMask[8][50];
    std::unique_ptr<CammerRecong> engine;
    int expectDx = 0, expectDy = 0;

    Station(int w, int h, int correctAngle, double turn)
    {
        gImageW = w;
        gImageH = h;
        gImageLen = w * h;
        gColorLen = gImageLen;
        gisColor = 0;
        gTempNum = 1;
        for (int& e : record->detectEnable)
            e = 0;
        record->motionCorrect = MOTION_CORRECT_ON;
        record->locationEdge = 8000;
        record->correctAngle = correctAngle;
        gpWPara = record.get();
        data->AllocateInspectionBuffers(1);

        const scenegen::Mould m = scenegen::MakeMould(w, h, 17, 96);
        scenegen::Shot t;
        t.noise = 2.0;
        const cv::Mat templ = scenegen::Render(m, t);
        std::memcpy(data->templateImage[0][0], templ.data, size_t(gImageLen));
        data->templateValid[0][0] = 1;
        data->templateCount[0] = 1;

        scenegen::Shot s;
        s.dx = 23;
        s.dy = -17;
        s.angle = turn;
        s.gain = 1.1;
        s.offset = -8;
        s.gainX = 0.1;
        s.noise = 2.5;
        s.seed = 3;
        const cv::Mat work = scenegen::Render(m, s);
        std::memcpy(data->workImage, work.data, size_t(gImageLen));

        CammerLinks links;
        links.data = data.get();
        links.activeMask = activeMask;
        engine = std::make_unique<CammerRecong>(set.get(), links);
        engine->CreateShape(0);
        engine->VarTrain(0);
    }
    ~Station() { gpWPara = nullptr; }
};

const int kSizes[][2] = {{1120, 840}, {1920, 1080}, {2592, 1944}};

void SizeArgs(benchmark::internal::Benchmark* b)
{
    for (const auto& s : kSizes)
        b->Args({s[0], s[1]});
}

void BM_PlainCopy(benchmark::State& state)
{
    Station st(int(state.range(0)), int(state.range(1)), 0, 0);
    for (auto _ : state) {
        std::memcpy(st.data->failImage, st.data->workImage, size_t(gColorLen));
        benchmark::DoNotOptimize(st.data->failImage[0]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * gColorLen);
}

void alignment(benchmark::State& state, int correctAngle, double turn)
{
    Station st(int(state.range(0)), int(state.range(1)), correctAngle, turn);
    if (!st.engine->findShape[0].IsValid()) {
        state.SkipWithError("no position target");
        return;
    }
    // Check once that the alignment finds the shift (the work image sits 23 px right, 17 px up).
    {
        const cv::Rect sr = st.engine->searchRect[0];
        const cv::Mat work(gImageH, gImageW, CV_8UC1, st.data->workImage);
        int x = 0, y = 0;
        double score = 0, angle = 0;
        const bool found = st.engine->findShape[0].Find(work(sr).clone(), 0, x, y, score, angle);
        if (!found || std::abs(x - sr.x + 23) > 1 || std::abs(y - sr.y - 17) > 1) {
            state.SkipWithError("alignment missed the shift");
            return;
        }
    }
    for (auto _ : state) {
        st.engine->ShapeMatch(0);
        benchmark::DoNotOptimize(st.data->failImage[0]);
        benchmark::ClobberMemory();
    }
}

// The parts of the alignment without a turn: the finder's search on the copied search area, and
// writing the moved frame.
void findOnly(benchmark::State& state, int correctAngle, double turn)
{
    Station st(int(state.range(0)), int(state.range(1)), correctAngle, turn);
    const cv::Rect sr = st.engine->searchRect[0];
    const cv::Mat work(gImageH, gImageW, CV_8UC1, st.data->workImage);
    const cv::Mat crop = work(sr).clone();
    int x = 0, y = 0;
    double score = 0, angle = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(st.engine->findShape[0].Find(crop, 0, x, y, score, angle));
}
void BM_FindOnly(benchmark::State& state) { findOnly(state, 0, 0.0); }
// The search with the turn measured, on the frame turned 0.4 degree (setting 1 degree).
void BM_FindWithSmallTurn(benchmark::State& state) { findOnly(state, 1, 0.4); }

void BM_MoveImage(benchmark::State& state)
{
    Station st(int(state.range(0)), int(state.range(1)), 0, 0);
    const cv::Mat work(gImageH, gImageW, CV_8UC1, st.data->workImage);
    cv::Mat fail(gImageH, gImageW, CV_8UC1, st.data->failImage);
    for (auto _ : state) {
        MoveImage(work, fail, -23, 17);
        benchmark::ClobberMemory();
    }
}

// The moved frame for a turn of 0.4 degree (the small-turn runs), with the kernel this processor
// runs (third argument 0) or the baseline one (1).
void BM_TransformImage(benchmark::State& state)
{
    Station st(int(state.range(0)), int(state.range(1)), 0, 0);
    const cv::Mat work(gImageH, gImageW, CV_8UC1, st.data->workImage);
    cv::Mat fail(gImageH, gImageW, CV_8UC1, st.data->failImage);
    simd::AllowWide(state.range(2) == 0);
    const cv::Point2f centre(float(gImageW / 2), float(gImageH / 2));
    for (auto _ : state) {
        TransformImage(work, fail, cv::Point2f(-23.4f, 16.7f), centre, 0.4);
        benchmark::ClobberMemory();
    }
    simd::AllowWide(true);
}

void BM_Alignment(benchmark::State& state) { alignment(state, 0, 0.0); }
void BM_AlignmentWithTurn(benchmark::State& state) { alignment(state, 10, 3.0); }
// The small turn of a mould that sits a little askew, with the correction angle setting 1 degree.
void BM_AlignmentWithSmallTurn(benchmark::State& state) { alignment(state, 1, 0.4); }

BENCHMARK(BM_PlainCopy)->Apply(SizeArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Alignment)->Apply(SizeArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignmentWithTurn)->Apply(SizeArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignmentWithSmallTurn)->Apply(SizeArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindOnly)->Apply(SizeArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindWithSmallTurn)->Apply(SizeArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveImage)->Apply(SizeArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformImage)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({2592, 1944, 0})
    ->Args({2592, 1944, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
