// Judging a frame ROI by ROI, side by side over the same frame and ROIs, on one core:
//   (1) the floor: absdiff against template 0, threshold, countNonZero over exactly the ROI pixels;
//   (2) a plain per-ROI OpenCV baseline: absdiff, threshold, mask, opening, connected components;
//   (3) the engine: judging (CammerRecong::Run) alone, alignment (ShapeMatch) alone, and alignment
//       plus judging, without and with the turn search (correction angle 0 and 1 degree), also of
//       the good frame turned 0.4 degree;
//   (4) a group of 4 cameras aligned and judged together beside one camera (each on its own core).
// 50 defect ROIs cover about half of a 1920 x 1080 and of a 2592 x 1944 mould scene. After the
// timings it prints how well the engine finds small objects on the generator's scenes (light drift
// up to 10 %, noise sigma 2, shift up to 5 px, turn up to 0.5 degree, each drawn at random), the
// false alarms over good frames, the line "engine/floor ratio: R" for the judging step at
// 1920 x 1080, and last every speed target as a ratio with the good frames judged NG.
//
//   cmake -B build-bench -DCLEARMOULD_BENCH=ON && cmake --build build-bench --target bench-judging
//   build-bench/bench-judging [--quality-frames=N] [--good-frames=N] [--verbose-quality] [--narrow] [benchmark options]
// (N frames per cell of the detection table, 20 by default; good frames, 200 by default;
// --verbose-quality lists every missed object and every false alarm; --narrow runs the 16-byte
// kernels of processors without AVX2.)
#include "core/cammersingleton.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "engine/cammerrecongnize.h"
#include "engine/groupinspect.h"
#include "engine/judging.h"
#include "support/imagegeometry.h"
#include "support/simdpath.h"
#include "tests/engine/scenegen.h"

#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The defect ROIs' parameters: filter size 2 (one-pixel lines along strong edges, where a frame
// sits a pixel off after alignment, are no defect), sensitivity 10 grey levels outside the band of
// the good pictures, NG above 3 pixels.
constexpr int kFilter = 2;
constexpr int kSensitivity = 10;
constexpr int kArea = 3;
constexpr int kTemplates = 5;
constexpr int kDetect = 1;

struct Station {
    int w, h;
    std::unique_ptr<WizardPara> record = std::make_unique<WizardPara>();
    std::unique_ptr<CammerData> data = std::make_unique<CammerData>();
    std::unique_ptr<CammerSingleton> set = std::make_unique<CammerSingleton>(0);
    std::unique_ptr<cv::Mat[][50]> masks = std::make_unique<cv::Mat[][50]>(8);
    std::unique_ptr<CammerRecong> engine;
    scenegen::Mould mould;
    std::vector<cv::Rect> rois;
    cv::Mat frame;  // a good shot (shifted, lit differently, noisy)
    cv::Mat turnedFrame;  // the same turned a little
    cv::Mat templ0;
    // Buffers of the floor and the baseline, one per ROI.
    std::vector<cv::Mat> diff, bin, open;
    cv::Mat element;

    void Activate()
    {
        gImageW = w;
        gImageH = h;
        gImageLen = w * h;
        gColorLen = gImageLen;
        gisColor = 0;
        gTempNum = kTemplates;
        gpWPara = record.get();
    }

    // Aligns `shot` into the fail image as the station would before judging it.
    void Align(const cv::Mat& shot)
    {
        std::memcpy(data->workImage, shot.data, size_t(gImageLen));
        engine->ShapeMatch(kDetect);
    }

