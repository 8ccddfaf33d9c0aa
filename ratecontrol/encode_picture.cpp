// The encode request in memory: by quality, or by a target size through the
// spline fitted to the picture's rate curve, or by a size that the whole file
// must not exceed. Writing the file is the caller's.
#include "ratecontrol/encode_picture.h"

#include <cmath>
#include <memory>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/byte_units.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/rate_curve.h"
#include "ratecontrol/size_search.h"
#include "ratecontrol/spline.h"

namespace tarnwell {

double TargetBitsPerPixel(int kbytes, int64_t pixelCount) {
    return (static_cast<double>(KBytesToBytes(kbytes)) / static_cast<double>(pixelCount)) * 8.0;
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
    return PredictedFileBytes(picture.curveLength, picture.curveQuality.get(), picture.curveBitsPerPixel.get(),
                              PixelCount(picture.infoHeader), picture.infoHeader.biBitCount);
}

std::vector<double> MeasuredPredictedFileBytes(const Picture& picture, const std::atomic<bool>* stop) {
    const std::vector<double> quality = CurveQualities();
    const std::vector<double> bitsPerPixel = MeasureCurveNow(picture, stop);
    if (bitsPerPixel.size() != quality.size()) return {};
    return PredictedFileBytes(static_cast<int>(quality.size()), quality.data(), bitsPerPixel.data(),
                              PixelCount(picture.infoHeader), picture.infoHeader.biBitCount);
}

SizeSearchResult SearchWithinSize(Picture& picture, int kbytes) {
    if (!picture.HasPixels()) {
        SizeSearchResult none;
        none.quality = -2;
        return none;
    }
    picture.WaitForWorker();  // the curve is the worker's until it has ended
    return HighestQualityWithinSize(picture.infoHeader, picture.pixels.get(), KBytesToBytes(kbytes),
                                    CurvePredictedFileBytes(picture));
}

int Picture::QualityForSize(int kbytes) {
    WaitForWorker();  // the curve is the worker's until it has ended
    const int64_t pixelCount = PixelCount(infoHeader);
    int q = -1;
    if (curveBitsPerPixel && curveQuality && pixelCount > 0) {
        q = QualityFromCurve(curveLength, curveBitsPerPixel.get(), curveQuality.get(), TargetBitsPerPixel(kbytes, pixelCount));
    }
    if (q < 0 && HasPixels()) {
        // No spline (flat curve, empty sample, no curve): search the whole
        // picture for the highest quality that fits; when none does, quality
        // 0 is written, the nearest the request can come.
        const SizeSearchResult found = HighestQualityWithinSize(infoHeader, pixels.get(), KBytesToBytes(kbytes),
                                                                CurvePredictedFileBytes(*this));
        q = found.quality == -1 ? 0 : found.quality;
    }
    return q;
}

namespace {

// The quality -s codes at: the rate curve's for the size (of the default
// coding: -s is a prediction, not a limit); without a usable curve (colour
// pictures) the search's highest fitting quality, for the file coded as
// asked, or 0 when none fits.
int QualityForCodedSize(Picture& picture, int kbytes, const JpegCoding& coding) {
    if (coding.IsDefault()) return picture.QualityForSize(kbytes);
    picture.WaitForWorker();  // the curve is the worker's until it has ended
    if (picture.curveBitsPerPixel && picture.curveQuality) {
        const int q = picture.QualityForSize(kbytes);
        if (q >= 0) return q;
    }
    if (!picture.HasPixels()) return -1;
    const SizeSearchResult found = HighestQualityWithinSize(picture.infoHeader, picture.pixels.get(),
                                                            KBytesToBytes(kbytes), CurvePredictedFileBytes(picture), coding);
    return found.quality == -1 ? 0 : found.quality;
}

}  // namespace

EncodedRequest EncodeRequest(Picture& picture, int quality, int kbytes, const JpegCoding& coding) {
    EncodedRequest request;
    if (quality >= 0 && quality <= 100) {
        request.quality = quality;
        request.file = EncodeBitmapInCoder(picture.infoHeader, picture.pixels.get(), quality, coding);
        return request;
    }
    const int q = QualityForCodedSize(picture, kbytes, coding);
    if (q < 0) {
        request.quality = 0;
        return request;
    }
    request.quality = q;
    request.file = EncodeBitmapInCoder(picture.infoHeader, picture.pixels.get(), q, coding);
    return request;
}

CodedInMemory CodePictureInMemory(Picture& picture, int quality, int kbytes, bool withinSize) {
    CodedInMemory coded;
    if (!picture.HasPixels()) return coded;
    if (withinSize && (quality < 0 || quality > 100)) {
        SizeSearchResult found = SearchWithinSize(picture, kbytes);
        coded.quality = found.quality < -1 ? -2 : found.quality;
        if (found.quality >= 0) coded.file = std::move(found.file);
        return coded;
    }
    const EncodedRequest request = EncodeRequest(picture, quality, kbytes);
    if (request.file.size < 0 || request.file.bytes == nullptr) return coded;
    coded.quality = request.quality;
    coded.file.assign(request.file.bytes, request.file.bytes + request.file.size);
    return coded;
}

}  // namespace tarnwell
