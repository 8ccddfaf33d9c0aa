// The coder's reciprocal quantiser, repeated in the same integers:
// q = ((|x| + correction) * reciprocal >> 16) * scale >> 16, sign restored.
#pragma once

#include <cstdint>

#include "ratecontrol/block_transform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwell {

// Quantises one block (zigzag order in and out); returns a mask with bit k
// set where coefficient k is not zero.
inline uint64_t Quantise(const int16_t* dct, const ComponentTables& t, int16_t* q) {
#if defined(__SSE2__)
    uint64_t nonzero = 0;
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < 64; k += 16) {
        __m128i pair[2];
        for (int h = 0; h < 2; ++h) {
            const int i = k + 8 * h;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dct + i));
            const __m128i sign = _mm_srai_epi16(x, 15);
            __m128i a = _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
            a = _mm_add_epi16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.correction + i)));
            a = _mm_mulhi_epu16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.reciprocal + i)));
            a = _mm_mulhi_epu16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.scale + i)));
            pair[h] = _mm_sub_epi16(_mm_xor_si128(a, sign), sign);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), pair[h]);
        }
        const __m128i isZero = _mm_cmpeq_epi8(_mm_packs_epi16(pair[0], pair[1]), zero);
        nonzero |= static_cast<uint64_t>(~_mm_movemask_epi8(isZero) & 0xFFFF) << k;
    }
    return nonzero;
#else
    uint64_t nonzero = 0;
    for (int k = 0; k < 64; ++k) {
        const int32_t x = dct[k];
        const uint32_t a = static_cast<uint16_t>((x < 0 ? -x : x) + t.correction[k]);
        const uint32_t v = (((a * t.reciprocal[k]) >> 16) * t.scale[k]) >> 16;
        q[k] = static_cast<int16_t>(x < 0 ? -static_cast<int32_t>(v) : static_cast<int32_t>(v));
        nonzero |= static_cast<uint64_t>(v != 0) << k;
    }
    return nonzero;
#endif
}

// The quantised DC of a block.
inline int32_t QuantisedDc(const int16_t* dct, const ComponentTables& t) {
    const int32_t x = dct[0];
    const uint32_t a = static_cast<uint16_t>((x < 0 ? -x : x) + t.correction[0]);
    const int32_t v = static_cast<int32_t>((((a * t.reciprocal[0]) >> 16) * t.scale[0]) >> 16);
    return x < 0 ? -v : v;
}

}  // namespace tarnwell
