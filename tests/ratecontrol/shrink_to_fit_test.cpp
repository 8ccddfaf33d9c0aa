// The shrink search against a full search over every candidate: each longest
// side that is a multiple of 16 below the picture's own, resized and coded
// at the lowest quality worth writing; the largest that fits, coded at the
// highest quality that fits there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <map>
#include <memory>

#include "picture/image_reader.h"
#include "picture/picture.h"
#include "picture/resample.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/measure_threads.h"
#include "ratecontrol/shrink_to_fit.h"
#include "tests/support/corpus_file.h"
#include "tests/support/fake_display.h"
#include "tests/support/full_search.h"
#include "tests/support/jpeg_full_search.h"
#include "tests/support/test_pictures.h"

namespace tarnwell::test {
namespace {

struct Full {
    int side = 0;  // the longest side found, 0 when none fits
    int quality = -1;
    bool larger = false;  // it is the largest candidate the pixels make: a larger one may fit
};

// Every candidate from the top down, resampled from `pixels` with its sides
// rounded from the picture's own (`own`, the sides of `header` when 0 x 0)
// and coded at `minQuality`: the first that fits, and its highest quality.
// Candidates larger than the pixels are not made.
Full FullSearch(const BITMAPINFOHEADER& header, const std::vector<uint8_t>& pixels, int64_t limit, int minQuality,
                int32_t ownWidth = 0, int32_t ownHeight = 0) {
    if (ownWidth == 0) {
        ownWidth = header.biWidth;
        ownHeight = header.biHeight;
    }
    const int longest = std::max(ownWidth, ownHeight), made = std::max(header.biWidth, header.biHeight);
    for (int side = (longest - 1) / 16 * 16; side >= 16; side -= 16) {
        if (side > made) continue;
        BITMAPINFOHEADER small = header;
        ShrunkSides(ownWidth, ownHeight, side, &small.biWidth, &small.biHeight);
        std::vector<uint8_t> resized, file;
        EXPECT_TRUE(ResamplePixels(pixels.data(), header.biWidth, header.biHeight, header.biBitCount / 8,
                                   small.biWidth, small.biHeight, &resized));
        if (EncodeBitmapToBuffer(small, resized.data(), minQuality, &file) > limit) continue;
        const bool larger = side + 16 > made && side + 16 <= (longest - 1) / 16 * 16;
        return {side, FullSearchQuality(small, resized.data(), limit), larger};
    }
    return {};
}

void ExpectFullSearchAnswer(const ShrunkFit& fit, const Full& expected, int minQuality, int64_t limit) {
    EXPECT_EQ(fit.needsLarger, expected.larger);
    if (expected.side == 0) {
        EXPECT_EQ(fit.status, EncodeStatus::kNoneFits);
        EXPECT_FALSE(fit.needsLarger);
        return;
    }
    ASSERT_EQ(fit.status, EncodeStatus::kOk) << fit.failure;
    EXPECT_EQ(std::max(fit.width, fit.height), expected.side);
    EXPECT_EQ(fit.quality, expected.quality);
    EXPECT_GE(fit.quality, minQuality);
    EXPECT_LE(static_cast<int64_t>(fit.file.size()), limit);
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
            // each a little apart, so that the probes' first candidates fall short, hit and overshoot, and
            // one that fits no candidate.
            std::vector<int64_t> limits;
            for (const int64_t part : {4, 5, 7, 9, 13, 20}) limits.push_back(int64_t{ownBytes} / part);
            limits.push_back(400);
            for (const int64_t limit : limits) {
                SCOPED_TRACE(c.name + ", quality " + std::to_string(minQuality) + ", limit " + std::to_string(limit));
                const Full expected = FullSearch(c.header, c.pixels, limit, minQuality);
                for (const double guess : {0.0, static_cast<double>(ownBytes)}) {
                    const ShrunkFit fit = ShrinkToFit(c.header, c.pixels.data(), limit, minQuality, {}, guess);
                    ExpectFullSearchAnswer(fit, expected, minQuality, limit);
                }
            }
        }
    }
}

