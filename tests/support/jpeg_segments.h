// Reads the marker segments of a JPEG file for tests: the quantisation
// tables, the frame header and the entropy-coded data of the one scan.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tarnwell::test {

struct JpegComponent {
    int id = 0;
    int h = 0;  // horizontal sampling factor
    int v = 0;  // vertical sampling factor
    int table = 0;
};

struct JpegLayout {
    bool valid = false;
    std::vector<int> markers;                        // every marker after SOI, in order (0xC0 = SOF0, ...)
    std::array<std::vector<int>, 4> quantTables;     // by table id, in zigzag order; empty when absent
    int width = 0, height = 0, precision = 0;
    std::vector<JpegComponent> components;           // from SOF0
    std::vector<uint8_t> scan;                       // entropy-coded data of the first scan
};

inline JpegLayout ReadJpegLayout(const std::vector<uint8_t>& file) {
    JpegLayout layout;
    const size_t n = file.size();
    if (n < 4 || file[0] != 0xFF || file[1] != 0xD8) return layout;
    size_t i = 2;
    while (i + 4 <= n && file[i] == 0xFF) {
        const int marker = file[i + 1];
        layout.markers.push_back(marker);
        const size_t length = size_t{file[i + 2]} << 8 | file[i + 3];
        const size_t body = i + 4;
        const size_t end = i + 2 + length;
        if (length < 2 || end > n) return layout;
        if (marker == 0xDB) {
            for (size_t k = body; k + 65 <= end; k += 65) {
                if ((file[k] >> 4) != 0) return layout;  // 16-bit tables are not baseline
                std::vector<int>& table = layout.quantTables[file[k] & 3];
                table.assign(file.begin() + static_cast<std::ptrdiff_t>(k + 1), file.begin() + static_cast<std::ptrdiff_t>(k + 65));
            }
        } else if (marker == 0xC0 && length >= 8) {
            layout.precision = file[body];
            layout.height = file[body + 1] << 8 | file[body + 2];
            layout.width = file[body + 3] << 8 | file[body + 4];
            const int count = file[body + 5];
            for (int c = 0; c < count && body + 6 + 3 * size_t(c) + 3 <= end; ++c) {
                const uint8_t* p = file.data() + body + 6 + 3 * c;
                layout.components.push_back({p[0], p[1] >> 4, p[1] & 15, p[2]});
            }
        } else if (marker == 0xDA) {
            // The scan runs to the EOI at the end of the file (no restart markers).
            if (n < end + 2 || file[n - 2] != 0xFF || file[n - 1] != 0xD9) return layout;
            layout.scan.assign(file.begin() + static_cast<std::ptrdiff_t>(end), file.end() - 2);
            layout.markers.push_back(0xD9);
            layout.valid = true;
            return layout;
        }
        i = end;
    }
    return layout;
}

// What a JPEG file says about what was coded.
struct JpegFacts {
    bool wellFormed = false;  // SOI first, EOI last, an 8-bit baseline SOF0
    int components = 0;
    int width = 0;
    int height = 0;
    int lumaFirst = 0;  // first and last entry of quantization table 0
    int lumaLast = 0;
};

inline JpegFacts ReadJpegFacts(const std::vector<uint8_t>& file) {
    const JpegLayout layout = ReadJpegLayout(file);
    JpegFacts facts;
    facts.wellFormed = layout.valid && layout.precision == 8 && !layout.components.empty();
    facts.components = static_cast<int>(layout.components.size());
    facts.width = layout.width;
    facts.height = layout.height;
    const std::vector<int>& luma = layout.quantTables[0];
    if (luma.size() == 64) {
        facts.lumaFirst = luma.front();
        facts.lumaLast = luma.back();
    }
    return facts;
}

// The example tables of ISO/IEC 10918-1 Annex K (K.1 luminance, K.2
// chrominance) scaled for `quality` as the coder does, in zigzag order.
inline std::vector<int> ScaledAnnexKTable(bool chrominance, int quality) {
    static const int kLuminance[64] = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
        14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
        18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static const int kChrominance[64] = {
        17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
        99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    static const int kNaturalOrder[64] = {
        0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
        41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
        30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    const int scale = quality <= 0 ? 5000 : quality < 50 ? 5000 / quality : quality <= 100 ? 200 - 2 * quality : 0;
    std::vector<int> table(64);
    for (int k = 0; k < 64; ++k) {
        const int entry = (chrominance ? kChrominance : kLuminance)[kNaturalOrder[k]];
        int value = (scale * entry + 50) / 100;
        if (value < 1) value = 1;
        if (value > 255) value = 255;
        table[static_cast<size_t>(k)] = value;
    }
    return table;
}

// `file` (a JFIF file) with the density cjpeg writes for a BMP of
// `pelsPerMetre` pixels per metre both ways: dots per cm, the metre's count
// divided by 100 (BuildBitmap's 2835 gives 28), in bytes 13 to 17.
inline std::vector<uint8_t> WithBitmapDensity(std::vector<uint8_t> file, int pelsPerMetre = 2835) {
    if (file.size() < 18) return file;
    const int perCm = pelsPerMetre / 100;
    const uint8_t fields[5] = {2, static_cast<uint8_t>(perCm >> 8), static_cast<uint8_t>(perCm & 0xFF),
                               static_cast<uint8_t>(perCm >> 8), static_cast<uint8_t>(perCm & 0xFF)};
    for (size_t k = 0; k < 5; ++k) file[13 + k] = fields[k];
    return file;
}

}  // namespace tarnwell::test
