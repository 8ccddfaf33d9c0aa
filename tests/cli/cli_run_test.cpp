// The tool run as a function on files in a fresh directory: batches, output
// names, refusals, exit statuses and the three encode modes.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "cli/json_text.h"
#include "ratecontrol/jpeg_encoder.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::cli {
namespace {

using test::BitmapRecipe;
using test::BuildBitmap;
using test::FileExists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct Result {
    int status;
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

class CliRunTest : public ::testing::Test {
protected:
    Result Run(const std::vector<std::string>& args) {
        const std::string outPath = dir.File("stdout.txt"), errPath = dir.File("stderr.txt");
        std::FILE* out = std::fopen(outPath.c_str(), "wb");
        std::FILE* err = std::fopen(errPath.c_str(), "wb");
        const int status = RunCli(args, out, err);
        std::fclose(out);
        std::fclose(err);
        return {status, Slurp(outPath), Slurp(errPath)};
    }
    // A textured square picture written as `name`.
    std::string Picture(const std::string& name, int side = 64, uint16_t bits = 8) {
        BitmapRecipe recipe{.width = side, .height = side, .bitCount = bits, .clrUsed = bits == 8 ? 256u : 0u};
        recipe.pixel = [side](size_t k) {
            const size_t x = k % static_cast<size_t>(side), y = k / static_cast<size_t>(side);
            return static_cast<uint8_t>(x * 5 + y * 3 + ((x * y) % 23) * 7);
        };
        const std::string path = dir.File(name);
        WriteFile(path, BuildBitmap(recipe));
        return path;
    }
    static BITMAPINFOHEADER Header(int side, uint16_t bits) {
        return BITMAPINFOHEADER{.biSize = 40, .biWidth = side, .biHeight = side, .biPlanes = 1, .biBitCount = bits};
    }
    TempDir dir;
};

TEST_F(CliRunTest, BatchWritesBesideEachInputAndReportsFailuresApart) {
    const std::string a = Picture("a.bmp"), b = Picture("b.bmp", 48, 24);
    const std::string bad = dir.File("bad.bmp");
    WriteFile(bad, std::vector<uint8_t>(100, 'x'));
    const Result r = Run({"encode", a, bad, b, "-q", "75"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The file " + bad + " is not a valid Bitmap file"), std::string::npos) << r.err;
    EXPECT_TRUE(FileExists(dir.File("a.jpg")));
    EXPECT_TRUE(FileExists(dir.File("b.jpg")));
    EXPECT_FALSE(FileExists(dir.File("bad.jpg")));
    // Reports come in the order of the inputs.
    EXPECT_LT(r.out.find("a.jpg"), r.out.find("b.jpg"));
    EXPECT_EQ(Run({"encode", a, b, "-q", "75", "--force"}).status, 0);
}

TEST_F(CliRunTest, NeverReplacesAnInputOrAnExistingFileWithoutForce) {
    const std::string a = Picture("a.bmp");
    // A bitmap whose name ends in "jpg" would be its own default output.
    const std::string selfNamed = Picture("self.jpg");
    const std::vector<uint8_t> before = ReadFile(selfNamed);
    Result r = Run({"encode", selfNamed, "-q", "50", "--force"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(selfNamed), before);

    const std::vector<uint8_t> original = ReadFile(a);
    r = Run({"encode", a, "-q", "50", "-o", a, "--force"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(a), original);

    const std::string out = dir.File("a.jpg");
    WriteFile(out, {1, 2, 3});
    r = Run({"encode", a, "-q", "50"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("already exists"), std::string::npos);
    EXPECT_EQ(ReadFile(out), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Run({"encode", a, "-q", "50", "--force"}).status, 0);
    EXPECT_GT(ReadFile(out).size(), 3u);

    // Two inputs of one name go to one --out-dir file: only the first is written.
    std::filesystem::create_directory(dir.File("x"));
    std::filesystem::create_directory(dir.File("y"));
    std::filesystem::create_directory(dir.File("o"));
    const std::string first = Picture("x/p.bmp"), second = Picture("y/p.bmp", 32);
    r = Run({"encode", first, second, "-q", "50", "--out-dir", dir.File("o")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("already the output of " + first), std::string::npos) << r.err;
    EXPECT_TRUE(FileExists(dir.File("o/p.jpg")));
}

TEST_F(CliRunTest, MaxSizeWritesTheFileOfTheQualityFound) {
    const std::string a = Picture("a.bmp", 128), c = Picture("c.bmp", 64, 24);
    for (const auto& [input, side, bits] : {std::tuple{a, 128, uint16_t{8}}, std::tuple{c, 64, uint16_t{24}}}) {
        SCOPED_TRACE(input);
        const std::string out = dir.File("m.jpg");
        const Result r = Run({"encode", input, "--max-size", "4", "-o", out, "--json", "--force"});
        ASSERT_EQ(r.status, 0) << r.err;
        const size_t at = r.out.find("\"quality\": ");
        ASSERT_NE(at, std::string::npos);
        const int quality = std::stoi(r.out.substr(at + 11));
        const std::vector<uint8_t> written = ReadFile(out);
        std::vector<uint8_t> expected, higher;
        const std::vector<uint8_t> pixels = ReadFile(input);
        const uint8_t* data = pixels.data() + (pixels.size() - static_cast<size_t>(side * side * bits / 8));
        EncodeBitmapToBuffer(Header(side, bits), data, quality, &expected);
        EXPECT_EQ(written, expected);
        EXPECT_LE(written.size(), 4096u);
        if (quality < 100) {
            EncodeBitmapToBuffer(Header(side, bits), data, quality + 1, &higher);
            EXPECT_GT(higher.size(), 4096u);
        }
        EXPECT_NE(r.out.find("\"bytes\": " + std::to_string(written.size())), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"target\": 4096"), std::string::npos);
    }
    // Nothing fits in 1 KByte: say so, write nothing.
    const std::string big = Picture("big.bmp", 256);
    const Result r = Run({"encode", big, "--max-size", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no quality"), std::string::npos);
    EXPECT_FALSE(FileExists(dir.File("big.jpg")));
}

TEST_F(CliRunTest, BySizeWithASeedRepeats) {
    const std::string a = Picture("a.bmp", 128);
    const Result first = Run({"encode", a, "-s", "3", "--seed", "99", "-o", dir.File("1.jpg")});
    const Result second = Run({"encode", a, "-s", "3", "--seed", "99", "-o", dir.File("2.jpg")});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(ReadFile(dir.File("1.jpg")), ReadFile(dir.File("2.jpg")));
    EXPECT_NE(first.out.find("(quality "), std::string::npos);
    EXPECT_EQ(first.out.substr(first.out.find("(quality")), second.out.substr(second.out.find("(quality")));
}

TEST_F(CliRunTest, CurveListsTenPointsForGreyPicturesOnly) {
    const std::string a = Picture("a.bmp", 128), c = Picture("c.bmp", 32, 24);
    Result r = Run({"curve", a, "--seed", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int q = 10; q <= 100; q += 10) {
        char line[32];
        std::snprintf(line, sizeof line, "quality %3d ", q);
        EXPECT_NE(r.out.find(line), std::string::npos) << q;
    }
    r = Run({"curve", a, c, "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"predictedBytes\""), std::string::npos);
    EXPECT_NE(r.out.find("\"path\": " + JsonString(c) + ", \"error\""), std::string::npos) << r.out;
}

// -q measures no curve unless --predict asks for the predicted size, which
// colour pictures get from a curve of their own; --jobs changes nothing but
// the pace.
TEST_F(CliRunTest, QualityPredictsOnlyWhenAsked) {
    const std::string a = Picture("a.bmp", 128), c = Picture("c.bmp", 128, 24);
    const Result plain = Run({"encode", a, c, "-q", "60", "--out-dir", dir.File("."), "--force", "--json"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const size_t first = plain.out.find("\"predictedBytes\": null");
    ASSERT_NE(first, std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("\"predictedBytes\": null", first + 1), std::string::npos) << plain.out;
    const std::vector<uint8_t> grey = ReadFile(dir.File("a.jpg")), colour = ReadFile(dir.File("c.jpg"));
    const Result asked = Run({"encode", a, c, "-q", "60", "--predict", "--jobs", "1", "--out-dir", dir.File("."),
                              "--force", "--json"});
    ASSERT_EQ(asked.status, 0) << asked.err;
    EXPECT_EQ(asked.out.find("\"predictedBytes\": null"), std::string::npos) << asked.out;
    EXPECT_EQ(ReadFile(dir.File("a.jpg")), grey);
    EXPECT_EQ(ReadFile(dir.File("c.jpg")), colour);
}

TEST_F(CliRunTest, UsageErrorsExitTwo) {
    const Result r = Run({"encode", Picture("a.bmp"), "-q", "101"});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    EXPECT_EQ(Run({}).status, kExitUsage);
}

}  // namespace
}  // namespace tarnwell::cli
