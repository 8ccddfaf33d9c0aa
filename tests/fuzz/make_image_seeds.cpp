// Writes the seed files of the picture readers' fuzz run into the folder
// named first and makes the (empty) working corpus folder named second: a
// small picture of each format and kind the readers take. A third argument
// (tiff, webp or gif) writes only the seeds of that format.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ratecontrol/jpeg_encoder.h"
#include "tests/fuzz/scan_format_seeds.h"
#include "tests/fuzz/seed_folders.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/jpeg_builder.h"
#include "tests/support/png_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 9 x 7 PNG of the colour type and bit depth, its samples a ramp.
Bytes Png(uint8_t depth, uint8_t colorType, bool interlaced) {
    // The colour type is read by its bits: 2 means three colours and 4 adds alpha, so type 6 gives
    // 3 + 1 = 4 samples and type 4 gives 2. Type 3 has both low bits set but stores one palette
    // index, hence its own case.
    const int samples = colorType == 3 ? 1 : (colorType & 2 ? 3 : 1) + (colorType & 4 ? 1 : 0);
    // Rows are rounded up to whole bytes: nine 1-bit samples need (9 + 7) / 8 = 2 bytes.
    const uint32_t width = 9, height = 7, rowBytes = (width * samples * depth + 7) / 8;
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        // The filter type leads its row; seven rows are enough for types 0 to 4 to occur.
        raw.push_back(static_cast<uint8_t>(y % 5));  // every filter
        for (uint32_t k = 0; k < rowBytes; ++k) raw.push_back(static_cast<uint8_t>(k * 29 + y * 7));
    }
    std::vector<std::pair<const char*, Bytes>> chunks;
    if (colorType == 3) {
        Bytes palette;
        // A palette index can take 1 << depth values, so depth 4 makes 16 entries of three bytes.
        for (int i = 0; i < (1 << depth); ++i) palette.insert(palette.end(), {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3)});
        chunks = {{"PLTE", palette}, {"tRNS", {0, 128, 255}}};
    }
    return tarnwell::test::BuildPng(width, height, depth, colorType, tarnwell::test::Deflated(raw), chunks, interlaced);
}

// Rows are packed without padding, 57 bytes each at 24 bits. Neither 19 nor 11 is a multiple of 8,
// so the right and bottom blocks are only partly filled.
Bytes Jpeg(uint16_t bits) {
    tarnwell::BITMAPINFOHEADER header{};
    header.biWidth = 19;
    header.biHeight = 11;
    header.biBitCount = bits;
    Bytes pixels(19 * 11 * bits / 8);
    for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(k * 13);
    Bytes file;
    tarnwell::EncodeBitmapToBuffer(header, pixels.data(), 80, &file);
    return file;
}

Bytes Pnm(const char* magic, int maxval, int channels) {
    const std::string header = std::string(magic) + "\n# seed\n5 3\n" + std::to_string(maxval) + "\n";
    Bytes out(header.begin(), header.end());
    const int sampleBytes = maxval > 255 ? 2 : 1;
    // The modulus keeps one-byte samples within maxval: for 100 the values wrap at 101. Above 255
    // a sample takes two bytes, so the P6 seed with maxval 1000 has 5 * 3 * 3 * 2 = 90 bytes of
    // pixels.
    for (int k = 0; k < 5 * 3 * channels * sampleBytes; ++k) out.push_back(static_cast<uint8_t>((k * 17) % (maxval < 255 ? maxval + 1 : 256)));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // This comes before any use of argv[1]; a nonzero status becomes the exit code.
    if (const int status = MakeSeedFolders(argc, argv, "make_image_seeds"); status != 0) return status;
    const std::string only = argc > 3 ? argv[3] : "";
    if (!WriteScanFormatSeeds(argv[1], only, "scan")) return 1;
    if (!only.empty()) return 0;
    std::vector<Bytes> seeds;
    using tarnwell::test::BitmapRecipe;
    for (const uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        const uint32_t entries = bits <= 8 ? 1u << bits : 0u;
        seeds.push_back(tarnwell::test::BuildBitmap({.width = 8, .height = 5, .bitCount = bits, .clrUsed = entries,
                                                     .colorTableEntries = static_cast<int>(entries)}));
    }
    // Run-length coded: RLE8 and RLE4 with every kind of code.
    for (const uint32_t compression : {1u, 2u}) {
        Bytes f = tarnwell::test::BuildBitmap({.width = 12, .height = 4, .bitCount = uint16_t(compression == 1 ? 8 : 4),
                                               .clrUsed = 16, .colorTableEntries = 16, .compression = compression});
        // Cuts off the built pixel array, keeping 54 bytes of headers and 16 colours of four
        // bytes, so that the codes follow the table directly.
        f.resize(54 + 64);
        // As RLE8: a run of 4, three literal pixels and a pad byte, a move by 2 across and 1 row,
        // a run of 3, end of line, end of bitmap. The run ends at 4 + 3 + 2 + 3 = 12, the width.
        // In RLE4 the three literals fill only two bytes, so 3, 0 is a run instead.
        f.insert(f.end(), {4, 0x12, 0, 3, 1, 2, 3, 0, 0, 2, 2, 1, 3, 7, 0, 0, 0, 1});
        seeds.push_back(f);
    }
    for (const auto& [depth, type] : std::vector<std::pair<uint8_t, uint8_t>>{
             {1, 0}, {2, 0}, {4, 0}, {8, 0}, {16, 0}, {8, 2}, {16, 2}, {1, 3}, {4, 3}, {8, 3}, {8, 4}, {16, 4}, {8, 6}, {16, 6}}) {
        seeds.push_back(Png(depth, type, false));
        // Depth 8 occurs once with each of the five colour types, so each type also gets an
        // interlaced seed.
        if (depth == 8) seeds.push_back(Png(depth, type, true));
    }
    seeds.push_back(Jpeg(8));
    seeds.push_back(Jpeg(24));
    // The codings libjpeg writes besides baseline, and a profile in two segments.
    using tarnwell::test::BuildJpeg;
    seeds.push_back(BuildJpeg({.width = 19, .height = 11, .progressive = true}));
    seeds.push_back(BuildJpeg({.width = 19, .height = 11, .arithmetic = true, .restartRows = 1}));
    seeds.push_back(BuildJpeg({.width = 19, .height = 11, .space = JCS_GRAYSCALE, .components = 1,
                               .progressive = true, .arithmetic = true}));
    seeds.push_back(tarnwell::test::WithIccSegments(Jpeg(24), Bytes(300, 5), 200, {1, 2}));
    seeds.push_back(Pnm("P5", 255, 1));
    seeds.push_back(Pnm("P6", 1000, 3));
    seeds.push_back(Pnm("P6", 100, 3));
    for (size_t i = 0; i < seeds.size(); ++i) {
        // The number is the place in the list, so a seed added in the middle renames those after
        // it.
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // The null test must come first, as fwrite needs an open file; a short write also ends the
        // run with status 1.
        if (f == nullptr || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size()) return 1;
        std::fclose(f);
    }
    return 0;
}
