#include "ratecontrol/size_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/measure_threads.h"
#include "ratecontrol/random.h"
#include "ratecontrol/rate_curve.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"
#include "tests/support/full_search.h"
#include "tests/support/seed_clock.h"
#include "tests/support/test_pictures.h"

namespace tarnwell::test {
namespace {

// The tool's prediction: an 8-bit picture's curve from its worker, a colour
// picture's measured now from its sample.
std::vector<double> CurvePrediction(const Picture& picture) {
    const int64_t pixels = int64_t{picture.infoHeader.biWidth} * picture.infoHeader.biHeight;
    if (picture.bytesPerPixel == 3) {
        const std::vector<double> quality = CurveQualities(), bitsPerPixel = MeasureCurveNow(picture);
        return PredictedFileBytes(10, quality.data(), bitsPerPixel.data(), pixels, 24);
    }
    if (!picture.curveBitsPerPixel) return {};
    return PredictedFileBytes(picture.curveLength, picture.curveQuality.get(), picture.curveBitsPerPixel.get(), pixels,
                              picture.infoHeader.biBitCount);
}

// A search's answer as the full search gives it: the quality, -1 when none
// fits; -2 for a failure.
int Answer(const SizeSearchResult& found) {
    switch (found.status) {
        case EncodeStatus::kOk: return found.quality;
        case EncodeStatus::kNoneFits: return -1;
        case EncodeStatus::kFailed: return -2;
    }
    return -3;
}

// Also guards against a search that codes more than the file it gives:
// with the standard tables every probe is counted exactly, so the coder
// codes once, the answer, whatever the picture, the target or the threads
// (`codings`, as --json reports it; none when nothing fits).
TEST(HighestQualityWithinSize, EqualsTheFullSearchOnTheCorpus) {
    const ScopedSeedClock clock(20261222);
    const char* files[] = {"camera_512_g8.bmp", "camera_360_g8.bmp",     "moon_512_g8.bmp",
                           "astronaut_512_g8.bmp", "astronaut_512_c24.bmp", "astronaut_200_c24.bmp",
                           "coffee_400_g8.bmp",  "coffee_400_c24.bmp",    "coins_288_g8.bmp",
                           "coins_296_g8.bmp",   "text_160_g8.bmp",       "page_176_g8.bmp"};
    for (const char* name : files) {
        FakeDisplay display;
        Picture picture(CorpusFile(name).c_str(), 15, display);
        ASSERT_TRUE(picture.HasPixels()) << name;
        picture.WaitForWorker();
        const std::vector<int32_t> sizes = SizesAtEveryQuality(picture.infoHeader, picture.pixels.get());
        const std::vector<double> predicted = CurvePrediction(picture);
        EXPECT_EQ(predicted.size(), 101u) << name;
        // One thread, and several: the search counts in parts.
        for (const unsigned threads : {1u, 4u}) {
            SetMeasureThreads(threads);
            for (int kbytes : {6, 10, 25, 50, 100}) {
                SCOPED_TRACE(testing::Message() << name << " " << kbytes << " KBytes, " << threads << " threads");
                const int64_t target = int64_t{kbytes} * 1024;
                const SizeSearchResult found =
                    HighestQualityWithinSize(picture.infoHeader, picture.pixels.get(), target, predicted);
                const int expected = HighestFittingQuality(sizes, target);
                EXPECT_EQ(Answer(found), expected);
                EXPECT_EQ(found.codings, expected >= 0 ? 1 : 0);
                EXPECT_GE(found.countPasses, 1);
                EXPECT_LE(found.countPasses, found.probes);
                if (found.status == EncodeStatus::kOk) {
                    EXPECT_EQ(static_cast<int32_t>(found.file.size()), sizes[static_cast<size_t>(found.quality)]);
                    // The file is the coder's own at that quality, byte for byte.
                    std::vector<uint8_t> coded;
                    EncodeBitmapToBuffer(picture.infoHeader, picture.pixels.get(), found.quality, &coded);
                    EXPECT_TRUE(found.file == coded);
                }
                // Bisection alone needs 7 (one more to look past a near miss).
                EXPECT_LE(found.probes, 8);
            }
        }
    }
    SetMeasureThreads(1);
}

// Smooth waves with noise on top, a bottom-up picture of `side` x `side`.
// `uneven` puts more noise in the MCU rows that the size estimate of a large
// picture leaves out (it takes one in 8, here every eighth), so that the
// estimate comes out too small and its likely answer too high.
std::vector<uint8_t> WavePixels(int32_t side, uint16_t bits, bool uneven) {
    const size_t rowBytes = static_cast<size_t>(side) * (bits / 8);
    const size_t mcuHeight = bits == 8 ? 8 : 16, everyEighth = static_cast<size_t>(side) / mcuHeight / 16;
    std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(side));
    RandomGenerator random(5);
    for (size_t k = 0; k < pixels.size(); ++k) {
        const size_t x = k % rowBytes, y = k / rowBytes;
        const size_t mcuRow = (static_cast<size_t>(side) - 1 - y) / mcuHeight;
        const int noise = uneven && mcuRow % everyEighth != 0 ? 41 : 17;
        const double wave = 100 * std::sin(0.013 * static_cast<double>(x) + 0.002 * static_cast<double>(y * y % 997));
        pixels[k] = static_cast<uint8_t>(std::clamp(128 + static_cast<int>(wave) + random.Draw() % noise, 0, 255));
    }
    return pixels;
}

// A search's file is the coder's own at its quality, coded ahead (at most
// two files) or after the counts, and at most once after them.
void ExpectTheCodersFileCodedAheadOrOnce(const BITMAPINFOHEADER& header, const std::vector<uint8_t>& pixels,
                                         const SizeSearchResult& found) {
    std::vector<uint8_t> coded;
    EncodeBitmapToBuffer(header, pixels.data(), found.quality, &coded);
    EXPECT_TRUE(found.file == coded);
    EXPECT_GE(found.codings, 1);
    EXPECT_LE(found.codedAhead, 2);
    EXPECT_LE(found.codings - found.codedAhead, 1);
}

// Guards against a file coded ahead on a helper (a large picture with
// threads to spare, its answer estimated from a share of its rows) that is
// kept when the search ends elsewhere, or kept with the wrong bytes: the
// answer is the full search's and the file the coder's own at it, with at
// most two files coded ahead and the one extra coding of an estimate that
// missed.
TEST(HighestQualityWithinSize, AFileCodedAheadIsKeptOnlyWhereTheSearchEnds) {
    const int32_t side = 1024;  // large enough to be estimated first
    SetMeasureThreads(4);
    for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        for (const bool uneven : {false, true}) {
            const BITMAPINFOHEADER header = SquareHeader(side, bits);
            const std::vector<uint8_t> pixels = WavePixels(side, bits, uneven);
            const std::vector<int32_t> sizes = SizesAtEveryQuality(header, pixels.data());
            // A model right but for a few percent, so that the estimate is
            // made about the answer, and one far off.
            std::vector<double> close, far;
            for (const int32_t size : sizes) {
                close.push_back(size * 1.06);
                far.push_back(size * 0.5);
            }
            int missed = 0;  // searches that coded again after coding ahead
            for (const int q : {30, 70, 90, 97}) {
                // Limits just above the size at q, midway to the next one, just below.
                const int64_t at = sizes[static_cast<size_t>(q)], next = sizes[static_cast<size_t>(q + 1)];
                for (const int64_t limit : {at + 1, (at + next) / 2, at - 1}) {
                    for (const std::vector<double>* model : {&close, &far}) {
                        SCOPED_TRACE(testing::Message() << bits << " bits" << (uneven ? ", uneven" : "") << ", limit "
                                                        << limit << (model == &far ? ", far model" : ""));
                        const SizeSearchResult found = HighestQualityWithinSize(header, pixels.data(), limit, *model);
                        ASSERT_EQ(Answer(found), HighestFittingQuality(sizes, limit));
                        ExpectTheCodersFileCodedAheadOrOnce(header, pixels, found);
                        missed += found.codings > found.codedAhead && found.codedAhead > 0;
                    }
                }
            }
            // The uneven picture is there to make the estimate miss.
            if (uneven) {
                EXPECT_GT(missed, 0) << bits << " bits: no file coded ahead at a quality the search did not end at";
            }
        }
    }
    SetMeasureThreads(1);
}

