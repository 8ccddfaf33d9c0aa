// What the tool writes decodes with djpeg, the reference decoder, as a grey
// or colour picture of the input's side (native only: djpeg runs here).
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::cli {
namespace {

// The first line of djpeg's PNM output header: "P5\n" or "P6\n", then "W H".
std::string DecodedHeader(const std::string& jpeg) {
    const std::string command = "djpeg -pnm '" + jpeg + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    char magic[3] = {}, rest[64] = {};
    int width = 0, height = 0;
    const int got = std::fscanf(pipe, "%2s %d %d", magic, &width, &height);
    while (std::fread(rest, 1, sizeof rest, pipe) > 0) {
    }
    const int status = pclose(pipe);
    if (got != 3 || status != 0) return "";
    return std::string(magic) + " " + std::to_string(width) + " " + std::to_string(height);
}

TEST(CliOutput, DecodesAsGreyOrColourOfTheInputSide) {
    struct Case {
        uint16_t bits;
        std::vector<std::string> mode;
        const char* header;
    };
    const Case cases[] = {
        {8, {"-q", "0"}, "P5 48 48"},
        {8, {"-s", "2", "--seed", "4"}, "P5 48 48"},
        {8, {"--max-size", "2"}, "P5 48 48"},
        {24, {"-q", "100"}, "P6 48 48"},
        {24, {"--max-size", "3"}, "P6 48 48"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.mode));
        test::BitmapRecipe recipe{.width = 48, .height = 48, .bitCount = c.bits, .clrUsed = c.bits == 8 ? 256u : 0u};
        const std::string input = dir.File("in.bmp"), output = dir.File("out.jpg");
        test::WriteFile(input, test::BuildBitmap(recipe));
        std::vector<std::string> args = {"encode", input, "-o", output, "--force"};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        std::FILE* sink = std::fopen("/dev/null", "w");
        ASSERT_EQ(RunCli(args, sink, sink), 0);
        std::fclose(sink);
        EXPECT_EQ(DecodedHeader(output), c.header);
    }
}

// The real program in a shell pipeline: a BMP through stdin, the JPEG on
// stdout straight into djpeg, the report on stderr.
TEST(CliOutput, PipesABitmapThroughStdinToDjpeg) {
    test::TempDir dir;
    const std::string input = dir.File("in.bmp"), report = dir.File("report.txt");
    test::WriteFile(input, test::BuildBitmap({.width = 48, .height = 48, .bitCount = 24, .clrUsed = 0}));
    for (const char* mode : {"-q 80", "--max-size=2", "-s 3"}) {
        SCOPED_TRACE(mode);
        // djpeg refuses a stream that does not begin with the JPEG file itself.
        const std::string command = std::string("cat '") + input + "' | '" TARNWELL_CLI_PATH "' encode - " + mode +
                                    " -o - 2>'" + report + "' | djpeg -pnm";
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char magic[3] = {};
        const size_t got = std::fread(magic, 1, 2, pipe);
        while (std::fgetc(pipe) != EOF) {
        }
        EXPECT_EQ(pclose(pipe), 0);
        EXPECT_EQ(got, 2u);
        EXPECT_STREQ(magic, "P6");
        const std::vector<uint8_t> text = test::ReadFile(report);
        EXPECT_NE(std::string(text.begin(), text.end()).find("bytes written to standard output"), std::string::npos);
    }
}

}  // namespace
}  // namespace tarnwell::cli
#endif
