#include "ratecontrol/rate_curve.h"

#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"

namespace tarnwell {

void RateCurveWorker(Picture* picture) { picture->ComputeRateCurve(); }

void Picture::ComputeRateCurve() {
    auto bitsPerPixel = std::make_unique<double[]>(static_cast<size_t>(curveLength));
    auto quality = std::make_unique<double[]>(static_cast<size_t>(curveLength));
    for (int i = 1; i <= curveLength; ++i) {
        quality[static_cast<size_t>(i - 1)] = static_cast<double>(10 * i);
        const int q = static_cast<int>(quality[static_cast<size_t>(i - 1)]);
        bitsPerPixel[static_cast<size_t>(i - 1)] = MeanBlockBytes(q) * (1.0 / 256.0) * 8.0;
    }
    curveBitsPerPixel = std::move(bitsPerPixel);
    curveQuality = std::move(quality);
}

double Picture::MeanBlockBytes(int quality) const {
    double sum = 0.0;
    for (const RectSample& sample : samples) {
        sum = sum + static_cast<double>(EncodeBitmap(nullptr, sampleHeader, sample.block.get(), quality));
    }
    return sum / static_cast<double>(sampleCount);
}

}  // namespace tarnwell
