// The coder's transform, quantiser and entropy coder, repeated in integer
// arithmetic that gives the same numbers: colour conversion in 16-bit fixed
// point, chroma averaged over 2x2 pixels with the alternating bias 1, 2,
// edges replicated (right edge in pixels, bottom edge in each component's own
// rows), the accurate integer DCT (13-bit constants, 2 bits kept after the
// first pass), the reciprocal quantiser, and Huffman coding whose bytes are
// counted with a 0x00 after every 0xFF and the last byte padded with ones.
#include "ratecontrol/block_transform.h"

#include "ratecontrol/measure_threads.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwell {

namespace {

// Position in natural order of each zigzag index.
constexpr int kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                              12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                              35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                              58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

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
    for (int k = 0; k < 64; ++k) out[k] = natural[kNatural[k]];
#else
    int32_t data[64];
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) data[r * 8 + c] = static_cast<int32_t>(samples[r * stride + c]) - 128;
    }
    ForwardDct(data);
    for (int k = 0; k < 64; ++k) out[k] = static_cast<int16_t>(data[kNatural[k]]);
#endif
}

// The 16-bit fixed-point RGB to YCbCr conversion.
struct ColourTables {
    int32_t t[8][256];  // R_Y, G_Y, B_Y, R_CB, G_CB, B_CB (= R_CR), G_CR, B_CR
    ColourTables() {
        constexpr int32_t kOneHalf = 1 << 15, kOffset = 128 << 16;
        auto fix = [](double x) { return static_cast<int32_t>(x * 65536.0 + 0.5); };
        for (int32_t i = 0; i < 256; ++i) {
            t[0][i] = fix(0.29900) * i;
            t[1][i] = fix(0.58700) * i;
            t[2][i] = fix(0.11400) * i + kOneHalf;
            t[3][i] = -fix(0.16874) * i;
            t[4][i] = -fix(0.33126) * i;
            t[5][i] = fix(0.50000) * i + kOffset + kOneHalf - 1;
            t[6][i] = -fix(0.41869) * i;
            t[7][i] = -fix(0.08131) * i;
        }
    }
};

const ColourTables& Colour() {
    static const ColourTables tables;
    return tables;
}

// A component's samples, padded as the coder pads them: `stride` columns and
// `rows` rows, each a multiple of 8.
struct Plane {
    size_t stride = 0, rows = 0;
    std::vector<uint8_t> samples;
};

// Replicates row `last` of `plane` into every row below it.
void FillBottom(Plane* plane, size_t last) {
    for (size_t r = last + 1; r < plane->rows; ++r) {
        std::memcpy(plane->samples.data() + r * plane->stride, plane->samples.data() + last * plane->stride,
                    plane->stride);
    }
}

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// Colour: Y, Cb, Cr. Y is padded like a grey plane; Cb and Cr are averaged
// over 2x2 pixels from rows whose right edge was replicated to twice their
// padded width, and their own last row is replicated downwards. Rows pairs
// [firstPair, endPair) only; the planes are already sized.
void ColourRows(const uint8_t* pixels, size_t width, size_t height, size_t firstPair, size_t endPair, Plane planes[3]) {
    const ColourTables& c = Colour();
    const size_t chromaWidth = planes[1].stride;
    const size_t wide = chromaWidth * 2;  // converted samples per row before averaging
    std::vector<uint8_t> cb(wide * 2), cr(wide * 2);
    for (size_t pair = firstPair; pair < endPair; ++pair) {
        for (size_t half = 0; half < 2; ++half) {
            // A missing last row of an odd height repeats the row above it.
            const size_t y = std::min(pair * 2 + half, height - 1);
            const uint8_t* in = pixels + (height - 1 - y) * width * 3;
            uint8_t* yOut = planes[0].samples.data() + y * planes[0].stride;
            uint8_t* cbRow = cb.data() + half * wide;
            uint8_t* crRow = cr.data() + half * wide;
            for (size_t x = 0; x < width; ++x, in += 3) {
                const int b = in[0], g = in[1], r = in[2];
                yOut[x] = static_cast<uint8_t>((c.t[0][r] + c.t[1][g] + c.t[2][b]) >> 16);
                cbRow[x] = static_cast<uint8_t>((c.t[3][r] + c.t[4][g] + c.t[5][b]) >> 16);
                crRow[x] = static_cast<uint8_t>((c.t[5][r] + c.t[6][g] + c.t[7][b]) >> 16);
            }
            std::memset(yOut + width, yOut[width - 1], planes[0].stride - width);
            std::memset(cbRow + width, cbRow[width - 1], wide - width);
            std::memset(crRow + width, crRow[width - 1], wide - width);
        }
        for (int k = 1; k < 3; ++k) {
            const uint8_t* in = (k == 1 ? cb : cr).data();
            uint8_t* out = planes[k].samples.data() + pair * chromaWidth;
            int bias = 1;
            for (size_t x = 0; x < chromaWidth; ++x) {
                out[x] = static_cast<uint8_t>((in[2 * x] + in[2 * x + 1] + in[wide + 2 * x] + in[wide + 2 * x + 1] + bias) >> 2);
                bias ^= 3;
            }
        }
    }
}

