// The accurate integer forward DCT, scalar and SSE2. Both give the coder's
// own integers: the SSE2 passes regroup the products into pairs, which adds
// the same terms.
#include "ratecontrol/block_dct.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwell {

// Position in natural order of each zigzag index.
const int kZigzagToNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
constexpr int32_t kFix0298631336 = 2446, kFix0390180644 = 3196, kFix0541196100 = 4433, kFix0765366865 = 6270,
                  kFix0899976223 = 7373, kFix1175875602 = 9633, kFix1501321110 = 12299, kFix1847759065 = 15137,
                  kFix1961570560 = 16069, kFix2053119869 = 16819, kFix2562915447 = 20995, kFix3072711026 = 25172;

[[maybe_unused]] inline int32_t Descale(int32_t x, int n) { return (x + (1 << (n - 1))) >> n; }

#if !defined(__SSE2__)
// The accurate integer forward DCT of 64 samples already centred on zero
// (natural order, in place); the outputs are scaled up by 8.
void ForwardDct(int32_t* data) {
    for (int row = 0; row < 8; ++row) {
        int32_t* d = data + row * 8;
        const int32_t tmp0 = d[0] + d[7], tmp7 = d[0] - d[7], tmp1 = d[1] + d[6], tmp6 = d[1] - d[6];
        const int32_t tmp2 = d[2] + d[5], tmp5 = d[2] - d[5], tmp3 = d[3] + d[4], tmp4 = d[3] - d[4];
        const int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        d[0] = (tmp10 + tmp11) * (1 << kPass1Bits);
        d[4] = (tmp10 - tmp11) * (1 << kPass1Bits);
        const int32_t z1e = (tmp12 + tmp13) * kFix0541196100;
        d[2] = Descale(z1e + tmp13 * kFix0765366865, kConstBits - kPass1Bits);
        d[6] = Descale(z1e + tmp12 * -kFix1847759065, kConstBits - kPass1Bits);
        int32_t z1 = tmp4 + tmp7, z2 = tmp5 + tmp6, z3 = tmp4 + tmp6, z4 = tmp5 + tmp7;
        const int32_t z5 = (z3 + z4) * kFix1175875602;
        const int32_t t4 = tmp4 * kFix0298631336, t5 = tmp5 * kFix2053119869, t6 = tmp6 * kFix3072711026,
                      t7 = tmp7 * kFix1501321110;
        z1 *= -kFix0899976223;
        z2 *= -kFix2562915447;
        z3 = z3 * -kFix1961570560 + z5;
        z4 = z4 * -kFix0390180644 + z5;
        d[7] = Descale(t4 + z1 + z3, kConstBits - kPass1Bits);
        d[5] = Descale(t5 + z2 + z4, kConstBits - kPass1Bits);
        d[3] = Descale(t6 + z2 + z3, kConstBits - kPass1Bits);
        d[1] = Descale(t7 + z1 + z4, kConstBits - kPass1Bits);
    }
    for (int col = 0; col < 8; ++col) {
        int32_t* d = data + col;
        const int32_t tmp0 = d[0] + d[56], tmp7 = d[0] - d[56], tmp1 = d[8] + d[48], tmp6 = d[8] - d[48];
        const int32_t tmp2 = d[16] + d[40], tmp5 = d[16] - d[40], tmp3 = d[24] + d[32], tmp4 = d[24] - d[32];
        const int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        d[0] = Descale(tmp10 + tmp11, kPass1Bits);
        d[32] = Descale(tmp10 - tmp11, kPass1Bits);
        const int32_t z1e = (tmp12 + tmp13) * kFix0541196100;
        d[16] = Descale(z1e + tmp13 * kFix0765366865, kConstBits + kPass1Bits);
        d[48] = Descale(z1e + tmp12 * -kFix1847759065, kConstBits + kPass1Bits);
        int32_t z1 = tmp4 + tmp7, z2 = tmp5 + tmp6, z3 = tmp4 + tmp6, z4 = tmp5 + tmp7;
        const int32_t z5 = (z3 + z4) * kFix1175875602;
        const int32_t t4 = tmp4 * kFix0298631336, t5 = tmp5 * kFix2053119869, t6 = tmp6 * kFix3072711026,
                      t7 = tmp7 * kFix1501321110;
        z1 *= -kFix0899976223;
        z2 *= -kFix2562915447;
        z3 = z3 * -kFix1961570560 + z5;
        z4 = z4 * -kFix0390180644 + z5;
        d[56] = Descale(t4 + z1 + z3, kConstBits + kPass1Bits);
        d[40] = Descale(t5 + z2 + z4, kConstBits + kPass1Bits);
        d[24] = Descale(t6 + z2 + z3, kConstBits + kPass1Bits);
        d[8] = Descale(t7 + z1 + z4, kConstBits + kPass1Bits);
    }
}
#endif

#if defined(__SSE2__)
// Transposes eight rows of eight 16-bit values in place.
inline void Transpose(__m128i r[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// a * ca + b * cb for eight 16-bit lanes, descaled by `shift` bits, as 16 bits.
template <int kShift>
inline __m128i Rotate(__m128i a, __m128i b, int16_t ca, int16_t cb) {
    const __m128i constants = _mm_set_epi16(cb, ca, cb, ca, cb, ca, cb, ca);
    const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
    const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), constants), round), kShift);
    const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), constants), round), kShift);
    return _mm_packs_epi32(lo, hi);
}

