// The shrink search against a full search over every candidate: each longest
// side that is a multiple of 16 below the picture's own, resized and coded
// at the lowest quality worth writing; the largest that fits, coded at the
// highest quality that fits there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture/resample.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/shrink_to_fit.h"
#include "tests/support/corpus_file.h"
#include "tests/support/fake_display.h"
#include "tests/support/full_search.h"
#include "tests/support/test_pictures.h"

namespace tarnwell::test {
namespace {

struct Full {
    int side = 0;  // the longest side found, 0 when none fits
    int quality = -1;
};

Full FullSearch(const BITMAPINFOHEADER& header, const std::vector<uint8_t>& pixels, int64_t limit, int minQuality) {
    const int longest = std::max(header.biWidth, header.biHeight);
    for (int side = (longest - 1) / 16 * 16; side >= 16; side -= 16) {
        BITMAPINFOHEADER small = header;
        ShrunkSides(header.biWidth, header.biHeight, side, &small.biWidth, &small.biHeight);
        std::vector<uint8_t> resized, file;
        EXPECT_TRUE(ResamplePixels(pixels.data(), header.biWidth, header.biHeight, header.biBitCount / 8,
                                   small.biWidth, small.biHeight, &resized));
        if (EncodeBitmapToBuffer(small, resized.data(), minQuality, &file) > limit) continue;
        return {side, FullSearchQuality(small, resized.data(), limit)};
    }
    return {};
}

TEST(ShrinkToFit, FindsTheLargestCandidateAFullSearchFinds) {
    struct Case {
        std::string name;
        BITMAPINFOHEADER header;
        std::vector<uint8_t> pixels;
    };
    std::vector<Case> cases;
    for (const char* name : {"camera_512_g8.bmp", "coffee_400_c24.bmp"}) {
        FakeDisplay display;
        Picture p(CorpusFile(name).c_str(), 15, display);
        p.WaitForWorker();
        ASSERT_TRUE(p.HasPixels());
        const size_t bytes = static_cast<size_t>(p.infoHeader.biWidth) * p.infoHeader.biHeight * p.bytesPerPixel;
        cases.push_back({name, p.infoHeader, std::vector<uint8_t>(p.pixels.get(), p.pixels.get() + bytes)});
    }
    // A wide picture of noise: its other side rounded, and files that grow fast with the side.
    BITMAPINFOHEADER wide = SquareHeader(300, 24);
    wide.biHeight = 97;
    std::vector<uint8_t> noise = NoisyPixels(300, 24);
    noise.resize(300 * 97 * 3);
    cases.push_back({"noise 300 x 97", wide, noise});
    for (const Case& c : cases) {
        for (const int minQuality : {50, 85}) {
            std::vector<uint8_t> own;
            const int32_t ownBytes = EncodeBitmapToBuffer(c.header, c.pixels.data(), minQuality, &own);
            // Limits that keep from a quarter of the picture's file at that quality to a twentieth of it,
            // and one that fits no candidate.
            for (const int64_t limit : {int64_t{ownBytes} / 4, int64_t{ownBytes} / 20, int64_t{400}}) {
                SCOPED_TRACE(c.name + ", quality " + std::to_string(minQuality) + ", limit " + std::to_string(limit));
                const Full expected = FullSearch(c.header, c.pixels, limit, minQuality);
                for (const double guess : {0.0, static_cast<double>(ownBytes)}) {
                    const ShrunkFit fit = ShrinkToFit(c.header, c.pixels.data(), limit, minQuality, {}, guess);
                    if (expected.side == 0) {
                        EXPECT_EQ(fit.status, EncodeStatus::kNoneFits);
                        continue;
                    }
                    ASSERT_EQ(fit.status, EncodeStatus::kOk) << fit.failure;
                    EXPECT_EQ(std::max(fit.width, fit.height), expected.side);
                    EXPECT_EQ(fit.quality, expected.quality);
                    EXPECT_GE(fit.quality, minQuality);
                    EXPECT_LE(static_cast<int64_t>(fit.file.size()), limit);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarnwell::test