void ColourPlanes(const uint8_t* pixels, size_t width, size_t height, Plane planes[3]) {
    const size_t chromaHeight = (height + 1) / 2;
    planes[0].stride = RoundUp(width, 8);
    planes[0].rows = RoundUp(height, 8);
    planes[0].samples.resize(planes[0].stride * planes[0].rows);
    for (int k = 1; k < 3; ++k) {
        planes[k].stride = RoundUp((width + 1) / 2, 8);
        planes[k].rows = RoundUp(chromaHeight, 8);
        planes[k].samples.resize(planes[k].stride * planes[k].rows);
    }
    ColourRows(pixels, width, height, 0, chromaHeight, planes);
    FillBottom(&planes[0], height - 1);
    FillBottom(&planes[1], chromaHeight - 1);
    FillBottom(&planes[2], chromaHeight - 1);
}

// Counts the bytes of the entropy-coded segment as the coder's bit writer
// emits them.
class ByteCounter {
public:
    void Put(uint32_t bits, int size) {
        buffer_ = (buffer_ << size) | bits;
        bits_ += size;
        if (bits_ >= 32) {
            bits_ -= 32;
            const uint32_t word = static_cast<uint32_t>(buffer_ >> bits_);
            bytes_ += 4;
            // A byte 0xFF among the four (rare) is followed by a stuffed 0x00.
            const uint32_t inverse = ~word;
            if (((inverse - 0x01010101u) & ~inverse & 0x80808080u) != 0) {
                for (int shift = 0; shift < 32; shift += 8) bytes_ += ((word >> shift) & 0xFF) == 0xFF;
            }
        }
    }
    int64_t Finish() {
        const int pad = (8 - bits_ % 8) % 8;
        buffer_ = (buffer_ << pad) | ((1u << pad) - 1);  // the last byte is padded with ones
        bits_ += pad;
        while (bits_ >= 8) {
            bits_ -= 8;
            bytes_ += (static_cast<uint8_t>(buffer_ >> bits_) == 0xFF) ? 2 : 1;
        }
        return bytes_;
    }

private:
    uint64_t buffer_ = 0;
    int bits_ = 0;
    int64_t bytes_ = 0;
};

inline int BitLength(uint32_t v) { return v == 0 ? 0 : 32 - __builtin_clz(v); }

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

// Codes one block after quantising it; returns its quantised DC.
template <typename Sink>
inline int32_t CodeBlock(const int16_t* dct, const ComponentTables& t, int32_t lastDc, Sink* out) {
    int16_t q[64];
    uint64_t nonzero = Quantise(dct, t, q) & ~uint64_t{1};
    const int32_t diff = q[0] - lastDc;
    const uint32_t magnitude = static_cast<uint32_t>(diff < 0 ? -diff : diff);
    const int dcBits = BitLength(magnitude);
    const uint32_t dcValue = static_cast<uint32_t>(diff < 0 ? diff - 1 : diff) & ((1u << dcBits) - 1);
    out->Put((static_cast<uint32_t>(t.dcCode[dcBits]) << dcBits) | dcValue, t.dcSize[dcBits] + dcBits);
    int previous = 0;
    while (nonzero) {
        const int k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        int run = k - previous - 1;
        while (run > 15) {
            out->Put(t.acCode[0xF0], t.acSize[0xF0]);
            run -= 16;
        }
        const int32_t v = q[k];
        const uint32_t m = static_cast<uint32_t>(v < 0 ? -v : v);
        const int bits = BitLength(m);
        const uint32_t value = static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((1u << bits) - 1);
        const int symbol = (run << 4) + bits;
        out->Put((static_cast<uint32_t>(t.acCode[symbol]) << bits) | value, t.acSize[symbol] + bits);
        previous = k;
    }
    if (previous != 63) out->Put(t.acCode[0], t.acSize[0]);  // end of block
    return q[0];
}

