// The one file writer on either platform: what is on disk after each output
// situation, compared whole (every entry of the folder, byte for byte), and
// the chunked use that streams a file through it.
#include "files/file_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bitmap_builder.h"
#include "tests/support/disk_snapshot.h"

namespace tarnwell {
namespace {

// The reason's words where they are known (POSIX strerror texts); Windows
// gives its own, checked only for being there.
#ifdef _WIN32
#define POSIX_REASON(text) ""
#else
#define POSIX_REASON(text) text
#endif

using test::DiskEntry;
using test::DiskSnapshot;
using test::PatternBytes;
using test::ReadFile;
using test::SnapshotDifference;
using test::SnapshotOf;
using test::TempDir;
using test::WriteFile;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// The permissions a plain new file gets in `folder` (the umask's on POSIX).
unsigned PlainFilePermissions(const std::string& folder) {
    const std::string probe = folder + "/probe";
    std::ofstream(probe).put('x');
    const unsigned permissions = static_cast<unsigned>(fs::status(probe).permissions()) & 07777;
    fs::remove(probe);
    return permissions;
}

DiskEntry FileEntry(const Bytes& bytes, unsigned permissions) {
    DiskEntry entry;
    entry.kind = "file";
    entry.permissions = permissions;
    entry.bytes = bytes;
    return entry;
}

std::string Taken(unsigned attempt) { return attempt < 2 ? ".taken-" + std::to_string(attempt) : ".fresh.tmp"; }
std::string AlwaysTaken(unsigned) { return ".taken-0"; }

struct Row {
    const char* situation;
    // Makes the situation in the folder and returns the path to write.
    std::function<std::string(const std::string& folder)> prepare;
    bool written;          // true: the file at `replaced` holds the new bytes afterwards
    const char* replaced;  // relative to the folder
    const char* reason;    // for a refusal: words its reason holds ("" for any reason)
    std::string (*names)(unsigned) = nullptr;
};

TEST(FileWriter, EachOutputSituationLeavesExactlyWhatItShould) {
    const Bytes contents = PatternBytes();
    const std::string longName(250 - 4, 'n');
    const std::string tooLong(256 - 4, 'n');
    const Row rows[] = {
        {"no file yet", [](const std::string& d) { return d + "/out.jpg"; }, true, "out.jpg", ""},
        {"an earlier, larger file",
         [](const std::string& d) {
             WriteFile(d + "/out.jpg", Bytes(200000, 0x5A));
             return d + "/out.jpg";
         },
         true, "out.jpg", ""},
        {"a folder at the name",
         [](const std::string& d) {
             fs::create_directory(d + "/out.jpg");
             WriteFile(d + "/out.jpg/inside.txt", {7});
             return d + "/out.jpg";
         },
         false, nullptr, POSIX_REASON("Is a directory")},
        {"a missing folder", [](const std::string& d) { return d + "/missing/out.jpg"; }, false, nullptr,
         POSIX_REASON("No such file or directory")},
        {"a name of 250 bytes", [&](const std::string& d) { return d + "/" + longName + ".jpg"; }, true, nullptr, ""},
        {"a name of 256 bytes", [&](const std::string& d) { return d + "/" + tooLong + ".jpg"; }, false, nullptr,
         POSIX_REASON("File name too long")},
        // Regression: the temporary name was the target's name plus a suffix,
        // opened without O_EXCL: whatever was there was overwritten.
        {"the first temporary names taken by files",
         [](const std::string& d) {
             WriteFile(d + "/.taken-0", {1, 2, 3});
             WriteFile(d + "/.taken-1", {4, 5});
             return d + "/out.jpg";
         },
         true, "out.jpg", "", Taken},
        {"every temporary name taken",
         [](const std::string& d) {
             WriteFile(d + "/.taken-0", {1, 2, 3});
             return d + "/out.jpg";
         },
         // Regression: the reason was the system's "File exists", as if of the output.
         false, nullptr, "no temporary file could be made in its folder", AlwaysTaken},
        // Regression: an empty name wrote ".tarnwell-part" in the working folder.
        {"an empty name", [](const std::string&) { return std::string(); }, false, nullptr, "no file name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.situation);
        TempDir dir;
        const std::string path = row.prepare(dir.path());
        const fs::path here = fs::current_path();
        fs::current_path(dir.path());  // where an empty name would land
        DiskSnapshot expected = SnapshotOf(dir.path());
        const unsigned plain = PlainFilePermissions(dir.path());
        const WriteStatus status = WriteFileAtomically(path, contents, WriteOptions{.temporaryName = row.names});
        fs::current_path(here);
        EXPECT_EQ(status.ok, row.written) << status.reason;
        if (row.written) {
            const std::string replaced = row.replaced ? row.replaced : fs::path(path).filename().string();
            expected[replaced] = FileEntry(contents, plain);
        } else {
            EXPECT_FALSE(status.reason.empty());
            EXPECT_NE(status.reason.find(row.reason), std::string::npos) << status.reason;
        }
        const DiskSnapshot actual = SnapshotOf(dir.path());
        EXPECT_TRUE(actual == expected) << SnapshotDifference(expected, actual);
    }
}

TEST(FileWriter, StreamsChunksAndAbandonsWithoutTouchingTheTarget) {
    TempDir dir;
    const std::string out = dir.File("out.jpg");
    const Bytes old = {9, 9, 9};
    WriteFile(out, old);
    const Bytes contents = PatternBytes(100000);
    {
        FileWriter writer;
        ASSERT_TRUE(writer.Open(out).ok);
        // A short name of its own beside the target, whatever the target's length.
        const fs::path temporary = writer.TemporaryPath();
        EXPECT_EQ(temporary.parent_path(), fs::path(out).parent_path());
        EXPECT_EQ(temporary.filename().string().rfind(".tarnwell-", 0), 0u) << temporary;
        EXPECT_EQ(temporary.filename().string().size(), 20u) << temporary;
        for (size_t at = 0; at < contents.size(); at += 4096) {
            ASSERT_TRUE(writer.Write(contents.data() + at, std::min<size_t>(4096, contents.size() - at)).ok);
        }
        EXPECT_EQ(ReadFile(out), old);  // nothing reaches the target before the commit
        EXPECT_TRUE(fs::exists(temporary));
        ASSERT_TRUE(writer.Commit().ok);
        EXPECT_FALSE(fs::exists(temporary));
    }
    EXPECT_EQ(ReadFile(out), contents);
    for (const bool explicitly : {true, false}) {
        SCOPED_TRACE(explicitly ? "Abandon" : "destroyed");
        std::string temporary;
        {
            FileWriter writer;
            ASSERT_TRUE(writer.Open(out).ok);
            temporary = writer.TemporaryPath();
            ASSERT_TRUE(writer.Write(old.data(), old.size()).ok);
            if (explicitly) writer.Abandon();
        }
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_EQ(ReadFile(out), contents);
        EXPECT_EQ(SnapshotOf(dir.path()).size(), 1u);
    }
    FileWriter unopened;
    EXPECT_FALSE(unopened.Write(old.data(), old.size()).ok);
    EXPECT_FALSE(unopened.Commit().ok);
}

// Regression: without --force, a file that appeared at the output name while
// the picture was coded was replaced all the same. A write that may not
// replace anything keeps whatever is at the name when it commits, whether the
// file was written under a temporary name or (where the system makes them)
// without one.
TEST(FileWriter, AWriteThatMayNotReplaceKeepsAFileThatAppeared) {
    const Bytes contents = PatternBytes(), planted = {4, 5, 6};
    const WriteOptions keep{.replace = false};
    struct Case {
        const char* name;
        bool before;  // the file is there before Open
        bool during;  // it appears between Open and Commit
        bool replace;
        bool written;
    };
    const Case cases[] = {
        {"the name stays free", false, false, false, true},
        {"a file there from the start", true, false, false, false},
        {"a file that appears while the file is written", false, true, false, false},
        {"replacing: the file that appeared is replaced", false, true, true, true},
    };
    for (const bool unnamed : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unnamed ? "" : ", under a temporary name"));
            TempDir dir;
            const std::string out = dir.File("out.jpg");
            if (c.before) WriteFile(out, planted);
            FileWriter writer;
            WriteStatus status = writer.Open(out, WriteOptions{.unnamedFile = unnamed, .replace = c.replace});
            if (status.ok) status = writer.Write(contents.data(), contents.size());
            if (c.during) WriteFile(out, planted);
            if (status.ok) status = writer.Commit();
            EXPECT_EQ(status.ok, c.written) << status.reason;
            EXPECT_EQ(status.targetExists, !c.written);
            if (!c.written) {
                EXPECT_EQ(status.reason, "already exists");
            }
            EXPECT_EQ(ReadFile(out), c.written ? contents : planted);
            EXPECT_EQ(SnapshotOf(dir.path()).size(), 1u) << "a temporary file stayed";
        }
    }
    TempDir dir;
    EXPECT_TRUE(WriteFileAtomically(dir.File("new.jpg"), contents, keep).ok);
    EXPECT_EQ(ReadFile(dir.File("new.jpg")), contents);
}