    Station(int width, int height) : w(width), h(height)
    {
        Activate();
        for (int& e : record->detectEnable)
            e = 0;
        record->motionCorrect = MOTION_CORRECT_ON;
        record->correctAngle = 0;
        record->locationEdge = 8000;
        record->displayDetail = 1;
        record->minimumSize = 3;
        record->minimumArea = 100;
        record->minSpot = 3;
        data->AllocateInspectionBuffers(kDetect + 1);
        mould = scenegen::MakeMould(w, h, 23, 96);

        // 50 ROIs on a checkerboard of a 10 x 10 grid, inside a margin of 16 pixels: half the frame.
        const int cw = (w - 32) / 10, ch = (h - 32) / 10;
        for (int j = 0; j < 10; ++j)
            for (int i = 0; i < 10; ++i)
                if ((i + j) % 2 == 0)
                    rois.emplace_back(16 + i * cw, 16 + j * ch, cw, ch);
        for (int r = 0; r < int(rois.size()); ++r) {
            const cv::Rect& b = rois[size_t(r)];
            set->roiShape[kDetect][r] = ROI_SHAPE_RECT;
            set->roiRect[kDetect][r] = ClustomRect(b.x, b.y, b.x + b.width - 1, b.y + b.height - 1);
            set->roiRect[kDetect][r].setImageRect();
            set->roiFunc[kDetect][r] = ROI_FUNC_DEFECT;
            set->roiPara1[kDetect][r] = kFilter;
            set->roiPara2[kDetect][r] = kSensitivity;
            set->roiPara3[kDetect][r] = kArea;
            masks[kDetect][r] = set->RoiMask(kDetect, r);
        }
        set->roiCount[kDetect] = int(rois.size());

        CammerLinks links;
        links.data = data.get();
        links.activeMask = masks.get();
        engine = std::make_unique<CammerRecong>(set.get(), links);

        // Template 0 is a clean shot; the others are later shots, aligned onto it as the station
        // aligns the frames it adds as templates.
        scenegen::Shot t;
        t.noise = 2.0;
        t.seed = 1000;
        templ0 = scenegen::Render(mould, t);
        std::memcpy(data->templateImage[kDetect][0], templ0.data, size_t(gImageLen));
        data->templateValid[kDetect][0] = 1;
        data->templateCount[kDetect] = 1;
        engine->CreateShape(kDetect);
        cv::RNG rng(77);
        for (int k = 1; k < kTemplates; ++k) {
            Align(scenegen::Render(mould, RandomShot(rng, 2000 + unsigned(k), false)));
            std::memcpy(data->templateImage[kDetect][k], data->failImage, size_t(gImageLen));
            data->templateValid[kDetect][k] = 1;
            ++data->templateCount[kDetect];
        }
        engine->VarTrain(kDetect);

        scenegen::Shot s;
        s.dx = 3.4;
        s.dy = -2.6;
        s.gain = 1.05;
        s.offset = -3;
        s.noise = 2.0;
        s.seed = 5;
        frame = scenegen::Render(mould, s);
        // The same good shot with the mould turned 0.4 degree (about the frame's centre).
        s.angle = 0.4;
        turnedFrame = scenegen::Render(mould, s);
        Align(frame);

        diff.resize(rois.size());
        bin.resize(rois.size());
        open.resize(rois.size());
        element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(kFilter, kFilter));
    }

    // A shot of a later cycle: light drift up to 10 % (with a gradient), noise sigma 2, a shift
    // of up to 5 pixels and, when asked, a turn of up to half a degree.
    static scenegen::Shot RandomShot(cv::RNG& rng, unsigned seed, bool turn)
    {
        scenegen::Shot s;
        s.dx = rng.uniform(-5.0, 5.0);
        s.dy = rng.uniform(-5.0, 5.0);
        s.angle = turn ? rng.uniform(-0.5, 0.5) : 0.0;
        s.gain = rng.uniform(0.9, 1.1);
        s.gainX = rng.uniform(-0.05, 0.05);
        s.gainY = rng.uniform(-0.05, 0.05);
        s.offset = rng.uniform(-5.0, 5.0);
        s.noise = 2.0;
        s.seed = seed;
        return s;
    }

    const cv::Mat Fail() const { return cv::Mat(h, w, CV_8UC1, data->failImage); }

    // (1) The floor: the least any comparison of the ROI pixels with a template costs.
    int Floor()
    {
        const cv::Mat f = Fail();
        int n = 0;
        for (size_t r = 0; r < rois.size(); ++r) {
            cv::absdiff(f(rois[r]), templ0(rois[r]), diff[r]);
            cv::threshold(diff[r], bin[r], kSensitivity, 255, cv::THRESH_BINARY);
            n += cv::countNonZero(bin[r]);
        }
        return n;
    }

    // (2) A plain OpenCV judging of each ROI against template 0.
    int Baseline()
    {
        const cv::Mat f = Fail();
        int ng = 0;
        cv::Mat labels, stats, centroids;
        for (size_t r = 0; r < rois.size(); ++r) {
            cv::absdiff(f(rois[r]), templ0(rois[r]), diff[r]);
            cv::threshold(diff[r], bin[r], kSensitivity, 255, cv::THRESH_BINARY);
            cv::bitwise_and(bin[r], masks[kDetect][r], bin[r]);
            const cv::Mat* img = &bin[r];
            if (kFilter > 1) {
                cv::morphologyEx(bin[r], open[r], cv::MORPH_OPEN, element);
                img = &open[r];
            }
            const int n = cv::connectedComponentsWithStats(*img, labels, stats, centroids, 8, CV_32S);
            int area = 0;
            for (int l = 1; l < n; ++l)
                area += stats.at<int>(l, cv::CC_STAT_AREA);
            ng += area > kArea;
        }
        return ng;
    }
};

