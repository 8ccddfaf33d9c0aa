// The transform-once route against the coder itself: every count it makes
// must be the coder's own count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/block_transform.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/measure_threads.h"
#include "ratecontrol/random.h"
#include "ratecontrol/size_search.h"
#include "tests/support/corpus_file.h"
#include "tests/support/fake_display.h"
#include "tests/support/test_pictures.h"

namespace tarnwell::test {
namespace {

struct TestPicture {
    std::string name;
    BITMAPINFOHEADER header;
    std::vector<uint8_t> pixels;
};

// Pixels that swing smoothly with some noise on top: most coefficients are
// small, some are large, as in photographs.
std::vector<uint8_t> Smooth(int32_t width, int32_t height, int bytesPerPixel, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytesPerPixel));
    size_t i = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int c = 0; c < bytesPerPixel; ++c) {
                const int v = 128 + static_cast<int>(90 * std::sin(0.11 * x * (c + 1) + 0.07 * y)) +
                              static_cast<int>(generator() % 21) - 10;
                pixels[i++] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
        }
    }
    return pixels;
}

std::vector<TestPicture> Pictures() {
    std::vector<TestPicture> pictures;
    // Sides that are and are not multiples of 16 (colour pads its MCUs), noise
    // (the largest coefficients) and smooth content, and one taller than wide.
    for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        for (const int32_t side : {1, 8, 13, 16, 24, 40}) {
            pictures.push_back({"noise " + std::to_string(side), SquareHeader(side, bits), NoisyPixels(side, bits)});
            pictures.push_back({"smooth " + std::to_string(side), SquareHeader(side, bits),
                                Smooth(side, side, bits / 8, static_cast<uint32_t>(side))});
        }
        BITMAPINFOHEADER tall = SquareHeader(24, bits);
        tall.biHeight = 56;
        pictures.push_back({"24 x 56", tall, Smooth(24, 56, bits / 8, 7)});
    }
    FakeDisplay display;
    for (const char* name : {"camera_512_g8.bmp", "astronaut_512_c24.bmp"}) {
        const std::string path = CorpusFile(name);
        Picture picture(path.c_str(), display);
        if (!picture.HasPixels()) continue;
        const size_t bytes = static_cast<size_t>(picture.infoHeader.biWidth) *
                             static_cast<size_t>(picture.infoHeader.biHeight) * picture.bytesPerPixel;
        pictures.push_back({name, picture.infoHeader, std::vector<uint8_t>(picture.pixels.get(), picture.pixels.get() + bytes)});
    }
    return pictures;
}

// Guards against a transform, quantiser or entropy count that drifts from the
// coder's in any step (colour conversion, chroma averaging, edge padding,
// rounding of the DCT or the quantiser, byte stuffing, DC prediction across
// the parts of a scan counted on several threads): the count plus the file's
// fixed segments is the length of the coder's own file, at every quality.
TEST(BlockTransformTest, CountsAreTheCodersOwnFileSizes) {
    const std::vector<TestPicture> pictures = Pictures();
    for (const unsigned threads : {1u, 3u}) {
        SetMeasureThreads(threads);
        for (const TestPicture& p : pictures) {
            const bool big = p.header.biWidth >= 256;
            // Three qualities a pass, as the size search counts them.
            for (int q = 0; q <= 100; q += big ? 7 : 3) {
                const QualityTables* tables[3];
                int64_t bytes[3];
                const int n = std::min(3, 101 - q);
                for (int k = 0; k < n; ++k) tables[k] = CodingTables(q + k);
                ASSERT_TRUE(PictureEntropyBytes(p.header, p.pixels.data(), tables, n, bytes)) << p.name;
                for (int k = 0; k < n; ++k) {
                    std::vector<uint8_t> file;
                    const int32_t size = EncodeBitmapToBuffer(p.header, p.pixels.data(), q + k, &file);
                    ASSERT_GT(size, 0);
                    ASSERT_EQ(bytes[k] + FileOverheadBytes(p.header.biBitCount), size)
                        << p.name << " q" << q + k << ", " << threads << " threads";
                }
            }
        }
    }
    SetMeasureThreads(1);
}

