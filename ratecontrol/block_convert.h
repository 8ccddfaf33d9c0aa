// The coder's colour conversion and sample layout, repeated in the same
// integers: RGB to YCbCr in 16-bit fixed point, chroma averaged over 2x2
// pixels with the alternating bias 1, 2, and edges replicated (right edge in
// pixels, bottom edge in each component's own rows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwell {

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

// The tables, made once.
const ColourTables& Colour();

// One pixel (blue, green, red) converted to Y, Cb and Cr.
inline void ConvertPixel(const ColourTables& c, const uint8_t* in, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    const int b = in[0], g = in[1], r = in[2];
    *y = static_cast<uint8_t>((c.t[0][r] + c.t[1][g] + c.t[2][b]) >> 16);
    *cb = static_cast<uint8_t>((c.t[3][r] + c.t[4][g] + c.t[5][b]) >> 16);
    *cr = static_cast<uint8_t>((c.t[5][r] + c.t[6][g] + c.t[7][b]) >> 16);
}

// A component's samples, padded as the coder pads them: `stride` columns and
// `rows` rows, each a multiple of 8.
struct Plane {
    size_t stride = 0, rows = 0;
    std::vector<uint8_t> samples;
};

inline size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// A bottom-up 24-bit picture (rows without fill bytes) as the coder's three
// padded planes: Y padded like a grey plane; Cb and Cr averaged over 2x2
// pixels from rows whose right edge was replicated to twice their padded
// width, their own last row replicated downwards.
void ColourPlanes(const uint8_t* pixels, size_t width, size_t height, Plane planes[3]);

}  // namespace tarnwell
