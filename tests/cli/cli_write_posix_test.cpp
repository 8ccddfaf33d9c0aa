// `tarnwell encode` against what may be at the output name, end to end through
// the tool: links, devices, FIFOs, folders, modes, a full and a read-only file
// system, and outputs that are the input by name, by link or by hard link.
// Every row states the whole folder afterwards, byte for byte, and the message.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "ratecontrol/jpeg_encoder.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/disk_snapshot.h"
#include "tests/support/jpeg_segments.h"

namespace tarnwell::cli {
namespace {

using test::BitmapRecipe;
using test::BuildBitmap;
using test::DiskEntry;
using test::DiskSnapshot;
using test::ReadFile;
using test::SnapshotDifference;
using test::SnapshotOf;
using test::TempDir;
using test::WriteFile;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr int kSide = 64;

struct Result {
    int status;
    std::string err;
};

Result RunTool(const std::vector<std::string>& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = RunCli(args, out, err);
    std::string text;
    std::rewind(err);
    for (int c; (c = std::fgetc(err)) != EOF;) text += static_cast<char>(c);
    std::fclose(out);
    std::fclose(err);
    return {status, text};
}

BitmapRecipe Recipe() {
    BitmapRecipe recipe{.width = kSide, .height = kSide, .bitCount = 8, .clrUsed = 256};
    recipe.pixel = [](size_t k) { return static_cast<uint8_t>(k % kSide * 5 + k / kSide * 3 + (k * k) % 17); };
    return recipe;
}

// The file the tool writes for the picture at quality 75.
Bytes ExpectedJpeg() {
    const BITMAPINFOHEADER header{.biSize = 40, .biWidth = kSide, .biHeight = kSide, .biPlanes = 1, .biBitCount = 8};
    Bytes file;
    EncodeBitmapToBuffer(header, test::BitmapPixels(Recipe()).data(), 75, &file);
    return test::WithBitmapDensity(file);  // the BMP's resolution, as cjpeg writes it
}

unsigned PlainPermissions() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

struct Row {
    const char* situation;
    // Makes the situation in the folder (the picture is "in/photo.bmp") and
    // returns the -o argument; "" encodes to the default name.
    std::function<std::string(const std::string& folder)> prepare;
    const char* replaced;  // relative path that holds the JPEG afterwards; null: nothing changes
    unsigned permissions;  // of the replaced file; 0 for a new file's
    const char* message;   // for a failure: what stderr says after the output name
    bool needsRoot = false;
};

TEST(CliWrite, EachSituationAtTheOutputName) {
    const Bytes old = {1, 2, 3, 4};
    const std::string longName = std::string(246, 'n') + ".jpg";
    const Row rows[] = {
        {"nothing there", [](const std::string& d) { return d + "/out.jpg"; }, "out.jpg", 0, nullptr},
        {"a link to a file",
         [&](const std::string& d) {
             WriteFile(d + "/real.jpg", old);
             fs::create_symlink("real.jpg", d + "/out.jpg");
             return d + "/out.jpg";
         },
         "real.jpg", 0644, nullptr},
        {"a dangling link",
         [](const std::string& d) {
             fs::create_symlink("nowhere.jpg", d + "/out.jpg");
             return d + "/out.jpg";
         },
         nullptr, 0, ": a symbolic link to a file that does not exist is there; it is never replaced"},
        {"a link to a folder",
         [](const std::string& d) {
             fs::create_directory(d + "/folder");
             fs::create_symlink("folder", d + "/out.jpg");
             return d + "/out.jpg";
         },
         nullptr, 0, ": a folder is there, not a file; it is never replaced"},
        {"a folder",
         [](const std::string& d) {
             fs::create_directory(d + "/out.jpg");
             return d + "/out.jpg";
         },
         nullptr, 0, ": a folder is there, not a file; it is never replaced"},
        // Regression: --force replaced a character device (/dev/full once) with a plain file.
        {"a character device",
         [](const std::string& d) {
             EXPECT_EQ(mknod((d + "/out.jpg").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             return d + "/out.jpg";
         },
         nullptr, 0, ": a character device is there, not a file; it is never replaced", true},
        {"a FIFO",
         [](const std::string& d) {
             EXPECT_EQ(mkfifo((d + "/out.jpg").c_str(), 0644), 0);
             return d + "/out.jpg";
         },
         nullptr, 0, ": a FIFO is there, not a file; it is never replaced"},
        // Regression: replacing reset the mode to 0644.
        {"a file of mode 0600",
         [&](const std::string& d) {
             WriteFile(d + "/out.jpg", old);
             chmod((d + "/out.jpg").c_str(), 0600);
             return d + "/out.jpg";
         },
         "out.jpg", 0600, nullptr},
        {"a file of mode 0444",
         [&](const std::string& d) {
             WriteFile(d + "/out.jpg", old);
             chmod((d + "/out.jpg").c_str(), 0444);
             return d + "/out.jpg";
         },
         "out.jpg", 0444, nullptr},
        // Regression: names above about 241 bytes failed (the temporary name grew past 255).
        {"a name of 250 bytes", [&](const std::string& d) { return d + "/" + longName; }, longName.c_str(), 0,
         nullptr},
        {"the input by name", [](const std::string& d) { return d + "/in/../in/photo.bmp"; }, nullptr, 0,
         ": refusing to replace the input file"},
        {"a link to the input",
         [](const std::string& d) {
             fs::create_symlink("in/photo.bmp", d + "/out.jpg");
             return d + "/out.jpg";
         },
         nullptr, 0, ": refusing to replace the input file"},
        {"a hard link to the input",
         [](const std::string& d) {
             fs::create_hard_link(d + "/in/photo.bmp", d + "/out.jpg");
             return d + "/out.jpg";
         },
         nullptr, 0, ": refusing to replace the input file"},
        // Regression: a link at OUT.tarnwell-part was followed and the input overwritten.
        {"a link to the input at the old temporary name",
         [](const std::string& d) {
             fs::create_symlink("photo.bmp", d + "/in/photo.jpg.tarnwell-part");
             return std::string();
         },
         "in/photo.jpg", 0, nullptr},
    };
    const Bytes jpeg = ExpectedJpeg();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.situation);
        if (row.needsRoot && geteuid() != 0) {
            std::printf("[ NOTE     ] \"%s\" not run: making a device needs root\n", row.situation);
            continue;
        }
        TempDir dir;
        fs::create_directory(dir.File("in"));
        const std::string input = dir.File("in/photo.bmp");
        WriteFile(input, BuildBitmap(Recipe()));
        const std::string output = row.prepare(dir.path());
        DiskSnapshot expected = SnapshotOf(dir.path());
        std::vector<std::string> args = {"encode", input, "-q", "75", "--force"};
        if (!output.empty()) args.insert(args.end(), {"-o", output});
        const Result r = RunTool(args);
        if (row.replaced != nullptr) {
            EXPECT_EQ(r.status, 0) << r.err;
            DiskEntry& entry = expected[row.replaced];
            entry = DiskEntry{.kind = "file", .permissions = row.permissions ? row.permissions : PlainPermissions(),
                              .bytes = jpeg};
        } else {
            EXPECT_EQ(r.status, kExitFailed);
            EXPECT_NE(r.err.find(output + row.message), std::string::npos) << r.err;
        }
        const DiskSnapshot actual = SnapshotOf(dir.path());
        EXPECT_TRUE(actual == expected) << SnapshotDifference(expected, actual);
    }
}

// Regression: an input whose name was the old temporary name of its output
// was truncated and then renamed away.
TEST(CliWrite, AnInputAtTheOldTemporaryNameStays) {
    TempDir dir;
    const std::string input = dir.File("pic.jpg.tarnwell-part");
    WriteFile(input, BuildBitmap(Recipe()));
    const Result r = RunTool({"encode", input, "-q", "75", "-o", dir.File("pic.jpg")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(input), BuildBitmap(Recipe()));
    EXPECT_EQ(ReadFile(dir.File("pic.jpg")), ExpectedJpeg());
    EXPECT_EQ(SnapshotOf(dir.path()).size(), 2u);
}

TEST(CliWrite, AFullOrReadOnlyFileSystemKeepsTheEarlierFileAndSaysWhy) {
    TempDir dir;
    const std::string input = dir.File("photo.bmp");
    // Noise codes large: the file does not fit in the small file system.
    BitmapRecipe big{.width = 512, .height = 512, .bitCount = 8, .clrUsed = 256};
    big.pixel = [](size_t k) { return static_cast<uint8_t>((k * 2654435761u) >> 13); };
    WriteFile(input, BuildBitmap(big));
    const std::string small = dir.File("small");
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "mounting a 64 KB tmpfs failed (" << std::strerror(errno) << "); the rows need one";
    }
    const std::string out = small + "/out.jpg";
    const Bytes old(1000, 0x42);
    WriteFile(out, old);
    const DiskSnapshot before = SnapshotOf(small);
    Result r = RunTool({"encode", input, "-q", "100", "-o", out, "--force"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find(out + ": cannot write: No space left on device"), std::string::npos) << r.err;
    EXPECT_TRUE(SnapshotOf(small) == before) << SnapshotDifference(before, SnapshotOf(small));

    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0) << std::strerror(errno);
    r = RunTool({"encode", input, "-q", "5", "-o", out, "--force"});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find(out + ": cannot write: Read-only file system"), std::string::npos) << r.err;
    EXPECT_TRUE(SnapshotOf(small) == before) << SnapshotDifference(before, SnapshotOf(small));
    umount2(small.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace tarnwell::cli
