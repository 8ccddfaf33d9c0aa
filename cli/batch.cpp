#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "picture/pixel_buffer.h"
#include "ratecontrol/jpeg_encoder.h"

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

unsigned WorkerCount(size_t jobs, unsigned requested) {
    const unsigned cores = requested != 0 ? requested : std::thread::hardware_concurrency();
    const size_t wanted = cores == 0 ? 1 : cores;
    return static_cast<unsigned>(jobs < wanted ? (jobs == 0 ? 1 : jobs) : wanted);
}

std::vector<size_t> LargestFirst(const std::vector<uint64_t>& sizes) {
    std::vector<size_t> order(sizes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    return order;
}

std::vector<JobReport> RunBatch(size_t count, const std::function<JobReport(size_t)>& job, unsigned workers,
                                std::FILE* progress, const char* verb, const std::vector<size_t>& order) {
    std::vector<JobReport> reports(count);
    std::atomic<size_t> next{0};
    std::mutex progressLock;
    size_t finished = 0;
    auto work = [&] {
        PixelBufferReuse reuse;  // one picture after another: keep the pixel buffer
        for (size_t k = next++; k < count; k = next++) {
            const size_t i = order.size() == count ? order[k] : k;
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
            threads.emplace_back([&] {
                work();
                ReleaseThreadCoder();  // the thread ends here
            });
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
