// The threads that help a measurement: made once, on first use, and kept
// for the life of the process, so that a measurement pays no thread start
// (a start and an end cost about as much as counting a few thousand blocks).
#include "ratecontrol/measure_threads.h"

#include "ratecontrol/jpeg_encoder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwell {

namespace {

std::atomic<unsigned> measureThreads{1};

class HelperPool {
public:
    ~HelperPool() { EndAll(); }

    // Ends every helper once the tasks queued are done.
    void EndAll() {
        std::vector<std::thread> ending;
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
            ending.swap(threads_);
        }
        wake_.notify_all();
        for (std::thread& t : ending) t.join();
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = false;
    }

    // At least `count` helpers, as far as threads can be had.
    void Ensure(size_t count) {
        std::lock_guard<std::mutex> hold(lock_);
        while (threads_.size() < count) {
            try {
                threads_.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
                break;  // fewer helpers: whoever waits runs the rest
            }
        }
    }

    void Push(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

    // Runs one waiting task on the calling thread; false when there is none.
    bool RunOne() {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (tasks_.empty()) return false;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        return true;
    }

private:
    void Serve() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> hold(lock_);
                wake_.wait(hold, [this] { return stop_ || !tasks_.empty(); });
                if (tasks_.empty()) break;  // ending
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        ReleaseThreadCoder();  // a task may have coded (BackgroundTask); the thread ends here
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

HelperPool& Pool() {
    static HelperPool pool;
    return pool;
}

}  // namespace

void SetMeasureThreads(unsigned threads) { measureThreads = std::max(1u, threads); }

void EndMeasureHelpers() { Pool().EndAll(); }

unsigned MeasureThreads() { return measureThreads; }

size_t PartsFor(size_t count, size_t minimum) {
    const size_t byLength = minimum == 0 ? count : count / minimum;
    return std::max<size_t>(1, std::min<size_t>(MeasureThreads(), byLength));
}

void SplitAcrossThreads(size_t count, size_t minimum, const std::function<void(size_t, size_t, size_t)>& work) {
    const size_t parts = PartsFor(count, minimum);
    auto range = [&](size_t part) { work(part, count * part / parts, count * (part + 1) / parts); };
    if (parts == 1) {
        range(0);
        return;
    }
    HelperPool& pool = Pool();
    pool.Ensure(parts - 1);
    std::mutex lock;
    std::condition_variable finished;
    size_t left = parts - 1;
    for (size_t part = 1; part < parts; ++part) {
        pool.Push([&, part] {
            range(part);
            std::lock_guard<std::mutex> hold(lock);
            if (--left == 0) finished.notify_all();
        });
    }
    range(0);
    // Help with what is still queued (ours or another measurement's), then
    // wait for the parts that helpers are running.
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (left == 0) return;
        }
        if (!pool.RunOne()) break;
    }
    std::unique_lock<std::mutex> hold(lock);
    finished.wait(hold, [&] { return left == 0; });
}

}  // namespace tarnwell

namespace tarnwell {

struct BackgroundTask::State {
    std::function<void()> work;
    std::atomic<bool> claimed{false};  // by the helper or by Wait, whichever comes first
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;

    void RunIfUnclaimed() {
        if (claimed.exchange(true)) return;
        work();
        std::lock_guard<std::mutex> hold(lock);
        done = true;
        finished.notify_all();
    }
};

BackgroundTask::BackgroundTask(std::function<void()> work) : state_(std::make_shared<State>()) {
    state_->work = std::move(work);
    if (MeasureThreads() <= 1) return;
    HelperPool& pool = Pool();
    pool.Ensure(1);
    std::shared_ptr<State> state = state_;
    pool.Push([state] { state->RunIfUnclaimed(); });
}

BackgroundTask::~BackgroundTask() { Wait(); }

void BackgroundTask::Wait() {
    if (!state_->claimed.exchange(true)) {
        state_->work();  // no helper took it: run it here
        std::lock_guard<std::mutex> hold(state_->lock);
        state_->done = true;
        return;
    }
    std::unique_lock<std::mutex> hold(state_->lock);
    state_->finished.wait(hold, [this] { return state_->done; });
}

}  // namespace tarnwell