// A block that only repeats the DC before it (the coder's padding blocks at
// the right and bottom edges of a colour picture whose side is not a
// multiple of 16): a zero difference and an end of block.
template <typename Sink>
inline void CodeDummyBlock(const ComponentTables& t, Sink* out) {
    out->Put(t.dcCode[0], t.dcSize[0]);
    out->Put(t.acCode[0], t.acSize[0]);
}

// Code lengths and codes of a Huffman table from its counts per length.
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

}  // namespace

void MakeComponentTables(const uint16_t quantval[64], const uint8_t dcBits[17], const uint8_t* dcSymbols,
                         const uint8_t acBits[17], const uint8_t* acSymbols, ComponentTables* tables) {
    for (int k = 0; k < 64; ++k) {
        // The reciprocal quantiser of the accurate DCT, whose outputs are scaled by 8.
        const uint32_t divisor = static_cast<uint32_t>(quantval[kNatural[k]]) << 3;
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

namespace {

// The quantised DC of a block.
int32_t QuantisedDc(const int16_t* dct, const ComponentTables& t) {
    const int32_t x = dct[0];
    const uint32_t a = static_cast<uint16_t>((x < 0 ? -x : x) + t.correction[0]);
    const int32_t v = static_cast<int32_t>((((a * t.reciprocal[0]) >> 16) * t.scale[0]) >> 16);
    return x < 0 ? -v : v;
}

// The bits of a part of the scan, kept as whole 32-bit words (no stuffing
// yet) and the bits of a last partial word.
class BitString {
public:
    void Put(uint32_t bits, int size) {
        buffer_ = (buffer_ << size) | bits;
        bits_ += size;
        if (bits_ >= 32) {
            bits_ -= 32;
            words_.push_back(static_cast<uint32_t>(buffer_ >> bits_));
        }
    }
    // Feeds these bits, in order, into `counter`.
    void AppendTo(ByteCounter* counter) const {
        for (const uint32_t word : words_) counter->Put(word, 32);
        if (bits_ > 0) counter->Put(static_cast<uint32_t>(buffer_ & ((uint64_t{1} << bits_) - 1)), bits_);
    }

private:
    std::vector<uint32_t> words_;
    uint64_t buffer_ = 0;
    int bits_ = 0;
};

enum BlockKind : uint8_t { kLuma, kCb, kCr, kPadding };

// One MCU row of a picture at a time, transformed: its blocks in coding
// order with the kind of each (grey blocks count as luminance).
class BandTransformer {
public:
    BandTransformer(const uint8_t* pixels, size_t width, size_t height, bool grey)
        : pixels_(pixels), width_(width), height_(height), grey_(grey) {
        if (grey_) {
            stride_ = RoundUp(width, 8);
            mcusWide_ = stride_ / 8;
            luma_.resize(stride_ * 8);
            blocks_.resize(mcusWide_ * 64);
            kinds_.assign(mcusWide_, kLuma);
        } else {
            chromaWidth_ = RoundUp((width + 1) / 2, 8);
            stride_ = chromaWidth_ * 2;
            mcusWide_ = chromaWidth_ / 8;
            lumaBlocksWide_ = (width + 7) / 8;
            lumaBlocksHigh_ = (height + 7) / 8;
            luma_.resize(stride_ * 16);
            cb_.resize(chromaWidth_ * 8);
            cr_.resize(chromaWidth_ * 8);
            rows_.resize(stride_ * 6);
            blocks_.resize(mcusWide_ * 6 * 64);
            kinds_.resize(mcusWide_ * 6);
        }
    }
    size_t Count() const { return kinds_.size(); }
    const int16_t* Block(size_t i) const { return blocks_.data() + i * 64; }
    BlockKind Kind(size_t i) const { return kinds_[i]; }

    void Transform(size_t row) {
        if (grey_) {
            TransformGrey(row);
        } else {
            TransformColour(row);
        }
    }

private:
    const uint8_t* Row(size_t y) const { return pixels_ + (height_ - 1 - y) * width_ * (grey_ ? 1 : 3); }

    void TransformGrey(size_t row) {
        const uint8_t* top = nullptr;
        ptrdiff_t stride = 0;
        if (width_ % 8 == 0 && row * 8 + 8 <= height_) {
            top = Row(row * 8);  // whole blocks straight from the bottom-up rows
            stride = -static_cast<ptrdiff_t>(width_);
        } else {
            // Edges replicated: the last column to the right, the last row downwards.
            for (size_t r = 0; r < 8; ++r) {
                uint8_t* out = luma_.data() + r * stride_;
                std::memcpy(out, Row(std::min(row * 8 + r, height_ - 1)), width_);
                std::memset(out + width_, out[width_ - 1], stride_ - width_);
            }
            top = luma_.data();
            stride = static_cast<ptrdiff_t>(stride_);
        }
        for (size_t bx = 0; bx < mcusWide_; ++bx) TransformBlock(top + bx * 8, stride, blocks_.data() + bx * 64);
    }

    // Converts pixel row y: Y, Cb, Cr samples, the right edge replicated to
    // twice the chroma width.
    void Convert(size_t y, uint8_t* yOut, uint8_t* cbOut, uint8_t* crOut) const {
        const ColourTables& c = Colour();
        const uint8_t* in = Row(y);
        for (size_t x = 0; x < width_; ++x, in += 3) {
            const int b = in[0], g = in[1], r = in[2];
            yOut[x] = static_cast<uint8_t>((c.t[0][r] + c.t[1][g] + c.t[2][b]) >> 16);
            cbOut[x] = static_cast<uint8_t>((c.t[3][r] + c.t[4][g] + c.t[5][b]) >> 16);
            crOut[x] = static_cast<uint8_t>((c.t[5][r] + c.t[6][g] + c.t[7][b]) >> 16);
        }
        std::memset(yOut + width_, yOut[width_ - 1], stride_ - width_);
        std::memset(cbOut + width_, cbOut[width_ - 1], stride_ - width_);
        std::memset(crOut + width_, crOut[width_ - 1], stride_ - width_);
    }

    void TransformColour(size_t row) {
        const size_t chromaHeight = (height_ + 1) / 2;
        uint8_t *y0 = rows_.data(), *y1 = y0 + stride_, *cb0 = y1 + stride_, *cb1 = cb0 + stride_;
        uint8_t *cr0 = cb1 + stride_, *cr1 = cr0 + stride_;
        for (size_t c = 0; c < 8; ++c) {
            // Chroma rows below the picture repeat its last chroma row; pixel
            // rows below it repeat its last row.
            const size_t chromaRow = row * 8 + c, used = std::min(chromaRow, chromaHeight - 1);
            Convert(2 * used, y0, cb0, cr0);
            Convert(std::min(2 * used + 1, height_ - 1), y1, cb1, cr1);
            std::memcpy(luma_.data() + 2 * c * stride_, chromaRow < chromaHeight ? y0 : y1, stride_);
            std::memcpy(luma_.data() + (2 * c + 1) * stride_, y1, stride_);
            uint8_t* cbOut = cb_.data() + c * chromaWidth_;
            uint8_t* crOut = cr_.data() + c * chromaWidth_;
            int bias = 1;
            for (size_t x = 0; x < chromaWidth_; ++x) {
                cbOut[x] = static_cast<uint8_t>((cb0[2 * x] + cb0[2 * x + 1] + cb1[2 * x] + cb1[2 * x + 1] + bias) >> 2);
                crOut[x] = static_cast<uint8_t>((cr0[2 * x] + cr0[2 * x + 1] + cr1[2 * x] + cr1[2 * x + 1] + bias) >> 2);
                bias ^= 3;
            }
        }
        size_t i = 0;
        for (size_t mx = 0; mx < mcusWide_; ++mx) {
            for (size_t k = 0; k < 4; ++k, ++i) {
                const size_t bx = 2 * mx + k % 2, by = 2 * row + k / 2;
                const bool real = bx < lumaBlocksWide_ && by < lumaBlocksHigh_;
                kinds_[i] = real ? kLuma : kPadding;
                if (real) {
                    TransformBlock(luma_.data() + (k / 2) * 8 * stride_ + bx * 8, static_cast<ptrdiff_t>(stride_),
                                   blocks_.data() + i * 64);
                }
            }
            kinds_[i] = kCb;
            TransformBlock(cb_.data() + mx * 8, static_cast<ptrdiff_t>(chromaWidth_), blocks_.data() + i * 64);
            ++i;
            kinds_[i] = kCr;
            TransformBlock(cr_.data() + mx * 8, static_cast<ptrdiff_t>(chromaWidth_), blocks_.data() + i * 64);
            ++i;
        }
    }

    const uint8_t* pixels_;
    size_t width_, height_;
    bool grey_;
    size_t stride_ = 0, chromaWidth_ = 0, mcusWide_ = 0, lumaBlocksWide_ = 0, lumaBlocksHigh_ = 0;
    std::vector<uint8_t> luma_, cb_, cr_, rows_;
    std::vector<int16_t> blocks_;
    std::vector<BlockKind> kinds_;
};

// The DC predictions after a transformed MCU row, at one quality: the DC
// of the last block of each component (padding only repeats the DC before it).
void PredictionsAfter(const BandTransformer& band, const QualityTables& tables, int32_t lastDc[3]) {
    bool found[3] = {false, false, false};
    for (size_t i = band.Count(); i-- > 0;) {
        const BlockKind kind = band.Kind(i);
        if (kind == kPadding) continue;
        const int c = kind == kLuma ? 0 : kind == kCb ? 1 : 2;
        if (!found[c]) lastDc[c] = QuantisedDc(band.Block(i), tables.table[c == 0 ? 0 : 1]);
        found[c] = true;
    }
}

// Codes a transformed MCU row at one quality.
template <typename Sink>
void CodeBand(const BandTransformer& band, const QualityTables& tables, int32_t lastDc[3], Sink* out) {
    for (size_t i = 0; i < band.Count(); ++i) {
        switch (band.Kind(i)) {
            case kLuma: lastDc[0] = CodeBlock(band.Block(i), tables.table[0], lastDc[0], out); break;
            case kCb: lastDc[1] = CodeBlock(band.Block(i), tables.table[1], lastDc[1], out); break;
            case kCr: lastDc[2] = CodeBlock(band.Block(i), tables.table[1], lastDc[2], out); break;
            case kPadding: CodeDummyBlock(tables.table[0], out); break;
        }
    }
}

}  // namespace

bool PictureEntropyBytes(const BITMAPINFOHEADER& header, const uint8_t* pixels, const QualityTables* const* tables,
                         int count, int64_t* bytes) {
    if (header.biBitCount != 8 && header.biBitCount != 24) return false;
    if (header.biWidth <= 0 || header.biHeight == 0 || pixels == nullptr || count < 1 || count > kMostQualities) {
        return false;
    }
    const size_t width = static_cast<size_t>(header.biWidth);
    const size_t height = static_cast<size_t>(header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight)
                                                                  : header.biHeight);
    const bool grey = header.biBitCount == 8;
    try {
        const size_t rows = grey ? (height + 7) / 8 : (height + 15) / 16;
        const size_t blocksPerRow = grey ? (width + 7) / 8 : (width + 15) / 16 * 6;
        // Rows enough that a part outweighs starting a thread.
        const size_t minimumRows = std::max<size_t>(1, 4096 / std::max<size_t>(1, blocksPerRow));
        const size_t parts = PartsFor(rows, minimumRows);
        // Each part codes its rows into bits of its own, the DC predictions
        // taken from the row before it; the parts are then counted in order,
        // so the stuffing sees every byte where the whole scan puts it.
        std::vector<BitString> bits(parts * static_cast<size_t>(count));
        std::vector<ByteCounter> counters(static_cast<size_t>(count));
        SplitAcrossThreads(rows, minimumRows, [&](size_t part, size_t begin, size_t end) {
            BandTransformer band(pixels, width, height, grey);
            int32_t lastDc[kMostQualities][3] = {};
            if (begin > 0) {
                band.Transform(begin - 1);
                for (int q = 0; q < count; ++q) PredictionsAfter(band, *tables[q], lastDc[q]);
            }
            for (size_t row = begin; row < end; ++row) {
                band.Transform(row);
                for (int q = 0; q < count; ++q) {
                    if (parts == 1) {
                        CodeBand(band, *tables[q], lastDc[q], &counters[static_cast<size_t>(q)]);
                    } else {
                        CodeBand(band, *tables[q], lastDc[q], &bits[part * static_cast<size_t>(count) + static_cast<size_t>(q)]);
                    }
                }
            }
        });
        for (int q = 0; q < count; ++q) {
            ByteCounter& counter = counters[static_cast<size_t>(q)];
            if (parts > 1) {
                for (size_t part = 0; part < parts; ++part) bits[part * static_cast<size_t>(count) + static_cast<size_t>(q)].AppendTo(&counter);
            }
            bytes[q] = counter.Finish();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool TransformRectangles(uint16_t bitCount, const uint8_t* const* blocks, int32_t count,
                         TransformedRectangles* rectangles) {
    if ((bitCount != 8 && bitCount != 24) || count < 0) return false;
    rectangles->grey = bitCount == 8;
    rectangles->count = count;
    const size_t perRectangle = rectangles->grey ? 4 * 64 : 6 * 64;
    try {
        rectangles->dct.reset(new (std::nothrow) int16_t[perRectangle * static_cast<size_t>(count)]);
        if (!rectangles->dct) return false;
        SplitAcrossThreads(static_cast<size_t>(count), 256, [&](size_t, size_t begin, size_t end) {
            Plane planes[3];
            for (size_t i = begin; i < end; ++i) {
                int16_t* out = rectangles->dct.get() + perRectangle * i;
                if (rectangles->grey) {
                    // A block's rows are stored bottom-up, 16 bytes each.
                    for (int b = 0; b < 4; ++b) {
                        TransformBlock(blocks[i] + (15 - (b / 2) * 8) * 16 + (b % 2) * 8, -16, out + b * 64);
                    }
                    continue;
                }
                ColourPlanes(blocks[i], 16, 16, planes);
                for (int b = 0; b < 4; ++b) {
                    TransformBlock(planes[0].samples.data() + (b / 2) * 8 * 16 + (b % 2) * 8, 16, out + b * 64);
                }
                TransformBlock(planes[1].samples.data(), 8, out + 4 * 64);
                TransformBlock(planes[2].samples.data(), 8, out + 5 * 64);
            }
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int32_t RectangleEntropyBytes(const TransformedRectangles& rectangles, int32_t index, const QualityTables& tables) {
    ByteCounter out;
    const size_t perRectangle = rectangles.grey ? 4 * 64 : 6 * 64;
    const int16_t* block = rectangles.dct.get() + perRectangle * static_cast<size_t>(index);
    int32_t lastDc = 0;
    for (int b = 0; b < 4; ++b) lastDc = CodeBlock(block + b * 64, tables.table[0], lastDc, &out);
    if (!rectangles.grey) {
        CodeBlock(block + 4 * 64, tables.table[1], 0, &out);
        CodeBlock(block + 5 * 64, tables.table[1], 0, &out);
    }
    return static_cast<int32_t>(out.Finish());
}

void AllRectangleEntropyBytes(const TransformedRectangles& rectangles, const QualityTables& tables, int32_t* bytes) {
    SplitAcrossThreads(static_cast<size_t>(rectangles.count), 512, [&](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            bytes[i] = RectangleEntropyBytes(rectangles, static_cast<int32_t>(i), tables);
        }
    });
}

}  // namespace tarnwell
