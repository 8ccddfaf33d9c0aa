// The rate curve: bits per pixel of the sampled rectangles at qualities
// 10, 20, ..., 100, measured on a worker thread of the picture's own.
#pragma once

#include <vector>

namespace tarnwell {

class Picture;

// Thread entry: measures `picture`'s rate curve and ends.
void RateCurveWorker(Picture* picture);

// How many rate-curve workers of this process are inside RateCurveWorker now.
int RunningRateCurveWorkers();

// The qualities of a curve's points: 10, 20, ..., 100.
std::vector<double> CurveQualities();

// Bits per pixel of `picture`'s sampled rectangles at CurveQualities(),
// measured now on the calling thread exactly as the worker measures an 8-bit
// curve. The tool measures colour pictures, which have no worker, this way.
std::vector<double> MeasureCurveNow(const Picture& picture);

}  // namespace tarnwell
