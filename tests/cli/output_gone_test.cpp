// Standard output that can no longer be written (its reader went away, or
// the disk is full) stops the batch at once, as SIGPIPE ends it where the
// system has signals: no job starts after that, nothing more is written, and
// the message says why.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/batch.h"
#include "cli/cli.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/test_pictures.h"

namespace tarnwell::cli {
namespace {

using test::BuildBitmap;
using test::TempDir;
using test::WriteFile;

// A stream every write to which fails: a pipe without a reader on Windows,
// /dev/full elsewhere (where a pipe without a reader would raise SIGPIPE).
std::FILE* Unwritable() {
#ifdef _WIN32
    int ends[2];
    if (_pipe(ends, 4096, _O_BINARY) != 0) return nullptr;
    _close(ends[0]);
    return _fdopen(ends[1], "wb");
#else
    return std::fopen("/dev/full", "wb");
#endif
}

// dir/pK.EXT, put together piece by piece (GCC 12 warns falsely, -Wrestrict, on a chain of sums).
std::string Numbered(const TempDir& dir, int k, const char* extension) {
    std::string name = "p";
    name += std::to_string(k);
    name += extension;
    return dir.File(name);
}

TEST(OutputGone, AnUnwritableStandardOutputStopsTheBatchAndSaysWhy) {
    const TempDir dir;
    std::vector<std::string> args = {"encode", "--json", "--jobs", "1"};
    // More than a commit group: the first group's reports are due before the last job starts.
    constexpr int kInputs = 100;
    for (int k = 0; k < kInputs; ++k) {
        const std::string name = Numbered(dir, k, ".bmp");
        WriteFile(name, BuildBitmap(test::TexturedRecipe(16)));
        args.push_back(name);
    }
    std::FILE* out = Unwritable();
    ASSERT_NE(out, nullptr);
    std::FILE* err = std::tmpfile();
    const int status = RunCli(args, out, err);
    std::fclose(out);
    std::string said;
    std::rewind(err);
    for (int c; (c = std::fgetc(err)) != EOF;) said += static_cast<char>(c);
    std::fclose(err);
    EXPECT_EQ(status, 1);
    // Once, with the system's reason.
    const std::string start = "tarnwell: standard output: cannot write: ";
    ASSERT_EQ(said.rfind(start, 0), 0u) << said;
    EXPECT_NE(said.find("; the batch stopped there\n"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
#ifdef _WIN32
    EXPECT_NE(said.find(": the pipe's reader has gone away;"), std::string::npos) << said;
#endif
    // The batch stopped: what was committed before the first report stays, no job started after it.
    int written = 0;
    for (int k = 0; k < kInputs; ++k) written += test::FileExists(Numbered(dir, k, ".jpg")) ? 1 : 0;
    EXPECT_GE(written, 1);
    EXPECT_LE(written, static_cast<int>(kCommitGroup));
}

}  // namespace
}  // namespace tarnwell::cli
