// The coding options as the tool takes them: each reaches the coder (the
// file has the frame, sampling and tables asked for), --json names the
// coding, and --max-size finds the highest quality whose file of that coding
// fits.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "ratecontrol/jpeg_coding.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/full_search.h"
#include "tests/support/jpeg_segments.h"
#include "tests/support/test_pictures.h"

namespace tarnwell::cli {
namespace {

using test::ReadFile;
using test::TempDir;

struct ToolRun {
    int status = -1;
    std::string out, err;
};

ToolRun RunTool(const TempDir& dir, const std::vector<std::string>& args) {
    const std::string outPath = dir.File("stdout.txt"), errPath = dir.File("stderr.txt");
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    std::FILE* err = std::fopen(errPath.c_str(), "wb");
    ToolRun run;
    run.status = RunCli(args, out, err);
    std::fclose(out);
    std::fclose(err);
    const std::vector<uint8_t> o = ReadFile(outPath), e = ReadFile(errPath);
    run.out.assign(o.begin(), o.end());
    run.err.assign(e.begin(), e.end());
    return run;
}

// The bytes and the header of a textured picture written as `name`.
struct Input {
    std::string path;
    BITMAPINFOHEADER header;
    std::vector<uint8_t> pixels;
};

Input Write(const TempDir& dir, const std::string& name, int side, uint16_t bits) {
    const test::BitmapRecipe recipe = test::TexturedRecipe(side, bits);
    Input input{dir.File(name), test::SquareHeader(side, bits), test::BitmapPixels(recipe)};
    test::WriteFile(input.path, test::BuildBitmap(recipe));
    return input;
}

TEST(CliCoding, ParsesIntoOneRecord) {
    CliOptions options;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"encode", "a.bmp", "--optimize", "--sample=1x1"}, &options, &error)) << error;
    EXPECT_EQ(options.coding, (JpegCoding{.optimize = true, .sampling = ChromaSampling::k1x1}));
    ASSERT_TRUE(ParseCommandLine({"encode", "a.bmp", "--progressive", "--sample", "2x1"}, &options, &error));
    EXPECT_EQ(options.coding, (JpegCoding{.progressive = true, .sampling = ChromaSampling::k2x1}));
    ASSERT_TRUE(ParseCommandLine({"encode", "a.bmp"}, &options, &error));
    EXPECT_TRUE(options.coding.IsDefault());
}

// Guards against an option that is parsed but not passed on to the coder, or
// a JSON member that names another coding than the file's.
TEST(CliCoding, EachOptionReachesTheFileAndTheJson) {
    TempDir dir;
    const Input colour = Write(dir, "c.bmp", 40, 24), grey = Write(dir, "g.bmp", 40, 8);
    const struct {
        std::vector<std::string> options;
        int frame;       // 0xC0 baseline, 0xC2 progressive
        int lumaFactor;  // the SOF's h << 4 | v of the first component, colour
        const char* coding;
    } cases[] = {
        {{}, 0xC0, 0x22, "baseline"},
        {{"--optimize"}, 0xC0, 0x22, "optimized"},
        {{"--progressive"}, 0xC2, 0x22, "progressive"},
        {{"--sample", "2x1"}, 0xC0, 0x21, "baseline"},
        {{"--optimize", "--sample=1x1"}, 0xC0, 0x11, "optimized"},
        {{"--progressive", "--sample", "1x1"}, 0xC2, 0x11, "progressive"},
    };
    for (const auto& c : cases) {
        for (const Input* input : {&colour, &grey}) {
            const bool isGrey = input == &grey;
            SCOPED_TRACE(testing::PrintToString(c.options) + (isGrey ? " grey" : " colour"));
            const std::string out = dir.File("out.jpg");
            std::vector<std::string> args = {"encode", input->path, "-q", "80", "-o", out, "--force", "--json"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const ToolRun run = RunTool(dir, args);
            ASSERT_EQ(run.status, 0) << run.err;
            const std::vector<uint8_t> file = ReadFile(out);
            const test::JpegLayout layout = test::ReadJpegLayout(file);
            bool hasFrame = false;
            for (const int marker : layout.markers) hasFrame = hasFrame || marker == c.frame;
            EXPECT_TRUE(hasFrame);
            if (c.frame == 0xC0 && !isGrey) {
                ASSERT_EQ(layout.components.size(), 3u);
                EXPECT_EQ(layout.components[0].h << 4 | layout.components[0].v, c.lumaFactor);
            }
            EXPECT_NE(run.out.find(std::string("\"coding\": \"") + c.coding + "\""), std::string::npos) << run.out;
            const std::string sampling = isGrey ? "null" : "\"" + std::string(1, static_cast<char>('0' + (c.lumaFactor >> 4))) +
                                                               "x" + std::string(1, static_cast<char>('0' + (c.lumaFactor & 15))) + "\"";
            EXPECT_NE(run.out.find("\"sampling\": " + sampling), std::string::npos) << run.out;
        }
    }
}

// Guards against --max-size searching the default coding's sizes for a file
// coded otherwise: the quality is the full search's for that coding, and the
// file fits.
TEST(CliCoding, MaxSizeFitsTheFileAsItIsCoded) {
    TempDir dir;
    const Input colour = Write(dir, "c.bmp", 96, 24), grey = Write(dir, "g.bmp", 96, 8);
    const struct {
        std::vector<std::string> options;
        JpegCoding coding;
    } cases[] = {
        {{"--optimize"}, {.optimize = true}},
        {{"--progressive"}, {.progressive = true}},
        {{"--sample", "1x1"}, {.sampling = ChromaSampling::k1x1}},
    };
    for (const auto& c : cases) {
        for (const Input* input : {&colour, &grey}) {
            SCOPED_TRACE(testing::PrintToString(c.options) + " " + input->path);
            const std::string out = dir.File("out.jpg");
            std::vector<std::string> args = {"encode", input->path, "--max-size", "6", "-o", out, "--force", "--json"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const ToolRun run = RunTool(dir, args);
            ASSERT_EQ(run.status, 0) << run.err;
            const int expected = test::FullSearchQuality(input->header, input->pixels.data(), 6 * 1024, c.coding);
            EXPECT_NE(run.out.find("\"quality\": " + std::to_string(expected) + ","), std::string::npos) << run.out;
            EXPECT_LE(ReadFile(out).size(), 6u * 1024);
        }
    }
}

// A colour picture has no rate curve: -s finds the highest quality whose file
// fits, and with a coding switch that is the file coded that way (4:4:4
// takes more bytes than the default's search allows for).
TEST(CliCoding, SizeOfAColourPictureSearchesTheFileAsItIsCoded) {
    TempDir dir;
    const Input colour = Write(dir, "c.bmp", 96, 24);
    for (const JpegCoding& coding : {JpegCoding{.sampling = ChromaSampling::k1x1}, JpegCoding{.progressive = true}}) {
        SCOPED_TRACE(CodingName(coding) + std::string(" ") + SamplingName(coding.sampling));
        const std::string out = dir.File("out.jpg");
        std::vector<std::string> args = {"encode", colour.path, "-s", "6", "-o", out, "--force", "--json",
                                         "--sample", SamplingName(coding.sampling)};
        if (coding.progressive) args.push_back("--progressive");
        const ToolRun run = RunTool(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const int expected = test::FullSearchQuality(colour.header, colour.pixels.data(), 6 * 1024, coding);
        EXPECT_NE(run.out.find("\"quality\": " + std::to_string(expected) + ","), std::string::npos) << run.out;
        EXPECT_LE(ReadFile(out).size(), 6u * 1024);
    }
}

}  // namespace
}  // namespace tarnwell::cli