// Regression (Windows): the replace was two renames, and while one writer was
// between them the name held no file: a second writer then failed ("File
// already exists", "a symbolic link to a file that does not exist"), and an
// interrupted writer could leave the name empty. Two writers replace one file
// over and over while a third thread looks at the name: every write
// succeeds, the name always holds a file, and what is left is one whole file.
TEST(FileWriter, ConcurrentReplacementsAllSucceedAndTheNameIsNeverEmpty) {
    TempDir dir;
    const std::string out = dir.File("out.jpg");
    const Bytes first = PatternBytes(20000), second(30000, 0x42);
    WriteFile(out, first);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0}, missing{0};
    auto writer = [&](const Bytes& bytes) {
        for (int i = 0; i < 60 && failures < 5; ++i) {
            const WriteStatus status = WriteFileAtomically(out, bytes, WriteOptions{.flushToDisk = false});
            if (!status.ok) {
                ++failures;
                ADD_FAILURE() << status.reason;
            }
        }
    };
    // Looks without opening the file: a handle held open would itself stop
    // a replace on Windows.
    std::thread looker([&] {
        while (!done) {
            std::error_code error;
            if (!fs::is_regular_file(fs::path(out), error)) ++missing;
        }
    });
    std::thread a(writer, first), b(writer, second);
    a.join();
    b.join();
    done = true;
    looker.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(missing.load(), 0) << "the name held no file";
    const Bytes last = ReadFile(out);
    EXPECT_TRUE(last == first || last == second);
    EXPECT_EQ(SnapshotOf(dir.path()).size(), 1u) << "a temporary file stayed";
}

}  // namespace
}  // namespace tarnwell
