// What WriteJpegFile writes, checked with libjpeg-turbo's own tools: djpeg
// decodes every file to the picture's size and colour, and the entropy-coded
// data equals what cjpeg writes for the same picture and settings.
#include <gtest/gtest.h>

#include <sstream>

#include "ratecontrol/jpeg_encoder.h"
#include "workspace/encode_to_file.h"
#include "tests/oracles/tools.h"
#include "tests/support/jpeg_segments.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::test {
namespace {

const char* const kCorpus[] = {"text_160_g8.bmp", "coins_296_g8.bmp", "camera_360_g8.bmp",
                               "astronaut_200_c24.bmp", "coffee_400_c24.bmp"};
// libjpeg takes quality 0 as 1, leaves the standard tables unscaled at 50 and makes every step 1
// at 100. At 99 the scale is 2%, so the largest entry, 121, becomes (121 * 2 + 50) / 100 = 2.
const int kQualities[] = {0, 1, 50, 99, 100};

struct PnmHeader {
    std::string magic;
    int width = 0, height = 0;
};

// Reads only the text at the start of djpeg's output. If there is none, magic stays empty and the
// sides 0, which fails the caller's comparisons.
PnmHeader DecodedHeader(const std::string& jpeg) {
    std::istringstream in(Output("djpeg -pnm " + Quoted(jpeg)));
    PnmHeader h;
    in >> h.magic >> h.width >> h.height;
    return h;
}

TEST(JpegOracles, DjpegDecodesToTheRightSizeAndComponents) {
    TempDir dir;
    const std::string out = dir.File("out.jpg");
    for (const char* name : kCorpus) {
        LoadedPicture loaded(CorpusFile(name));
        const Picture& p = *loaded.picture;
        ASSERT_NE(p.pixels, nullptr) << name;
        for (int quality : kQualities) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(quality));
            ASSERT_GT(WriteJpegFile(out.c_str(), p.infoHeader, p.pixels.get(), quality), 0);
            const PnmHeader decoded = DecodedHeader(out);
            EXPECT_EQ(decoded.magic, p.bytesPerPixel == 1 ? "P5" : "P6");
            EXPECT_EQ(decoded.width, p.infoHeader.biWidth);
            EXPECT_EQ(decoded.height, p.infoHeader.biHeight);
            const JpegLayout layout = ReadJpegLayout(ReadFile(out));
            ASSERT_TRUE(layout.valid);
            // The decoded size says nothing about the quality used; the quantization tables do.
            EXPECT_EQ(layout.quantTables[0], ScaledAnnexKTable(false, quality));
            // A grey picture has no chroma, so its second table is not compared.
            if (p.bytesPerPixel == 3) {
                EXPECT_EQ(layout.quantTables[1], ScaledAnnexKTable(true, quality));
            }
        }
    }
}

TEST(JpegOracles, EntropyCodedDataEqualsCjpeg) {
    TempDir dir;
    const std::string ours = dir.File("ours.jpg"), theirs = dir.File("theirs.jpg");
    for (const char* name : kCorpus) {
        const std::string path = CorpusFile(name);
        LoadedPicture loaded(path);
        const Picture& p = *loaded.picture;
        ASSERT_NE(p.pixels, nullptr) << name;
        for (int quality : kQualities) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(quality));
            ASSERT_GT(WriteJpegFile(ours.c_str(), p.infoHeader, p.pixels.get(), quality), 0);
            // Matches cjpeg to our coder: one component for 8-bit pictures, chroma halved in both
            // directions for 24-bit ones.
            const std::string settings = p.bytesPerPixel == 1 ? " -grayscale" : " -sample 2x2";
            // -baseline caps table entries at 255. At quality 1 the scale is 5000%, so an entry of
            // 16 would otherwise become 800.
            ASSERT_TRUE(RunTool("cjpeg -baseline -quality " + std::to_string(quality) + settings + " -outfile " +
                            Quoted(theirs) + " " + Quoted(path)));
            const JpegLayout a = ReadJpegLayout(ReadFile(ours)), b = ReadJpegLayout(ReadFile(theirs));
            ASSERT_TRUE(a.valid && b.valid);
            // Two empty scans would compare equal below, so an empty one has to fail here.
            EXPECT_FALSE(a.scan.empty());
            EXPECT_EQ(a.quantTables, b.quantTables);
            EXPECT_TRUE(a.scan == b.scan) << "scan data differs: " << a.scan.size() << " vs " << b.scan.size() << " bytes";
        }
    }
}

// The colour table plays no part in coding: each 8-bit pixel's byte is its
// grey level, whatever colour the table gives it.
TEST(JpegOracles, EightBitPixelsAreCodedAsTheirGreyLevels) {
    TempDir dir;
    const int side = 32;
    BitmapRecipe recipe{.width = side, .height = side};
    // Column times 8 plus a small row term: at most 31 * 8 + 6 = 254, so the byte never wraps.
    // Rows of 32 bytes are a multiple of 4 and need no padding.
    recipe.pixel = [](size_t k) { return static_cast<uint8_t>((k % 32) * 8 + (k / 32) % 7); };
    std::vector<uint8_t> file = BuildBitmap(recipe);
    // The table starts behind the 14 + 40 header bytes, four bytes an entry in the order blue,
    // green, red, reserved.
    for (int i = 0; i < 256; ++i) {  // a red ramp: blue and green 0
        file[54 + 4 * static_cast<size_t>(i)] = 0;
        file[54 + 4 * static_cast<size_t>(i) + 1] = 0;
        // Falls as the index rises, so using the table would show: pixel byte 0 would be pure red,
        // a grey level of about 76 instead of 0.
        file[54 + 4 * static_cast<size_t>(i) + 2] = static_cast<uint8_t>(255 - i);
    }
    const std::string bmp = dir.File("red.bmp");
    WriteFile(bmp, file);
    // The same bytes as a top-down grey PGM.
    const std::vector<uint8_t> pixels = BitmapPixels(recipe);
    std::string pgm = "P5\n32 32\n255\n";
    // A bitmap stores its bottom row first and a PGM its top row, so the copy starts at row 31,
    // byte 992.
    for (int row = side - 1; row >= 0; --row) {
        pgm.append(reinterpret_cast<const char*>(pixels.data()) + row * side, side);
    }
    const std::string pgmPath = dir.File("grey.pgm");
    WriteFile(pgmPath, std::vector<uint8_t>(pgm.begin(), pgm.end()));

    LoadedPicture loaded(bmp);
    const std::string ours = dir.File("ours.jpg"), theirs = dir.File("theirs.jpg");
    ASSERT_GT(WriteJpegFile(ours.c_str(), loaded.picture->infoHeader, loaded.picture->pixels.get(), 75), 0);
    // cjpeg gets the PGM and not red.bmp, since from the bitmap it would look the pixels up in the
    // red table.
    ASSERT_TRUE(RunTool("cjpeg -baseline -quality 75 -grayscale -outfile " + Quoted(theirs) + " " + Quoted(pgmPath)));
    EXPECT_EQ(ReadJpegLayout(ReadFile(ours)).scan, ReadJpegLayout(ReadFile(theirs)).scan);
}

}  // namespace
}  // namespace tarnwell::test
