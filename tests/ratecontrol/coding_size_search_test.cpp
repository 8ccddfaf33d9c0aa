// The size search for files of the coding switches: the highest quality
// whose file, coded that way, fits, as coding every quality finds it, and
// never a file over the limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/jpeg_coding.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/measure_threads.h"
#include "ratecontrol/size_search.h"
#include "tests/support/corpus_file.h"
#include "tests/support/fake_display.h"
#include "tests/support/full_search.h"
#include "tests/support/test_pictures.h"

namespace tarnwell::test {
namespace {

const JpegCoding kCodings[] = {
    {.optimize = true},
    {.progressive = true},
    {.sampling = ChromaSampling::k1x1},
    {.progressive = true, .sampling = ChromaSampling::k1x1},
    {.optimize = true, .sampling = ChromaSampling::k2x1},
};

std::string Described(const JpegCoding& coding) {
    return std::string(CodingName(coding)) + " " + SamplingName(coding.sampling);
}

// Guards against a search that counts or codes a file of another coding than
// the one asked for (the standard tables' count for an optimized file, a
// colour file sampled 2x2 for 1x1), or stops at a quality whose file of
// that coding is over the limit or below the best: each limit's answer is
// the full search's, the file the coder's own at that quality.
TEST(CodingSizeSearch, EqualsTheFullSearchForEveryCoding) {
    struct Case {
        std::string name;
        BITMAPINFOHEADER header;
        std::vector<uint8_t> pixels;
    };
    std::vector<Case> cases;
    FakeDisplay display;
    for (const char* name : {"camera_360_g8.bmp", "astronaut_200_c24.bmp", "coffee_400_c24.bmp"}) {
        Picture picture(CorpusFile(name).c_str(), display);
        ASSERT_TRUE(picture.HasPixels()) << name;
        const size_t bytes = static_cast<size_t>(picture.infoHeader.biWidth) *
                             static_cast<size_t>(picture.infoHeader.biHeight) * picture.bytesPerPixel;
        cases.push_back({name, picture.infoHeader, std::vector<uint8_t>(picture.pixels.get(), picture.pixels.get() + bytes)});
    }
    BITMAPINFOHEADER odd = SquareHeader(37, 24);
    odd.biHeight = 23;
    cases.push_back({"noise 37 x 23", odd, NoisyPixels(37, 24)});
    for (const Case& c : cases) {
        for (const JpegCoding& coding : kCodings) {
            const std::vector<int32_t> sizes = SizesAtEveryQuality(c.header, c.pixels.data(), coding);
            // Limits from below quality 0 to above quality 100, the sizes at a
            // few qualities exactly (a limit met to the byte fits) and one byte
            // short of them (an optimized file's count without its stuffed
            // bytes fits there, the file does not).
            std::vector<int64_t> limits = {sizes[0] - 1, sizes[100] + 1};
            for (const int q : {5, 40, 75, 76, 95}) {
                limits.push_back(sizes[static_cast<size_t>(q)]);
                limits.push_back(sizes[static_cast<size_t>(q)] - 1);
            }
            for (const int64_t size : {sizes[30], sizes[90]}) limits.push_back(size + 7);
            for (const unsigned threads : {1u, 4u}) {
                SetMeasureThreads(threads);
                for (const int64_t limit : limits) {
                    SCOPED_TRACE(c.name + ", " + Described(coding) + ", limit " + std::to_string(limit) + ", " +
                                 std::to_string(threads) + " threads");
                    const SizeSearchResult found =
                        HighestQualityWithinSize(c.header, c.pixels.data(), limit, {}, coding);
                    const int expected = HighestFittingQuality(sizes, limit);
                    if (expected < 0) {
                        EXPECT_EQ(found.status, EncodeStatus::kNoneFits);
                        continue;
                    }
                    ASSERT_EQ(found.status, EncodeStatus::kOk) << found.failure;
                    ASSERT_EQ(found.quality, expected);
                    EXPECT_LE(static_cast<int64_t>(found.file.size()), limit);
                    std::vector<uint8_t> coded;
                    EncodeBitmapToBuffer(c.header, c.pixels.data(), found.quality, &coded, coding);
                    EXPECT_TRUE(found.file == coded);
                    EXPECT_LE(found.probes, 14);
                    EXPECT_GE(found.codings, 1);
                }
            }
        }
    }
    SetMeasureThreads(1);
}

// The stuffed 0x00 after each 0xFF in the entropy-coded data of `file`.
int64_t StuffedBytes(const std::vector<uint8_t>& file) {
    size_t p = 2;
    while (p + 4 <= file.size() && file[p + 1] != 0xDA) p += 2 + ((size_t{file[p + 2]} << 8) | file[p + 3]);
    int64_t stuffed = 0;
    for (size_t k = p + 2; k + 1 < file.size(); ++k) stuffed += file[k] == 0xFF && file[k + 1] == 0x00;
    return stuffed;
}

// Guards against an optimized count, which leaves out the stuffed bytes,
// taken for the file's size: sparse black dots on white stuff 14 bytes into
// the 1053 of quality 95, more than the search settles by counting, so the
// file coded there is over a limit one byte short of it, and the search must
// go on below.
TEST(CodingSizeSearch, AFileOverByItsStuffedBytesIsNotTaken) {
    const int32_t side = 32;
    const BITMAPINFOHEADER header = SquareHeader(side, 8);
    std::vector<uint8_t> pixels(static_cast<size_t>(side * side));
    uint32_t state = 295;
    for (uint8_t& pixel : pixels) {
        state = state * 1103515245u + 12345u;
        pixel = (state >> 16) % 10 == 0 ? 0 : 255;
    }
    const JpegCoding optimized{.optimize = true};
    std::vector<uint8_t> file;
    ASSERT_GT(EncodeBitmapToBuffer(header, pixels.data(), 95, &file, optimized), 0);
    const int64_t limit = static_cast<int64_t>(file.size()) - 1, withoutStuffing = limit + 1 - StuffedBytes(file);
    ASSERT_GT(limit - withoutStuffing, withoutStuffing / 128) << "the fixture no longer stuffs enough";
    for (const unsigned threads : {1u, 4u}) {
        SetMeasureThreads(threads);
        const SizeSearchResult found = HighestQualityWithinSize(header, pixels.data(), limit, {}, optimized);
        EXPECT_EQ(found.quality, FullSearchQuality(header, pixels.data(), limit, optimized));
        EXPECT_LT(found.quality, 95);
        EXPECT_LE(static_cast<int64_t>(found.file.size()), limit);
    }
    SetMeasureThreads(1);
}

}  // namespace
}  // namespace tarnwell::test
