// The tool as newcomers use it, with the habits of other tools: an output
// named after the input (encode in.bmp out.jpg), a pipe without -o, a second
// run of the same batch, a batch's last word, two inputs of one output, and
// a size far from what any quality gives.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "cli/json_text.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::cli {
namespace {

using test::BitmapRecipe;
using test::BuildBitmap;
using test::FileExists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out, err;
};

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The summary's time ("in 0.03 s") as "in T s", so that a line can be compared whole.
std::string WithoutTime(const std::string& text) {
    return std::regex_replace(text, std::regex("in [0-9]+\\.[0-9]{2} s\n"), "in T s\n");
}

class CliHabitsTest : public ::testing::Test {
protected:
    Result Run(const std::vector<std::string>& args, const Bytes& standardInput = {}) {
        WriteFile(dir.File("stdin.bin"), standardInput);
        std::FILE* in = std::fopen(dir.File("stdin.bin").c_str(), "rb");
        std::FILE* out = std::fopen(dir.File("stdout.bin").c_str(), "wb");
        std::FILE* err = std::fopen(dir.File("stderr.txt").c_str(), "wb");
        const int status = RunCli(args, in, out, err);
        std::fclose(in);
        std::fclose(out);
        std::fclose(err);
        return {status, Text(ReadFile(dir.File("stdout.bin"))), Text(ReadFile(dir.File("stderr.txt")))};
    }
    Bytes Bitmap(int side) const {
        BitmapRecipe recipe{.width = side, .height = side, .bitCount = 8, .clrUsed = 256};
        recipe.pixel = [side](size_t k) {
            const size_t x = k % static_cast<size_t>(side), y = k / static_cast<size_t>(side);
            return static_cast<uint8_t>(x * 5 + y * 3 + ((x * y) % 23) * 7);
        };
        return BuildBitmap(recipe);
    }
    std::string Picture(const std::string& name, int side = 64) {
        WriteFile(dir.File(name), Bitmap(side));
        return dir.File(name);
    }
    // The folder's files other than the run's own streams.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "stdin.bin" && name != "stdout.bin" && name != "stderr.txt") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir dir;
};

