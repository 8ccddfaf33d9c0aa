#include "cli/batch.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <semaphore>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "picture/pixel_buffer.h"
#include "ratecontrol/encode_plan.h"


namespace tarnwell::cli {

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

// Each job of a batch takes buffers the size of its picture (the file's
// bytes, the pixels, the coded file) and frees them at its end. glibc maps so
// large a buffer afresh each time and unmaps it when it is freed, so every
// picture faults its pages in again and every unmapping interrupts all the
// threads of the process; kept in the heap instead (the largest threshold it
// takes, and no trimming), they serve the next job of the same thread. The
// peak is the same: the jobs under way hold their buffers either way.
void KeepLargeBuffers() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

// A finished job whose report waits for its file's commit.
struct Waiting {
    size_t index;
    JobReport report;
};

// Commits the group's files: their contents made durable together, each put
// at its name (linked or renamed), each folder flushed once. A file whose commit fails has its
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
        // Taken out of the report first: the call may replace the whole report.
        const auto committed = std::move(report.committed);
        report.committed = nullptr;
        if (committed) committed(&report, statuses[k]);
    }
}

// The progress line: how many jobs are done, redrawn in place.
class Progress {
public:
    Progress(std::FILE* stream, const char* verb, size_t count) : stream_(stream), verb_(verb), count_(count) {}
    void Clear(size_t finished) const {
        if (stream_ != nullptr && finished > 0) std::fprintf(stream_, "\r%*s\r", 40, "");
    }
    void Draw(size_t finished) const {
        if (stream_ == nullptr) return;
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of string sums here.
        std::string line = "\r";
        line += verb_;
        line += ' ';
        line += std::to_string(finished);
        line += '/';
        line += std::to_string(count_);
        std::fputs(line.c_str(), stream_);
        std::fflush(stream_);
    }
    void End() const {
        if (stream_ != nullptr) std::fflush(stream_);
    }

private:
    std::FILE* stream_;
    const char* verb_;
    size_t count_;
};

// Hands the finished reports out in the order of the inputs, each as soon as
// it and every one before it are done, one call at a time.
class InOrder {
public:
    InOrder(size_t count, const std::function<void(size_t, const JobReport&)>& deliver, const Progress& progress,
            const std::atomic<bool>* stop)
        : reports_(count), done_(count, false), deliver_(deliver), progress_(progress), stop_(stop) {}

    // Marks the jobs of `ready` done and delivers what is due.
    void Finish(std::vector<Waiting>& ready) {
        std::lock_guard<std::mutex> hold(lock_);
        progress_.Clear(finished_);
        for (Waiting& w : ready) {
            reports_[w.index] = std::move(w.report);
            done_[w.index] = true;
            ++finished_;
        }
        // The run of finished reports that now follows the last delivered one.
        const size_t count = reports_.size();
        for (; delivered_ < count && done_[delivered_] && !Stopped(stop_); ++delivered_) {
            deliver_(delivered_, reports_[delivered_]);
            reports_[delivered_] = JobReport{};
        }
        if (finished_ < count) progress_.Draw(finished_);
    }

    static bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

private:
    std::mutex lock_;  // guards everything below and the streams
    std::vector<JobReport> reports_;
    std::vector<bool> done_;
    size_t delivered_ = 0, finished_ = 0;
    const std::function<void(size_t, const JobReport&)>& deliver_;
    const Progress& progress_;
    const std::atomic<bool>* stop_;
};

// Gathers the finished jobs whose files wait for their commit into groups,
// and says when a group is due (see kCommitGroup).
class CommitGroups {
public:
    // Takes `finished` in when its file waits (leaving `finished` empty), and
    // returns the group that is now due, if any: full, waited long enough, or
    // no job left to start (`lastStarted`). Once no job is left to start, one
    // caller at a time commits what waits (`*tail` set: it then asks
    // MoreForTail until nothing waits), so the files of the last jobs, which
    // end close together, are committed in a few groups rather than one
    // flush of a file and its folder each.
    std::vector<Waiting> Add(std::vector<Waiting>& finished, bool lastStarted, bool* tail) {
        std::lock_guard<std::mutex> hold(lock_);
        *tail = false;
        if (!finished.empty() && finished.front().report.pending) {
            waiting_.push_back(std::move(finished.front()));
            finished.clear();
        }
        const auto now = std::chrono::steady_clock::now();
        if (waiting_.size() == 1 && finished.empty()) oldest_ = now;
        std::vector<Waiting> group;
        const bool due = waiting_.size() >= kCommitGroup || (!waiting_.empty() && now - oldest_ >= kCommitWait);
        if (lastStarted && !due) {
            if (tailCommitting_ || waiting_.empty()) return group;  // the tail's committer takes them
            tailCommitting_ = *tail = true;
        }
        if (due || *tail) group.swap(waiting_);
        return group;
    }

