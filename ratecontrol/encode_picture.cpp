// EncodePicture: by quality, or by a target size through the spline fitted to
// the picture's rate curve; EncodePictureWithinSize: by a size that the whole
// file must not exceed.
#include "ratecontrol/encode_picture.h"

#include <cmath>
#include <memory>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/file_writer.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/rate_curve.h"
#include "ratecontrol/size_search.h"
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

std::vector<double> CurvePredictedFileBytes(const Picture& picture) {
    if (picture.infoHeader.biBitCount != 8 || !picture.curveBitsPerPixel || !picture.curveQuality) return {};
    const int64_t pixelCount = int64_t{picture.infoHeader.biHeight} * int64_t{picture.infoHeader.biWidth};
    return PredictedFileBytes(picture.curveLength, picture.curveQuality.get(), picture.curveBitsPerPixel.get(),
                              pixelCount, picture.infoHeader.biBitCount);
}

std::vector<double> MeasuredPredictedFileBytes(const Picture& picture, const std::atomic<bool>* stop) {
    const std::vector<double> quality = CurveQualities();
    const std::vector<double> bitsPerPixel = MeasureCurveNow(picture, stop);
    if (bitsPerPixel.size() != quality.size()) return {};
    const int64_t pixelCount = int64_t{picture.infoHeader.biHeight} * int64_t{picture.infoHeader.biWidth};
    return PredictedFileBytes(static_cast<int>(quality.size()), quality.data(), bitsPerPixel.data(), pixelCount,
                              picture.infoHeader.biBitCount);
}

WithinSizeResult EncodePictureWithinSize(Picture& picture, int kbytes, const char* outputPath) {
    WithinSizeResult result;
    if (!picture.HasPixels()) return result;
    picture.WaitForWorker();  // the curve is the worker's until it has ended
    const SizeSearchResult found = HighestQualityWithinSize(picture.infoHeader, picture.pixels.get(),
                                                            int64_t{kbytes} * 1024, CurvePredictedFileBytes(picture));
    if (found.quality == -1) {
        result.status = WithinSizeStatus::kNoneFits;
        return result;
    }
    if (found.quality < 0) return result;
    // The file the search measured is the one written, by the one write routine.
    const WriteStatus written = WriteFileAtomically(outputPath, found.file);
    if (!written.ok) {
        result.failure = written.reason;
        return result;
    }
    result.status = WithinSizeStatus::kWritten;
    result.quality = found.quality;
    result.bytes = found.bytes;
    return result;
}

CodedInMemory CodePictureInMemory(Picture& picture, int quality, int kbytes, bool withinSize) {
    CodedInMemory coded;
    if (!picture.HasPixels()) return coded;
    if (quality < 0 || quality > 100) {
        if (withinSize) {
            picture.WaitForWorker();
            SizeSearchResult found = HighestQualityWithinSize(picture.infoHeader, picture.pixels.get(),
                                                              int64_t{kbytes} * 1024, CurvePredictedFileBytes(picture));
            if (found.quality == -1) coded.status = WithinSizeStatus::kNoneFits;
            if (found.quality < 0) return coded;
            coded.status = WithinSizeStatus::kWritten;
            coded.quality = found.quality;
            coded.file = std::move(found.file);
            return coded;
        }
        quality = picture.QualityForSize(kbytes);
        if (quality < 0) return coded;
    }
    if (EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(), quality, &coded.file) < 0) {
        coded.file.clear();
        return coded;
    }
    coded.status = WithinSizeStatus::kWritten;
    coded.quality = quality;
    return coded;
}

int Picture::QualityForSize(int kbytes) {
    WaitForWorker();  // the curve is the worker's until it has ended
    const int64_t pixelCount = int64_t{infoHeader.biHeight} * int64_t{infoHeader.biWidth};
    int q = -1;
    if (curveBitsPerPixel && curveQuality && pixelCount > 0) {
        q = QualityFromCurve(curveLength, curveBitsPerPixel.get(), curveQuality.get(), TargetBitsPerPixel(kbytes, pixelCount));
    }
    if (q < 0 && HasPixels()) {
        // No spline (flat curve, empty sample, no curve): search the whole
        // picture for the highest quality that fits; when none does, quality
        // 0 is written, the nearest the request can come.
        const SizeSearchResult found = HighestQualityWithinSize(infoHeader, pixels.get(), int64_t{kbytes} * 1024,
                                                                CurvePredictedFileBytes(*this));
        q = found.quality == -1 ? 0 : found.quality;
    }
    return q;
}

void Picture::EncodePicture(int& quality, int& size, const char* outputPath, std::string* failure) {
    if (quality >= 0 && quality <= 100) {
        size = EncodeBitmap(outputPath, infoHeader, pixels.get(), quality, failure);
        return;
    }
    const int q = QualityForSize(size);
    if (q < 0) {
        quality = 0;
        size = -1;
        return;
    }
    size = EncodeBitmap(outputPath, infoHeader, pixels.get(), q, failure);
    quality = q;
}

}  // namespace tarnwell
