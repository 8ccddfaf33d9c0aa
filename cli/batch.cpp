#include "cli/batch.h"

#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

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

std::vector<JobReport> RunBatch(size_t count, const std::function<JobReport(size_t)>& job, unsigned workers,
                                std::FILE* progress, const char* verb) {
    std::vector<JobReport> reports(count);
    std::atomic<size_t> next{0};
    std::mutex progressLock;
    size_t finished = 0;
    auto work = [&] {
        for (size_t i = next++; i < count; i = next++) {
            reports[i] = job(i);
            if (progress != nullptr) {
                std::lock_guard<std::mutex> hold(progressLock);
                ++finished;
                std::string line = "\r";
                line += verb;
                line += ' ';
                line += std::to_string(finished);
                line += '/';
                line += std::to_string(count);
                std::fputs(line.c_str(), progress);
                std::fflush(progress);
            }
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
    if (progress != nullptr && count > 0) {
        std::fprintf(progress, "\r%*s\r", 40, "");
        std::fflush(progress);
    }
    return reports;
}

}  // namespace tarnwell::cli