// Guards against a search without a prediction that, on a large picture
// with threads to spare, trusts the sizes estimated from a share of its rows
// (which place its first probes and the file coded ahead) for the answer:
// from the lowest qualities to the highest, limits on either side of a
// size, the answer is the full search's and the file the coder's own, with
// at most two files coded ahead (a limit at a file's own size is too near
// for the estimates to tell whether that file fits) and the one extra coding
// of an estimate that missed, and the probes few, the bracket placed about
// the answer.
TEST(HighestQualityWithinSize, WithoutAPredictionALargePictureIsPlacedByItsEstimates) {
    const int32_t side = 1024;
    SetMeasureThreads(4);
    for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        const BITMAPINFOHEADER header = SquareHeader(side, bits);
        ASSERT_TRUE(EstimatesFirst(header, {}));
        const std::vector<uint8_t> pixels = WavePixels(side, bits, false);
        const std::vector<int32_t> sizes = SizesAtEveryQuality(header, pixels.data());
        int keptAhead = 0, missedAhead = 0, searches = 0;  // searches whose file was coded ahead, or coded again
        for (const int q : {0, 8, 25, 50, 75, 88, 95, 99, 100}) {
            const int64_t at = sizes[static_cast<size_t>(q)];
            const int64_t next = q < 100 ? sizes[static_cast<size_t>(q + 1)] : at * 2;
            for (const int64_t limit : {at - 1, at, (at + next) / 2}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, limit " << limit);
                const SizeSearchResult found = HighestQualityWithinSize(header, pixels.data(), limit, {});
                const int expected = HighestFittingQuality(sizes, limit);
                ASSERT_EQ(Answer(found), expected);
                if (expected < 0) continue;
                ExpectTheCodersFileCodedAheadOrOnce(header, pixels, found);
                EXPECT_LE(found.probes, 4);
                keptAhead += found.codings - found.codedAhead == 0;
                missedAhead += found.codedAhead > 0 && found.codings > found.codedAhead;
                ++searches;
            }
        }
        // The estimates place most answers exactly enough to be coded ahead
        // (not where sizes are within a percent of the next quality's, as
        // this picture's are from 50 to 75, nor at 100, which has none
        // above), and seldom miss.
        EXPECT_GE(keptAhead * 2, searches) << bits << " bits: " << keptAhead << " of " << searches << " coded ahead";
        EXPECT_LE(missedAhead * 8, searches) << bits << " bits: " << missedAhead << " of " << searches << " missed";
    }
    SetMeasureThreads(1);
}

