// The rate curve: bits per pixel of the sampled rectangles at qualities
// 10, 20, ..., 100, measured on a worker thread of the picture's own.
#pragma once

namespace tarnwell {

class Picture;

// Thread entry: measures `picture`'s rate curve and ends.
void RateCurveWorker(Picture* picture);

// How many rate-curve workers of this process are inside RateCurveWorker now.
int RunningRateCurveWorkers();

}  // namespace tarnwell