// Station `index` of a size (the cameras of a group are stations 0, 1, ...).
Station& station(int w, int h, int index = 0)
{
    static std::map<std::tuple<int, int, int>, std::unique_ptr<Station>> stations;
    auto& s = stations[{w, h, index}];
    if (!s)
        s = std::make_unique<Station>(w, h);
    s->Activate();
    return *s;
}

void BM_Floor(benchmark::State& state)
{
    Station& s = station(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.Floor());
}

void BM_Baseline(benchmark::State& state)
{
    Station& s = station(int(state.range(0)), int(state.range(1)));
    int ng = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ng = s.Baseline());
    state.counters["ng_rois"] = ng;
}

void BM_Judging(benchmark::State& state)
{
    Station& s = station(int(state.range(0)), int(state.range(1)));
    s.Align(s.frame);
    for (auto _ : state)
        s.engine->Run(kDetect);
    state.counters["ok"] = s.data->resultOk;
}

void BM_Align(benchmark::State& state)
{
    Station& s = station(int(state.range(0)), int(state.range(1)));
    std::memcpy(s.data->workImage, s.frame.data, size_t(gImageLen));
    for (auto _ : state)
        s.engine->ShapeMatch(kDetect);
}

void AlignAndJudge(benchmark::State& state, bool turned)
{
    Station& s = station(int(state.range(0)), int(state.range(1)));
    const int angle = int(state.range(2));
    if (s.record->correctAngle != angle) {
        s.record->correctAngle = angle;
        s.engine->CreateShape(kDetect);
    }
    std::memcpy(s.data->workImage, (turned ? s.turnedFrame : s.frame).data, size_t(gImageLen));
    for (auto _ : state) {
        s.engine->ShapeMatch(kDetect);
        s.engine->Run(kDetect);
    }
    state.counters["ok"] = s.data->resultOk;
    s.record->correctAngle = 0;
    s.engine->CreateShape(kDetect);
}

void BM_AlignAndJudge(benchmark::State& state) { AlignAndJudge(state, false); }
// The good shot turned 0.4 degree: the shift alone leaves it NG, the turn correction makes it OK.
void BM_AlignAndJudgeTurned(benchmark::State& state) { AlignAndJudge(state, true); }

// The cameras of one group, each with its own engine and the good frame, aligned (by shift) and
// judged together as the cycle does (one task per camera on the engine's pool).
void BM_Group(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<Station*> cams;
    for (int i = 0; i < n; ++i)
        cams.push_back(&station(1920, 1080, i));
    std::vector<engine::GroupJob> jobs;
    for (Station* c : cams) {
        std::memcpy(c->data->workImage, c->frame.data, size_t(gImageLen));
        jobs.push_back({c->engine.get(), kDetect});
    }
    for (auto _ : state) {
        engine::InspectTogether(jobs);
        for (Station* c : cams)
            c->engine->FlushHeld();
    }
    int ok = 1;
    for (Station* c : cams)
        ok = ok && c->data->resultOk;
    state.counters["ok"] = ok;
}

