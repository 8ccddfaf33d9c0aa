// The rate curve's prediction of a picture measured on a helper thread: a
// large picture's search by max size places its probes from estimates of
// its own rows (EstimatesFirst), so its sample and curve, which only the
// report of the size predicted needs, are measured beside the search instead
// of before it.
#pragma once

#include <memory>

#include "picture/bitmap_headers.h"
#include "ratecontrol/encode_plan.h"

namespace tarnwell {

class BackgroundTask;

// Whether the search by max size of a picture of `header` in `coding` goes
// without a prediction (the size search's EstimatesFirst), so that the
// picture's sample and curve are better measured aside.
bool SearchesWithoutPrediction(const BITMAPINFOHEADER& header, const JpegCoding& coding);

class PredictionAside {
public:
    // Samples `picture` (loaded, not yet sampled) at `samplePercent` and
    // measures its predicted sizes for `coding` (PredictFileSizes, then
    // ForCoding) on a helper. Until Take, the picture's pixels and headers
    // are all that the owner may read of it.
    PredictionAside(Picture& picture, int samplePercent, const JpegCoding& coding);
    ~PredictionAside();  // waits for the helper
    PredictionAside(const PredictionAside&) = delete;
    PredictionAside& operator=(const PredictionAside&) = delete;

    // Waits for the helper; the sizes as PredictFileSizes and ForCoding give
    // them for the picture sampled the usual way (empty when not usable).
    PredictedSizes Take();

private:
    Picture& picture_;
    const JpegCoding coding_;
    PredictedSizes predicted_;
    // Last, so that it goes first: the helper never outlives what it writes.
    std::unique_ptr<BackgroundTask> task_;
};

}  // namespace tarnwell