TEST(HighestQualityWithinSize, EqualsTheFullSearchAtEveryMeasuredSize) {
    BitmapRecipe recipe{.width = 64, .height = 64};
    recipe.pixel = [](size_t k) { return static_cast<uint8_t>((k * 131) ^ (k >> 3)); };
    TempDir dir;
    WriteFile(dir.File("p.bmp"), BuildBitmap(recipe));
    FakeDisplay display;
    Picture picture(dir.File("p.bmp").c_str(), 15, display);
    picture.WaitForWorker();
    const std::vector<int32_t> sizes = SizesAtEveryQuality(picture.infoHeader, picture.pixels.get());
    // Sizes dip by a few bytes here and there (quality 3 is smaller than 0, 31
    // than 30), so every measured size as a limit also tests the look past the
    // first quality that fails.
    std::vector<int64_t> limits = {-1, sizes[0] - 1, std::numeric_limits<int32_t>::max()};
    for (int32_t s : sizes) limits.push_back(s);
    for (const std::vector<double>& predicted : {CurvePrediction(picture), std::vector<double>{}}) {
        for (int64_t limit : limits) {
            SCOPED_TRACE(testing::Message() << limit << (predicted.empty() ? " without curve" : " with curve"));
            const SizeSearchResult found = HighestQualityWithinSize(picture.infoHeader, picture.pixels.get(), limit, predicted);
            EXPECT_EQ(Answer(found), HighestFittingQuality(sizes, limit));
            EXPECT_EQ(found.file.empty(), found.status != EncodeStatus::kOk);
        }
    }
    BITMAPINFOHEADER sixteen = picture.infoHeader;
    sixteen.biBitCount = 16;
    const SizeSearchResult refused = HighestQualityWithinSize(sixteen, picture.pixels.get(), 100000, {});
    EXPECT_EQ(refused.status, EncodeStatus::kFailed);
    EXPECT_FALSE(refused.failure.empty());
}

