#include "workspace/encode_prediction.h"

#include <cmath>
#include <cstdio>

#include "files/grouped_digits.h"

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

std::string KBytesText(double bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f KBytes", bytes / 1024.0);
    return text;
}

}  // namespace

EncodeMethods MethodsFor(int bitCount, bool neverLargerThanSize) {
    EncodeMethods methods;
    methods.codable = bitCount == 8 || bitCount == 24;
    methods.exactFit = methods.codable;
    methods.bySize = bitCount == 8 || (methods.codable && neverLargerThanSize);
    return methods;
}

std::string QualityPredictionText(const PredictedSizes& predicted, int quality) {
    if (!Usable(predicted) || quality < 0 || quality >= kQualities) return std::string();
    return "About " + KBytesText(predicted[static_cast<size_t>(quality)]);
}

int PredictedQualityWithin(const PredictedSizes& predicted, int kbytes) {
    if (!Usable(predicted)) return -1;
    const double limit = static_cast<double>(kbytes) * 1024.0;
    for (int q = kQualities - 1; q >= 0; --q) {
        if (predicted[static_cast<size_t>(q)] <= limit) return q;
    }
    return -1;
}

std::string SizePredictionText(const PredictedSizes& predicted, int kbytes, bool exactFit, int splineQuality) {
    if (!Usable(predicted)) return std::string();
    const int quality = exactFit ? PredictedQualityWithin(predicted, kbytes) : splineQuality;
    if (exactFit && quality < 0) return "Even quality 0 is about " + KBytesText(predicted[0]);
    if (quality < 0 || quality >= kQualities) return std::string();
    return "Quality " + std::to_string(quality) + ", about " + KBytesText(predicted[static_cast<size_t>(quality)]);
}

std::string PreviewTitle(int quality, int64_t bytes) {
    return "Preview - quality " + std::to_string(quality) + ", " + GroupedDigits(bytes) + " bytes";
}

std::vector<std::string> HeldDrops::Offer(std::vector<std::string> files, bool windowBusy) {
    if (windowBusy) {
        held_.insert(held_.end(), files.begin(), files.end());
        return {};
    }
    std::vector<std::string> now = Release();
    now.insert(now.end(), files.begin(), files.end());
    return now;
}

std::vector<std::string> HeldDrops::Release() {
    std::vector<std::string> released;
    released.swap(held_);
    return released;
}

}  // namespace tarnwell
