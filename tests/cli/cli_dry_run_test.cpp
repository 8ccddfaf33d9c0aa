// --dry-run --json against the run it plans: one outcome record makes both
// lines, so the plan names every member the run does.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/png_builder.h"

namespace tarnwell::cli {
namespace {

using Bytes = std::vector<uint8_t>;

class CliDryRunTest : public ::testing::Test {
protected:
    CliResult Run(const std::vector<std::string>& args) { return RunCliIn(dir, args); }
    // A busy `width` x `height` PNG, grey (colour type 0) or RGB (2).
    std::string Png(const std::string& name, uint32_t width, uint32_t height, uint8_t colorType) {
        const uint32_t channels = colorType == 2 ? 3 : 1;
        test::PngBytes raw;
        for (uint32_t y = 0; y < height; ++y) {
            raw.push_back(0);  // no filter
            for (uint32_t x = 0; x < width * channels; ++x) raw.push_back(static_cast<uint8_t>(x * 7 + y * 13 + (x * y) % 31));
        }
        const std::string path = dir.File(name);
        test::WriteFile(path, test::BuildPng(width, height, 8, colorType, test::Deflated(raw)));
        return path;
    }
    test::TempDir dir;
};

// The members of a JSON line, in order.
std::vector<std::string> Members(const std::string& line) {
    std::vector<std::string> names;
    const std::regex member("\"([A-Za-z]+)\": ");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), member); it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

// Regression: on a 40x24 PNG the dry run printed "side": 40 and no width or
// height, where the run prints "side": null, "width": 40, "height": 24.
TEST_F(CliDryRunTest, TheDryRunHasTheMembersOfTheRun) {
    const std::vector<std::vector<std::string>> modes = {{"-q", "60"}, {"-q", "60", "--predict"}, {"-s", "2"},
                                                         {"--max-size", "2"}};
    for (const auto& [name, colorType] : {std::pair{"grey.png", uint8_t{0}}, std::pair{"colour.png", uint8_t{2}}}) {
        const std::string in = Png(name, 40, 24, colorType);
        for (const std::vector<std::string>& mode : modes) {
            SCOPED_TRACE(testing::Message() << name << " " << mode[0]);
            std::vector<std::string> args = {"encode", in, "--json", "--force", "-o", dir.File("out.jpg")};
            args.insert(args.end(), mode.begin(), mode.end());
            std::vector<std::string> dry = args;
            dry.push_back("--dry-run");
            const CliResult planned = Run(dry);
            const CliResult done = Run(args);
            ASSERT_EQ(planned.status, 0) << planned.out;
            ASSERT_EQ(done.status, 0) << done.out;
            std::vector<std::string> expected = Members(done.out);
            ASSERT_FALSE(expected.empty()) << done.out;
            expected.push_back("dryRun");
            EXPECT_EQ(Members(planned.out), expected) << planned.out;
            EXPECT_NE(planned.out.find("\"side\": null, \"width\": 40, \"height\": 24"), std::string::npos)
                << planned.out;
            EXPECT_NE(planned.out.find("\"bytes\": null"), std::string::npos) << planned.out;
            EXPECT_NE(planned.out.find("\"dryRun\": true"), std::string::npos) << planned.out;
        }
    }
}

}  // namespace
}  // namespace tarnwell::cli
