// The tool ended by SIGINT, SIGTERM or SIGHUP: temporary files of writes in
// progress are removed, the process ends by that signal (status 128 + signal
// in a shell), and files already written stay complete.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "cli/interrupt.h"
#include "files/file_writer.h"
#include "ratecontrol/jpeg_encoder.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/disk_snapshot.h"
#include "tests/support/jpeg_segments.h"

extern char** environ;

namespace tarnwell::cli {
namespace {

using test::DiskSnapshot;
using test::ReadFile;
using test::SnapshotDifference;
using test::SnapshotOf;
using test::TempDir;
using test::WriteFile;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Regression: a signal during the write left OUT.tarnwell-part behind (and
// SIGQUIT and SIGPIPE, from Ctrl+\ and a reader of the output that went
// away, still did). Both kinds of file in progress are there: under a
// temporary name (replacing out.jpg, and new.jpg with the unnamed file
// turned off) and, where the system makes them, without a name (newer.jpg).
TEST(Interrupt, RemovesTemporaryFilesAndEndsByTheSignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        const Bytes old = {1, 2, 3};
        WriteFile(dir.File("out.jpg"), old);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Two writes in progress, one finished, then wait for the signal.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT's default action would write one
            InstallInterruptCleanup();
            FileWriter first, second, third;
            const Bytes chunk(100000, 0x77);
            bool ok = WriteFileAtomically(dir.File("done.jpg"), chunk).ok;
            ok = ok && first.Open(dir.File("out.jpg")).ok && first.Write(chunk.data(), chunk.size()).ok;
            ok = ok && second.Open(dir.File("new.jpg"), WriteOptions{.unnamedFile = false}).ok &&
                 second.Write(chunk.data(), chunk.size()).ok;
            ok = ok && third.Open(dir.File("newer.jpg")).ok && third.Write(chunk.data(), chunk.size()).ok;
            const char state = ok ? 'y' : 'n';
            if (write(ready[1], &state, 1) != 1) _exit(3);
            for (;;) pause();
        }
        close(ready[1]);
        char state = 0;
        ASSERT_EQ(read(ready[0], &state, 1), 1);
        close(ready[0]);
        ASSERT_EQ(state, 'y');
        // out.jpg, done.jpg and two temporary files, and a third unless it has no name.
        EXPECT_EQ(SnapshotOf(dir.path()).size(), test::MakesUnnamedFiles(dir.path()) ? 4u : 5u);
        ASSERT_EQ(kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        DiskSnapshot expected;
        expected["out.jpg"] = SnapshotOf(dir.path())["out.jpg"];
        expected["done.jpg"] = SnapshotOf(dir.path())["done.jpg"];
        EXPECT_EQ(expected["out.jpg"].bytes, old);
        EXPECT_EQ(expected["done.jpg"].bytes, Bytes(100000, 0x77));
        const DiskSnapshot actual = SnapshotOf(dir.path());
        EXPECT_TRUE(actual == expected) << SnapshotDifference(expected, actual);
    }
}

// The real tool, stopped at different moments of a batch: whatever it has
// written is a whole JPEG file, and no temporary file is left.
TEST(Interrupt, AStoppedBatchLeavesOnlyWholeFiles) {
    TempDir dir;
    constexpr int kSide = 1024;
    test::BitmapRecipe recipe{.width = kSide, .height = kSide, .bitCount = 8, .clrUsed = 256};
    recipe.pixel = [](size_t k) { return static_cast<uint8_t>((k * 2654435761u) >> 11); };
    const Bytes bitmap = test::BuildBitmap(recipe);
    Bytes jpeg;
    const BITMAPINFOHEADER header{.biSize = 40, .biWidth = kSide, .biHeight = kSide, .biPlanes = 1, .biBitCount = 8};
    EncodeBitmapToBuffer(header, test::BitmapPixels(recipe).data(), 90, &jpeg);
    jpeg = test::WithBitmapDensity(jpeg);  // the BMP's resolution, as cjpeg writes it
    std::vector<std::string> args = {TARNWELL_CLI_PATH, "encode", "-q", "90", "--force", "--out-dir", dir.File("out")};
    fs::create_directory(dir.File("out"));
    for (int i = 0; i < 16; ++i) {
        args.push_back(dir.File(test::NumberedName("p", i, ".bmp")));
        WriteFile(args.back(), bitmap);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Runs the tool, sends SIGTERM after `delay` (none when negative) and
    // returns its wait status.
    auto runTool = [&](std::chrono::duration<double> delay) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t tool = 0;
        EXPECT_EQ(posix_spawn(&tool, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        if (delay.count() >= 0) {
            std::this_thread::sleep_for(delay);
            kill(tool, SIGTERM);
        }
        int status = 0;
        EXPECT_EQ(waitpid(tool, &status, 0), tool);
        return status;
    };
    auto checkOutputs = [&] {
        for (const auto& [name, entry] : SnapshotOf(dir.File("out"))) {
            EXPECT_EQ(name.rfind("p", 0), 0u) << "left behind: " << name;
            EXPECT_TRUE(entry.bytes == jpeg) << name << " is not the whole file";
        }
        fs::remove_all(dir.File("out"));
        fs::create_directory(dir.File("out"));
    };
    const auto start = std::chrono::steady_clock::now();
    const int whole = runTool(std::chrono::seconds(-1));
    const std::chrono::duration<double> full = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0) << whole;
    EXPECT_EQ(SnapshotOf(dir.File("out")).size(), 16u);
    checkOutputs();
    int stopped = 0;
    for (const double fraction : {0.1, 0.3, 0.5, 0.7, 0.8, 0.9}) {
        SCOPED_TRACE(fraction);
        const int status = runTool(full * fraction);
        // Ended by the signal, or finished before it came.
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << status;
        stopped += WIFSIGNALED(status) ? 1 : 0;
        checkOutputs();
    }
    EXPECT_GT(stopped, 0) << "the batch always finished before the signal";
}

// Regression guard for the batch's group commit: files written and waiting
// for their group's flush and rename are temporary files until then, and a
// signal in that wait removes every one of them and replaces nothing.
TEST(Interrupt, FilesWaitingForTheirGroupAreRemoved) {
    TempDir dir;
    const Bytes old = {4, 5, 6};
    WriteFile(dir.File("f0.jpg"), old);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallInterruptCleanup();
        constexpr size_t kJobs = 8;
        RunBatch(
            kJobs,
            [&](size_t i) {
                JobReport report;
                if (i + 1 == kJobs) {
                    // The others wait for the group, which waits for this job.
                    const char state = 'y';
                    if (write(ready[1], &state, 1) != 1) _exit(3);
                    for (;;) pause();
                }
                auto writer = std::make_unique<FileWriter>();
                const Bytes chunk(50000, static_cast<uint8_t>(i));
                // Every other file without a name, where the system makes them.
                const WriteOptions options{.unnamedFile = i % 2 == 1};
                if (!writer->Open(dir.File(test::NumberedName("f", i, ".jpg")), options).ok ||
                    !writer->Write(chunk.data(), chunk.size()).ok) {
                    _exit(4);
                }
                report.pending = std::move(writer);
                return report;
            },
            1, [](size_t, const JobReport&) { _exit(5); }, nullptr, "test");
        _exit(6);
    }
    close(ready[1]);
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    close(ready[0]);
    ASSERT_EQ(state, 'y');
    // f0.jpg and seven temporary files, of which three may have no name.
    EXPECT_EQ(SnapshotOf(dir.path()).size(), test::MakesUnnamedFiles(dir.path()) ? 5u : 8u);
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    DiskSnapshot expected;
    expected["f0.jpg"] = SnapshotOf(dir.path())["f0.jpg"];
    EXPECT_EQ(expected["f0.jpg"].bytes, old);
    const DiskSnapshot actual = SnapshotOf(dir.path());
    EXPECT_TRUE(actual == expected) << SnapshotDifference(expected, actual);
}

}  // namespace
}  // namespace tarnwell::cli
