// How many threads one measurement (a picture's transform and counts, a
// sample's rectangles) may use. The window keeps one worker thread per
// picture, so it stays at 1 there; the tool raises it to the cores that its
// batch leaves idle.
#pragma once

#include <cstddef>
#include <functional>

namespace tarnwell {

void SetMeasureThreads(unsigned threads);  // 0 counts as 1
unsigned MeasureThreads();

// Runs work(part, begin, end) over `parts` consecutive ranges that split
// [0, count), on up to MeasureThreads() threads, each range at least
// `minimum` long; `parts` is how many ranges there are (at least 1, the
// calling thread running the first). Waits for all of them.
void SplitAcrossThreads(size_t count, size_t minimum, const std::function<void(size_t, size_t, size_t)>& work);

// The number of ranges SplitAcrossThreads would make.
size_t PartsFor(size_t count, size_t minimum);

}  // namespace tarnwell
