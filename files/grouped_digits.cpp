#include "files/grouped_digits.h"

namespace tarnwell {

std::string GroupedDigits(int64_t value) {
    const bool negative = value < 0;
    // The magnitude in unsigned arithmetic, so that the most negative value has one too.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    // Built forwards, a space before each group of three from the right
    // (inserting into the string trips a false -Wrestrict in release builds).
    std::string grouped = negative ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace tarnwell
