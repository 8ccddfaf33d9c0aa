/*
 * Hands a job to a thread and joins it; the calls take no lock, so they must not overlap.
 */
#include "picture/curve_worker.h"

#include <system_error>
#include <utility>

namespace tarnwell {

bool CurveWorker::Start(Job job) {
    Wait();  // never two workers for one owner
    stop_.store(false);
    try {
        // The job reads stop_ through this, so the object must outlive the thread.
        thread_ = std::thread([this, job = std::move(job)] { job(stop_); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CurveWorker::Wait() {
    if (thread_.joinable()) thread_.join();
}

void CurveWorker::Stop() {
    if (!thread_.joinable()) return;
    stop_.store(true);
    thread_.join();
    stop_.store(false);
}

}  // namespace tarnwell
