// The grid of a picture of any width and height: floor(w / 16) x floor(h / 16)
// whole rectangles, the count taken from that grid, and on a square picture
// exactly the square grid's selection.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "picture/decoded_image.h"
#include "picture/picture.h"
#include "ratecontrol/random.h"
#include "ratecontrol/sampler.h"
#include "tests/support/fake_display.h"

namespace tarnwell::test {
namespace {

DecodedImage Image(int32_t width, int32_t height, int components) {
    DecodedImage image;
    EXPECT_TRUE(AllocateImage(width, height, components, ReadRequest{}, &image).ok);
    const size_t n = image.RowBytes() * static_cast<size_t>(height);
    for (size_t k = 0; k < n; ++k) image.pixels[k] = static_cast<uint8_t>(k * 7 + k / 251);
    return image;
}

class SamplerGridTest : public ::testing::Test {
protected:
    void SetUp() override { SetSeedClock([] { return int64_t{1700000000}; }); }
    void TearDown() override { SetSeedClock(nullptr); }
    FakeDisplay display;
};

TEST(RectangleCount, OfAGridIsThePercentageOfColumnsTimesRows) {
    EXPECT_EQ(RectangleCount(15, 12, 7), 12);   // 12.6
    EXPECT_EQ(RectangleCount(29, 10, 10), 28);  // as the square grid: 28.999999999999996
    EXPECT_EQ(RectangleCount(100, 1, 4095), 4095);
    EXPECT_EQ(RectangleCount(100, 0, 50), 0);
    for (int32_t side : {1, 10, 16, 182}) EXPECT_EQ(RectangleCount(15, side, side), RectangleCount(15, side));
}

TEST(DrawGridCandidates, OnASquareGridDrawsWhatTheSquareDrawDraws) {
    for (int32_t side : {1, 3, 16, 200}) {
        std::vector<int32_t> square, grid;
        const int32_t count = RectangleCount(40, side);
        ASSERT_TRUE(DrawCandidates(side, count, 1700000000u, &square));
        ASSERT_TRUE(DrawGridCandidates(side, side, count, 1700000000u, &grid));
        EXPECT_EQ(grid, square) << side;
    }
    std::vector<int32_t> taken;
    EXPECT_FALSE(DrawGridCandidates(3, 5, 16, 1u, &taken));  // more than the 15 rectangles
}

TEST_F(SamplerGridTest, SamplesWholeRectanglesOfAnyWidthAndHeight) {
    struct Case {
        int32_t width, height;
        int components;
        int percent;
        int32_t count;
    };
    const Case cases[] = {
        {203, 117, 3, 15, 12},    // 12 x 7 grid: 12.6
        {127, 64, 1, 100, 28},    // 7 x 4
        {15, 400, 1, 100, 0},     // narrower than a rectangle
        {1000, 16, 3, 50, 31},    // 62 x 1
        {16, 16, 1, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        DecodedImage image = Image(c.width, c.height, c.components);
        const std::vector<uint8_t> pixels(image.pixels.get(), image.pixels.get() + image.RowBytes() * c.height);
        Picture picture(std::move(image), "grid", c.percent, display);
        picture.WaitForWorker();
        ASSERT_EQ(picture.sampleCount, c.count);
        std::set<std::pair<int32_t, int32_t>> distinct;
        const size_t stride = static_cast<size_t>(c.width) * c.components, rowBytes = 16u * c.components;
        for (const RectSample& s : picture.samples) {
            ASSERT_GE(s.column, 0);
            ASSERT_LT(s.column, c.width / 16);
            ASSERT_GE(s.row, 0);
            ASSERT_LT(s.row, c.height / 16);
            distinct.emplace(s.column, s.row);
            for (size_t k = 0; k < 16; ++k) {  // block row k is stored row 16 x row + k
                const uint8_t* source = pixels.data() + (16 * s.row + k) * stride + 16 * s.column * c.components;
                ASSERT_EQ(std::memcmp(s.block.get() + k * rowBytes, source, rowBytes), 0);
            }
        }
        EXPECT_EQ(distinct.size(), static_cast<size_t>(c.count));
        // A colour picture has no worker; a grey one's curve is measured from these.
        EXPECT_EQ(picture.curveBitsPerPixel != nullptr, c.components == 1);
    }
}

}  // namespace
}  // namespace tarnwell::test
