#pragma once
// The cameras of one triggered group, aligned and judged at the same time: one task per camera on a
// small pool of threads kept for the purpose, the calling thread taking one of them.
//
// Each camera's engine works only on its own data (work, fail and alarm images, results) and
// holds back what it would write elsewhere (operation records, result rows for the network link);
// those are written afterwards on the calling thread, camera by camera in the order given. The
// results are therefore the same as those of inspecting the cameras one after the other.
#include <functional>
#include <string>
#include <vector>

class CammerRecong;

namespace engine {

struct GroupJob {
    GroupJob() = default;
    GroupJob(CammerRecong* e, int d) : engine(e), detect(d) {}

    CammerRecong* engine = nullptr;
    int detect = 0;
    // Set when the inspection failed outside the engine's own guards (out of memory).
    bool failed = false;
    std::string error;
};

// Aligns and judges every job's camera (CammerRecong::InspectHeld) at the same time and returns
// when all are done. The held records and rows stay with each engine: the caller writes them with
// CammerRecong::FlushHeld where the serial inspection of that camera would have written them.
void InspectTogether(std::vector<GroupJob>& jobs);

// Runs the tasks at the same time on the engine's pool (the calling thread runs the first) and
// returns when every one has finished. A task that throws is caught; the first such exception is
// thrown again here once all are done.
void RunTogether(const std::vector<std::function<void()>>& tasks);

// Threads of the pool besides the calling thread (one per further camera of a full group).
int PoolThreads();

}  // namespace engine
