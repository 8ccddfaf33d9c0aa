// Standard output that fails or is a terminal: a write that fails says the
// system's reason, and a JPEG that goes to standard output only because no
// output option was given is not written to a terminal.
#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell::cli {
namespace {

using Bytes = std::vector<uint8_t>;

struct Result {
    int status;
    std::string out, err;
};

// Runs the tool with `out` as its standard output and `picture` as its standard input.
Result RunWith(const std::vector<std::string>& args, std::FILE* out, const Bytes& picture) {
    test::TempDir dir;
    test::WriteFile(dir.File("in.bmp"), picture);
    std::FILE* in = std::fopen(dir.File("in.bmp").c_str(), "rb");
    std::FILE* err = std::fopen(dir.File("err.txt").c_str(), "wb");
    const int status = RunCli(args, in, out, err);
    std::fclose(in);
    std::fclose(err);
    const Bytes said = test::ReadFile(dir.File("err.txt"));
    return {status, "", std::string(said.begin(), said.end())};
}

// Regression: `-o - > /dev/full` said "standard output: cannot write" without
// the system's reason, and --help there ended with status 0.
TEST(StandardOutput, AFailedWriteSaysTheSystemsReason) {
    test::TempDir dir;
    const Bytes picture = test::BuildBitmap({.width = 64, .height = 64});
    test::WriteFile(dir.File("a.bmp"), picture);
    const std::vector<std::vector<std::string>> runs = {
        {"encode", "-", "-o", "-"},
        {"encode", "-"},  // standard output without -o
        {"info", dir.File("a.bmp")},
        {"info", dir.File("a.bmp"), "--json"},
        {"--help"},
        {"--version"},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        const Result r = RunWith(args, full, picture);
        std::fclose(full);
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_NE(r.err.find("tarnwell: standard output: cannot write: No space left on device\n"), std::string::npos)
            << r.err;
    }
    EXPECT_EQ(test::ReadFile(dir.File("a.bmp")), picture);
}

// A terminal gets the JPEG of standard input only when -o - asks for it:
// without an output option it is a usage error that says what to do.
TEST(StandardOutput, AJpegGoesToATerminalOnlyWhenAskedFor) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal here";
    const char* name = ptsname(master);
    ASSERT_NE(name, nullptr);
    const Bytes picture = test::BuildBitmap({.width = 16, .height = 16});
    std::FILE* terminal = std::fopen(name, "wb");
    ASSERT_NE(terminal, nullptr);
    Result r = RunWith({"encode", "-", "-q", "50"}, terminal, picture);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.err.rfind("tarnwell: standard output is a terminal: the JPEG of standard input is not written there; "
                          "redirect it (> photo.jpg), or give -o FILE (-o - writes to the terminal all the same)\n"
                          "usage: tarnwell ",
                          0),
              0u)
        << r.err;
    // --dry-run writes no JPEG: its plan goes to the terminal as text.
    r = RunWith({"encode", "-", "-q", "50", "--dry-run"}, terminal, picture);
    EXPECT_EQ(r.status, 0) << r.err;
    r = RunWith({"encode", "-", "-q", "50", "-o", "-"}, terminal, picture);
    EXPECT_EQ(r.status, 0) << r.err;
    std::fclose(terminal);
    // What the terminal got: the file itself, from its first bytes.
    fcntl(master, F_SETFL, O_NONBLOCK);
    Bytes got;
    for (unsigned char chunk[4096];;) {
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) break;
        got.insert(got.end(), chunk, chunk + n);
    }
    close(master);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], 0xFF);
    EXPECT_EQ(got[1], 0xD8);
}

}  // namespace
}  // namespace tarnwell::cli
#endif