// Regression: `encode in.bmp out.jpg` wrote in.jpg, then refused "to replace
// the input file out.jpg", which did not exist.
TEST_F(CliHabitsTest, AnOutputNamedAsTheLastInputIsAUsageError) {
    const std::string a = Picture("in.bmp");
    const std::string b = Picture("other.jpeg");  // a picture that exists, whatever its name
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string said;  // the first line on stderr, or what it holds
    };
    const std::string out = dir.File("out.jpg"), upper = dir.File("OUT.JPEG");
    const Case cases[] = {
        {"an absent .jpg last", {"encode", a, out}, kExitUsage,
         "tarnwell: " + out + " does not exist; to write the JPEG there, use -o " + out + "\n"},
        {"an absent .JPEG last", {"encode", a, "-q", "50", upper}, kExitUsage,
         "tarnwell: " + upper + " does not exist; to write the JPEG there, use -o " + upper + "\n"},
        {"with --dry-run too", {"encode", a, out, "--dry-run"}, kExitUsage, " does not exist; to write the JPEG there"},
        // Not the habit: each of these is an input that is missing.
        {"an absent .png last", {"encode", a, dir.File("out.png")}, kExitFailed, "cannot open"},
        {"an absent .jpg alone", {"encode", out}, kExitFailed, out + ": cannot open: No such file or directory\n"},
        {"with --out-dir", {"encode", a, out, "--out-dir", dir.File("")}, kExitFailed,
         out + ": cannot open: No such file or directory\n"},
        {"with --suffix", {"encode", a, out, "--suffix", "-x"}, kExitFailed, "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = Files();
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == kExitUsage) {
            EXPECT_EQ(r.err.rfind("tarnwell: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("\nusage: tarnwell "), r.err.find('\n')) << r.err;  // then the usage
            EXPECT_EQ(Files(), before);  // nothing written
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        }
        for (const std::string& name : Files()) {
            if (std::find(before.begin(), before.end(), name) == before.end()) fs::remove(dir.File(name));
        }
    }
    // A JPEG name that exists is an input like any other.
    const Result r = Run({"encode", a, b, "-q", "50"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileExists(dir.File("in.jpg")));
    EXPECT_TRUE(FileExists(dir.File("other.jpg")));
}

// Regression: `cat x.png | tarnwell encode - > y.jpg` was refused for want of -o -.
TEST_F(CliHabitsTest, StandardInputAloneWritesToStandardOutput) {
    const std::vector<std::string> before = Files();
    const Result implied = Run({"encode", "-", "-q", "80"}, Bitmap(64));
    ASSERT_EQ(implied.status, 0) << implied.err;
    EXPECT_EQ(Files(), before);  // no file: the JPEG went to standard output
    ASSERT_GT(implied.out.size(), 4u);
    EXPECT_EQ(implied.out.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(implied.out.substr(implied.out.size() - 2), "\xFF\xD9");
    EXPECT_EQ(implied.err, std::to_string(implied.out.size()) + " bytes written to standard output (quality 80)\n");
    // The same bytes as -o - writes.
    const Result given = Run({"encode", "-", "-q", "80", "-o", "-"}, Bitmap(64));
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(implied.out, given.out);
    // -o FILE still names a file.
    const Result named = Run({"encode", "-", "-q", "80", "-o", dir.File("y.jpg")}, Bitmap(64));
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(Text(ReadFile(dir.File("y.jpg"))), implied.out);
}

// Regression: a write to standard output that failed said "cannot write"
// without the system's reason (cli_stdout_posix_test: a full device). Here,
// on every system, standard output is a stream opened for reading only.
TEST_F(CliHabitsTest, AFailedWriteToStandardOutputSaysWhy) {
    const std::string a = Picture("a.bmp");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"encode", a, "-o", "-"}, {"info", a}, {"--version"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        WriteFile(dir.File("read-only.bin"), {});
        std::FILE* out = std::fopen(dir.File("read-only.bin").c_str(), "rb");
        std::FILE* err = std::fopen(dir.File("stderr.txt").c_str(), "wb");
        const int status = RunCli(args, out, err);
        std::fclose(out);
        std::fclose(err);
        EXPECT_EQ(status, kExitFailed);
        const std::string said = Text(ReadFile(dir.File("stderr.txt")));
        const std::string last = "tarnwell: standard output: cannot write: " + std::generic_category().message(EBADF) + "\n";
        ASSERT_GE(said.size(), last.size()) << said;
        EXPECT_EQ(said.substr(said.size() - last.size()), last) << said;
    }
}

// Regression: a second run of the same batch failed on every file ("already exists").
TEST_F(CliHabitsTest, SkipExistingLeavesOutputsThatExistAndSaysSo) {
    const std::string a = Picture("a.bmp"), b = Picture("b.bmp", 48);
    ASSERT_EQ(Run({"encode", a, b, "-q", "60"}).status, 0);
    const Bytes aJpeg = ReadFile(dir.File("a.jpg"));
    WriteFile(dir.File("b.jpg"), {1, 2, 3});  // an output made otherwise: left as it is too
    const std::string c = Picture("c.bmp", 32);
    Result r = Run({"encode", a, b, c, "-q", "60", "--skip-existing"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.File("a.jpg")), aJpeg);
    EXPECT_EQ(ReadFile(dir.File("b.jpg")), (Bytes{1, 2, 3}));
    EXPECT_TRUE(FileExists(dir.File("c.jpg")));
    const std::string cLine = std::to_string(ReadFile(dir.File("c.jpg")).size()) + " bytes written to " +
                              dir.File("c.jpg") + " (quality 60)\n";
    EXPECT_EQ(r.out, "skipped " + dir.File("a.jpg") + " (it exists; --skip-existing)\nskipped " + dir.File("b.jpg") +
                         " (it exists; --skip-existing)\n" + cLine);
    EXPECT_EQ(WithoutTime(r.err), "tarnwell: 3 inputs: 1 written, 2 skipped, 0 failed, in T s\n");

    // JSON: the skipped input's path and output, and "skipped": true; the input is not read.
    WriteFile(b, {'n', 'o', 't'});
    r = Run({"encode", b, "--skip-existing", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"path\": " + JsonString(b) + ", \"output\": " + JsonString(dir.File("b.jpg")) +
                         ", \"skipped\": true}\n");
    EXPECT_EQ(r.err, "");
    r = Run({"encode", b, "--skip-existing", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "would skip " + dir.File("b.jpg") + " (it exists; --skip-existing)\n");
    r = Run({"encode", b, "--skip-existing", "--quiet"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");

    // What is no earlier output is still refused: the input itself, a folder.
    const std::string self = Picture("self.jpg");
    fs::create_directory(dir.File("d.jpg"));
    const std::string d = Picture("d.bmp");
    r = Run({"encode", self, d, "--skip-existing"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find(self + ": refusing to replace the input file " + self), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(dir.File("d.jpg") + ": a folder is there, not a file; it is never replaced"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    // Without it, the second run fails as before.
    r = Run({"encode", a, "-q", "60"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_EQ(r.err, "tarnwell: " + dir.File("a.jpg") + ": already exists (--force replaces it)\n");
}

TEST_F(CliHabitsTest, TwoInputsOfOneOutputAreBothNamed) {
    const std::string png = Picture("a.png"), bmp = Picture("a.bmp", 32);  // BMP bytes: the name does not matter
    Result r = Run({"encode", png, bmp, "-q", "50"});
    EXPECT_EQ(r.status, kExitFailed);
    const std::string out = dir.File("a.jpg");
    EXPECT_NE(r.err.find("tarnwell: " + out + ": both " + png + " and " + bmp + " would write it; " + png +
                         " is written, " + bmp + " is not\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(out).size(), std::stoul(r.out));  // the first one's file
    // When the first does not write it either, the message does not say it does.
    r = Run({"encode", png, bmp, "-q", "50"});
    EXPECT_NE(r.err.find("tarnwell: " + out + ": already exists (--force replaces it)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tarnwell: " + out + ": both " + png + " and " + bmp + " would write it; " + bmp +
                         " is not written\n"),
              std::string::npos)
        << r.err;
}

// A batch of more than one input ends with one line on stderr: written,
// skipped, failed, the time; none for one input, with --quiet or with --json.
TEST_F(CliHabitsTest, ABatchEndsWithItsSummary) {
    const std::string a = Picture("a.bmp"), b = Picture("b.bmp", 32);
    const std::string bad = dir.File("bad.bmp");
    WriteFile(bad, Bytes(100, 'x'));
    WriteFile(dir.File("b.jpg"), {7});
    struct Case {
        std::vector<std::string> args;
        std::string last;  // the last line on stderr; empty: no summary
    };
    const Case cases[] = {
        {{"encode", a, bad, b, "-q", "50", "--skip-existing"}, "tarnwell: 3 inputs: 1 written, 1 skipped, 1 failed, in T s\n"},
        {{"encode", a, b, "-q", "50", "--force", "--dry-run"}, "tarnwell: 2 inputs: 2 to write, 0 skipped, 0 failed, in T s\n"},
        {{"info", a, b, bad}, "tarnwell: 3 inputs: 2 read, 1 failed, in T s\n"},
        {{"curve", a, b}, "tarnwell: 2 inputs: 2 read, 0 failed, in T s\n"},
        {{"encode", a, "-q", "50", "--force"}, ""},
        {{"encode", a, b, "-q", "50", "--force", "--quiet"}, ""},
        {{"info", a, b, "--json"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Result r = Run(c.args);
        const std::string err = WithoutTime(r.err);
        if (c.last.empty()) {
            EXPECT_EQ(err.find(" inputs: "), std::string::npos) << err;
        } else {
            ASSERT_GE(err.size(), c.last.size()) << err;
            EXPECT_EQ(err.substr(err.size() - c.last.size()), c.last) << err;
            EXPECT_EQ(err.find(" inputs: "), err.size() - c.last.size() + c.last.find(" inputs: "))
                << "one summary, at the end: " << err;
        }
    }
}

// Regression: -s 20 on a picture whose quality-100 file is far smaller
// suggested --max-size, which cannot do better; so did a size below quality 0's.
TEST_F(CliHabitsTest, SizeModeHintsAtMaxSizeOnlyWhereItCouldDoBetter) {
    const std::string a = Picture("a.bmp", 256);
    struct Case {
        const char* kbytes;
        bool hinted;
    };
    // This picture codes to about 7 KB at quality 0 and 96 KB at quality 100.
    const Case cases[] = {{"1", false}, {"400", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kbytes);
        const Result r = Run({"encode", a, "-s", c.kbytes, "-o", dir.File("s.jpg"), "--force"});
        ASSERT_EQ(r.status, 0) << r.err;
        const double bytes = static_cast<double>(ReadFile(dir.File("s.jpg")).size());
        const double target = std::stod(c.kbytes) * 1024;
        ASSERT_GT(std::abs(bytes / target - 1), 0.1);  // far from the size
        EXPECT_NE(r.out.find(std::string("(quality ") + (bytes > target ? "0" : "100") + ", target"), std::string::npos)
            << r.out;
        EXPECT_EQ(r.err.find("--max-size"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace tarnwell::cli