// A reduced copy (a JPEG decoded at half its sides): candidates no larger
// than it, their sides rounded from the picture's own; when the largest of
// them fits, the search gives it and says a larger one may fit. With helper
// threads the candidates are resampled on them and colour is counted.
TEST(ShrinkToFit, AReducedCopyFindsWhatAFullSearchOverItsCandidatesFinds) {
    FakeDisplay display;
    Picture p(CorpusFile("astronaut_512_c24.bmp").c_str(), 15, display);
    p.WaitForWorker();
    ASSERT_TRUE(p.HasPixels());
    // The picture as a half-scale decode of a 1023 x 1021 one would give it: 512 x 511.
    BITMAPINFOHEADER half = p.infoHeader;
    half.biHeight = 511;
    const std::vector<uint8_t> pixels(p.pixels.get(), p.pixels.get() + size_t{512} * 511 * 3);
    std::vector<uint8_t> own;
    const int32_t halfBytes = EncodeBitmapToBuffer(half, pixels.data(), 70, &own);
    for (const unsigned threads : {1u, 4u}) {
        SetMeasureThreads(threads);
        for (const int64_t limit : {int64_t{halfBytes} * 2, int64_t{halfBytes} + 1000, int64_t{halfBytes} * 9 / 10,
                                    int64_t{halfBytes} / 3, int64_t{halfBytes} / 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, limit " + std::to_string(limit));
            const Full expected = FullSearch(half, pixels, limit, 70, 1023, 1021);
            const ShrunkFit fit = ShrinkToFit(half, pixels.data(), limit, 70, {}, 0, ShrinkBounds{1023, 1021});
            ExpectFullSearchAnswer(fit, expected, 70, limit);
            // The picture at its own size, only the candidates above a reduced copy's answer tried: the full
            // search's answer when it lies above, none when it does not.
            Full above = FullSearch(half, pixels, limit, 70);
            if (above.side <= 256) above = Full{};
            const ShrunkFit fromAbove = ShrinkToFit(half, pixels.data(), limit, 70, {}, 0, ShrinkBounds{0, 0, 256});
            if (fromAbove.needsLarger) {
                EXPECT_GE(FullSearchQuality(half, pixels.data(), limit), 70);  // its own size fits
                continue;
            }
            ExpectFullSearchAnswer(fromAbove, above, 70, limit);
        }
    }
    SetMeasureThreads(1);
    EndMeasureHelpers();
}

// The candidates' source for a JPEG file: its decode for each side asked,
// kept by the sides the decoder gave it: how many it keeps tells how many
// scales the search asked for.
class JpegDecodes : public ShrinkSource {
public:
    explicit JpegDecodes(const std::vector<uint8_t>& jpeg) : jpeg_(jpeg) {}
    const uint8_t* PixelsFor(int32_t side, BITMAPINFOHEADER* header, std::string*) override {
        auto image = std::make_unique<DecodedImage>(DecodedFor(jpeg_, side));
        const std::pair<int32_t, int32_t> sides{image->width, image->height};
        if (kept_.count(sides) == 0) kept_[sides] = std::move(image);
        *header = CoderHeader(*kept_[sides]);
        return kept_[sides]->pixels.get();
    }
    // Which decode a side asks for is known only by decoding: as if none were held.
    bool Holds(int32_t) const override { return false; }
    size_t scales() const { return kept_.size(); }

private:
    const std::vector<uint8_t>& jpeg_;
    std::map<std::pair<int32_t, int32_t>, std::unique_ptr<DecodedImage>> kept_;
};

// A JPEG's candidates made from its decodes at their own scales, first
// predicted from its decode at half its sides: the full search's answer
// below half the sides and above (from each scale up to the whole), with
// few decodes; a limit its own size fits is told to the caller.
TEST(ShrinkToFit, AJpegsCandidatesFromTheirOwnScalesFindWhatAFullSearchFinds) {
    FakeDisplay display;
    Picture p(CorpusFile("astronaut_512_c24.bmp").c_str(), 0, display);
    ASSERT_TRUE(p.HasPixels());
    BITMAPINFOHEADER header = p.infoHeader;
    header.biHeight = 384;  // a 512 x 384 photo, its bottom rows
    std::vector<uint8_t> jpeg, at70;
    ASSERT_GT(EncodeBitmapToBuffer(header, p.pixels.get(), 92, &jpeg), 0);
    DecodedImage whole;
    ASSERT_TRUE(ReadImage(jpeg.data(), jpeg.size(), ReadRequest{}, &whole).ok);
    // The file's bytes at quality 70 at its own size, which is no candidate.
    const int64_t own = EncodeBitmapToBuffer(CoderHeader(whole), whole.pixels.get(), 70, &at70);
    ReadRequest halfRequest;
    halfRequest.size.percent = 50;
    DecodedImage half;
    ASSERT_TRUE(ReadImage(jpeg.data(), jpeg.size(), halfRequest, &half).ok);
    ASSERT_EQ(half.width, 256);
    for (const unsigned threads : {1u, 4u}) {
        SetMeasureThreads(threads);
        for (const int64_t limit : {own / 9, own / 5, own / 2, own * 3 / 4, own * 9 / 10, own * 99 / 100}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, limit " + std::to_string(limit));
            const JpegAnswer answer = FullSearchOfJpeg(jpeg, limit, 70);
            const Full expected{std::max(answer.width, answer.height), answer.quality, false};
            JpegDecodes decodes(jpeg);
            const ShrunkFit fit = ShrinkToFit(CoderHeader(half), half.pixels.get(), limit, 70, {}, 0,
                                              ShrinkBounds{512, 384, 0, &decodes});
            ExpectFullSearchAnswer(fit, expected, 70, limit);
            EXPECT_LE(decodes.scales(), 4u);
        }
        JpegDecodes decodes(jpeg);
        const ShrunkFit fits = ShrinkToFit(CoderHeader(half), half.pixels.get(), own, 70, {}, 0,
                                           ShrinkBounds{512, 384, 0, &decodes});
        EXPECT_TRUE(fits.needsLarger);
    }
    SetMeasureThreads(1);
    EndMeasureHelpers();
}

// A picture of 16 pixels or less has no candidate: whether it fits as it is
// still tells the caller to code it at its own size (a fault once refused
// such a picture as fitting at no quality). As a reduced copy of a 32 x 32
// picture, its own sides are the largest candidate, which fits: it is
// coded, and the caller told that a larger one may fit.
TEST(ShrinkToFit, APictureWithoutCandidatesSaysWhetherItFitsAsItIs) {
    const BITMAPINFOHEADER header = SquareHeader(16, 24);
    const std::vector<uint8_t> pixels = NoisyPixels(16, 24);
    std::vector<uint8_t> file;
    const int32_t own = EncodeBitmapToBuffer(header, pixels.data(), 60, &file);
    const struct {
        int64_t limit;
        ShrinkBounds bounds;
        EncodeStatus status;
        bool needsLarger;
    } cases[] = {
        {own, {}, EncodeStatus::kNoneFits, true},
        {own - 1, {}, EncodeStatus::kNoneFits, false},
        {own, ShrinkBounds{32, 32, 0}, EncodeStatus::kOk, true},
        {own - 1, ShrinkBounds{32, 32, 0}, EncodeStatus::kNoneFits, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const ShrunkFit fit = ShrinkToFit(header, pixels.data(), c.limit, 60, {}, 0, c.bounds);
        EXPECT_EQ(fit.status, c.status);
        EXPECT_EQ(fit.needsLarger, c.needsLarger);
        if (fit.status == EncodeStatus::kOk) {
            EXPECT_EQ(fit.quality, FullSearchQuality(header, pixels.data(), c.limit));
        }
    }
}

}  // namespace
}  // namespace tarnwell::test