// Two sums of products for the odd part, before descaling.
struct Wide {
    __m128i lo, hi;
};
inline Wide Products(__m128i a, __m128i b, int16_t ca, int16_t cb) {
    const __m128i constants = _mm_set_epi16(cb, ca, cb, ca, cb, ca, cb, ca);
    return {_mm_madd_epi16(_mm_unpacklo_epi16(a, b), constants), _mm_madd_epi16(_mm_unpackhi_epi16(a, b), constants)};
}
template <int kShift>
inline __m128i DescaleSum(Wide x, Wide y) {
    const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(x.lo, y.lo), round), kShift),
                           _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(x.hi, y.hi), round), kShift));
}

// One pass of the DCT over eight lanes: d[k] holds input k of each lane's
// one-dimensional transform. The products are regrouped into pairs, which
// gives the same integers as the sums above.
template <int kShift, bool kFirst>
inline void DctPass(__m128i d[8]) {
    const __m128i tmp0 = _mm_add_epi16(d[0], d[7]), tmp7 = _mm_sub_epi16(d[0], d[7]);
    const __m128i tmp1 = _mm_add_epi16(d[1], d[6]), tmp6 = _mm_sub_epi16(d[1], d[6]);
    const __m128i tmp2 = _mm_add_epi16(d[2], d[5]), tmp5 = _mm_sub_epi16(d[2], d[5]);
    const __m128i tmp3 = _mm_add_epi16(d[3], d[4]), tmp4 = _mm_sub_epi16(d[3], d[4]);
    const __m128i tmp10 = _mm_add_epi16(tmp0, tmp3), tmp13 = _mm_sub_epi16(tmp0, tmp3);
    const __m128i tmp11 = _mm_add_epi16(tmp1, tmp2), tmp12 = _mm_sub_epi16(tmp1, tmp2);
    if (kFirst) {
        d[0] = _mm_slli_epi16(_mm_add_epi16(tmp10, tmp11), kPass1Bits);
        d[4] = _mm_slli_epi16(_mm_sub_epi16(tmp10, tmp11), kPass1Bits);
    } else {
        const __m128i round = _mm_set1_epi16(1 << (kPass1Bits - 1));
        d[0] = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(tmp10, tmp11), round), kPass1Bits);
        d[4] = _mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(tmp10, tmp11), round), kPass1Bits);
    }
    // z1 = (tmp12 + tmp13) * c; d2 = z1 + tmp13 * c2; d6 = z1 - tmp12 * c6.
    d[2] = Rotate<kShift>(tmp13, tmp12, static_cast<int16_t>(kFix0541196100 + kFix0765366865),
                          static_cast<int16_t>(kFix0541196100));
    d[6] = Rotate<kShift>(tmp13, tmp12, static_cast<int16_t>(kFix0541196100),
                          static_cast<int16_t>(kFix0541196100 - kFix1847759065));
    const __m128i z3 = _mm_add_epi16(tmp4, tmp6), z4 = _mm_add_epi16(tmp5, tmp7);
    // z3 and z4 after adding z5 = (z3 + z4) * c3.
    const Wide z3w = Products(z3, z4, static_cast<int16_t>(kFix1175875602 - kFix1961570560),
                              static_cast<int16_t>(kFix1175875602));
    const Wide z4w = Products(z3, z4, static_cast<int16_t>(kFix1175875602),
                              static_cast<int16_t>(kFix1175875602 - kFix0390180644));
    // tmp4 * c + z1 and tmp7 * c + z1, with z1 = (tmp4 + tmp7) * -c.
    const Wide t4 = Products(tmp4, tmp7, static_cast<int16_t>(kFix0298631336 - kFix0899976223),
                             static_cast<int16_t>(-kFix0899976223));
    const Wide t7 = Products(tmp4, tmp7, static_cast<int16_t>(-kFix0899976223),
                             static_cast<int16_t>(kFix1501321110 - kFix0899976223));
    // tmp5 * c + z2 and tmp6 * c + z2, with z2 = (tmp5 + tmp6) * -c.
    const Wide t5 = Products(tmp5, tmp6, static_cast<int16_t>(kFix2053119869 - kFix2562915447),
                             static_cast<int16_t>(-kFix2562915447));
    const Wide t6 = Products(tmp5, tmp6, static_cast<int16_t>(-kFix2562915447),
                             static_cast<int16_t>(kFix3072711026 - kFix2562915447));
    d[7] = DescaleSum<kShift>(t4, z3w);
    d[5] = DescaleSum<kShift>(t5, z4w);
    d[3] = DescaleSum<kShift>(t6, z3w);
    d[1] = DescaleSum<kShift>(t7, z4w);
}
#endif

}  // namespace

// Transforms the 8x8 block whose top left sample is at `samples` (rows
// `stride` apart) into 64 zigzag-ordered outputs.
void TransformBlock(const uint8_t* samples, ptrdiff_t stride, int16_t* out) {
#if defined(__SSE2__)
    __m128i d[8];
    const __m128i zero = _mm_setzero_si128(), centre = _mm_set1_epi16(128);
    for (int r = 0; r < 8; ++r) {
        const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + r * stride));
        d[r] = _mm_sub_epi16(_mm_unpacklo_epi8(row, zero), centre);
    }
    Transpose(d);  // d[c] holds column c of every row: the first pass runs along the rows
    DctPass<kConstBits - kPass1Bits, true>(d);
    Transpose(d);  // d[k] holds row k: the second pass runs down the columns
    DctPass<kConstBits + kPass1Bits, false>(d);
    int16_t natural[64];
    for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(natural + 8 * r), d[r]);
    for (int k = 0; k < 64; ++k) out[k] = natural[kZigzagToNatural[k]];
#else
    int32_t data[64];
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) data[r * 8 + c] = static_cast<int32_t>(samples[r * stride + c]) - 128;
    }
    ForwardDct(data);
    for (int k = 0; k < 64; ++k) out[k] = static_cast<int16_t>(data[kZigzagToNatural[k]]);
#endif
}

}  // namespace tarnwell
