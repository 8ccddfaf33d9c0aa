// The encode plan: the quality an ask codes at (the one given, the spline's
// through the rate curve for a size, or the highest that fits a size), the
// size the curve predicts there, and the file coded into memory.
#include "ratecontrol/encode_plan.h"

#include <cmath>
#include <string>
#include <utility>

#include "picture/picture.h"
#include "ratecontrol/byte_units.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/rate_curve.h"
#include "ratecontrol/shrink_to_fit.h"
#include "ratecontrol/size_search.h"
#include "ratecontrol/spline.h"

namespace tarnwell {

namespace {

constexpr int kQualities = 101;

bool Usable(const PredictedSizes& predicted) {
    if (predicted.size() != kQualities) return false;
    for (double bytes : predicted) {
        if (!std::isfinite(bytes) || bytes < 0) return false;
    }
    return true;
}

// The quality the spline through the picture's rate curve gives for a file
// of `kbytes`; none without a curve or when it cannot be fitted.
std::optional<int> SplineQuality(Picture& picture, int kbytes) {
    picture.WaitForWorker();  // the curve is the worker's until it has ended
    const int64_t pixelCount = PixelCount(picture.infoHeader);
    if (!picture.curveBitsPerPixel || !picture.curveQuality || pixelCount <= 0) return std::nullopt;
    const int q = QualityFromCurve(picture.curveLength, picture.curveBitsPerPixel.get(), picture.curveQuality.get(),
                                   TargetBitsPerPixel(kbytes, pixelCount));
    if (q < 0) return std::nullopt;
    return q;
}

// By size: the spline's quality (the rate curve is the default coding's: -s
// is a prediction, not a limit) or, without a usable spline, the highest
// quality whose whole file of `coding` fits (0 when none does), found by
// coding.
SizeSearchResult SizeQuality(Picture& picture, int kbytes, const JpegCoding& coding) {
    SizeSearchResult choice;
    if (const std::optional<int> spline = SplineQuality(picture, kbytes)) {
        choice.status = EncodeStatus::kOk;
        choice.quality = *spline;
        return choice;
    }
    if (!picture.HasPixels()) {
        choice.status = EncodeStatus::kFailed;
        return choice;
    }
    choice = HighestQualityWithinSize(picture.infoHeader, picture.pixels.get(), KBytesToBytes(kbytes),
                                      CurvePredictedFileBytes(picture), coding);
    choice.file.clear();  // coded again in the coder, as every encode by size is
    if (choice.status == EncodeStatus::kNoneFits) {
        choice.status = EncodeStatus::kOk;  // the nearest the request can come
        choice.quality = 0;
    }
    return choice;
}

// Codes at `quality` in this thread's coder.
CodedEncode CodeInCoder(const Picture& picture, int quality, const JpegCoding& coding) {
    CodedEncode coded;
    coded.quality = quality;
    const CodedFile file = EncodeBitmapInCoder(picture.infoHeader, picture.pixels.get(), quality, coding);
    if (file.size < 0 || file.bytes == nullptr) return coded;
    coded.status = EncodeStatus::kOk;
    coded.inCoder = file.bytes;
    coded.inCoderSize = static_cast<size_t>(file.size);
    return coded;
}

// What keeps a search from an answer, with the quality it failed at.
std::string SearchFailure(const SizeSearchResult& found) {
    if (found.status != EncodeStatus::kFailed || found.failure.empty()) return std::string();
    return "at quality " + std::to_string(found.quality) + ": " + found.failure;
}

CodedEncode CodeWithinSize(Picture& picture, const EncodeAsk& ask, const PredictedSizes& guide) {
    CodedEncode coded;
    if (!picture.HasPixels()) return coded;
    picture.WaitForWorker();
    const int64_t target = KBytesToBytes(ask.kbytes);
    SizeSearchResult found;
    // The metadata goes into the file too: the coded picture gets what it leaves.
    if (target > ask.metadataBytes) {
        found = HighestQualityWithinSize(picture.infoHeader, picture.pixels.get(), target - ask.metadataBytes, guide,
                                         ask.coding, ask.searchPlaced);
    }
    coded.status = found.status;
    coded.codings = found.codings;
    if (found.status != EncodeStatus::kOk) {
        coded.failure = SearchFailure(found);
        return coded;
    }
    coded.quality = found.quality;
    coded.owned = std::move(found.file);
    return coded;
}

// By max size with a lowest quality: the picture's own size when that
// quality fits it (then at the highest quality that does), else the largest
// smaller size at which it does (ShrinkToFit). A reduced decode's own size
// is no candidate; when its largest candidate fits, the caller reads the
// picture at its own size (needsLarger).
CodedEncode CodeShrunkWithinSize(Picture& picture, const EncodeAsk& ask, const PredictedSizes& guide) {
    CodedEncode coded;
    if (!picture.HasPixels()) return coded;
    picture.WaitForWorker();
    const int minQuality = *ask.minQuality;
    const int64_t room = KBytesToBytes(ask.kbytes) - ask.metadataBytes;
    if (room <= 0) {
        coded.status = EncodeStatus::kNoneFits;
        return coded;
    }
    const std::optional<double> predicted = PredictedAt(guide, minQuality);
    ShrunkFit fit = ShrinkToFit(picture.infoHeader, picture.pixels.get(), room, minQuality, ask.coding,
                                predicted.value_or(0), ShrinkBounds{ask.ownWidth, ask.ownHeight, ask.shrinkAbove, ask.shrinkSource});
    if (fit.needsLarger && ask.ownWidth == 0) {
        CodedEncode whole = CodeWithinSize(picture, ask, guide);
        whole.codings += fit.codings;
        return whole;
    }
    coded.status = fit.status;
    coded.needsLarger = fit.needsLarger;
    coded.codings = fit.codings;
    if (fit.status == EncodeStatus::kFailed) coded.failure = "shrunk to fit: " + fit.failure;
    if (fit.status != EncodeStatus::kOk) return coded;
    coded.quality = fit.quality;
    coded.width = fit.width;
    coded.height = fit.height;
    coded.owned = std::move(fit.file);
    return coded;
}

}  // namespace

PredictedSizes CurvePredictedFileBytes(Picture& picture) {
    if (picture.infoHeader.biBitCount != 8) return {};
    picture.WaitForWorker();
    return MeasuredCurveFileBytes(picture);
}

PredictedSizes MeasuredCurveFileBytes(const Picture& picture) {
    if (picture.infoHeader.biBitCount != 8 || !picture.curveBitsPerPixel || !picture.curveQuality) return {};
    return PredictedFileBytes(picture.curveLength, picture.curveQuality.get(), picture.curveBitsPerPixel.get(),
                              PixelCount(picture.infoHeader), picture.infoHeader.biBitCount);
}

PredictedSizes MeasuredPredictedFileBytes(const Picture& picture, const std::atomic<bool>* stop) {
    const std::vector<double> quality = CurveQualities();
    const std::vector<double> bitsPerPixel = MeasureCurveNow(picture, stop);
    if (bitsPerPixel.size() != quality.size()) return {};
    return PredictedFileBytes(static_cast<int>(quality.size()), quality.data(), bitsPerPixel.data(),
                              PixelCount(picture.infoHeader), picture.infoHeader.biBitCount);
}

PredictedSizes PredictFileSizes(Picture& picture, const std::atomic<bool>* stop) {
    if (picture.infoHeader.biBitCount == 8) return CurvePredictedFileBytes(picture);
    if (picture.infoHeader.biBitCount == 24) return MeasuredPredictedFileBytes(picture, stop);
    return {};
}

double SmallestFileBytes(const Picture& picture) {
    const int64_t width = picture.infoHeader.biWidth;
    const int64_t height = picture.infoHeader.biHeight < 0 ? -int64_t{picture.infoHeader.biHeight}
                                                            : int64_t{picture.infoHeader.biHeight};
    const int32_t overhead = FileOverheadBytes(picture.infoHeader.biBitCount);
    if (overhead < 0 || width <= 0 || height <= 0) return 0;
    const int64_t bits = picture.infoHeader.biBitCount == 8
                             ? ((width + 7) / 8) * ((height + 7) / 8) * (2 + 4)
                             : ((width + 15) / 16) * ((height + 15) / 16) * (4 * (2 + 4) + 2 * (2 + 2));
    return static_cast<double>(overhead + (bits + 7) / 8);
}

PredictedSizes AtLeastSmallestFile(PredictedSizes predicted, const Picture& picture) {
    const double smallest = SmallestFileBytes(picture);
    for (double& bytes : predicted) {
        if (bytes < smallest) bytes = smallest;
    }
    return predicted;
}

std::optional<int> HighestPredictedWithin(const PredictedSizes& predicted, int64_t maxBytes) {
    if (!Usable(predicted)) return std::nullopt;
    for (int q = kQualities - 1; q >= 0; --q) {
        if (predicted[static_cast<size_t>(q)] <= static_cast<double>(maxBytes)) return q;
    }
    return std::nullopt;
}

std::optional<double> PredictedAt(const PredictedSizes& predicted, int quality) {
    if (!Usable(predicted) || quality < 0 || quality >= kQualities) return std::nullopt;
    return predicted[static_cast<size_t>(quality)];
}

EncodePlan PlanEncode(Picture& picture, const EncodeAsk& ask, const PredictedSizes& predicted, bool mayCode) {
    EncodePlan plan;
    switch (ask.by) {
    case EncodeBy::kQuality:
        plan.quality = ask.quality;
        break;
    case EncodeBy::kSize:
        if (mayCode) {
            const SizeSearchResult choice = SizeQuality(picture, ask.kbytes, ask.coding);
            plan.status = choice.status;
            if (choice.status == EncodeStatus::kOk) plan.quality = choice.quality;
        } else {
            plan.quality = SplineQuality(picture, ask.kbytes);
        }
        break;
    case EncodeBy::kMaxSize:
        plan.quality = HighestPredictedWithin(predicted, KBytesToBytes(ask.kbytes));
        break;
    }
    plan.predictedBytes = PredictedAt(predicted, plan.quality.value_or(0));
    if (!plan.quality && ask.by != EncodeBy::kMaxSize) plan.predictedBytes.reset();
    return plan;
}

CodedEncode CodeEncode(Picture& picture, const EncodeAsk& ask, const PredictedSizes& guide) {
    switch (ask.by) {
    case EncodeBy::kQuality:
        return CodeInCoder(picture, ask.quality, ask.coding);
    case EncodeBy::kSize: {
        const SizeSearchResult choice = SizeQuality(picture, ask.kbytes, ask.coding);
        if (choice.status == EncodeStatus::kOk) return CodeInCoder(picture, choice.quality, ask.coding);
        CodedEncode failed;
        failed.failure = SearchFailure(choice);
        return failed;
    }
    case EncodeBy::kMaxSize:
        if (ask.minQuality) return CodeShrunkWithinSize(picture, ask, guide);
        return CodeWithinSize(picture, ask, guide);
    }
    return CodedEncode{};
}

double PredictedBytesAtPoint(const Picture& picture, double bitsPerPixel) {
    return std::round(bitsPerPixel * static_cast<double>(PixelCount(picture.infoHeader)) / 8.0) +
           FileOverheadBytes(picture.infoHeader.biBitCount);
}

void ReleaseCoder() { ReleaseThreadCoder(); }

}  // namespace tarnwell
