// The lifecycle of a picture's rate-curve worker, in one place: at most one
// thread at a time, started for a job, asked to stop between the job's steps,
// and always waited for before its owner goes on or goes away.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace tarnwell {

class CurveWorker {
public:
    // What the thread runs. It reads `stop` between its steps and returns
    // early, leaving no partial result behind, once it is set.
    using Job = std::function<void(const std::atomic<bool>& stop)>;

    CurveWorker() = default;
    ~CurveWorker() { Stop(); }
    CurveWorker(const CurveWorker&) = delete;
    CurveWorker& operator=(const CurveWorker&) = delete;

    // Waits for the previous job, if any, then runs `job` on a thread of its
    // own. False when no thread could be had: the job then does not run.
    bool Start(Job job);
    // Blocks, without a time limit, until the running job has ended by itself.
    void Wait();
    // Asks the running job to stop at its next check and blocks until it has.
    void Stop();
    // True from a start until the job has been waited for (it may have ended).
    bool running() const { return thread_.joinable(); }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace tarnwell
