/*
 * Measures elapsed time as the difference of two readings of one steady clock, which changing the
 * system's time does not disturb.
 */
#include "cli/stopwatch.h"

#include <chrono>
#include <cstdio>

namespace tarnwell::cli {

int64_t NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string SecondsSince(int64_t startNanoseconds) {
    char text[32];
    // 1,234,000,000 ns gives "1.23 s".
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(NowNanoseconds() - startNanoseconds) / 1e9);
    return text;
}

}  // namespace tarnwell::cli
