#include "ratecontrol/prediction_aside.h"

#include "picture/picture.h"
#include "ratecontrol/coding_ratio.h"
#include "ratecontrol/measure_threads.h"
#include "ratecontrol/size_search.h"

namespace tarnwell {

bool SearchesWithoutPrediction(const BITMAPINFOHEADER& header, const JpegCoding& coding) {
    return EstimatesFirst(header, coding);
}

PredictionAside::PredictionAside(Picture& picture, int samplePercent, const JpegCoding& coding)
    : picture_(picture), coding_(coding) {
    task_ = std::make_unique<BackgroundTask>([this, samplePercent] {
        picture_.SampleRectangles(samplePercent);
        // A grey picture's curve, as its worker would measure it; a colour
        // picture keeps none, its sizes are measured from the sample.
        PredictedSizes sizes;
        if (picture_.bytesPerPixel == 1) {
            picture_.ComputeRateCurve();
            sizes = MeasuredCurveFileBytes(picture_);
        } else {
            sizes = MeasuredPredictedFileBytes(picture_);
        }
        predicted_ = ForCoding(picture_, sizes, coding_);
    });
}

PredictionAside::~PredictionAside() = default;

PredictedSizes PredictionAside::Take() {
    task_->Wait();
    return predicted_;
}

}  // namespace tarnwell
