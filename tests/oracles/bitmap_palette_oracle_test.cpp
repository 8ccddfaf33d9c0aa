// The tool's BMP reader against Pillow and ImageMagick where it once parted
// from them: a grey table of 256 entries whose biClrUsed says 16, and a pixel
// offset past the end of the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "picture/image_reader.h"
#include "tests/oracles/tools.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Pillow's reading of `path` as grey bytes, top row first; empty when it refuses the file.
std::string PillowGrey(const std::string& path) {
    return Output(std::string(kPython) +
                  " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
                  "sys.stdout.buffer.write(im.convert(\"L\").tobytes() if im.mode == \"L\" else b\"not grey\")' " +
                  Quoted(path));
}

// Regression: an 8-bit BMP whose grey table holds 256 entries but whose
// biClrUsed says 16 came out almost black; Pillow reads it as the grey
// levels of its bytes, and so does the tool.
TEST(BitmapPaletteOracle, AGreyTableLongerThanBiClrUsedReadsAsPillowReadsIt) {
    TempDir dir;
    const std::string path = dir.File("grey16.bmp");
    WriteFile(path, BuildBitmap({.width = 24, .height = 8, .clrUsed = 16}));
    const std::string pillow = PillowGrey(path);
    ASSERT_EQ(pillow.size(), 24u * 8u) << pillow;
    const Bytes file = ReadFile(path);
    DecodedImage image;
    ASSERT_TRUE(ReadImage(file.data(), file.size(), ReadRequest{}, &image).ok);
    ASSERT_EQ(image.components, 1);
    for (int32_t y = 0; y < 8; ++y) {
        EXPECT_EQ(std::memcmp(image.TopRow(y), pillow.data() + 24 * y, 24), 0) << "row " << y;
    }
}

// Regression: a bfOffBits of 0xFFFFFFF0 was passed by and the bytes behind
// the palette coded; Pillow and ImageMagick refuse the file, and so does the tool.
TEST(BitmapPaletteOracle, APixelOffsetPastTheEndIsRefusedByAllThree) {
    TempDir dir;
    const std::string path = dir.File("past.bmp");
    Bytes file = BuildBitmap({.width = 16, .height = 16});
    const uint32_t offBits = 0xFFFFFFF0u;
    std::memcpy(&file[10], &offBits, 4);
    WriteFile(path, file);
    EXPECT_EQ(PillowGrey(path), "");
    EXPECT_FALSE(RunTool("convert " + Quoted(path) + " " + Quoted(dir.File("out.ppm"))));
    DecodedImage image;
    EXPECT_EQ(ReadImage(file.data(), file.size(), ReadRequest{}, &image).fault, ReadFault::kBmpPixelsPastEnd);
}

}  // namespace
}  // namespace tarnwell::test
