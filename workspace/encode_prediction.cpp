/*
 * Works out coding choices and builds display texts from values passed in, without keeping state;
 * only HeldDrops remembers anything, a list that Offer fills while busy and drains through Release
 * once free.
 */
#include "workspace/encode_prediction.h"

#include <cstdio>

#include "files/grouped_digits.h"

namespace tarnwell {

namespace {

std::string KBytesText(double bytes) {
    char text[64];
    // 1536 bytes gives "1.5 KBytes"; snprintf cuts an overlong number rather than overrun the
    // buffer.
    std::snprintf(text, sizeof text, "%.1f KBytes", bytes / 1024.0);
    return text;
}

}  // namespace

EncodeMethods MethodsFor(int bitCount, bool neverLargerThanSize) {
    EncodeMethods methods;
    methods.codable = bitCount == 8 || bitCount == 24;
    methods.exactFit = methods.codable;
    // For 24 bits this follows the box; 16 bits stays false even with it checked, since codable is
    // false.
    methods.bySize = bitCount == 8 || (methods.codable && neverLargerThanSize);
    return methods;
}

std::string PredictionText(const EncodeAsk& ask, const EncodePlan& plan) {
    if (!plan.predictedBytes) return std::string();
    const std::string size = KBytesText(*plan.predictedBytes);
    // Tested before the plan's quality, so a by-quality ask never repeats its quality in the line.
    if (ask.by == EncodeBy::kQuality) return "About " + size;
    if (plan.quality) return "Quality " + std::to_string(*plan.quality) + ", about " + size;
    if (ask.by == EncodeBy::kMaxSize) return "Even quality 0 is about " + size;
    return std::string();
}

std::string PreviewTitle(int quality, int64_t bytes) {
    return "Preview - quality " + std::to_string(quality) + ", " + GroupedDigits(bytes) + " bytes";
}

std::vector<std::string> HeldDrops::Offer(std::vector<std::string> files, bool windowBusy) {
    if (windowBusy) {
        held_.insert(held_.end(), files.begin(), files.end());
        return {};
    }
    // Taken first to keep drop order: held {a}, then offered {b}, gives {a, b}.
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