// Guards against the stitching of a scan counted in parts: a 0xFF byte that
// straddles two parts, or falls at a byte boundary that only the parts
// before say where it is, must be stuffed where the coder stuffs it. Pictures
// wide and tall enough to be split into several parts (a part holds 4096
// blocks at least), noise at high qualities to give many 0xFF bytes.
TEST(BlockTransformTest, CountsInPartsAreTheCodersOwnFileSizes) {
    std::vector<TestPicture> pictures;
    for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        pictures.push_back({"noise 1024", SquareHeader(1024, bits), NoisyPixels(1024, bits)});
        pictures.push_back({"smooth 1040", SquareHeader(1040, bits), Smooth(1040, 1040, bits / 8, 3)});
    }
    for (const unsigned threads : {2u, 5u, 7u}) {
        SetMeasureThreads(threads);
        for (const TestPicture& p : pictures) {
            const int qualities[] = {50, 90, 97, 100};
            const QualityTables* tables[4];
            int64_t bytes[4];
            for (int k = 0; k < 4; ++k) tables[k] = CodingTables(qualities[k]);
            ASSERT_TRUE(PictureEntropyBytes(p.header, p.pixels.data(), tables, 4, bytes)) << p.name;
            for (int k = 0; k < 4; ++k) {
                std::vector<uint8_t> file;
                const int32_t size = EncodeBitmapToBuffer(p.header, p.pixels.data(), qualities[k], &file);
                ASSERT_GT(size, 0);
                EXPECT_EQ(bytes[k] + FileOverheadBytes(p.header.biBitCount), size)
                    << p.name << " " << p.header.biBitCount << " bits, q" << qualities[k] << ", " << threads
                    << " threads";
            }
        }
    }
    SetMeasureThreads(1);
}

// Guards against optimized tables made otherwise than the coder makes them
// (ties between equal counts, the reserved code point, lengths over 16 bits,
// the order of the symbols, a table's symbols counted in the wrong table or
// padding blocks left out) and against the table segments' length: the count
// is the length of the coder's own optimized file, at every quality, on one
// thread and on several. A picture of 4095 x 3 makes many rare symbols.
TEST(BlockTransformTest, OptimizedCountsAreTheCodersOwnFileSizes) {
    std::vector<TestPicture> pictures = Pictures();
    for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        BITMAPINFOHEADER wide = SquareHeader(4095, bits);
        wide.biHeight = 3;
        pictures.push_back({"4095 x 3", wide, Smooth(4095, 3, bits / 8, 3)});
    }
    const JpegCoding optimized{.optimize = true};
    for (const unsigned threads : {1u, 3u}) {
        SetMeasureThreads(threads);
        for (const TestPicture& p : pictures) {
            const bool big = p.header.biWidth >= 256;
            for (int q = 0; q <= 100; q += big ? 9 : 3) {
                int qualities[3];
                int64_t counted[3];
                const int n = std::min(3, 101 - q);
                for (int k = 0; k < n; ++k) qualities[k] = q + k;
                ASSERT_TRUE(CountFileBytes(p.header, p.pixels.data(), optimized, qualities, n,
                                           FileOverheadBytes(p.header.biBitCount), counted))
                    << p.name;
                for (int k = 0; k < n; ++k) {
                    std::vector<uint8_t> file;
                    ASSERT_GT(EncodeBitmapToBuffer(p.header, p.pixels.data(), q + k, &file, optimized), 0);
                    ASSERT_EQ(counted[k], static_cast<int64_t>(file.size()))
                        << p.name << " q" << q + k << ", " << threads << " threads";
                }
            }
        }
    }
    SetMeasureThreads(1);
}

// The stuffed 0x00 after each 0xFF in a file's entropy-coded data.
int64_t StuffedBytes(const std::vector<uint8_t>& file) {
    size_t p = 2;
    while (p + 4 <= file.size() && file[p] == 0xFF && file[p + 1] != 0xDA) {
        p += 2 + ((static_cast<size_t>(file[p + 2]) << 8) | file[p + 3]);
    }
    if (p + 4 > file.size()) return -1;
    int64_t stuffed = 0;
    for (size_t k = p + 2 + ((static_cast<size_t>(file[p + 2]) << 8) | file[p + 3]); k + 1 < file.size(); ++k) {
        stuffed += file[k] == 0xFF && file[k + 1] == 0x00;
    }
    return stuffed;
}

