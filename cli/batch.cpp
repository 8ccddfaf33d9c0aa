#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "picture/pixel_buffer.h"
#include "ratecontrol/encode_plan.h"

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

namespace {

// A finished job whose report waits for its file's commit.
struct Waiting {
    size_t index;
    JobReport report;
};

// Commits the group's files: their contents made durable together, each
// renamed, each folder flushed once. A file whose commit fails has its
// report rewritten by the job's `committed`.
void CommitGroup(std::vector<Waiting>& group) {
    std::vector<FileWriter*> writers;
    for (Waiting& w : group) writers.push_back(w.report.pending.get());
    FileWriter::FlushTogether(writers);
    std::vector<WriteStatus> statuses;
    for (Waiting& w : group) statuses.push_back(w.report.pending->Commit());
    FolderFlushes::Flush();
    for (size_t k = 0; k < group.size(); ++k) {
        JobReport& report = group[k].report;
        report.pending.reset();
        if (report.committed) report.committed(&report, statuses[k]);
        report.committed = nullptr;
    }
}

}  // namespace

void RunBatch(size_t count, const std::function<JobReport(size_t)>& job, unsigned workers,
              const std::function<void(size_t, const JobReport&)>& deliver, std::FILE* progress, const char* verb,
              const std::vector<size_t>& order) {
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
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of string sums here.
        std::string line = "\r";
        line += verb;
        line += ' ';
        line += std::to_string(finished);
        line += '/';
        line += std::to_string(count);
        std::fputs(line.c_str(), progress);
        std::fflush(progress);
    };
    std::mutex waitingLock;  // guards waiting
    std::mutex commitLock;   // one group commits at a time (each folder flush then covers its own renames)
    std::vector<Waiting> waiting;
    std::chrono::steady_clock::time_point oldest;  // when the first of waiting finished
    // Marks the jobs of `ready` done and delivers what is due.
    auto finish = [&](std::vector<Waiting>& ready) {
        std::lock_guard<std::mutex> hold(lock);
        clearProgress();
        for (Waiting& w : ready) {
            reports[w.index] = std::move(w.report);
            done[w.index] = true;
            ++finished;
        }
        // Deliver the run of finished reports that now follows the last delivered one.
        for (; delivered < count && done[delivered]; ++delivered) {
            deliver(delivered, reports[delivered]);
            reports[delivered] = JobReport{};
        }
        if (finished < count) drawProgress();
    };
    auto work = [&] {
        PixelBufferReuse reuse;  // one picture after another: keep the pixel buffer
        for (size_t k = next++; k < count; k = next++) {
            const size_t i = order.size() == count ? order[k] : k;
            std::vector<Waiting> ready, group;
            ready.push_back({i, job(i)});
            {
                std::lock_guard<std::mutex> hold(waitingLock);
                if (ready.front().report.pending) {
                    waiting.push_back(std::move(ready.front()));
                    ready.clear();
                }
                const auto now = std::chrono::steady_clock::now();
                if (waiting.size() == 1) oldest = now;
                // Once no job is left to start, whoever finishes commits what
                // waits: every job's end comes here after the last start.
                if (waiting.size() >= kCommitGroup || next.load() >= count ||
                    (!waiting.empty() && now - oldest >= kCommitWait)) {
                    group.swap(waiting);
                }
            }
            if (!group.empty()) {
                std::lock_guard<std::mutex> hold(commitLock);
                CommitGroup(group);
                for (Waiting& w : group) ready.push_back(std::move(w));
            }
            if (!ready.empty()) finish(ready);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers && w < count; ++w) {
        try {
            threads.emplace_back([&] {
                work();
                ReleaseCoder();  // the thread ends here
            });
        } catch (const std::system_error&) {
            break;  // fewer threads: the others share the work
        }
    }
    work();
    for (std::thread& t : threads) t.join();
    if (progress != nullptr) std::fflush(progress);
}

}  // namespace tarnwell::cli
