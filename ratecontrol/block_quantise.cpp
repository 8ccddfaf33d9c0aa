#include "ratecontrol/block_quantise.h"

#include "ratecontrol/block_dct.h"
#include "ratecontrol/entropy_count.h"

namespace tarnwell {

void MakeComponentTables(const uint16_t quantval[64], const uint8_t dcBits[17], const uint8_t* dcSymbols,
                         const uint8_t acBits[17], const uint8_t* acSymbols, ComponentTables* tables) {
    for (int k = 0; k < 64; ++k) {
        // The reciprocal quantiser of the accurate DCT, whose outputs are scaled by 8.
        const uint32_t divisor = static_cast<uint32_t>(quantval[kZigzagToNatural[k]]) << 3;
        const int b = 31 - __builtin_clz(divisor);
        int r = 16 + b;
        uint64_t fq = (uint64_t{1} << r) / divisor;
        const uint64_t fr = (uint64_t{1} << r) % divisor;
        uint32_t c = divisor / 2;
        if (fr == 0) {
            fq >>= 1;
            --r;
        } else if (fr <= divisor / 2) {
            ++c;
        } else {
            ++fq;
        }
        tables->reciprocal[k] = static_cast<uint16_t>(fq);
        tables->correction[k] = static_cast<uint16_t>(c);
        // (x * fq) >> r taken as two 16-bit high products: >> 16, then * 2^(32 - r) >> 16.
        tables->scale[k] = static_cast<uint16_t>(1u << (32 - r));
    }
    MakeCodes(dcBits, dcSymbols, tables->dcCode, tables->dcSize, 17);
    MakeCodes(acBits, acSymbols, tables->acCode, tables->acSize, 256);
}

}  // namespace tarnwell
