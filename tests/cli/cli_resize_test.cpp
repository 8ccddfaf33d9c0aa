// The size options through the tool: the sides written and the "scaled"
// member of --json for each, a picture never enlarged without --upscale,
// and a decoded JPEG of other sides than asked for never written. (The
// pixels themselves are held to ImageMagick's in tests/oracles.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "picture/decoded_image.h"
#include "picture/image_reader.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::cli {
namespace {

using test::ReadFile;

struct Result {
    int status;
    std::string out, err;
};

Result RunTool(const test::TempDir& dir, const std::vector<std::string>& args) {
    const std::string outPath = dir.File("stdout.txt"), errPath = dir.File("stderr.txt");
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    std::FILE* err = std::fopen(errPath.c_str(), "wb");
    const int status = RunCli(args, out, err);
    std::fclose(out);
    std::fclose(err);
    const std::vector<uint8_t> o = ReadFile(outPath), e = ReadFile(errPath);
    return {status, std::string(o.begin(), o.end()), std::string(e.begin(), e.end())};
}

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
        const Result r = RunTool(dir, args);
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

}  // namespace
}  // namespace tarnwell::cli
