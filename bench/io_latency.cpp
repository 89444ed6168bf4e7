// IO board link latency over a real pseudo-terminal, with the board simulator in this process:
//  - input edge at the board to the input word seen by the machine IO port (as the cycle reads it);
//  - output word set and published by the port to its set command arriving at the board.
// Each runs 10,000 edges and reports p50, p99 and max in milliseconds.
//
//   cmake -B build-bench -DCLEARMOULD_BENCH=ON && cmake --build build-bench --target bench-io-latency
//   build-bench/bench-io-latency
#include "core/globals.h"
#include "core/wizardpara.h"
#include "run/controlport.h"
#include "run/iothread.h"
#include "tools/ioboardsim.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Rig {
    std::unique_ptr<IoBoardSim> sim;
    std::thread loop;
    std::unique_ptr<ControlPort> port;
    std::atomic<int> lastSet{-1};
    std::atomic<int64_t> lastSetNs{0};

    Rig()
    {
        IoBoardSimOptions opt;
        opt.machine = false;
        sim = std::make_unique<IoBoardSim>(opt);
        std::string error;
        if (!sim->Open(&error))
            std::abort();
        sim->onCommand = [this](int type, int value, int64_t ns) {
            // The first arrival of a new word (it is sent again until the echo matches).
            if (type == IO_CMD_SET_OUTPUTS && value != lastSet.load()) {
                lastSetNs.store(ns);
                lastSet.store(value);
            }
        };
        loop = std::thread([this] { sim->Run(0); });
        qputenv("CLEARMOULD_SERIAL", QByteArray::fromStdString(sim->SlavePath()));
        port = std::make_unique<ControlPort>();
        while (!port->LinkHealthy())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Rig()
    {
        port.reset();
        sim->Stop();
        loop.join();
    }
    static Rig*& Instance()
    {
        static Rig* rig = nullptr;
        return rig;
    }
    static Rig& Get()
    {
        if (!Instance())
            Instance() = new Rig;
        return *Instance();
    }
    static void Release()
    {
        delete Instance();
        Instance() = nullptr;
    }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size() - 1) + 0.5));
    return v[i];
}

void report(benchmark::State& state, const std::vector<double>& ms)
{
    state.counters["p50_ms"] = percentile(ms, 50);
    state.counters["p99_ms"] = percentile(ms, 99);
    state.counters["max_ms"] = percentile(ms, 100);
}

void BM_InputEdgeToPort(benchmark::State& state)
{
    Rig& rig = Rig::Get();
    std::vector<double> ms;
    ms.reserve(10000);
    int level = 0;
    for (auto _ : state) {
        level ^= 1;
        const int64_t t0 = IoBoardSim::NowNs();
        rig.sim->SetInputs(level ? 0x003 : 0x002);  // input 0 toggles, the door stays closed
        for (;;) {
            rig.port->IOInTrigger(0);
            if (rig.port->IOState(0, 0) == level)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        const double dt = double(IoBoardSim::NowNs() - t0) / 1e9;
        state.SetIterationTime(dt);
        ms.push_back(dt * 1e3);
    }
    report(state, ms);
}

void BM_OutputWordToWire(benchmark::State& state)
{
    Rig& rig = Rig::Get();
    std::vector<double> ms;
    ms.reserve(10000);
    int level = 0;
    for (auto _ : state) {
        level ^= 1;
        const int want = level ? 0x020 : 0x000;
        const int64_t t0 = IoBoardSim::NowNs();
        rig.port->IOSetOut(5, level);
        rig.port->IOFlashOut();
        while (rig.lastSet.load() != want)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        const double dt = double(rig.lastSetNs.load() - t0) / 1e9;
        state.SetIterationTime(dt);
        ms.push_back(dt * 1e3);
    }
    report(state, ms);
}

}  // namespace

BENCHMARK(BM_InputEdgeToPort)->Iterations(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputWordToWire)->Iterations(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CreateProcessMutexes();
    gpWPara = new WizardPara;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Rig::Release();
    return 0;
}