// The search on tables of sizes: whatever the model says, the answer is the
// full search's; a model that is right up to a constant factor settles it in
// three codings (one measures the factor, the next two fall on either side of
// the limit), and in two when the factor is the one the first probe assumes.
TEST(SearchQualities, EqualsTheFullSearchWhateverTheModel) {
    std::vector<int32_t> rising(101), dipping(101), flat(101, 5000);
    for (int q = 0; q <= 100; ++q) {
        rising[static_cast<size_t>(q)] = static_cast<int32_t>(2000 * std::exp(q / 30.0));
        dipping[static_cast<size_t>(q)] = rising[static_cast<size_t>(q)] - (q % 7 == 3 ? 30 : 0);
    }
    auto scaled = [](const std::vector<int32_t>& sizes, double factor) {
        std::vector<double> model;
        for (int32_t s : sizes) model.push_back(s * factor);
        return model;
    };
    const struct {
        const char* name;
        const std::vector<int32_t>& sizes;
        std::vector<double> model;
        int settledIn;   // codings at most between two sizes; 0 when not foretold
        int maxCodings;  // 10 for the bracket and a few past near misses
    } cases[] = {
        {"rising, no model", rising, {}, 0, 14},
        {"rising, exact up to a factor", rising, scaled(rising, 1.3), 3, 14},
        {"rising, exact up to the assumed factor", rising, scaled(rising, 1 / 0.92), 2, 14},
        {"rising, model twice too large", rising, scaled(rising, 2.0), 0, 14},
        {"rising, model a third", rising, scaled(rising, 0.33), 0, 14},
        {"rising, model backwards", rising, std::vector<double>(rising.rbegin(), rising.rend()), 0, 14},
        {"dipping", dipping, scaled(rising, 1.1), 0, 14},
        // Every quality a near miss: only coding them all shows that none fits.
        {"flat", flat, scaled(rising, 1.0), 0, 112},
    };
    for (const auto& c : cases) {
        // Every size, one byte either side, and the middles between sizes
        // (no near miss there, so the model alone decides the codings).
        std::vector<std::pair<int64_t, bool>> limits = {{-1, false}, {0, false}, {c.sizes[100], false}};
        for (int q = 0; q <= 100; ++q) limits.push_back({c.sizes[static_cast<size_t>(q)] + q % 3 - 1, false});
        for (int q = 0; q < 100; ++q) {
            limits.push_back({(int64_t{c.sizes[static_cast<size_t>(q)]} + c.sizes[static_cast<size_t>(q + 1)]) / 2, true});
        }
        for (const auto& [limit, middle] : limits) {
            SCOPED_TRACE(testing::Message() << c.name << ", limit " << limit);
            const SizeSearchResult found =
                SearchQualities(limit, c.model, [&](int q) { return c.sizes[static_cast<size_t>(q)]; });
            EXPECT_EQ(Answer(found), HighestFittingQuality(c.sizes, limit));
            EXPECT_LE(found.probes, c.maxCodings);
            if (middle && c.settledIn > 0) {
                EXPECT_LE(found.probes, c.settledIn);
            }
        }
    }
    // A coding that fails ends the search.
    EXPECT_EQ(SearchQualities(1000, {}, [](int) { return -1; }).status, EncodeStatus::kFailed);
}

// Guards against the size-search fuzz finding: a coder failing at a quality
// looked at past the bracket (a near miss above the answer) made the search
// answer the quality below it, where a failure inside the bracket is an
// error. A failure at any quality ends the search with that quality named.
TEST(SearchQualities, AFailureBeyondTheBracketIsAnError) {
    std::vector<int32_t> rising(101), flat(101, 5000);
    for (int q = 0; q <= 100; ++q) rising[static_cast<size_t>(q)] = 1000 + 10 * q;
    const struct {
        const char* name;
        const std::vector<int32_t>& sizes;
        int64_t limit;
        int failAt;  // past the bracket: only the look beyond it codes there
    } cases[] = {
        // 1500 fits at 50; 51 is 10 bytes over, a near miss, so 52 is looked at.
        {"rising, near miss above the answer", rising, 1500 + 5, 52},
        // Every quality a near miss: none fits inside the bracket, 1 is looked at.
        {"flat, none fits", flat, 4990, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> asked;
        const SizeSearchResult found = SearchQualities(c.limit, {}, [&](int q) {
            asked.push_back(q);
            return q == c.failAt ? -1 : c.sizes[static_cast<size_t>(q)];
        });
        ASSERT_NE(std::find(asked.begin(), asked.end(), c.failAt), asked.end()) << "the case must reach the failure";
        EXPECT_EQ(found.status, EncodeStatus::kFailed);
        EXPECT_EQ(found.quality, c.failAt);
        EXPECT_EQ(asked.back(), c.failAt) << "nothing is coded after the failure";
    }
}

TEST(FileOverheadBytes, IsTheFileLessItsEntropyCodedData) {
    for (uint16_t bits : {8, 24}) {
        SCOPED_TRACE(bits);
        BITMAPINFOHEADER header{.biSize = 40, .biWidth = 32, .biHeight = 32, .biPlanes = 1, .biBitCount = bits};
        std::vector<uint8_t> pixels(32 * 32 * 3);
        for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(k * k);
        std::vector<uint8_t> file;
        const int32_t whole = EncodeBitmapToBuffer(header, pixels.data(), 40, &file);
        EXPECT_EQ(whole - EncodeBitmap(header, pixels.data(), 40), FileOverheadBytes(bits));
    }
    EXPECT_EQ(FileOverheadBytes(16), -1);
}

}  // namespace
}  // namespace tarnwell::test
