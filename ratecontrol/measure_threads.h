// How many threads one measurement (a picture's transform and counts, a
// sample's rectangles) may use. The window keeps one worker thread per
// picture, so it stays at 1 there; the tool raises it to the cores that its
// batch leaves idle.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace tarnwell {

void SetMeasureThreads(unsigned threads);  // 0 counts as 1
unsigned MeasureThreads();

// Ends the helper threads, which are otherwise kept for the next measurement
// once made; called when no measurement runs (the tool, once its batch is
// done, leaves no thread behind). The next measurement makes them again.
void EndMeasureHelpers();

// Runs work(part, begin, end) over `parts` consecutive ranges that split
// [0, count), on up to MeasureThreads() threads, each range at least
// `minimum` long; `parts` is how many ranges there are (at least 1, the
// calling thread running the first). Waits for all of them.
void SplitAcrossThreads(size_t count, size_t minimum, const std::function<void(size_t, size_t, size_t)>& work);

// The number of ranges SplitAcrossThreads would make.
size_t PartsFor(size_t count, size_t minimum);

// Work started on a helper thread, for a caller that has other work to do
// meanwhile. With one measurement thread, or no helper to be had, the work
// runs in Wait instead. Wait (or the destructor) returns once it has run.
class BackgroundTask {
public:
    explicit BackgroundTask(std::function<void()> work);
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    void Wait();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tarnwell
