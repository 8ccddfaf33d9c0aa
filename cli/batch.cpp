#include "cli/batch.h"

#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tarnwell::cli {

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

unsigned WorkerCount(size_t jobs) {
    const unsigned cores = std::thread::hardware_concurrency();
    const size_t wanted = cores == 0 ? 1 : cores;
    return static_cast<unsigned>(jobs < wanted ? (jobs == 0 ? 1 : jobs) : wanted);
}

void RunBatch(size_t count, const std::function<JobReport(size_t)>& job, unsigned workers,
              const std::function<void(size_t, const JobReport&)>& deliver, std::FILE* progress, const char* verb) {
    std::vector<JobReport> reports(count);
    std::vector<bool> done(count, false);
    std::atomic<size_t> next{0};
    std::mutex lock;  // guards done, delivered, finished and the streams
    size_t delivered = 0, finished = 0;
    auto clearProgress = [&] {
        if (progress != nullptr && finished > 0) std::fprintf(progress, "\r%*s\r", 40, "");
    };
    auto drawProgress = [&] {
        if (progress == nullptr) return;
        const std::string line = "\r" + std::string(verb) + " " + std::to_string(finished) + "/" + std::to_string(count);
        std::fputs(line.c_str(), progress);
        std::fflush(progress);
    };
    auto work = [&] {
        for (size_t i = next++; i < count; i = next++) {
            JobReport report = job(i);
            std::lock_guard<std::mutex> hold(lock);
            reports[i] = std::move(report);
            done[i] = true;
            clearProgress();
            ++finished;
            // Deliver the run of finished reports that now follows the last delivered one.
            for (; delivered < count && done[delivered]; ++delivered) {
                deliver(delivered, reports[delivered]);
                reports[delivered] = JobReport{};
            }
            if (finished < count) drawProgress();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers && w < count; ++w) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads: the others share the work
        }
    }
    work();
    for (std::thread& t : threads) t.join();
    if (progress != nullptr) std::fflush(progress);
}

}  // namespace tarnwell::cli