    // For the tail's committer: what waits now, or nothing (and then another
    // caller of Add becomes the committer).
    std::vector<Waiting> MoreForTail() {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Waiting> group;
        group.swap(waiting_);
        tailCommitting_ = !group.empty();
        return group;
    }

    // Commits `group` and moves its jobs to `finished`; a stopped batch abandons
    // the files instead.
    void Commit(std::vector<Waiting>& group, std::vector<Waiting>& finished, bool stopped) {
        if (stopped) {
            group.clear();  // each writer abandons its temporary file as it goes
            return;
        }
        // Two groups at a time: one's files are flushed while the other's are
        // put in place and its folder flushed (each thread flushes the folders
        // of its own commits); a third waits, which bounds the files open.
        commits_.acquire();
        CommitGroup(group);
        commits_.release();
        for (Waiting& w : group) finished.push_back(std::move(w));
    }

private:
    std::mutex lock_;  // guards waiting_, oldest_ and tailCommitting_
    std::counting_semaphore<2> commits_{2};
    std::vector<Waiting> waiting_;
    std::chrono::steady_clock::time_point oldest_;  // when the first of waiting_ finished
    bool tailCommitting_ = false;                   // a caller commits the tail (see Add)
};

// Starts the jobs in their order on the threads that call Work, until none
// is left or the batch is stopped.
class Scheduler {
public:
    Scheduler(size_t count, const std::function<JobReport(size_t)>& job, const std::vector<size_t>& order,
              InOrder& delivery, CommitGroups& groups, const std::atomic<bool>* stop)
        : count_(count), job_(job), order_(order), delivery_(delivery), groups_(groups), stop_(stop) {}

    void Work() {
        PixelBufferReuse reuse;  // one picture after another: keep the pixel buffer
        for (size_t k = next_++; k < count_ && !InOrder::Stopped(stop_); k = next_++) {
            const size_t i = order_.size() == count_ ? order_[k] : k;
            std::vector<Waiting> finished;
            finished.push_back({i, job_(i)});
            bool tail = false;
            std::vector<Waiting> group = groups_.Add(finished, next_.load() >= count_, &tail);
            while (!group.empty()) {
                groups_.Commit(group, finished, InOrder::Stopped(stop_));
                if (!finished.empty()) delivery_.Finish(finished);
                finished.clear();
                group = tail ? groups_.MoreForTail() : std::vector<Waiting>();
            }
            if (!finished.empty()) delivery_.Finish(finished);
        }
    }

private:
    size_t count_;
    const std::function<JobReport(size_t)>& job_;
    const std::vector<size_t>& order_;
    InOrder& delivery_;
    CommitGroups& groups_;
    const std::atomic<bool>* stop_;
    std::atomic<size_t> next_{0};
};

}  // namespace

void RunBatch(size_t count, const std::function<JobReport(size_t)>& job, unsigned workers,
              const std::function<void(size_t, const JobReport&)>& deliver, std::FILE* progress, const char* verb,
              const std::vector<size_t>& order, const std::atomic<bool>* stop) {
    if (count > 1) KeepLargeBuffers();
    const Progress line(progress, verb, count);
    InOrder delivery(count, deliver, line, stop);
    CommitGroups groups;
    Scheduler scheduler(count, job, order, delivery, groups, stop);
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers && w < count; ++w) {
        try {
            threads.emplace_back([&] {
                scheduler.Work();
                ReleaseCoder();  // the thread ends here
            });
        } catch (const std::system_error&) {
            break;  // fewer threads: the others share the work
        }
    }
    scheduler.Work();
    for (std::thread& t : threads) t.join();
    line.End();
}

}  // namespace tarnwell::cli
