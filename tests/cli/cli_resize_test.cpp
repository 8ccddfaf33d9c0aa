// The size options through the tool: the sides written and the "scaled"
// member of --json for each, a picture never enlarged without --upscale,
// and a decoded JPEG of other sides than asked for never written. (The
// pixels themselves are held to ImageMagick's in tests/oracles.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "picture/decoded_image.h"
#include "picture/image_reader.h"
#include "picture/picture.h"
#include "ratecontrol/jpeg_encoder.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/corpus_file.h"
#include "tests/support/fake_display.h"
#include "tests/support/full_search.h"
#include "tests/support/jpeg_full_search.h"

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

// --min-quality on a JPEG: each candidate made from the file decoded at the
// scale --max-side of its side decodes it at; the answer in every case the
// full search's, below half the sides and above, and its file the one that
// --max-side and -q of its side and quality write; a picture whose own size
// keeps the quality not shrunk.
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
    for (const int64_t limit : {own / 7, own / 5, own / 2, own * 3 / 4, own * 9 / 10, own * 2}) {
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
        const test::JpegAnswer expected = test::FullSearchOfJpeg(jpeg, (limit / 1024) * 1024, 70);
        EXPECT_EQ(image.width, expected.width);
        EXPECT_EQ(image.height, expected.height);
        EXPECT_EQ(quality, expected.quality);
        EXPECT_LE(file.size(), static_cast<size_t>(limit / 1024 * 1024));
        const std::string direct = dir.File("direct.jpg");
        const CliResult d = RunCliIn(dir, {"encode", in, "--max-side", std::to_string(std::max(image.width, image.height)),
                                           "-q", std::to_string(quality), "--force", "-o", direct});
        ASSERT_EQ(d.status, 0) << d.err;
        EXPECT_EQ(ReadFile(direct), file);
    }
}

}  // namespace
}  // namespace tarnwell::cli
