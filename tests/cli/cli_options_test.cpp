#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <limits>

#include "cli/json_text.h"
#include "cli/output_name.h"

namespace tarnwell::cli {
namespace {

TEST(ParseCommandLine, AcceptsWhatTheUsageShows) {
    struct Case {
        std::vector<std::string> args;
        EncodeMode mode;
        int quality, kbytes;
        size_t inputs;
    };
    const Case cases[] = {
        {{"encode", "a.bmp", "-q", "0", "-o", "a.jpg"}, EncodeMode::kQuality, 0, -1, 1},
        {{"encode", "-q", "100", "a.bmp", "b.bmp"}, EncodeMode::kQuality, 100, -1, 2},
        {{"encode", "a.bmp", "-s", "25", "--seed", "7", "--sample-percent", "40"}, EncodeMode::kSize, -1, 25, 1},
        {{"encode", "a.bmp", "b.bmp", "--max-size", "10", "--out-dir", "d", "--force", "--json"},
         EncodeMode::kMaxSize, -1, 10, 2},
        {{"curve", "a.bmp", "--sample-percent", "100", "--json"}, EncodeMode::kQuality, -1, -1, 1},
        {{"info", "a.bmp", "b.bmp", "c.bmp"}, EncodeMode::kQuality, -1, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CliOptions options;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, &options, &error)) << error;
        EXPECT_EQ(options.mode, c.mode);
        EXPECT_EQ(options.quality, c.quality);
        EXPECT_EQ(options.kbytes, c.kbytes);
        EXPECT_EQ(options.inputs.size(), c.inputs);
    }
    CliOptions options;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"curve", "a.bmp", "--seed", "12", "--sample-percent", "1"}, &options, &error));
    EXPECT_EQ(options.seed, 12);
    EXPECT_EQ(options.samplePercent, 1);
    EXPECT_EQ(options.jobs, 0u);
    ASSERT_TRUE(ParseCommandLine({"encode", "a.bmp", "-q", "5", "--predict", "--jobs", "3"}, &options, &error));
    EXPECT_TRUE(options.predict);
    EXPECT_EQ(options.jobs, 3u);
    ASSERT_TRUE(ParseCommandLine({"info", "a.bmp", "--jobs", "1"}, &options, &error));
    EXPECT_EQ(options.jobs, 1u);
}

TEST(ParseCommandLine, RefusesUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"convert", "a.bmp"},
        {"encode", "a.bmp"},                                  // no mode
        {"encode", "a.bmp", "-q", "50", "-s", "20"},          // two modes
        {"encode", "a.bmp", "-q", "101"},
        {"encode", "a.bmp", "-q", "-1"},
        {"encode", "a.bmp", "-q", "5x"},
        {"encode", "a.bmp", "-q"},
        {"encode", "a.bmp", "-s", "0"},
        {"encode", "a.bmp", "--max-size", "-3"},
        {"encode", "a.bmp", "b.bmp", "-q", "5", "-o", "x.jpg"},
        {"encode", "a.bmp", "-q", "5", "-o", "x.jpg", "--out-dir", "d"},
        {"encode", "-q", "5"},                                // no input
        {"encode", "a.bmp", "-q", "5", "--bogus"},
        {"encode", "a.bmp", "-q", "5", "--sample-percent", "0"},
        {"curve", "a.bmp", "--sample-percent", "101"},
        {"curve", "a.bmp", "-q", "5"},                        // encode options only for encode
        {"info", "a.bmp", "--seed", "1"},
        {"info", ""},
        {"info", "a.bmp", "--jobs", "0"},
        {"encode", "a.bmp", "-q", "5", "--jobs"},
        {"encode", "a.bmp", "--max-size", "5", "--predict"},  // --predict goes with -q
        {"info", "a.bmp", "--predict"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        CliOptions options;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(args, &options, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(OutputPathFor, ReplacesTheLastThreeCharactersOrUsesTheDirectory) {
    struct Case {
        const char* input;
        const char* output;
        const char* outDir;
        std::string expected;
    };
    const Case cases[] = {
        {"pic.bmp", "", "", "pic.jpg"},
        {"dir/Pic.BMP", "", "", "dir/Pic.jpg"},
        {"archive.dib", "", "", "archive.jpg"},
        {"ab", "", "", "ab.jpg"},
        {"dir/pic.bmp", "", "out", "out/pic.jpg"},
        {"dir/pic.bmp", "", "out/", "out/pic.jpg"},
        {"dir/pic.bmp", "given.jpg", "", "given.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(OutputPathFor(c.input, c.output, c.outDir), c.expected);
    }
}

TEST(JsonString, EscapesWhatJsonRequires) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain.bmp", "\"plain.bmp\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\pics\\a.bmp", "\"C:\\\\pics\\\\a.bmp\""},
        {"tab\there\nline", "\"tab\\there\\nline\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json);
    EXPECT_EQ(JsonObject().Text("a", "x").Integer("n", int64_t{-3}).Number("f", std::numeric_limits<double>::quiet_NaN()).Integer("e", std::nullopt).Finish(),
              "{\"a\": \"x\", \"n\": -3, \"f\": null, \"e\": null}");
}

}  // namespace
}  // namespace tarnwell::cli
