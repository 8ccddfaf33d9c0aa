// The time a job took, for --verbose.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwell::cli {

// A steady clock's reading, in nanoseconds.
int64_t NowNanoseconds();
// Seconds since `start` of that clock, as "0.42 s".
std::string SecondsSince(int64_t startNanoseconds);

}  // namespace tarnwell::cli
