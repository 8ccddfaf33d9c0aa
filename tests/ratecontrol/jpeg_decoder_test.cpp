// DecodeJpeg on our own codings: the layout of what it gives (bottom-up rows,
// padded to four bytes, blue first) and refusals of what is not a JPEG file.
#include "ratecontrol/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ratecontrol/jpeg_encoder.h"
#include "tests/support/test_pictures.h"

namespace tarnwell {
namespace {

// A picture whose top half is one colour and bottom half another (bytes in
// the bitmap's order: bottom row first, blue first).
std::vector<uint8_t> TwoHalves(int side, int bytesPerPixel, const uint8_t top[3], const uint8_t bottom[3]) {
    std::vector<uint8_t> pixels(static_cast<size_t>(side * side * bytesPerPixel));
    for (int row = 0; row < side; ++row) {
        const uint8_t* colour = row < side / 2 ? bottom : top;
        for (int x = 0; x < side; ++x) {
            for (int c = 0; c < bytesPerPixel; ++c) pixels[static_cast<size_t>((row * side + x) * bytesPerPixel + c)] = colour[c];
        }
    }
    return pixels;
}

TEST(DecodeJpeg, RowsBottomUpAndBlueFirst) {
    const uint8_t red[3] = {0, 0, 255}, blue[3] = {255, 0, 0};  // blue, green, red
    const uint8_t dark[3] = {30, 30, 30}, light[3] = {220, 220, 220};
    struct Case {
        uint16_t bits;
        const uint8_t* top;
        const uint8_t* bottom;
    };
    for (const Case& c : {Case{24, red, blue}, Case{8, light, dark}}) {
        const int side = 32, bpp = c.bits / 8;
        const std::vector<uint8_t> pixels = TwoHalves(side, bpp, c.top, c.bottom);
        std::vector<uint8_t> file;
        ASSERT_GT(EncodeBitmapToBuffer(test::SquareHeader(side, c.bits), pixels.data(), 95, &file), 0);
        const DecodedPicture decoded = DecodeJpeg(file.data(), file.size());
        ASSERT_TRUE(decoded.ok()) << c.bits;
        EXPECT_EQ(decoded.width, side);
        EXPECT_EQ(decoded.height, side);
        EXPECT_EQ(decoded.bytesPerPixel, bpp);
        EXPECT_EQ(decoded.stride, side * bpp);
        // Away from the seam and the chroma blocks that straddle it, each half keeps its colour.
        for (int row : {2, side - 3}) {
            const uint8_t* expected = row < side / 2 ? c.bottom : c.top;
            const uint8_t* got = decoded.pixels.data() + static_cast<size_t>(row * decoded.stride + 5 * bpp);
            for (int k = 0; k < bpp; ++k) EXPECT_NEAR(got[k], expected[k], 6) << c.bits << " row " << row << " byte " << k;
        }
    }
}

TEST(DecodeJpeg, PadsRowsToFourBytes) {
    // A 10-pixel-wide colour file: 30 bytes of pixels, 32 to a row.
    std::vector<uint8_t> pixels(10 * 10 * 3, 128);
    BITMAPINFOHEADER header = test::SquareHeader(10, 24);
    std::vector<uint8_t> file;
    ASSERT_GT(EncodeBitmapToBuffer(header, pixels.data(), 75, &file), 0);
    const DecodedPicture decoded = DecodeJpeg(file.data(), file.size());
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.stride, 32);
    EXPECT_EQ(decoded.pixels.size(), 320u);
}

TEST(DecodeJpeg, RefusesWhatIsNotAJpegFile) {
    std::vector<uint8_t> file;
    const std::vector<uint8_t> pixels = test::NoisyPixels(16, 8);
    ASSERT_GT(EncodeBitmapToBuffer(test::SquareHeader(16, 8), pixels.data(), 75, &file), 0);
    const std::vector<uint8_t> noise = {0x42, 0x4D, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> headerOnly(file.begin(), file.begin() + 20);  // SOI, part of APP0
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
    };
    for (const Case& c : {Case{"noise", &noise}, Case{"cut in its header", &headerOnly}}) {
        const DecodedPicture decoded = DecodeJpeg(c.bytes->data(), c.bytes->size());
        EXPECT_FALSE(decoded.ok()) << c.name;
        EXPECT_TRUE(decoded.pixels.empty()) << c.name;
    }
    EXPECT_FALSE(DecodeJpeg(nullptr, 0).ok());
}

}  // namespace
}  // namespace tarnwell
