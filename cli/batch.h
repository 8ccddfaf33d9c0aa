// Runs one job per input on the machine's cores and keeps each job's output
// apart, so that reports come out whole, in the order of the inputs, each as
// soon as it can.
#pragma once

#include <cstdio>

#include <functional>
#include <string>
#include <vector>

namespace tarnwell::cli {

struct JobReport {
    std::string out;    // for stdout (the JPEG file itself with -o -)
    std::string err;    // for stderr: messages, each line "tarnwell: FILE: ..."
    std::string error;  // the first failure as "FILE: why", for the JSON report
    bool ok = true;
};

// Runs job(0) ... job(count - 1) on up to `workers` threads (at least one).
// `deliver` gets each report in the order of the inputs, as soon as that job
// and every one before it are done, one call at a time. When `progress` is
// given, a line on it counts the finished jobs; it is cleared before each
// delivery and drawn again after it. The jobs start in the order of `order`
// (a permutation of 0 .. count - 1; empty for index order).
void RunBatch(size_t count, const std::function<JobReport(size_t)>& job, unsigned workers,
              const std::function<void(size_t, const JobReport&)>& deliver, std::FILE* progress, const char* verb,
              const std::vector<size_t>& order = {});

// `requested` workers (0: one per core), no more than there are jobs, at least one.
unsigned WorkerCount(size_t jobs, unsigned requested = 0);

// The indices of `sizes`, largest first; equal sizes keep their order. A batch
// that starts its largest pictures first does not end waiting for one of them.
std::vector<size_t> LargestFirst(const std::vector<uint64_t>& sizes);

// True when `stream` is a terminal (progress lines go only there).
bool IsTerminal(std::FILE* stream);

}  // namespace tarnwell::cli
