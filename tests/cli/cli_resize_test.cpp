// The size options through the tool: the sides written and the "scaled"
// member of --json for each, a picture never enlarged without --upscale,
// and a decoded JPEG of other sides than asked for never written. (The
// pixels themselves are held to ImageMagick's in tests/oracles.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "picture/decoded_image.h"
#include "picture/image_reader.h"
#include "picture/picture.h"
#include "picture/resample.h"
#include "ratecontrol/jpeg_encoder.h"
#include "ratecontrol/shrink_to_fit.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/corpus_file.h"
#include "tests/support/fake_display.h"
#include "tests/support/full_search.h"

namespace tarnwell::cli {
namespace {

using test::ReadFile;

TEST(CliResize, EachSizeOptionGivesItsSidesAndSaysScaled) {
    test::TempDir dir;
    const std::string in = dir.File("wide.bmp"), out = dir.File("out.jpg");
    test::WriteFile(in, test::BuildBitmap(test::BitmapRecipe{.width = 500, .height = 375, .bitCount = 24, .clrUsed = 0}));
    // The other side by hand: 375 x 333 / 500 = 249.75, 375 / 2 = 187.5 (up), 500 x 600 / 375 = 800.
    const struct {
        std::vector<std::string> options;
        int width, height;
        bool scaled;
    } cases[] = {
        {{"--max-side", "333"}, 333, 250, true},
        {{"--resize", "100x100"}, 100, 75, true},
        {{"--resize", "x30"}, 40, 30, true},
        {{"--resize", "499x"}, 499, 374, true},  // 374.25
        {{"--scale", "50%"}, 250, 188, true},
        {{"--max-side", "500"}, 500, 375, false},
        {{"--max-side", "4000"}, 500, 375, false},
        {{"--resize", "x600"}, 500, 375, false},
        {{"--scale", "100"}, 500, 375, false},
        {{"--resize", "x600", "--upscale"}, 800, 600, true},
        {{"--scale", "120%", "--upscale"}, 600, 450, true},
        {{}, 500, 375, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = {"encode", in, "-q", "80", "--json", "--force", "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult r = RunCliIn(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"width\": " + std::to_string(c.width) + ", \"height\": " + std::to_string(c.height) +
                             ", \"scaled\": " + (c.scaled ? "true" : "false")),
                  std::string::npos)
            << r.out;
        const std::vector<uint8_t> file = ReadFile(out);
        DecodedImage image;
        ASSERT_TRUE(ReadImage(file.data(), file.size(), ReadRequest{}, &image).ok);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
}

// --min-quality: a picture whose highest fitting quality is high enough is
// coded at its own size; one whose is not is shrunk to sides at which the
// file at that quality fits, and says so; a dry run names the same.
TEST(CliResize, MinQualityShrinksOnlyWhatCannotKeepItsQuality) {
    test::TempDir dir;
    const std::string in = dir.File("busy.bmp"), out = dir.File("out.jpg");
    test::BitmapRecipe recipe{.width = 320, .height = 200, .bitCount = 24, .clrUsed = 0};
    recipe.pixel = [](size_t k) { return static_cast<uint8_t>((k * 7919) % 251 + (k / 960) % 5); };
    test::WriteFile(in, test::BuildBitmap(recipe));
    struct Case {
        const char* kbytes;
        bool shrinks;
    };
    for (const Case& c : {Case{"400", false}, Case{"12", true}}) {
        SCOPED_TRACE(c.kbytes);
        const CliResult r = RunCliIn(dir, {"encode", in, "--max-size", c.kbytes, "--min-quality", "60", "--json", "--force",
                                       "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<uint8_t> file = ReadFile(out);
        EXPECT_LE(file.size(), std::stoul(c.kbytes) * 1024);
        DecodedImage image;
        ASSERT_TRUE(ReadImage(file.data(), file.size(), ReadRequest{}, &image).ok);
        EXPECT_EQ(image.width < 320, c.shrinks);
        EXPECT_NE(r.out.find("\"width\": " + std::to_string(image.width) + ", \"height\": " +
                             std::to_string(image.height) + ", \"scaled\": " + (c.shrinks ? "true" : "false")),
                  std::string::npos)
            << r.out;
        const size_t at = r.out.find("\"quality\": ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_GE(std::stoi(r.out.substr(at + 11)), 60);
        if (c.shrinks) {
            EXPECT_EQ(image.width % 16, 0);
            const CliResult dry = RunCliIn(dir, {"encode", in, "--max-size", c.kbytes, "--min-quality", "60", "--dry-run",
                                             "-o", dir.File("planned.jpg")});
            EXPECT_NE(dry.out.find("shrunk to " + std::to_string(image.width) + " x " + std::to_string(image.height)),
                      std::string::npos)
                << dry.out;
        }
    }
}

// The full search over a JPEG's candidates, as the tool defines them: each
// longest side that is a multiple of 16 below the file's own, from the top
// down, resampled from the file decoded at half its sides when the side is
// no larger than that decode, else from the file decoded whole, and coded at
// `minQuality`; the first that fits, at the highest quality that fits there.
struct JpegAnswer {
    int32_t width = 0, height = 0;
    int quality = -1;
};
JpegAnswer FullSearchOfJpeg(const std::vector<uint8_t>& jpeg, int64_t limit, int minQuality) {
    DecodedImage whole, half;
    ReadRequest halfRequest;
    halfRequest.size.percent = 50;
    EXPECT_TRUE(ReadImage(jpeg.data(), jpeg.size(), ReadRequest{}, &whole).ok);
    EXPECT_TRUE(ReadImage(jpeg.data(), jpeg.size(), halfRequest, &half).ok);
    const int32_t longest = std::max(whole.width, whole.height);
    for (int32_t side = (longest - 1) / 16 * 16; side >= 16; side -= 16) {
        const DecodedImage& from = side <= std::max(half.width, half.height) ? half : whole;
        BITMAPINFOHEADER header = CoderHeader(from);
        ShrunkSides(whole.width, whole.height, side, &header.biWidth, &header.biHeight);
        std::vector<uint8_t> resized, file;
        EXPECT_TRUE(ResamplePixels(from.pixels.get(), from.width, from.height, from.components, header.biWidth,
                                   header.biHeight, &resized));
        if (EncodeBitmapToBuffer(header, resized.data(), minQuality, &file) > limit) continue;
        return {header.biWidth, header.biHeight, test::FullSearchQuality(header, resized.data(), limit)};
    }
    return {};
}

// --min-quality on a JPEG: read at half its sides first, and again whole
// only when a candidate above the half may fit; the answer in every case the
// full search's, and a picture whose own size keeps the quality not shrunk.
TEST(CliResize, MinQualityOnAJpegFindsWhatAFullSearchFinds) {
    test::TempDir dir;
    const std::string in = dir.File("photo.jpg"), out = dir.File("out.jpg");
    test::FakeDisplay display;
    Picture photo(test::CorpusFile("astronaut_512_c24.bmp").c_str(), 0, display);
    ASSERT_TRUE(photo.HasPixels());
    BITMAPINFOHEADER header = photo.infoHeader;
    header.biHeight = 384;  // a 512 x 384 photo, its bottom rows
    std::vector<uint8_t> jpeg, at70;
    ASSERT_GT(EncodeBitmapToBuffer(header, photo.pixels.get(), 92, &jpeg), 0);
    test::WriteFile(in, jpeg);
    const int64_t own = EncodeBitmapToBuffer(header, photo.pixels.get(), 70, &at70);
    // Below half the side, above it, and the photo's own size.
    for (const int64_t limit : {own / 7, own / 5, own / 2, own * 2}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const std::string kbytes = std::to_string(limit / 1024);
        const CliResult r = RunCliIn(dir, {"encode", in, "--max-size", kbytes, "--min-quality", "70", "--json",
                                           "--force", "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<uint8_t> file = ReadFile(out);
        DecodedImage image;
        ASSERT_TRUE(ReadImage(file.data(), file.size(), ReadRequest{}, &image).ok);
        const size_t at = r.out.find("\"quality\": ");
        ASSERT_NE(at, std::string::npos);
        const int quality = std::stoi(r.out.substr(at + 11));
        if (limit > own) {
            DecodedImage whole;
            ASSERT_TRUE(ReadImage(jpeg.data(), jpeg.size(), ReadRequest{}, &whole).ok);
            EXPECT_EQ(image.width, 512);
            EXPECT_EQ(quality, test::FullSearchQuality(CoderHeader(whole), whole.pixels.get(), (limit / 1024) * 1024));
            continue;
        }
        const JpegAnswer expected = FullSearchOfJpeg(jpeg, (limit / 1024) * 1024, 70);
        EXPECT_EQ(image.width, expected.width);
        EXPECT_EQ(image.height, expected.height);
        EXPECT_EQ(quality, expected.quality);
        EXPECT_LE(file.size(), static_cast<size_t>(limit / 1024 * 1024));
    }
}

}  // namespace
}  // namespace tarnwell::cli
