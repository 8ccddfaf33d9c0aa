#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "picture/picture.h"
#include "ratecontrol/random.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/test_pictures.h"
#include "tests/support/fake_display.h"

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
    void SetUp() override { SetSeedClock([this] { return seconds; }); }
    void TearDown() override { SetSeedClock(nullptr); }

    // Opens a picture and waits for its worker, so that the test may sample it again.
    std::unique_ptr<Picture> Open(const BitmapRecipe& recipe, int samplePercent) {
        const std::string path = dir.File("in" + std::to_string(files++) + ".bmp");
        WriteFile(path, BuildBitmap(recipe));
        auto picture = std::make_unique<Picture>(path.c_str(), samplePercent, display);
        picture->WaitForWorker();
        return picture;
    }

    int64_t seconds = 1700000000;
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

// An independent model of the selection: column-major candidates, each draw
// taken modulo the candidates left, the taken one removed in place.
std::vector<Position> ModelSelection(int32_t s, int32_t n, uint32_t seed) {
    std::vector<Position> candidates;
    for (int32_t column = 0; column < s; ++column) {
        for (int32_t row = 0; row < s; ++row) candidates.emplace_back(column, row);
    }
    RandomGenerator generator(seed);
    std::vector<Position> taken;
    for (int32_t i = 0; i < n; ++i) {
        const size_t j = static_cast<size_t>(generator.Draw()) % candidates.size();
        taken.push_back(candidates[j]);
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(j));
    }
    return taken;
}

TEST_F(SamplerTest, TakesCandidatesInColumnMajorOrderByDrawModRemaining) {
    struct Case {
        int side;
        int percent;
    };
    // 2912 pixels: 33124 candidates, more than a draw can index at first.
    const Case cases[] = {{256, 15}, {160, 29}, {48, 100}, {2912, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " at " << c.percent << "%");
        auto picture = Open(SquareRecipe(c.side), c.percent);
        const int32_t s = c.side / 16;
        EXPECT_EQ(Positions(*picture), ModelSelection(s, RectangleCount(c.percent, s), static_cast<uint32_t>(seconds)));
    }
}

// Checks every block against the pixel bytes the file was built from.
void ExpectBlocksHoldTheirRectangles(const Picture& picture, const BitmapRecipe& recipe) {
    const std::vector<uint8_t> pixels = BitmapPixels(recipe);
    const size_t bpp = recipe.bitCount / 8, stride = static_cast<size_t>(recipe.width) * bpp;
    for (const RectSample& sample : picture.samples) {
        const uint8_t* block = sample.block.get();
        for (size_t k = 0; k < 16; ++k) {
            const size_t source = (16 * static_cast<size_t>(sample.row) + k) * stride + 16 * static_cast<size_t>(sample.column) * bpp;
            for (size_t b = 0; b < 16 * bpp; ++b) {
                ASSERT_EQ(block[k * 16 * bpp + b], pixels[source + b])
                    << "rectangle (" << sample.column << ", " << sample.row << ") block row " << k << " byte " << b;
            }
        }
        for (size_t b = 256 * bpp; b < kSampleBlockBytes; ++b) ASSERT_EQ(block[b], 0) << "byte " << b;
    }
}

TEST_F(SamplerTest, BlocksHoldBottomUpRowsThenZeros) {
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
    for (int b = 0; b < kSampleBlockBytes; ++b) ASSERT_NE(picture->samples[0].block[b], 255);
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
