/*
 * Spells an integer with spaces between groups of three digits counted from the right: -1234567
 * becomes "-1 234 567".
 */
#include "cli/number_text.h"

namespace tarnwell::cli {

std::string GroupedNumber(int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
        text += digits[i];
    }
    return value < 0 ? "-" + text : text;
}

}  // namespace tarnwell::cli