// Guards against a one-pass bound that is not the file less its stuffed
// bytes (the symbols' bits or their extra bits counted otherwise, the last
// byte's padding left out), which the size search's answer rests on: it
// must never be over the file, and the difference is what the coder
// stuffed. The tables that pass makes code, in one pass, the coder's own
// optimized file byte for byte (padding blocks, odd sides, one pixel).
TEST(BlockTransformTest, OneOptimizedPassIsTheFileWithoutItsStuffedBytes) {
    const JpegCoding optimized{.optimize = true};
    for (const TestPicture& p : Pictures()) {
        for (int q = 0; q <= 100; q += 11) {
            int64_t bound = 0;
            MadeHuffmanTables made;
            ASSERT_TRUE(CountFileBytesAtLeast(p.header, p.pixels.data(), optimized, &q, 1,
                                              FileOverheadBytes(p.header.biBitCount), &bound, &made));
            std::vector<uint8_t> file, oneCoding;
            ASSERT_GT(EncodeBitmapToBuffer(p.header, p.pixels.data(), q, &file, optimized), 0);
            EXPECT_EQ(static_cast<int64_t>(file.size()) - bound, StuffedBytes(file)) << p.name << " q" << q;
            ASSERT_GT(EncodeBitmapWithTables(p.header, p.pixels.data(), q, made, &oneCoding), 0);
            EXPECT_TRUE(oneCoding == file) << p.name << " q" << q;
        }
    }
}

// The counts that cannot be had say so, rather than give a size that is not
// the file's: progressive files and colour sampled otherwise than 2x2.
TEST(BlockTransformTest, UncountableCodingsAreRefused) {
    const BITMAPINFOHEADER colour = SquareHeader(16, 24), grey = SquareHeader(16, 8);
    const std::vector<uint8_t> pixels = NoisyPixels(16, 24);
    const int quality = 75;
    int64_t bytes = 0;
    for (const JpegCoding coding : {JpegCoding{.progressive = true}, JpegCoding{.sampling = ChromaSampling::k1x1},
                                    JpegCoding{.optimize = true, .sampling = ChromaSampling::k2x1}}) {
        EXPECT_FALSE(CountFileBytes(colour, pixels.data(), coding, &quality, 1, 0, &bytes)) << CodingName(coding);
    }
    EXPECT_FALSE(CountFileBytes(grey, pixels.data(), JpegCoding{.progressive = true}, &quality, 1, 0, &bytes));
    // A grey picture has no chroma: its sampling changes nothing.
    EXPECT_TRUE(CountFileBytes(grey, pixels.data(), JpegCoding{.sampling = ChromaSampling::k1x1}, &quality, 1, 0, &bytes));
}

// Guards against a rectangle count that differs from the coder's memory
// measurement, which the rate curve's values rest on.
TEST(BlockTransformTest, RectangleCountsAreTheCodersOwn) {
    for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        std::vector<std::vector<uint8_t>> blocks;
        for (const uint8_t v : {0, 128, 255}) blocks.emplace_back(kSampleBlockBytes, v);
        std::mt19937 generator(5);
        for (int k = 0; k < 40; ++k) {
            std::vector<uint8_t> block(kSampleBlockBytes);
            const int spread = 1 + k * 7;
            for (uint8_t& b : block) b = static_cast<uint8_t>(std::clamp(128 + static_cast<int>(generator() % (2 * spread + 1)) - spread, 0, 255));
            blocks.push_back(block);
        }
        for (uint32_t seed : {1u, 2u}) {  // the widest swings
            std::mt19937 g(seed);
            std::vector<uint8_t> block(kSampleBlockBytes);
            for (uint8_t& b : block) b = g() & 1 ? 255 : 0;
            blocks.push_back(block);
        }
        std::vector<const uint8_t*> pointers;
        for (const auto& b : blocks) pointers.push_back(b.data());
        TransformedRectangles transformed;
        ASSERT_TRUE(TransformRectangles(bits, pointers.data(), static_cast<int32_t>(pointers.size()), &transformed));
        const BITMAPINFOHEADER header = SquareHeader(16, bits);
        std::vector<int32_t> all(blocks.size());
        for (int q = 0; q <= 100; ++q) {
            AllRectangleEntropyBytes(transformed, *CodingTables(q), all.data());
            for (size_t i = 0; i < blocks.size(); ++i) {
                ASSERT_EQ(all[i], EncodeBitmap(header, blocks[i].data(), q))
                    << bits << "-bit rectangle " << i << " q" << q;
            }
        }
    }
}

}  // namespace
}  // namespace tarnwell::test
