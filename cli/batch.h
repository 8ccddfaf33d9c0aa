// Runs one job per input on the machine's cores and keeps each job's output
// apart, so that reports come out whole, in the order of the inputs, each as
// soon as it can.
#pragma once

#include <cstdio>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/file_writer.h"

namespace tarnwell::cli {

struct JobReport {
    std::string out;    // for stdout (the JPEG file itself with -o -)
    std::string err;    // for stderr: messages, each line "tarnwell: FILE: ..."
    std::string error;  // the first failure as "FILE: why", for the JSON report
    bool ok = true;
    // A file written whole under its temporary name whose flush and rename
    // are left to RunBatch, which commits the files of several jobs together;
    // `committed` then gets how the commit went (to report a failure instead
    // of the success the report was written for).
    std::unique_ptr<FileWriter> pending;
    std::function<void(JobReport*, const WriteStatus&)> committed;
};

// How many finished jobs' files RunBatch commits together at most: their
// contents are flushed in one go, then each is put in place (linked or
// renamed), then each folder is flushed once, and only then are their
// reports delivered. Two groups are committed at a time; a job that makes
// a third group due waits for one of them, so that files waiting for their
// commit stay few (each holds a descriptor, and a file under a temporary name
// one of the names a process records for its cleanup).
constexpr size_t kCommitGroup = 64;
// A group is committed early once its first file has waited this long (when
// the next job ends), so the reports of large pictures are not held back.
constexpr std::chrono::milliseconds kCommitWait{50};

// Runs job(0) ... job(count - 1) on up to `workers` threads (at least one).
// `deliver` gets each report in the order of the inputs, as soon as that job
// and every one before it are done, one call at a time. When `progress` is
// given, a line on it counts the finished jobs; it is cleared before each
// delivery and drawn again after it. The jobs start in the order of `order`
// (a permutation of 0 .. count - 1; empty for index order). A report with a
// pending file is delivered once that file is committed (see kCommitGroup):
// when the group is full, has waited kCommitWait, or no job is left to start.
// Once `stop` (when given) is set, by `deliver` or by anyone, no job starts,
// no file waiting for its commit is committed (each is abandoned) and nothing
// more is delivered; what was committed and delivered stays.
void RunBatch(size_t count, const std::function<JobReport(size_t)>& job, unsigned workers,
              const std::function<void(size_t, const JobReport&)>& deliver, std::FILE* progress, const char* verb,
              const std::vector<size_t>& order = {}, const std::atomic<bool>* stop = nullptr);

// `requested` workers (0: one per core), no more than there are jobs, at least one.
unsigned WorkerCount(size_t jobs, unsigned requested = 0);

// The indices of `sizes`, largest first; equal sizes keep their order. A batch
// that starts its largest pictures first does not end waiting for one of them.
std::vector<size_t> LargestFirst(const std::vector<uint64_t>& sizes);


}  // namespace tarnwell::cli
