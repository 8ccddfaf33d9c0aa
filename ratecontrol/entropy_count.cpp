/*
 * Assigns Huffman codes from a table's listing and turns separately counted parts of a scan into
 * its size in bytes. Finish must close each part, counting the runs its last word still holds
 * back, before PartsBytes reads it. PartsBytes goes in scan order, because the bits before a part
 * decide its byte alignment.
 */
#include "ratecontrol/entropy_count.h"

#include <algorithm>
#include <cstring>

namespace tarnwell {

void MakeCodes(const uint8_t bits[17], const uint8_t* symbols, uint16_t* codes, uint8_t* sizes, int symbolCount) {
    std::memset(codes, 0, sizeof(uint16_t) * static_cast<size_t>(symbolCount));
    std::memset(sizes, 0, static_cast<size_t>(symbolCount));
    uint32_t code = 0;
    int p = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < bits[length]; ++i, ++p) {
            const int symbol = symbols[p];
            if (symbol < symbolCount) {
                codes[symbol] = static_cast<uint16_t>(code);
                sizes[symbol] = static_cast<uint8_t>(length);
            }
            // A left-out symbol still uses up its code, so the others keep theirs.
            ++code;
        }
        code <<= 1;
    }
}

void PartBits::Finish() {
    const int r = bits_;  // bits after the last whole word
    const uint32_t rest = r == 0 ? 0 : static_cast<uint32_t>(buffer_ & ((uint64_t{1} << r) - 1)) << (32 - r);
    if (words_ > 0) Runs(uint64_t{previous_} << 32 | rest);
    if (r > 0) Runs(uint64_t{rest} << 32);
    if (words_ == 0) leadingOnes = std::min({8, r, LeadingOnes(rest)});
    int trailing = r > 0 ? std::min(r, TrailingOnes(rest >> (32 - r))) : 0;
    // Only a tail that is all ones, or empty, lets the run reach back into the last whole word.
    if (trailing == r && words_ > 0) trailing += TrailingOnes(previous_);
    trailingOnes = std::min(8, trailing);
    length = 32 * words_ + r;
}

int64_t PartsBytes(const PartBits* parts, size_t count) {
    int64_t offset = 0, stuffed = 0;
    for (size_t p = 0; p < count; ++p) {
        // The bits of a byte that the parts before left open; the rest of
        // that byte starts this part.
        const int open = static_cast<int>(offset % 8);
        if (p > 0 && open != 0 && parts[p - 1].trailingOnes >= open && parts[p].leadingOnes >= 8 - open) ++stuffed;
        // With 3 bits open, this part's first whole byte starts at its bit 5, so onesAt[5] counts.
        stuffed += parts[p].onesAt[(8 - open) % 8];
        offset += parts[p].length;
    }
    const int open = static_cast<int>(offset % 8);  // the last byte, padded with ones
    // Open bits that are all ones become 0xFF once padded.
    if (count > 0 && open != 0 && parts[count - 1].trailingOnes >= open) ++stuffed;
    return (offset + 7) / 8 + stuffed;
}

}  // namespace tarnwell
