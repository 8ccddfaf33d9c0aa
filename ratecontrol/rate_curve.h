// The rate curve: bits per pixel of the sampled rectangles at qualities
// 10, 20, ..., 100, measured on a worker thread of the picture's own.
#pragma once

#include <atomic>
#include <vector>

namespace tarnwell {

class Picture;

// The qualities of a curve's points: 10, 20, ..., 100.
std::vector<double> CurveQualities();

// Bits per pixel of `picture`'s sampled rectangles at CurveQualities(),
// measured now on the calling thread exactly as the worker measures an 8-bit
// curve. The tool measures colour pictures, which have no worker, this way.
// With `stop` given and set between two qualities, it ends with nothing.
std::vector<double> MeasureCurveNow(const Picture& picture, const std::atomic<bool>* stop = nullptr);

}  // namespace tarnwell
