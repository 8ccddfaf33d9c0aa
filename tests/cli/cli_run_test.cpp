// The tool run as a function on files in a fresh directory: batches, output
// names, refusals, exit statuses and the three encode modes.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/batch.h"
#include "cli/json_text.h"
#include "cli/option_table.h"
#include "files/file_path.h"
#include "ratecontrol/jpeg_encoder.h"
#include "resources/version.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/seed_clock.h"
#include "tests/support/test_pictures.h"
#include "tests/support/jpeg_segments.h"

namespace tarnwell::cli {
namespace {

using test::BitmapRecipe;
using test::BuildBitmap;
using test::FileExists;
using test::ReadFile;
using test::SquareHeader;
using test::TempDir;
using test::WriteFile;

// One run of the tool: its exit status and all it wrote to its two streams. The texts are copies
// taken after the run, so a Result stays good when a later Run overwrites the files behind it.
struct Result {
    int status;
    std::string out, err;
};

// The string is built from the byte range and not from a C string, so NUL bytes survive. That
// matters when the captured stdout is itself a JPEG file.
std::string Slurp(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// GoogleTest builds a new fixture for each test, so each test starts in its own directory. Within
// a test, inputs, outputs and the captured streams share that directory; a test that lists it has
// to leave out the stream files by name.
class CliRunTest : public ::testing::Test {
protected:
    // Runs the tool with `standardInput` as the bytes of its stdin.
    Result Run(const std::vector<std::string>& args, const std::vector<uint8_t>& standardInput = {}) {
        // The three names are the same on each call, so a second Run in a test replaces the
        // streams of the first.
        const std::string inPath = dir.File("stdin.bin"), outPath = dir.File("stdout.txt"),
                          errPath = dir.File("stderr.txt");
        // Written even when it is empty: the open for reading below needs the file to exist, and
        // input left by an earlier Run must not reach this one.
        WriteFile(inPath, standardInput);
        std::FILE* in = std::fopen(inPath.c_str(), "rb");
        std::FILE* out = std::fopen(outPath.c_str(), "wb");
        std::FILE* err = std::fopen(errPath.c_str(), "wb");
        const int status = RunCli(args, in, out, err);
        // The streams are closed before they are read back, because text still in a stdio buffer
        // would be missing from the Result.
        std::fclose(in);
        std::fclose(out);
        std::fclose(err);
        return {status, Slurp(outPath), Slurp(errPath)};
    }
    // A textured square picture written as `name`.
    std::string Picture(const std::string& name, int side = 64, uint16_t bits = 8) {
        // An 8-bit picture gets a full palette of 256 entries; at the other depths used here the
        // colour count is 0.
        BitmapRecipe recipe{.width = side, .height = side, .bitCount = bits, .clrUsed = bits == 8 ? 256u : 0u};
        // The index is split into column and row, and the product term breaks up the smooth ramp
        // so that the picture does not code to almost nothing. With side 64, index 130 is x = 2, y
        // = 2 and gives 10 + 6 + 4 * 7 = 44. Larger sums wrap at 256: index 4095 gives 595, stored
        // as 83. The side is captured by value because the recipe keeps the function.
        recipe.pixel = [side](size_t k) {
            const size_t x = k % static_cast<size_t>(side), y = k / static_cast<size_t>(side);
            return static_cast<uint8_t>(x * 5 + y * 3 + ((x * y) % 23) * 7);
        };
        const std::string path = dir.File(name);
        WriteFile(path, BuildBitmap(recipe));
        return path;
    }
    TempDir dir;
};

TEST_F(CliRunTest, BatchWritesBesideEachInputAndReportsFailuresApart) {
    const std::string a = Picture("a.bmp"), b = Picture("b.bmp", 48, 24);
    const std::string bad = dir.File("bad.bmp");
    WriteFile(bad, std::vector<uint8_t>(100, 'x'));
    const Result r = Run({"encode", a, bad, b, "-q", "75"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tarnwell: " + bad + ": not a picture Tarnwell reads (BMP, PNG, JPEG, PPM/PGM, TIFF, WebP, GIF)\n"), std::string::npos)
        << r.err;
    EXPECT_TRUE(FileExists(dir.File("a.jpg")));
    EXPECT_TRUE(FileExists(dir.File("b.jpg")));
    EXPECT_FALSE(FileExists(dir.File("bad.jpg")));
    // Reports come in the order of the inputs.
    EXPECT_LT(r.out.find("a.jpg"), r.out.find("b.jpg"));
    EXPECT_EQ(Run({"encode", a, b, "-q", "75", "--force"}).status, 0);
}

TEST_F(CliRunTest, NeverReplacesAnInputOrAnExistingFileWithoutForce) {
    const std::string a = Picture("a.bmp");
    // A picture whose name ends in "jpg" (a JPEG input, above all) would be
    // its own default output: it is refused, --force or not, unless a suffix
    // names another file.
    const std::string selfNamed = Picture("self.jpg");
    const std::vector<uint8_t> before = ReadFile(selfNamed);
    Result r = Run({"encode", selfNamed, "-q", "50", "--force"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("refusing to replace the input file " + selfNamed + " (-o, --out-dir or --suffix names another file)"),
              std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(selfNamed), before);
    r = Run({"encode", selfNamed, "-q", "50", "--suffix", "-small"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileExists(dir.File("self-small.jpg")));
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
    // The message names both inputs and which one writes the file.
    EXPECT_NE(r.err.find("tarnwell: " + WithNativeSeparators(dir.File("o/p.jpg")) + ": both " + first + " and " + second +
                         " would write it; " + first + " is written, " + second + " is not\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(FileExists(dir.File("o/p.jpg")));
}

// Regression: the "already exists" check ran only when the batch was
// planned, so a file made at an output name afterwards was replaced without
// --force. Here b.jpg appears once a's file is being written (its temporary
// file is there, or on Linux an unnamed file in the folder is open: a batch
// commits its files together at the end), while b is still coded.
TEST_F(CliRunTest, AFileThatAppearsDuringTheBatchIsKeptWithoutForce) {
    std::vector<std::string> inputs;
    for (const char* name : {"a.bmp", "b.bmp"}) {
        BitmapRecipe recipe = test::TexturedRecipe(512);
        const std::string path = dir.File(name);
        WriteFile(path, BuildBitmap(recipe));
        inputs.push_back(path);
    }
    const std::vector<uint8_t> planted = {7, 7, 7};
    std::thread planter([&] {
        auto writing = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                if (entry.path().extension() == ".tmp" || entry.path().filename() == "a.jpg") return true;
            }
#ifdef __linux__
            // An unnamed file shows in /proc as "FOLDER/#INODE (deleted)".
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
                const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
                if (target.rfind(dir.path() + "/#", 0) == 0) return true;
            }
#endif
            return false;
        };
        for (int i = 0; i < 20000 && !writing(); ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        WriteFile(dir.File("b.jpg"), planted);
    });
    const Result r = Run({"encode", inputs[0], inputs[1], "--max-size", "20", "--jobs", "1"});
    planter.join();
    EXPECT_EQ(r.status, kExitFailed) << r.err;
    EXPECT_NE(r.err.find("tarnwell: " + dir.File("b.jpg") + ": already exists (--force replaces it)\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(dir.File("b.jpg")), planted);
    EXPECT_GT(ReadFile(dir.File("a.jpg")).size(), 100u);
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
        EncodeBitmapToBuffer(SquareHeader(side, bits), data, quality, &expected);
        EXPECT_EQ(written, test::WithBitmapDensity(expected));
        EXPECT_LE(written.size(), 4096u);
        if (quality < 100) {
            EncodeBitmapToBuffer(SquareHeader(side, bits), data, quality + 1, &higher);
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
    // The two reports name different output files, so they are compared from \"(quality\" on,
    // where the names are behind them.
    EXPECT_EQ(first.out.substr(first.out.find("(quality")), second.out.substr(second.out.find("(quality")));
}

TEST_F(CliRunTest, CurveListsTenPointsForGreyPicturesOnly) {
    const std::string a = Picture("a.bmp", 128), c = Picture("c.bmp", 32, 24);
    Result r = Run({"curve", a, "--seed", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int q = 10; q <= 100; q += 10) {
        char line[32];
        // The width of 3 keeps the lines apart: quality 10 is looked for with two spaces before
        // the number and so cannot be found inside the line for quality 100.
        std::snprintf(line, sizeof line, "quality %3d ", q);
        EXPECT_NE(r.out.find(line), std::string::npos) << q;
    }
    // One run with a good and a bad input: the grey picture still gets its curve, the colour one
    // gets an error object in its place, and the status tells of the failure.
    r = Run({"curve", a, c, "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"predictedBytes\""), std::string::npos);
    EXPECT_NE(r.out.find("\"path\": " + JsonString(c) + ", \"error\""), std::string::npos) << r.out;
}

// Regression: a picture with no whole 16x16 rectangle sampled printed
// "-nan bits per pixel" with exit status 0.
TEST_F(CliRunTest, CurveOfAnEmptySampleIsUndefined) {
    for (const auto& [side, percent] : {std::pair{8, "15"}, std::pair{40, "1"}}) {
        SCOPED_TRACE(side);
        const std::string g = Picture(std::to_string(side) + "g.bmp", side);
        Result r = Run({"curve", g, "--sample-percent", percent});
        EXPECT_EQ(r.status, 0) << r.err;
        std::string undefined = g;  // appended, not added: a sum trips a false -Wrestrict in release builds
        undefined += ": no whole 16x16 rectangle was sampled; the curve is undefined\n";
        EXPECT_NE(r.out.find(undefined), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("bits per pixel"), std::string::npos) << r.out;
        r = Run({"curve", g, "--sample-percent", percent, "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"sampleCount\": 0, \"points\": null}"), std::string::npos) << r.out;
    }
}

// -q measures no curve unless --predict asks for the predicted size (8-bit
// pictures: colour ones have a curve for --max-size only); --jobs changes
// nothing but the pace.
TEST_F(CliRunTest, QualityPredictsOnlyWhenAsked) {
    const std::string a = Picture("a.bmp", 128), c = Picture("c.bmp", 128, 24);
    // The output folder is the test directory itself, named with a dot, so the files land beside
    // their inputs as a.jpg and c.jpg.
    const Result plain = Run({"encode", a, c, "-q", "60", "--out-dir", dir.File("."), "--force", "--json"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const size_t first = plain.out.find("\"predictedBytes\": null");
    ASSERT_NE(first, std::string::npos) << plain.out;
    // Searching on from first + 1 finds the null of the second picture; without the offset the
    // first one would be found again.
    EXPECT_NE(plain.out.find("\"predictedBytes\": null", first + 1), std::string::npos) << plain.out;
    const std::vector<uint8_t> grey = ReadFile(dir.File("a.jpg")), colour = ReadFile(dir.File("c.jpg"));
    const Result asked = Run({"encode", a, c, "-q", "60", "--predict", "--jobs", "1", "--out-dir", dir.File("."),
                              "--force", "--json"});
    ASSERT_EQ(asked.status, 0) << asked.err;
    // The first search takes whatever value comes first, the second just a null. If the grey
    // picture had no prediction, both would land on the same place and the comparison below would
    // fail.
    const size_t greyAt = asked.out.find("\"predictedBytes\": "), colourAt = asked.out.find("\"predictedBytes\": null");
    ASSERT_NE(colourAt, std::string::npos) << asked.out;
    EXPECT_LT(greyAt, colourAt) << asked.out;  // the grey picture's line comes first and has a number
    // The same bytes as before show that neither measuring the curve nor working with one job
    // changes what is coded.
    EXPECT_EQ(ReadFile(dir.File("a.jpg")), grey);
    EXPECT_EQ(ReadFile(dir.File("c.jpg")), colour);
}

TEST_F(CliRunTest, UsageErrorsExitTwo) {
    // 101 is one above the highest quality, the nearest value that has to be refused.
    const Result r = Run({"encode", Picture("a.bmp"), "-q", "101"});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    EXPECT_EQ(Run({}).status, kExitUsage);
}

TEST_F(CliRunTest, HelpAndVersionGoToStdoutWithStatusZero) {
    const struct {
        std::vector<std::string> args;
        std::vector<const char*> shows;
    } cases[] = {
        {{"--help"}, {"usage: tarnwell info", "tarnwell encode FILE...", "help COMMAND", "Exit status: 0"}},
        {{"-h"}, {"usage: tarnwell info"}},
        {{"help"}, {"usage: tarnwell info"}},
        {{"encode", "--help"},
         {"-q, --quality QUALITY", "-s, --size SIZE", "--max-size SIZE", "in KBytes of 1024 bytes",
          "as the window's By Size does", "Colour pictures have no curve", "--suffix TEXT", "--strip",
          "--grayscale", "--palette-index", "--background COLOR", "--max-pixels N",
          "The window opens square BMPs only", "-o - writes the JPEG to", "--out-dir DIR",
          "it is not created", "--name=value", "U+FFFD"}},
        {{"help", "curve"}, {"--sample-percent P", "--seed N", "rate curve"}},
        {{"info", "-h"}, {"Image Information", "--json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 0);
        // Help that was asked for is not an error, so nothing may go to stderr, unlike the usage
        // text that follows a wrong option.
        EXPECT_EQ(r.err, "");
        for (const char* text : c.shows) EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(Run({"--version"}).out, std::string("tarnwell ") + TARNWELL_VERSION_TEXT + "\n");
    EXPECT_EQ(Run({"-V"}).out, std::string("tarnwell ") + TARNWELL_VERSION_TEXT + "\n");
}

TEST_F(CliRunTest, MessagesNameTheFileAndSayWhy) {
    std::filesystem::create_directory(dir.File("folder.bmp"));
    const std::string small = dir.File("small.bmp"), deep = dir.File("deep.bmp");
    WriteFile(small, std::vector<uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});  // a sound
    WriteFile(deep, BuildBitmap(BitmapRecipe{.width = 16, .height = 16, .bitCount = 2, .clrUsed = 4}));
    const std::string missing = dir.File("nope.bmp"), folder = dir.File("folder.bmp"), bare = dir.File("bare.bmp");
    WriteFile(bare, {'B', 'M'});
    const std::string colour = Picture("colour.bmp", 16, 24);
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"info", missing}, missing + ": cannot open: No such file or directory"},
        {{"info", folder}, folder + ": cannot open: it is a folder"},
        {{"info", small}, small + ": not a picture Tarnwell reads (BMP, PNG, JPEG, PPM/PGM, TIFF, WebP, GIF)"},
        {{"encode", deep, "-q", "5"}, deep + ": a 2-bit BMP; BMPs of 1, 4, 8, 16, 24 and 32 bits are read"},
        {{"info", bare}, bare + ": incomplete: it holds 2 of the 54 bytes of its headers"},
        {{"curve", colour}, colour + ": a 24-bit picture; only 8-bit pictures have a rate curve"},
        {{"info", "-"}, "standard input: nothing to read (standard input is empty)"},
        {{"encode", Picture("a.bmp"), "-q", "5", "--out-dir", dir.File("none")},
         dir.File("none") + ": no such folder for --out-dir (No such file or directory); it is not created"},
        {{"encode", Picture("a.bmp"), "-q", "5", "--out-dir", small}, small + ": --out-dir names a file, not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_EQ(r.err, "tarnwell: " + c.line + "\n");
        std::vector<std::string> json = c.args;
        json.push_back("--json");
        const Result j = Run(json);
        if (j.out.empty()) continue;  // refused before any input was tried
        EXPECT_NE(j.out.find("\"error\": " + JsonString(c.line) + "}"), std::string::npos) << j.out;
    }
    EXPECT_FALSE(FileExists(dir.File("a.jpg")));
}

TEST_F(CliRunTest, SizeModeSaysWhenTheFileIsFarFromTheTarget) {
    const std::string a = Picture("a.bmp", 256);
    // At 60 KBytes the curve of this picture picks a quality (89) whose file
    // is more than 10 % off. (Sizes that no quality reaches give no warning:
    // cli_habits_test.)
    Result r = Run({"encode", a, "-s", "60", "--seed", "5", "-o", dir.File("s.jpg"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const int64_t bytes = static_cast<int64_t>(ReadFile(dir.File("s.jpg")).size());
    ASSERT_GT(std::abs(static_cast<double>(bytes) / 61440 - 1), 0.1);
    const size_t q = r.out.find("\"quality\": ");
    ASSERT_NE(q, std::string::npos);
    const std::string quality = std::to_string(std::stoi(r.out.substr(q + 11)));
    const std::string digits = std::to_string(bytes);
    std::string grouped;  // "13 612": digits in threes
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
        grouped += digits[i];
    }
    EXPECT_EQ(r.err, "tarnwell: " + a + ": " + grouped + " bytes for a 61 440-byte target (quality " + quality +
                         "); --max-size finds the highest quality that fits\n");
    const size_t ratio = r.out.find("\"ratio\": ");
    ASSERT_NE(ratio, std::string::npos) << r.out;
    EXPECT_NEAR(std::stod(r.out.substr(ratio + 9)), static_cast<double>(bytes) / 61440.0, 1e-9);
    // --quiet keeps the warning back; the file is still what -s promises.
    r = Run({"encode", a, "-s", "60", "--seed", "5", "-o", dir.File("s.jpg"), "--force", "--quiet"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    // A colour picture has no curve: -s takes the highest quality whose file fits.
    const std::string c = Picture("c.bmp", 64, 24);
    r = Run({"encode", c, "-s", "4", "-o", dir.File("c.jpg"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LE(ReadFile(dir.File("c.jpg")).size(), 4096u);
    EXPECT_NE(r.out.find("\"predictedBytes\": null"), std::string::npos) << r.out;
}

TEST_F(CliRunTest, QuietPrintsOnlyErrorsVerboseAlsoWhatWasMeasured) {
    const std::string a = Picture("a.bmp", 128);
    // A good and a missing input together: --quiet must drop the report on the first but keep the
    // error on the second, and the good file is still written.
    Result r = Run({"encode", a, dir.File("nope.bmp"), "-q", "50", "--quiet"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tarnwell: " + dir.File("nope.bmp") + ": cannot open: No such file or directory\n");
    EXPECT_TRUE(FileExists(dir.File("a.jpg")));
    r = Run({"encode", a, "--max-size", "3", "-o", dir.File("m.jpg"), "--verbose"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("bytes written to " + dir.File("m.jpg")), std::string::npos);
    // Fragments of the measuring report, without their numbers, because sample counts and times
    // are not fixed. They are looked for on stderr, while the ordinary report stays on stdout.
    for (const char* measured : {"rectangles sampled; ", "bytes predicted at quality ", " codings; ", " s\n"}) {
        EXPECT_NE(r.err.find(measured), std::string::npos) << measured << "\n" << r.err;
    }
    // rfind with position 0 can match at the start and nowhere else, so a result of 0 means
    // \"begins with\". Other tests here use the same form.
    EXPECT_EQ(r.err.rfind("tarnwell: " + a + ": ", 0), 0u) << r.err;
    // -q samples nothing, and says nothing of a sample.
    r = Run({"encode", a, "-q", "50", "-o", dir.File("q.jpg"), "--verbose"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("rectangles sampled"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" s\n"), std::string::npos) << r.err;
    r = Run({"info", a, "--verbose"});
    EXPECT_NE(r.err.find(" s\n"), std::string::npos);
}

// -s gave another file on every run: without --seed the tool samples with a
// fixed seed, whatever the clock says; --seed still draws other rectangles.
TEST_F(CliRunTest, WithoutASeedEveryRunSamplesTheSameRectangles) {
    const std::string a = Picture("a.bmp", 256);
    std::vector<std::vector<uint8_t>> files;
    // Two clock readings stand for runs at different times. Each is in force for one round, since
    // the object that sets it ends with the loop body.
    for (int64_t clock : {1000, 2000003}) {
        test::ScopedSeedClock clockAt(clock);
        const std::string out = dir.File(std::to_string(clock) + ".jpg");
        const Result r = Run({"curve", a, "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(Run({"encode", a, "-s", "5", "-o", out}).status, 0);
        // Each round adds the JPEG and then the curve's JSON, so 0 and 2 are the files of the two
        // rounds and 1 and 3 their curves. The JSON is stored as bytes to fit the same vector.
        files.push_back(ReadFile(out));
        files.push_back(std::vector<uint8_t>(r.out.begin(), r.out.end()));
    }
    EXPECT_EQ(files[0], files[2]);
    EXPECT_EQ(files[1], files[3]);
    const Result seeded = Run({"curve", a, "--json", "--seed", "77"});
    // The seed is taken from the option table and not written out as a number. Passing it by hand
    // must equal leaving --seed out, so the documented default is the one really used.
    const Result fixed = Run({"curve", a, "--json", "--seed", std::to_string(*FindOption("--seed")->defaultValue)});
    EXPECT_EQ(std::vector<uint8_t>(fixed.out.begin(), fixed.out.end()), files[1]);
    EXPECT_NE(seeded.out, fixed.out);
}

// Without a mode encode codes at quality 75, as cjpeg and cwebp do.
TEST_F(CliRunTest, NoModeIsQualitySeventyFive) {
    const std::string a = Picture("a.bmp", 64, 24);
    const Result plain = Run({"encode", a, "-o", dir.File("plain.jpg"), "--json"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(Run({"encode", a, "-q", "75", "-o", dir.File("q75.jpg")}).status, 0);
    EXPECT_EQ(ReadFile(dir.File("plain.jpg")), ReadFile(dir.File("q75.jpg")));
    // The report must also show the default as a normal quality run at 75, so that a script
    // reading it need not know that no mode was given.
    EXPECT_NE(plain.out.find("\"mode\": \"quality\", \"quality\": 75,"), std::string::npos) << plain.out;
}

// --quiet with --json keeps the JSON lines and drops the warnings.
TEST_F(CliRunTest, QuietWithJsonKeepsTheJsonLines) {
    const std::string a = Picture("a.bmp", 256);
    const Result r = Run({"encode", a, "-s", "1", "-o", dir.File("s.jpg"), "--json", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // the file is far from the 1 KByte target: that warning stays back
    EXPECT_EQ(r.out.rfind("{\"path\": " + JsonString(a), 0), 0u) << r.out;
    // One input gives one line, and each line is a complete JSON object. A second line end would
    // mean that something else was printed to stdout.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

// Sizes with units are the plain KBytes they name.
TEST_F(CliRunTest, SizesWithUnitsCodeAsTheirKBytes) {
    const std::string a = Picture("a.bmp", 128);
    ASSERT_EQ(Run({"encode", a, "--max-size", "3", "-o", dir.File("plain.jpg")}).status, 0);
    // Each spelling means 3 * 1024 = 3072 bytes, so each must give the very file that a plain 3
    // gives.
    for (const char* size : {"3k", "3KB", "3KiB", "3072B"}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(Run({"encode", a, "--max-size", size, "-o", dir.File("unit.jpg"), "--force"}).status, 0);
        EXPECT_EQ(ReadFile(dir.File("unit.jpg")), ReadFile(dir.File("plain.jpg")));
    }
    // 3000 bytes is not a whole number of KBytes. It is refused as a usage error and not rounded,
    // and nothing is written.
    const Result r = Run({"encode", a, "--max-size", "3000B", "-o", dir.File("x.jpg")});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_FALSE(FileExists(dir.File("x.jpg")));
}

// --files-from: the names of a file or of standard input, ended by line ends
// or (with -0) NUL bytes, each checked as a name on the command line is.
TEST_F(CliRunTest, FilesFromTakesTheNamesOfAListThroughTheSameChecks) {
    const std::string a = Picture("a.bmp"), b = Picture("b.bmp", 48, 24);
    const Result direct = Run({"info", a, b, "--json"});
    ASSERT_EQ(direct.status, 0) << direct.err;
    const std::string list = dir.File("list.txt");
    const auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    // The names, each followed by `end`.
    const auto ended = [](std::vector<std::string> names, const std::string& end) {
        std::string text;
        for (const std::string& name : names) text.append(name).append(end);
        return text;
    };
    WriteFile(list, bytes(ended({a, b}, "\r\n")));
    EXPECT_EQ(Run({"info", "--files-from", list, "--json"}).out, direct.out);
    EXPECT_EQ(Run({"info", a, "--files-from=-", "--json"}, bytes(b)).out, direct.out);
    EXPECT_EQ(Run({"info", "--files-from", "-", "-0", "--json"}, bytes(ended({a, b}, std::string(1, '\0')))).out, direct.out);
    // Blank lines of a line list are skipped (a list written with an empty line at its end, or between groups).
    std::string blanks = "\n";
    blanks.append(ended({a, "", "\r", b}, "\n")).append("\n");
    EXPECT_EQ(Run({"info", "--files-from", "-", "--json"}, bytes(blanks)).out, direct.out);
#ifndef _WIN32
    // A name with a line end in it needs -0 (Windows names hold no line ends).
    const std::string odd = Picture("odd\nname.bmp");
    EXPECT_EQ(Run({"info", "-0", "--files-from", "-", "--json"}, bytes(odd)).status, 0);
#endif
    const std::string dashList = dir.File("dash list.txt");
    WriteFile(dashList, bytes(ended({a, "-"}, "\n")));
    const struct {
        std::vector<std::string> args;
        std::string names;
        int status;
        std::string says;
    } refused[] = {
        // A NUL list's empty entry is an empty name, told by its place; so is a NUL byte in a line.
        {{"info", "--files-from", "-", "-0"}, ended({a, "", b}, std::string(1, '\0')), kExitUsage,
         "tarnwell: --files-from -: entry 2 is empty (an empty file name)\n"},
        {{"info", "--files-from", "-"}, std::string(a).append("\n\n").append(3, '\0').append("\n"), kExitUsage,
         "tarnwell: --files-from -: line 3 holds a NUL byte"},
        // A JPEG name among them is an input like any other (a JPEG is read); a
        // "-" among the names of a list file is standard input, which has no
        // name to derive an output from among other inputs.
        {{"encode", "--files-from", dashList}, "", kExitUsage, "tarnwell: standard input (-) has no name to derive an output"},
        {{"encode", "--files-from", "-", "-o", "x.jpg"}, ended({a, b}, "\n"), kExitUsage, "tarnwell: -o takes one input only"},
        {{"info", "-", "--files-from", "-"}, a, kExitUsage,
         "tarnwell: standard input (-) cannot be both a picture and the list of --files-from\n"},
        {{"encode", "-", "-o", "x.jpg", "--files-from", "-"}, a, kExitUsage,
         "tarnwell: standard input (-) cannot be both a picture and the list of --files-from\n"},
        {{"info", "--files-from", "-"}, "-\n", kExitUsage,
         "tarnwell: standard input (-) cannot be both the list of --files-from and a picture it names\n"},
        {{"info", "--files-from", dashList, "-"}, "", kExitUsage, "tarnwell: standard input (-) can be read only once"},
        {{"info", "--files-from", "-"}, "", kExitUsage, "tarnwell: no input file"},
        {{"info", "--files-from", dir.File("none.txt")}, "", kExitFailed,
         "tarnwell: " + dir.File("none.txt") + ": cannot read the names of --files-from (No such file or directory)\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.names);
        const Result r = Run(c.args, bytes(c.names));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(FileExists(dir.File("a.jpg")));
}

// --dry-run plans as the run does, writes nothing and fails where the run
// fails; its quality and prediction are the run's.
TEST_F(CliRunTest, DryRunPrintsThePlanWritesNothingAndExitsAsTheRunWould) {
    const std::string a = Picture("a.bmp", 128), c = Picture("c.bmp", 64, 24);
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.File(""))) {
            const std::string name = entry.path().filename().string();
            if (name != "stdin.bin" && name != "stdout.txt" && name != "stderr.txt") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = files();
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"-q", "60", "--predict"}, {"-s", "3"}, {"--max-size", "4"}}) {
        SCOPED_TRACE(testing::PrintToString(mode));
        std::vector<std::string> args = {"encode", a, "--json"};
        args.insert(args.end(), mode.begin(), mode.end());
        std::vector<std::string> dry = args;
        dry.push_back("--dry-run");
        const Result planned = Run(dry);
        ASSERT_EQ(planned.status, 0) << planned.err;
        EXPECT_EQ(files(), before);
        EXPECT_EQ(Member(planned.out, "output"), JsonString(dir.File("a.jpg")));
        EXPECT_EQ(Member(planned.out, "dryRun"), "true");
        EXPECT_EQ(Member(planned.out, "bytes"), "null");
        const Result done = Run(args);
        ASSERT_EQ(done.status, 0) << done.err;
        ASSERT_TRUE(std::filesystem::remove(dir.File("a.jpg")));
        ASSERT_NE(Member(planned.out, "predictedBytes"), "null");
        if (mode[0] == "--max-size") {
            // Where the run's search begins: the highest quality predicted to fit.
            EXPECT_LE(std::stoll(Member(planned.out, "predictedBytes")), 4096);
            EXPECT_GE(std::stoi(Member(planned.out, "quality")), 0);
        } else {
            EXPECT_EQ(Member(planned.out, "quality"), Member(done.out, "quality"));
            EXPECT_EQ(Member(planned.out, "predictedBytes"), Member(done.out, "predictedBytes"));
        }
    }
    // The text form names the output; a refused output fails as in the run.
    WriteFile(dir.File("c.jpg"), {1});
    const Result r = Run({"encode", a, c, "-q", "50", "--dry-run"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.out, "would write " + dir.File("a.jpg") + " (quality 50)\n");
    const std::string refused = "tarnwell: " + dir.File("c.jpg") + ": already exists (--force replaces it)\n";
    EXPECT_EQ(r.err.substr(0, refused.size()), refused);
    EXPECT_EQ(r.err.substr(refused.size()).rfind("tarnwell: 2 inputs: 1 to write, 0 skipped, 1 failed, in ", 0), 0u)
        << r.err;
    EXPECT_FALSE(FileExists(dir.File("a.jpg")));
    EXPECT_EQ(ReadFile(dir.File("c.jpg")), std::vector<uint8_t>{1});
    // With -o - standard output stays empty: it would have carried the file.
    const Result piped = Run({"encode", a, "-o", "-", "--dry-run"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err, "would write standard output (quality 75)\n");
}

TEST_F(CliRunTest, StandardInputAndStandardOutputCarryTheFiles) {
    const std::string a = Picture("a.bmp", 64, 24);
    const std::vector<uint8_t> bitmap = ReadFile(a);
    std::vector<uint8_t> expected;
    EncodeBitmapToBuffer(SquareHeader(64, 24), bitmap.data() + (bitmap.size() - 64 * 64 * 3), 75, &expected);
    expected = test::WithBitmapDensity(expected);  // the BMP's resolution, as cjpeg writes it
    // Stdout holds the JPEG file and nothing else; the report goes to stderr.
    Result r = Run({"encode", "-", "-q", "75", "-o", "-"}, bitmap);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.end()), expected);
    EXPECT_EQ(r.err, std::to_string(expected.size()) + " bytes written to standard output (quality 75)\n");
    r = Run({"encode", a, "--max-size", "2", "-o", "-", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LE(r.out.size(), 2048u);
    EXPECT_EQ(r.out.substr(0, 2), "\xff\xd8");
    EXPECT_EQ(r.err.rfind("{\"path\": " + JsonString(a) + ", \"output\": \"-\"", 0), 0u) << r.err;
    // From stdin to a file; info names the input "standard input".
    r = Run({"encode", "-", "-q", "75", "-o", dir.File("piped.jpg")}, bitmap);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.File("piped.jpg")), expected);
    r = Run({"info", "-", a}, bitmap);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Filename:\t\tstandard input\n"), std::string::npos) << r.out;
    // What stdin holds passes the same checks as a file.
    r = Run({"info", "-", "--json"}, std::vector<uint8_t>(100, 'x'));
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.err, "tarnwell: standard input: not a picture Tarnwell reads (BMP, PNG, JPEG, PPM/PGM, TIFF, WebP, GIF)\n");
    EXPECT_EQ(r.out, "{\"path\": \"-\", \"error\": \"standard input: not a picture Tarnwell reads (BMP, PNG, JPEG, PPM/PGM, TIFF, WebP, GIF)\"}\n");
}

// Guards against reports that wait for the whole batch: the first input's
// report must be out while a later job is still running.
TEST(RunBatch, DeliversEachReportInOrderAsSoonAsItIsDue) {
    // Guards the list of deliveries, which the deliver callback writes and the waiting last job
    // reads, possibly on different threads.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<size_t> delivered;
    const auto job = [&](size_t i) {
        JobReport report;
        report.out = std::to_string(i);
        if (i == 2) {
            // The last job ends only once the first two were delivered.
            std::unique_lock<std::mutex> hold(lock);
            // wait_for returns the value of the condition, so ok is true if both deliveries came
            // in time. If the reports were held back until the end, this job would wait for the
            // full 20 seconds and report false instead of hanging the test.
            report.ok = changed.wait_for(hold, std::chrono::seconds(20), [&] { return delivered.size() == 2; });
        }
        return report;
    };
    const auto deliver = [&](size_t i, const JobReport& report) {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(report.out, std::to_string(i));
        EXPECT_TRUE(report.ok) << i;
        // Added under the lock and followed by a notification, so the waiting job checks its
        // condition again after each delivery.
        delivered.push_back(i);
        changed.notify_all();
    };
    RunBatch(3, job, 3, deliver, nullptr, "info");
    EXPECT_EQ(delivered, (std::vector<size_t>{0, 1, 2}));
}

}  // namespace
}  // namespace tarnwell::cli
