#include "ratecontrol/entropy_count.h"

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
            ++code;
        }
        code <<= 1;
    }
}

}  // namespace tarnwell
