// EncodePicture: by quality, or by a target size through the spline fitted to
// the picture's rate curve.
#include "ratecontrol/encode_picture.h"

#include <cmath>
#include <memory>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/spline.h"

namespace tarnwell {

double TargetBitsPerPixel(int kbytes, int64_t pixelCount) {
    return ((static_cast<double>(kbytes) * 1024.0) / static_cast<double>(pixelCount)) * 8.0;
}

int QualityFromCurve(int n, const double* bitsPerPixel, const double* quality, double targetBitsPerPixel) {
    std::vector<double> beta(static_cast<size_t>(n)), gamma(static_cast<size_t>(n)), delta(static_cast<size_t>(n));
    if (SplineFit(n, bitsPerPixel, quality, beta.data(), gamma.data(), delta.data()) != 0) return -1;
    double value = 0.0;
    int interval = 0;
    // Outside the measured rates the end pieces extrapolate; the status is not needed.
    SplineEval(n, bitsPerPixel, quality, beta.data(), gamma.data(), delta.data(), targetBitsPerPixel, interval, value);
    if (value > 100) return 100;
    if (value < 0 || std::isnan(value)) return 0;
    return static_cast<int>(value);
}

int HighestQualityWithin(const BITMAPINFOHEADER& header, const uint8_t* pixels, int64_t maxBytes) {
    std::vector<uint8_t> file;
    // Invariant: `low` fits (or is 0), everything above `high` does not.
    int low = 0, high = 100;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        const int32_t size = EncodeBitmapToBuffer(header, pixels, middle, &file);
        if (size < 0) return -1;
        if (size <= maxBytes) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

void Picture::EncodePicture(int& quality, int& size, const char* outputPath, std::string* failure) {
    if (quality >= 0 && quality <= 100) {
        size = EncodeBitmap(outputPath, infoHeader, pixels.get(), quality, failure);
        return;
    }
    WaitForWorker();  // the curve is the worker's until it has ended
    const int64_t pixelCount = int64_t{infoHeader.biHeight} * int64_t{infoHeader.biWidth};
    int q = -1;
    if (curveBitsPerPixel && curveQuality && pixelCount > 0) {
        q = QualityFromCurve(curveLength, curveBitsPerPixel.get(), curveQuality.get(), TargetBitsPerPixel(size, pixelCount));
    }
    if (q < 0 && HasPixels()) {
        // No spline (flat curve, empty sample, no curve): search the whole picture.
        q = HighestQualityWithin(infoHeader, pixels.get(), int64_t{size} * 1024);
    }
    if (q < 0) {
        quality = 0;
        size = -1;
        return;
    }
    size = EncodeBitmap(outputPath, infoHeader, pixels.get(), q, failure);
    quality = q;
}

}  // namespace tarnwell
