#include "ratecontrol/measure_threads.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwell {

namespace {
std::atomic<unsigned> measureThreads{1};
}

void SetMeasureThreads(unsigned threads) { measureThreads = std::max(1u, threads); }

unsigned MeasureThreads() { return measureThreads; }

size_t PartsFor(size_t count, size_t minimum) {
    const size_t byLength = minimum == 0 ? count : count / minimum;
    return std::max<size_t>(1, std::min<size_t>(MeasureThreads(), byLength));
}

void SplitAcrossThreads(size_t count, size_t minimum, const std::function<void(size_t, size_t, size_t)>& work) {
    const size_t parts = PartsFor(count, minimum);
    auto range = [&](size_t part) {
        work(part, count * part / parts, count * (part + 1) / parts);
    };
    std::vector<std::thread> threads;
    size_t started = 1;
    for (; started < parts; ++started) {
        try {
            threads.emplace_back(range, started);
        } catch (const std::system_error&) {
            break;  // no more threads: this one does the rest
        }
    }
    range(0);
    for (size_t part = started; part < parts; ++part) range(part);
    for (std::thread& t : threads) t.join();
}

}  // namespace tarnwell
