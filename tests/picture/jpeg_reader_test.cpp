// ReadJpegImage called directly, as the Preview window calls it, on our own
// codings: the layout of what it gives (bottom-up rows, blue first) and
// refusals of bytes that are no JPEG file, which no sniffing sorts out first.
#include "picture/jpeg_reader.h"

#include <gtest/gtest.h>

#include <vector>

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

TEST(JpegReader, RowsBottomUpAndBlueFirst) {
    const uint8_t red[3] = {0, 0, 255}, blue[3] = {255, 0, 0};  // blue, green, red
    const uint8_t dark[3] = {30, 30, 30}, light[3] = {220, 220, 220};
    struct Case {
        uint16_t bits;
        const uint8_t* top;
        const uint8_t* bottom;
    };
    for (const Case& c : {Case{24, red, blue}, Case{8, light, dark}}) {
        SCOPED_TRACE(c.bits);
        const int side = 32, bpp = c.bits / 8;
        const std::vector<uint8_t> pixels = TwoHalves(side, bpp, c.top, c.bottom);
        std::vector<uint8_t> file;
        ASSERT_GT(EncodeBitmapToBuffer(test::SquareHeader(side, c.bits), pixels.data(), 95, &file), 0);
        ReadRequest request;
        request.keepMetadata = false;
        DecodedImage decoded;
        const ReadResult read = ReadJpegImage(file.data(), file.size(), request, &decoded);
        ASSERT_TRUE(read.ok) << read.reason;
        EXPECT_EQ(decoded.width, side);
        EXPECT_EQ(decoded.height, side);
        EXPECT_EQ(decoded.components, bpp);
        // Away from the seam and the chroma blocks that straddle it, each half keeps its colour.
        for (int row : {2, side - 3}) {
            const uint8_t* expected = row < side / 2 ? c.bottom : c.top;
            const uint8_t* got = decoded.pixels.get() + static_cast<size_t>(row) * decoded.RowBytes() + 5 * bpp;
            for (int k = 0; k < bpp; ++k) EXPECT_NEAR(got[k], expected[k], 6) << "row " << row << " byte " << k;
        }
    }
}

TEST(JpegReader, RefusesWhatIsNotAJpegFile) {
    std::vector<uint8_t> file;
    const std::vector<uint8_t> pixels = test::NoisyPixels(16, 8);
    ASSERT_GT(EncodeBitmapToBuffer(test::SquareHeader(16, 8), pixels.data(), 75, &file), 0);
    const std::vector<uint8_t> noise = {0x42, 0x4D, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> headerOnly(file.begin(), file.begin() + 20);  // SOI, part of APP0
    const std::vector<uint8_t> empty;
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
    };
    for (const Case& c : {Case{"noise", &noise}, Case{"cut in its header", &headerOnly}, Case{"empty", &empty}}) {
        SCOPED_TRACE(c.name);
        DecodedImage decoded;
        const ReadResult read = ReadJpegImage(c.bytes->data(), c.bytes->size(), ReadRequest{}, &decoded);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.reason.rfind("damaged: ", 0), 0u) << read.reason;
        EXPECT_EQ(decoded.pixels, nullptr);
    }
}

}  // namespace
}  // namespace tarnwell
