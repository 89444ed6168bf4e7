#include "engine/groupinspect.h"

#include "engine/cammerrecongnize.h"

#include <QThreadPool>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace engine {

namespace {

// Seven threads: a group holds at most eight cameras, and the calling thread judges one. They are
// kept (no expiry), so a trigger never waits for a thread to start.
QThreadPool& pool()
{
    static QThreadPool p;
    static const bool once = [] {
        p.setMaxThreadCount(7);
        p.setExpiryTimeout(-1);
        return true;
    }();
    (void)once;
    return p;
}

}  // namespace

int PoolThreads() { return pool().maxThreadCount(); }

void RunTogether(const std::vector<std::function<void()>>& tasks)
{
    if (tasks.empty())
        return;
    std::mutex m;
    std::condition_variable done;
    size_t left = tasks.size() - 1;
    std::exception_ptr first;
    auto guarded = [&](size_t i) {
        try {
            tasks[i]();
        } catch (...) {
            std::lock_guard<std::mutex> lock(m);
            if (!first)
                first = std::current_exception();
        }
    };
    for (size_t i = 1; i < tasks.size(); ++i)
        pool().start([&, i] {
            guarded(i);
            // Notified under the lock: the waiter cannot return (and the condition vanish)
            // between the count reaching zero and the notification.
            std::lock_guard<std::mutex> lock(m);
            --left;
            done.notify_one();
        });
    guarded(0);
    {
        std::unique_lock<std::mutex> lock(m);
        done.wait(lock, [&] { return left == 0; });
    }
    if (first)
        std::rethrow_exception(first);
}

void InspectTogether(std::vector<GroupJob>& jobs)
{
    std::vector<std::function<void()>> tasks;
    tasks.reserve(jobs.size());
    for (GroupJob& j : jobs) {
        j.failed = false;
        j.error.clear();
        tasks.emplace_back([&j] {
            if (!j.engine)
                return;
            try {
                j.engine->InspectHeld(j.detect);
            } catch (const std::exception& e) {
                j.failed = true;
                j.error = e.what();
            } catch (...) {
                j.failed = true;
                j.error = "unknown failure";
            }
        });
    }
    RunTogether(tasks);
}

}  // namespace engine
