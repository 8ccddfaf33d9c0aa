#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/random.h"
#include "ratecontrol/sampler.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"
#include "tests/support/seed_clock.h"
#include "tests/support/test_pictures.h"

namespace tarnwell::test {
namespace {

using Position = std::pair<int32_t, int32_t>;  // column, row

std::vector<Position> Positions(const Picture& picture) {
    std::vector<Position> positions;
    for (const RectSample& sample : picture.samples) positions.emplace_back(sample.column, sample.row);
    return positions;
}

class SamplerTest : public ::testing::Test {
protected:
    // Opens a picture and waits for its worker, so that the test may sample it again.
    std::unique_ptr<Picture> Open(const BitmapRecipe& recipe, int samplePercent) {
        const std::string path = dir.File("in" + std::to_string(files++) + ".bmp");
        WriteFile(path, BuildBitmap(recipe));
        auto picture = std::make_unique<Picture>(path.c_str(), samplePercent, display);
        picture->WaitForWorker();
        return picture;
    }

    int64_t seconds = 1700000000;
    const ScopedSeedClock clock{[this] { return seconds; }};
    int files = 0;
    TempDir dir;
    FakeDisplay display;
};

TEST(RectangleCount, TruncatesTheDoubleProduct) {
    struct Case {
        int percent;
        int32_t side;
        int32_t count;
    };
    const Case cases[] = {
        {15, 16, 38},   // 38.4
        {29, 10, 28},   // 28.999999999999996, not 29
        {100, 10, 100}, {1, 10, 1}, {15, 2, 0}, {25, 2, 1}, {100, 0, 0}, {15, 182, 4968},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RectangleCount(c.percent, c.side), c.count) << c.percent << "% of side " << c.side;
    }
}

TEST_F(SamplerTest, TakesTheCountOfDifferentRectanglesInsideTheGrid) {
    struct Case {
        int side;
        uint16_t bits;
        int percent;
        int32_t count;
    };
    const Case cases[] = {
        {256, 8, 15, 38}, {160, 8, 29, 28}, {256, 24, 100, 256}, {24, 8, 15, 0}, {24, 24, 100, 1},
        {8, 8, 100, 0},   {8, 24, 1, 0},    {32, 8, 15, 0},      {32, 8, 25, 1}, {360, 16, 15, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << "x" << c.side << " " << c.bits << "-bit at " << c.percent << "%");
        auto picture = Open(SquareRecipe(c.side, c.bits), c.percent);
        ASSERT_EQ(picture->sampleCount, c.count);
        ASSERT_EQ(picture->samples.size(), static_cast<size_t>(c.count));
        const int32_t s = c.side / 16;
        std::set<Position> distinct;
        for (const Position& p : Positions(*picture)) {
            EXPECT_GE(p.first, 0);
            EXPECT_LT(p.first, s);
            EXPECT_GE(p.second, 0);
            EXPECT_LT(p.second, s);
            distinct.insert(p);
        }
        EXPECT_EQ(distinct.size(), static_cast<size_t>(c.count));
    }
}

TEST_F(SamplerTest, FullSampleTakesEveryRectangleOnce) {
    auto picture = Open(SquareRecipe(128, 24), 100);
    std::set<Position> distinct;
    for (const Position& p : Positions(*picture)) distinct.insert(p);
    ASSERT_EQ(picture->sampleCount, 64);
    EXPECT_EQ(distinct.size(), 64u);  // 64 different rectangles of the 8 x 8 grid: all of them
}

// FNV-1a (64 bits) over the drawn candidate numbers, 4 bytes each, low first.
uint64_t SelectionChecksum(const std::vector<int32_t>& taken) {
    uint64_t hash = 14695981039346656037ull;
    for (int32_t k : taken) {
        for (int b = 0; b < 4; ++b) {
            hash ^= (static_cast<uint32_t>(k) >> (8 * b)) & 0xFFu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

std::vector<Position> AsPositions(const std::vector<int32_t>& taken, int32_t s) {
    std::vector<Position> positions;
    for (int32_t k : taken) positions.emplace_back(k / s, k % s);
    return positions;
}

// The positions the sampler took, for seed 1700000000, before it kept its
// candidates in a tree: a 256 x 256 picture at 15 per cent.
const std::vector<Position> kSide256At15 = {
    {2, 14},  {0, 7},  {3, 11}, {9, 3},  {13, 5}, {7, 2},   {2, 8},   {4, 1},  {3, 6},   {13, 7},
    {4, 0},   {2, 5},  {11, 10}, {9, 2}, {14, 9}, {15, 9},  {7, 8},   {7, 12}, {12, 14}, {9, 9},
    {0, 4},   {12, 1}, {15, 10}, {1, 2}, {0, 11}, {11, 12}, {5, 8},   {0, 3},  {9, 7},   {12, 15},
    {3, 14},  {11, 0}, {5, 11}, {6, 2},  {10, 14}, {11, 2}, {8, 5},   {0, 9},
};

// Regression: the candidate list once moved every candidate behind the one
// taken (quadratic time). The tree must take exactly the same rectangles in
// the same order for every grid of up to 32768 rectangles; the checksums were
// computed from the list that moved its candidates.
TEST(DrawCandidates, TakesWhatTheMovingListTookOnGridsUpTo32768) {
    struct Case {
        int side;
        int percent;
        uint32_t seed;
        int32_t count;
        uint64_t checksum;
    };
    const Case cases[] = {
        {256, 15, 1700000000u, 38, 0x23fa61de0c63cf0bull},   {48, 100, 1u, 9, 0x84b1add907e29f2dull},
        {160, 29, 42u, 28, 0x345b9989ce90112aull},           {512, 100, 99u, 1024, 0xb4920703b01d86fdull},
        {1024, 15, 1700000000u, 614, 0xb1f562c67a8e188aull}, {2048, 50, 7u, 8192, 0x979c5da77f1531eaull},
        {2896, 100, 1700000000u, 32761, 0x579b991824b003c4ull},  // 181 x 181: the largest such grid
        {2896, 15, 123456789u, 4914, 0x0c87ea1a72361b68ull}, {2896, 1, 0u, 327, 0xa21ddfb13aefb805ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " at " << c.percent << "%, seed " << c.seed);
        const int32_t s = c.side / 16;
        std::vector<int32_t> taken;
        ASSERT_TRUE(DrawCandidates(s, RectangleCount(c.percent, s), c.seed, &taken));
        ASSERT_EQ(static_cast<int32_t>(taken.size()), c.count);
        EXPECT_EQ(SelectionChecksum(taken), c.checksum);
    }
    std::vector<int32_t> taken;
    ASSERT_TRUE(DrawCandidates(16, 38, 1700000000u, &taken));
    EXPECT_EQ(AsPositions(taken, 16), kSide256At15);
    ASSERT_TRUE(DrawCandidates(3, 9, 1u, &taken));
    EXPECT_EQ(AsPositions(taken, 3),
              (std::vector<Position>{{1, 2}, {1, 0}, {2, 2}, {2, 0}, {2, 1}, {0, 0}, {0, 1}, {0, 2}, {1, 1}}));
}

TEST_F(SamplerTest, PictureTakesTheDrawOfItsSecond) {
    auto picture = Open(SquareRecipe(256), 15);
    EXPECT_EQ(Positions(*picture), kSide256At15);
}

// Regression: a single 15-bit draw reached only the first 32768 candidates
// still in the list, so on larger grids the right part of the picture was
// never sampled at small percentages.
TEST(DrawCandidates, EveryColumnOfALargeGridCanBeDrawn) {
    struct Case {
        int32_t s;
        int percent;
        bool everyColumn;  // enough samples that each column holds some
    };
    // 256 x 256 (a 4096 picture) and 182 x 182 (2912 pixels, 33124 rectangles).
    const Case cases[] = {{256, 15, true}, {256, 1, false}, {182, 15, true}, {182, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " x " << c.s << " at " << c.percent << "%");
        std::vector<int32_t> taken;
        const int32_t n = RectangleCount(c.percent, c.s);
        ASSERT_TRUE(DrawCandidates(c.s, n, 1700000000u, &taken));
        ASSERT_EQ(static_cast<int32_t>(taken.size()), n);
        EXPECT_EQ(std::set<int32_t>(taken.begin(), taken.end()).size(), static_cast<size_t>(n));
        std::vector<int> perColumn(static_cast<size_t>(c.s), 0);
        for (int32_t k : taken) ++perColumn[static_cast<size_t>(k / c.s)];
        if (c.everyColumn) {
            for (int32_t column = 0; column < c.s; ++column) {
                EXPECT_GT(perColumn[static_cast<size_t>(column)], 0) << "column " << column;
            }
        }
        // The right half of the grid gets its even share, within six standard deviations.
        const auto inRightHalf =
            std::count_if(taken.begin(), taken.end(), [&](int32_t k) { return k / c.s >= c.s / 2; });
        EXPECT_NEAR(static_cast<double>(inRightHalf), n / 2.0, 6 * std::sqrt(n / 4.0) + 1);
    }
}

// Regression: on a 4096 picture that is flat where x < 2752 and noise beyond,
// every sample once fell in the flat part, and the curve came out flat (0.09375
// bits per pixel at every quality). A third of the samples lie in the noise.
TEST_F(SamplerTest, CurveOfALargePictureMeasuresItsRightPart) {
    BitmapRecipe recipe = SquareRecipe(4096);
    recipe.pixel = [](size_t k) {
        if (k % 4096 < 2752) return uint8_t{128};
        uint32_t h = static_cast<uint32_t>(k) * 2654435761u;
        h ^= h >> 15;
        return static_cast<uint8_t>((h * 2246822519u) >> 24);
    };
    auto picture = Open(recipe, 15);
    ASSERT_EQ(picture->sampleCount, 9830);
    const auto inNoise = std::count_if(picture->samples.begin(), picture->samples.end(),
                                       [](const RectSample& sample) { return 16 * sample.column >= 2752; });
    EXPECT_NEAR(static_cast<double>(inNoise) / picture->sampleCount, 1344.0 / 4096.0, 0.03);
    ASSERT_NE(picture->curveBitsPerPixel, nullptr);
    for (int i = 0; i < picture->curveLength; ++i) EXPECT_GT(picture->curveBitsPerPixel[i], 3 * 0.09375) << i;
}

TEST(DrawCandidates, RefusesCountsBeyondTheGrid) {
    std::vector<int32_t> taken;
    EXPECT_FALSE(DrawCandidates(4, 17, 1u, &taken));
    EXPECT_FALSE(DrawCandidates(1 << 16, 1, 1u, &taken));  // 2^32 candidates
    EXPECT_TRUE(DrawCandidates(0, 0, 1u, &taken));
    EXPECT_TRUE(taken.empty());
}

// Checks every block against the pixel bytes the file was built from, and
// that the blocks tile the picture's one buffer: 256 pixels' bytes each, one
// after the other, none shared and none outside it.
void ExpectBlocksHoldTheirRectangles(const Picture& picture, const BitmapRecipe& recipe) {
    const std::vector<uint8_t> pixels = BitmapPixels(recipe);
    const size_t bpp = recipe.bitCount / 8, stride = static_cast<size_t>(recipe.width) * bpp;
    std::vector<ptrdiff_t> offsets;
    for (const RectSample& sample : picture.samples) offsets.push_back(sample.block.get() - picture.sampleBlocks.get());
    std::sort(offsets.begin(), offsets.end());
    for (size_t k = 0; k < offsets.size(); ++k) ASSERT_EQ(offsets[k], static_cast<ptrdiff_t>(k * 256 * bpp)) << "block " << k;
    for (const RectSample& sample : picture.samples) {
        const uint8_t* block = sample.block.get();
        for (size_t k = 0; k < 16; ++k) {
            const size_t source = (16 * static_cast<size_t>(sample.row) + k) * stride + 16 * static_cast<size_t>(sample.column) * bpp;
            for (size_t b = 0; b < 16 * bpp; ++b) {
                ASSERT_EQ(block[k * 16 * bpp + b], pixels[source + b])
                    << "rectangle (" << sample.column << ", " << sample.row << ") block row " << k << " byte " << b;
            }
        }
    }
}

TEST_F(SamplerTest, BlocksHoldBottomUpRows) {
    for (uint16_t bits : {8, 16, 24}) {
        SCOPED_TRACE(testing::Message() << bits << "-bit");
        const BitmapRecipe recipe = SquareRecipe(96, bits);
        auto picture = Open(recipe, 40);
        ASSERT_EQ(picture->sampleCount, 14);
        ExpectBlocksHoldTheirRectangles(*picture, recipe);
        EXPECT_EQ(picture->sampleHeader.biWidth, 16);
        EXPECT_EQ(picture->sampleHeader.biHeight, 16);
        EXPECT_EQ(picture->sampleHeader.biBitCount, bits);
        EXPECT_EQ(picture->sampleHeader.biSizeImage, 256u * bits / 8);
        EXPECT_EQ(picture->sampleHeader.biClrUsed, picture->infoHeader.biClrUsed);
    }
}

TEST_F(SamplerTest, RowZeroStartsWithTheBottomRowOfThePicture) {
    // 16x16, 8-bit: byte k of the file's pixel array is k, so stored row 0,
    // the picture's bottom row, holds 0..15.
    BitmapRecipe recipe = SquareRecipe(16);
    recipe.pixel = [](size_t k) { return static_cast<uint8_t>(k); };
    auto picture = Open(recipe, 100);
    ASSERT_EQ(picture->sampleCount, 1);
    for (int b = 0; b < 256; ++b) ASSERT_EQ(picture->samples[0].block[b], b);
}

TEST_F(SamplerTest, EdgeStripOfA24PixelPictureIsNeverSampled) {
    // Columns and stored rows 16 to 23 hold 255, the sampled part 0..239.
    BitmapRecipe recipe = SquareRecipe(24, 24);
    recipe.pixel = [](size_t k) {
        const size_t x = k % 72 / 3, y = k / 72;
        return static_cast<uint8_t>(x >= 16 || y >= 16 ? 255 : k % 240);
    };
    auto picture = Open(recipe, 100);
    ASSERT_EQ(Positions(*picture), (std::vector<Position>{{0, 0}}));
    ExpectBlocksHoldTheirRectangles(*picture, recipe);
    for (size_t b = 0; b < SampleBlockBytes(3); ++b) ASSERT_NE(picture->samples[0].block[b], 255);
}

TEST_F(SamplerTest, SamplingsWithinOneSecondTakeTheSameRectangles) {
    auto first = Open(SquareRecipe(256), 15);
    auto second = Open(SquareRecipe(256, 24), 15);
    EXPECT_EQ(Positions(*first), Positions(*second));
    // The generator is seeded at every sampling, also on the same picture.
    const std::vector<Position> before = Positions(*first);
    first->SampleRectangles(15);
    EXPECT_EQ(Positions(*first), before);
    // The next second draws another sample.
    ++seconds;
    first->SampleRectangles(15);
    EXPECT_NE(Positions(*first), before);
}

TEST_F(SamplerTest, SamplingAgainReplacesEveryBlock) {
    // Run under LeakSanitizer: blocks of earlier samples must all be released.
    const BitmapRecipe recipe = SquareRecipe(128);
    auto picture = Open(recipe, 15);
    for (int percent : {100, 3, 50, 1, 100}) {
        ++seconds;
        picture->SampleRectangles(percent);
        ASSERT_EQ(picture->sampleCount, RectangleCount(percent, 8));
        ASSERT_EQ(picture->samples.size(), static_cast<size_t>(picture->sampleCount));
        ExpectBlocksHoldTheirRectangles(*picture, recipe);
    }
}

TEST(RandomGenerator, DrawsFromZeroTo32767InAFixedSequence) {
    // The same seed gives the same draws on every build.
    RandomGenerator fixed(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected) EXPECT_EQ(fixed.Draw(), e);

    RandomGenerator generator(12345);
    int lowest = RandomGenerator::kMaxDraw, highest = 0;
    for (int i = 0; i < (1 << 20); ++i) {
        const int d = generator.Draw();
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

TEST(SeedClock, DefaultsToTheCalendarTimeInSeconds) {
    SetSeedClock(nullptr);
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t seed = SeedClockSeconds();
    EXPECT_GE(seed, before);
    EXPECT_LE(seed, static_cast<int64_t>(std::time(nullptr)));
}

}  // namespace
}  // namespace tarnwell::test