// The pool alone: n tasks of the same pure computation (about as long as one camera's alignment
// and judging, no memory traffic) handed out as a group's cameras are. What the group above takes
// beyond this is what the cameras' images cost when they are worked on at the same time (memory).
void BM_PoolOnly(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<double> sink(size_t(n), 0.0);
    std::vector<std::function<void()>> tasks;
    for (int i = 0; i < n; ++i)
        tasks.emplace_back([&sink, i] {
            double x = 1.0 + i;
            for (int k = 0; k < 1500000; ++k)
                x = x * 1.0000001 + 1e-9;
            sink[size_t(i)] = x;
        });
    for (auto _ : state)
        engine::RunTogether(tasks);
    benchmark::DoNotOptimize(sink.data());
}

#define SIZES Args({1920, 1080})->Args({2592, 1944})
BENCHMARK(BM_Floor)->SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Judging)->SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Align)->SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignAndJudge)->Args({1920, 1080, 0})->Args({2592, 1944, 0})->Args({1920, 1080, 1})->Args({2592, 1944, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignAndJudgeTurned)->Args({1920, 1080, 0})->Args({1920, 1080, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Group)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PoolOnly)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration (ms) by name, beside the console output: CPU time for
// the steps on one core (a busy machine stretches their wall time), wall time for the group.
class Keep : public benchmark::ConsoleReporter {
public:
    Keep() : benchmark::ConsoleReporter(benchmark::ConsoleReporter::OO_Tabular) {}
    std::map<std::string, double> ms;
    std::map<std::string, double> ok;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.iterations > 0) {
                const std::string name = r.benchmark_name();
                ms[name] = name.find("real_time") != std::string::npos ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime();
                auto c = r.counters.find("ok");
                if (c != r.counters.end())
                    ok[r.benchmark_name()] = c->second;
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Detection quality at 1920 x 1080: random shots with one object each, inside a random ROI, and
// good shots; alignment with the turn search on (the correction angle setting 1 degree).
int Quality(int framesPerCell, int goodFrames, bool verbose)
{
    Station& s = station(1920, 1080);
    s.record->correctAngle = 1;
    s.engine->CreateShape(kDetect);
    cv::RNG rng(4242);
    std::printf("\nDetection on mould scenes, 1920 x 1080, %d ROIs (filter %d, sensitivity %d, area %d), %d "
                "templates;\nshots: light drift up to 10 %%, noise sigma 2, shift up to 5 px, turn up to 0.5 degree\n",
                int(s.rois.size()), kFilter, kSensitivity, kArea, kTemplates);
    std::printf("%-14s", "size \\ contrast");
    const int sizes[] = {3, 4, 6, 8};
    const int contrasts[] = {15, 20, 30, 45};
    for (int c : contrasts)
        std::printf("  +/-%-2d found/missed", c);
    std::printf("  other ROIs NG\n");
    unsigned seed = 1;
    for (int size : sizes) {
        std::printf("%2d x %-9d", size, size);
        int otherNg = 0;
        for (int contrast : contrasts) {
            int found = 0;
            for (int i = 0; i < framesPerCell; ++i) {
                scenegen::Shot shot = Station::RandomShot(rng, seed++, true);
                const int r = rng.uniform(0, int(s.rois.size()));
                const cv::Rect& b = s.rois[size_t(r)];
                scenegen::Object o;
                o.x = rng.uniform(b.x + size + 6, b.x + b.width - size - 6);  // template coordinates
                o.y = rng.uniform(b.y + size + 6, b.y + b.height - size - 6);
                o.size = size;
                o.contrast = (i % 2 ? 1 : -1) * contrast;
                o.shape = scenegen::OBJECT_SQUARE;
                shot.objects = {o};
                s.Align(scenegen::Render(s.mould, shot));
                s.engine->Run(kDetect);
                found += s.data->roiOk[kDetect][r] == 0;
                if (verbose && s.data->roiOk[kDetect][r])
                    std::printf("  missed: %d x %d, contrast %d at (%.0f, %.0f), ROI %d, value %d; shot (%.2f, %.2f) %.2f deg\n", size, size,
                                o.contrast, o.x, o.y, r, s.data->roiValue[kDetect][r], shot.dx, shot.dy, shot.angle);
                for (int q = 0; q < int(s.rois.size()); ++q)
                    otherNg += q != r && s.data->roiOk[kDetect][q] == 0;
            }
            std::printf("  %9d / %-5d", found, framesPerCell - found);
        }
        std::printf("  %d\n", otherNg);
    }
    int falseFrames = 0, falseRois = 0;
    for (int i = 0; i < goodFrames; ++i) {
        s.Align(scenegen::Render(s.mould, Station::RandomShot(rng, 100000 + unsigned(i), true)));
        s.engine->Run(kDetect);
        falseFrames += s.data->resultOk == 0;
        for (int q = 0; q < int(s.rois.size()); ++q) {
            falseRois += s.data->roiOk[kDetect][q] == 0;
            if (verbose && !s.data->roiOk[kDetect][q]) {
                const int* b = s.data->roiDetail[kDetect][q].box(1);
                std::printf("  false alarm: good frame %d, ROI %d, value %d, first box (%d, %d)-(%d, %d)\n", i, q,
                            s.data->roiValue[kDetect][q], b[0], b[1], b[2], b[3]);
            }
        }
    }
    std::printf("false alarms: %d of %d good frames NG (%d ROIs)\n", falseFrames, goodFrames, falseRois);
    s.record->correctAngle = 0;
    s.engine->CreateShape(kDetect);
    return falseFrames;
}

}  // namespace

int main(int argc, char** argv)
{
    // One core, as the targets are stated.
    cv::setNumThreads(1);
    judging::SetRecordSink([](const QString& t) { std::fprintf(stderr, "%s\n", qPrintable(t)); });
    int framesPerCell = 20, goodFrames = 200;
    bool verbose = false;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--quality-frames=", 0) == 0)
            framesPerCell = std::stoi(a.substr(17));
        else if (a.rfind("--good-frames=", 0) == 0)
            goodFrames = std::stoi(a.substr(14));
        else if (a == "--verbose-quality")
            verbose = true;
        else if (a == "--narrow")
            simd::AllowWide(false);
        else
            rest.push_back(argv[i]);
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    std::printf("vector kernels: %s\n", simd::Wide() ? "32 bytes (AVX2)" : "16 bytes (SSE2)");
    Keep keep;
    benchmark::RunSpecifiedBenchmarks(&keep);
    int falseFrames = -1;
    if (framesPerCell > 0 || goodFrames > 0)
        falseFrames = Quality(framesPerCell, goodFrames, verbose);

    // The judging step beside the floor and the baseline once more, the three measured in turn on
    // the same frame (each finds the caches filled by the others, as in the station's cycle, and a
    // busy machine slows all alike): medians over many rounds.
    Station& s = station(1920, 1080);
    s.Align(s.frame);
    std::vector<double> floorMs, baselineMs, judgingMs;
    using clock = std::chrono::steady_clock;
    auto ms = [](clock::time_point a, clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    for (int i = 0; i < 300; ++i) {
        const auto t0 = clock::now();
        benchmark::DoNotOptimize(s.Floor());
        const auto t1 = clock::now();
        s.engine->Run(kDetect);
        const auto t2 = clock::now();
        if (i % 10 == 0)
            benchmark::DoNotOptimize(s.Baseline());
        const auto t3 = clock::now();
        floorMs.push_back(ms(t0, t1));
        judgingMs.push_back(ms(t1, t2));
        if (i % 10 == 0)
            baselineMs.push_back(ms(t2, t3));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double floor = median(floorMs), judging = median(judgingMs), baseline = median(baselineMs);
    std::printf("\nJudging a good 1920 x 1080 frame (verdict %s), in turn: floor %.3f ms, baseline %.3f ms, engine %.3f ms; "
                "engine/floor %.2f, baseline/floor %.2f\n",
                s.data->resultOk ? "OK" : "NG", floor, baseline, judging, judging / floor, baseline / floor);
    // The ratio stated is that of the benchmarks above (each on its own, caches warm), which is
    // the less favourable one for the engine; the one in turn is printed above it.
    auto at = [&](const char* name) {
        auto it = keep.ms.find(name);
        return it == keep.ms.end() ? 0.0 : it->second;
    };
    const double benchFloor = at("BM_Floor/1920/1080"), benchJudging = at("BM_Judging/1920/1080");
    const double engineFloor = benchFloor > 0 && benchJudging > 0 ? benchJudging / benchFloor : judging / floor;
    std::printf("engine/floor ratio: %.2f\n", engineFloor);

    // The targets, each as a ratio (at most 1.5), from the benchmarks of this run.
    std::printf("\nTargets (ratios at most 1.50):\n");
    auto ratio = [&](const char* label, const char* a, const char* b) {
        const double x = at(a), y = at(b);
        if (x > 0 && y > 0)
            std::printf("  %-58s %5.2f  (%.2f / %.2f ms)\n", label, x / y, x, y);
        else
            std::printf("  %-58s   n/a  (not run)\n", label);
    };
    ratio("turn correction / shift alone, align + judge, 1920 x 1080", "BM_AlignAndJudge/1920/1080/1",
          "BM_AlignAndJudge/1920/1080/0");
    ratio("turn correction / shift alone, align + judge, 2592 x 1944", "BM_AlignAndJudge/2592/1944/1",
          "BM_AlignAndJudge/2592/1944/0");
    ratio("the same, the good frame turned 0.4 degree, 1920 x 1080", "BM_AlignAndJudgeTurned/1920/1080/1",
          "BM_AlignAndJudge/1920/1080/0");
    for (const char* name : {"BM_AlignAndJudge/1920/1080/1", "BM_AlignAndJudgeTurned/1920/1080/1"}) {
        const double t = at(name);
        if (t > 0)
            std::printf("  %-58s %5.2f  (%.2f ms against 6 ms, one core)\n",
                        std::strstr(name, "Turned") ? "the same turned 0.4 degree / 6 ms" : "turn correction + judging, 1920 x 1080 / 6 ms",
                        t / 6.0, t);
    }
    std::printf("  %-58s %5.2f\n", "judging a good frame / the floor (engine/floor ratio)", engineFloor);
    ratio("group of 4 cameras / one camera, 1920 x 1080", "BM_Group/4/real_time", "BM_Group/1/real_time");
    ratio("  (the pool alone: 4 tasks / 1 task of pure computation)", "BM_PoolOnly/4/real_time", "BM_PoolOnly/1/real_time");
    int good = 0, wrong = 0;
    for (const char* name : {"BM_Judging/1920/1080", "BM_Judging/2592/1944", "BM_AlignAndJudge/1920/1080/0",
                             "BM_AlignAndJudge/2592/1944/0", "BM_AlignAndJudge/1920/1080/1", "BM_AlignAndJudge/2592/1944/1",
                             "BM_AlignAndJudgeTurned/1920/1080/1", "BM_Group/1/real_time", "BM_Group/4/real_time"}) {
        auto it = keep.ok.find(name);
        if (it == keep.ok.end())
            continue;
        ++good;
        if (it->second < 0.5) {
            ++wrong;
            std::printf("  false NG: %s\n", name);
        }
    }
    auto verdict = [&](const char* name) {
        auto it = keep.ok.find(name);
        return it == keep.ok.end() ? "not run" : it->second > 0.5 ? "OK" : "NG";
    };
    std::printf("  the good frame turned 0.4 degree, 1920 x 1080: shift alone %s, turn correction %s\n",
                verdict("BM_AlignAndJudgeTurned/1920/1080/0"), verdict("BM_AlignAndJudgeTurned/1920/1080/1"));
    std::printf("  good frames judged NG: %d of %d benchmarks", wrong, good);
    if (falseFrames >= 0)
        std::printf("; false alarms over the detection table's good frames: %d", falseFrames);
    std::printf("\n");
    return 0;
}
