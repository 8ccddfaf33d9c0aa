/*
 * Words the status bar and the messages about an encode, and works out the numbers behind them. An
 * encode's outcome is read from its quality and size before and after, and its verdict from the
 * quality and the way it was chosen. The status bar edges and the parsing of a typed integer are
 * computed here too. Nothing keeps state or touches a window.
 */
#include "workspace/encode_report.h"

#include <cstdio>

namespace tarnwell {

namespace {

// The arguments reach snprintf as they are, so each must match its specifier; text beyond 511
// characters is cut off.
std::string Format(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

StatusBarEdges EncodeStatusBarEdges(int32_t clientWidth) {
    // 0.45 x W, 0.40 x W and 0.15 x W truncated, computed exactly in integers.
    // Double arithmetic gives the same edges when every product is rounded to
    // a double, but the 32-bit build may keep 0.15 x 100 in x87 extended
    // precision as 14.999..., and an edge would come out one pixel short.
    const int64_t w = clientWidth;
    StatusBarEdges edges;
    // Each share is truncated before it is added, so the last edge can fall short of the width: 99
    // gives 44, 83 and 97.
    edges.first = static_cast<int32_t>(w * 45 / 100);
    edges.second = static_cast<int32_t>(edges.first + w * 40 / 100);
    edges.third = static_cast<int32_t>(edges.second + w * 15 / 100);
    return edges;
}

std::string StatusFileText(const std::string& path) { return "File: " + path; }

std::string StatusImageSizeText(int32_t bytes) { return Format("Size: %d Bytes", static_cast<int>(bytes)); }

std::string StatusEncodedSizeText(int32_t bytes) {
    return Format("Size: %d Bytes (%.2f KBytes)", static_cast<int>(bytes), bytes / 1024.0);
}

std::string StatusQualityText(int quality) { return Format("Quality: %d", quality); }

EncodeOutcome ClassifyEncode(int32_t qualityIn, int32_t sizeIn, int32_t qualityOut, int32_t sizeOut) {
    // Tested before the sign, so a negative size that came in and went out unchanged, with the
    // same quality, counts as cancelled, not failed.
    if (qualityOut == qualityIn && sizeOut == sizeIn) return EncodeOutcome::kCancelled;
    if (sizeOut < 0) return EncodeOutcome::kFailed;
    return EncodeOutcome::kEncoded;
}

std::string EncodeVerdict(int quality, bool byQuality) {
    if (quality == 0) return "Warning: Picture was encoded with Quality factor 0.";
    // By size, 86 still gets the plain text and 87 the caution; by quality the caution is never
    // reached.
    if (quality < 87 || byQuality) return "Picture Encoded.";
    return "When compressing by \"Image Size\", quality of 87 (or higher) may cause unpredictable results. "
           "Try to decrease the image size.";
}

// Passing true leaves out the caution for 87 and above, while quality 0 still warns.
std::string WithinSizeVerdict(int quality) { return EncodeVerdict(quality, true); }

std::string NoQualityFitsText(int32_t kbytes) {
    return Format("No quality from 0 to 100 fits in %d KBytes; nothing was written.", static_cast<int>(kbytes));
}

std::string EncodeFailureText(int bitCount) {
    if (bitCount != 8 && bitCount != 24) {
        return Format("Picture not encoded: a %d-bit picture cannot be coded as JPEG (only 8 and 24 bits).",
                      bitCount);
    }
    return "Picture not encoded: the file could not be written.";
}

// Spaces around the number and one sign are accepted. Empty text, a lone sign, stray characters
// and out-of-range values all give 0, the same as a typed 0.
int32_t ReadDialogInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const size_t firstDigit = i;
    int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        // Stops long digit runs before value can overflow. 2147483648 passes because it is valid
        // after a minus sign; without one, the later range check turns it into 0.
        if (value > int64_t{INT32_MAX} + 1) return 0;
    }
    if (i == firstDigit) return 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i != text.size()) return 0;
    if (negative) value = -value;
    if (value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

}  // namespace tarnwell
