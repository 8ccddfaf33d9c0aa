// The file writer against what POSIX file systems hold at an output name:
// links, devices, FIFOs, sockets, modes and owners, a read-only and a full
// file system. Each row states the whole folder afterwards, byte for byte.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/file_writer.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/disk_snapshot.h"

namespace tarnwell {
namespace {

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

void MakeFile(const std::string& path, const Bytes& bytes, mode_t mode) {
    WriteFile(path, bytes);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

bool IsRoot() { return geteuid() == 0; }

std::string Victim(unsigned attempt) { return attempt == 0 ? ".taken-link" : ".fresh.tmp"; }

struct Row {
    const char* situation;
    std::function<std::string(const std::string& folder)> prepare;  // returns the path to write
    const char* replaced;  // the file that holds the new bytes afterwards; null: refused, nothing changes
    unsigned permissions;  // the replaced file's afterwards
    const char* reason;    // for a refusal: words of the reason
    bool needsRoot = false;
    std::string (*names)(unsigned) = nullptr;
};

TEST(FileWriterPosix, LinksDevicesAndModesAtTheOutputName) {
    const Bytes contents = PatternBytes();
    const Bytes old = {1, 2, 3, 4};
    // A file of `mode` at the output name.
    const auto fileOfMode = [&](mode_t mode) {
        return [&old, mode](const std::string& d) {
            MakeFile(d + "/out.jpg", old, mode);
            return d + "/out.jpg";
        };
    };
    const Row rows[] = {
        {"a link to a file in another folder",
         [&](const std::string& d) {
             fs::create_directory(d + "/elsewhere");
             MakeFile(d + "/elsewhere/real.jpg", old, 0640);
             fs::create_symlink("elsewhere/real.jpg", d + "/out.jpg");
             return d + "/out.jpg";
         },
         "elsewhere/real.jpg", 0640, ""},
        {"a chain of two links",
         [&](const std::string& d) {
             MakeFile(d + "/real.jpg", old, 0644);
             fs::create_symlink("real.jpg", d + "/middle.jpg");
             fs::create_symlink(d + "/middle.jpg", d + "/out.jpg");
             return d + "/out.jpg";
         },
         "real.jpg", 0644, ""},
        {"a dangling link",
         [](const std::string& d) {
             fs::create_symlink("nowhere.jpg", d + "/out.jpg");
             return d + "/out.jpg";
         },
         nullptr, 0, "does not exist"},
        {"a link to a folder",
         [](const std::string& d) {
             fs::create_directory(d + "/folder");
             fs::create_symlink("folder", d + "/out.jpg");
             return d + "/out.jpg";
         },
         nullptr, 0, "Is a directory"},
        // Regression: --force replaced a device (even /dev/full) with a plain file.
        {"a character device",
         [](const std::string& d) {
             EXPECT_EQ(mknod((d + "/out.jpg").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             return d + "/out.jpg";
         },
         nullptr, 0, "character device", true},
        {"a FIFO",
         [](const std::string& d) {
             EXPECT_EQ(mkfifo((d + "/out.jpg").c_str(), 0644), 0);
             return d + "/out.jpg";
         },
         nullptr, 0, "FIFO"},
        {"a socket",
         [](const std::string& d) {
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string name = d + "/out.jpg";
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
             EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             close(s);
             return name;
         },
         nullptr, 0, "socket"},
        // Regression: a replaced file came back as 0644 whatever it was. A
        // new file gets 0666 less the umask: a replaced file's bits that the
        // umask takes away are put back, and where the new file already has
        // the old one's bits (0644 under the usual umask) they stay.
        {"a file of mode 0600", fileOfMode(0600), "out.jpg", 0600, ""},
        {"a file of mode 0444", fileOfMode(0444), "out.jpg", 0444, ""},
        {"a file writable by all (0666)", fileOfMode(0666), "out.jpg", 0666, ""},
        {"a file of mode 0644", fileOfMode(0644), "out.jpg", 0644, ""},
        {"a set-user-id file: the bit is not carried over to new contents",
         [&](const std::string& d) {
             MakeFile(d + "/out.jpg", old, 04755);
             return d + "/out.jpg";
         },
         "out.jpg", 0755, ""},
        // Regression: a link at the temporary name was followed and its target overwritten.
        {"a link to another file at a temporary name",
         [&](const std::string& d) {
             MakeFile(d + "/photo.bmp", old, 0644);
             fs::create_symlink("photo.bmp", d + "/.taken-link");
             return d + "/out.jpg";
         },
         "out.jpg", 0, "", false, Victim},
    };
    mode_t mask = umask(0);
    umask(mask);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.situation);
        if (row.needsRoot && !IsRoot()) {
            std::printf("[ NOTE     ] \"%s\" not run: making a device needs root\n", row.situation);
            continue;
        }
        TempDir dir;
        const std::string path = row.prepare(dir.path());
        DiskSnapshot expected = SnapshotOf(dir.path());
        const WriteStatus status = WriteFileAtomically(path, contents, WriteOptions{.temporaryName = row.names});
        EXPECT_EQ(status.ok, row.replaced != nullptr) << status.reason;
        if (row.replaced != nullptr) {
            DiskEntry& entry = expected[row.replaced];
            entry.kind = "file";
            entry.bytes = contents;
            entry.permissions = row.permissions != 0 ? row.permissions : (0666 & ~mask);
        } else {
            EXPECT_NE(status.reason.find(row.reason), std::string::npos) << status.reason;
        }
        const DiskSnapshot actual = SnapshotOf(dir.path());
        EXPECT_TRUE(actual == expected) << SnapshotDifference(expected, actual);
    }
}

// Regression: --force wrote through a link that another user had put in a
// sticky folder that everyone may write to (/tmp), where the kernel's
// protected-symlinks rule stops other programs. Such a link is followed only
// when it belongs to this user or to the folder's owner. Needs root, to give
// the link and the folder other owners.
TEST(FileWriterPosix, ALinkOfAnotherUserInASharedFolderIsNotFollowed) {
    if (!IsRoot()) GTEST_SKIP() << "giving a link another owner needs root";
    const Bytes contents = PatternBytes(), old = {1, 2, 3};
    const uid_t me = geteuid(), folderOwner = 4242, stranger = 4343;
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"a stranger's link in a sticky folder writable by all", 01777, stranger, false},
        {"my own link there", 01777, me, true},
        {"the folder owner's link there", 01777, folderOwner, true},
        {"a stranger's link in a sticky folder only its owner writes", 01755, stranger, true},
        {"a stranger's link in a folder writable by all, not sticky", 0777, stranger, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string shared = dir.File("shared"), real = dir.File("real.jpg"), link = shared + "/out.jpg";
        fs::create_directory(shared);
        MakeFile(real, old, 0644);
        fs::create_symlink(real, link);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chown(shared.c_str(), folderOwner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
        const WriteStatus status = WriteFileAtomically(link, contents);
        EXPECT_EQ(status.ok, c.followed) << status.reason;
        EXPECT_EQ(ReadFile(real), c.followed ? contents : old);
        EXPECT_TRUE(fs::is_symlink(link));
        if (!c.followed) {
            EXPECT_NE(status.reason.find("another user"), std::string::npos) << status.reason;
        }
        // The link two steps down a chain counts too.
        if (!c.followed) {
            const std::string first = dir.File("first.jpg");
            fs::create_symlink(link, first);
            EXPECT_FALSE(WriteFileAtomically(first, contents).ok);
            EXPECT_EQ(ReadFile(real), old);
        }
    }
}

TEST(FileWriterPosix, AReplacedFileKeepsItsOwner) {
    if (!IsRoot()) GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir;
    const std::string out = dir.File("out.jpg");
    WriteFile(out, {1});
    ASSERT_EQ(chown(out.c_str(), 1234, 4321), 0);
    ASSERT_TRUE(WriteFileAtomically(out, PatternBytes()).ok);
    struct stat seen {};
    ASSERT_EQ(stat(out.c_str(), &seen), 0);
    EXPECT_EQ(seen.st_uid, 1234u);
    EXPECT_EQ(seen.st_gid, 4321u);
    EXPECT_EQ(ReadFile(out), PatternBytes());
}

// A small file system of its own for a test, unmounted afterwards.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& folder) : folder_(folder) {
        fs::create_directory(folder);
        mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted_) why_ = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    bool MakeReadOnly() {
        return mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string why_;
};

TEST(FileWriterPosix, AFullDiskKeepsTheEarlierFileByteForByte) {
    TempDir dir;
    SmallFileSystem small(dir.File("small"));
    if (!small.mounted()) GTEST_SKIP() << small.why();
    const std::string out = dir.File("small/out.jpg");
    const Bytes old(1000, 0x42);
    WriteFile(out, old);
    const DiskSnapshot before = SnapshotOf(dir.File("small"));
    // The file that replaces one, and a new one (on Linux made without a name).
    for (const std::string& path : {out, dir.File("small/new.jpg")}) {
        const WriteStatus status = WriteFileAtomically(path, PatternBytes(200000));
        EXPECT_FALSE(status.ok) << path;
        EXPECT_EQ(status.reason, "No space left on device") << path;
    }
    const DiskSnapshot after = SnapshotOf(dir.File("small"));
    EXPECT_TRUE(after == before) << SnapshotDifference(before, after);
}

TEST(FileWriterPosix, AReadOnlyFolderIsRefusedWithTheSystemsReason) {
    TempDir dir;
    const std::string folder = dir.File("small");
    SmallFileSystem small(folder);
    std::string expectedReason = "Read-only file system";
    if (small.mounted()) {
        WriteFile(folder + "/out.jpg", {5, 6});
        ASSERT_TRUE(small.MakeReadOnly()) << std::strerror(errno);
    } else if (!IsRoot()) {
        // Without root, a folder without write permission does the same.
        WriteFile(folder + "/out.jpg", {5, 6});
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        expectedReason = "Permission denied";
    } else {
        GTEST_SKIP() << small.why();
    }
    const DiskSnapshot before = SnapshotOf(folder);
    for (const char* name : {"/out.jpg", "/new.jpg"}) {
        const WriteStatus status = WriteFileAtomically(folder + name, PatternBytes());
        EXPECT_FALSE(status.ok) << name;
        EXPECT_EQ(status.reason, expectedReason) << name;
    }
    const DiskSnapshot after = SnapshotOf(folder);
    EXPECT_TRUE(after == before) << SnapshotDifference(before, after);
    chmod(folder.c_str(), 0755);
}

// Guards against an unnamed file that shows in the folder before its commit,
// or a fallback that is never taken: on Linux a new name is written without
// a name of its own until the commit links it there, and with the unnamed
// file turned off (as on a file system without O_TMPFILE) under a temporary
// name; both end as the same file with the mode a new file gets. A name that
// is taken is never written unnamed (it is replaced by a rename).
TEST(FileWriterPosix, ANewFileHasNoNameUntilItsCommitWhereTheSystemAllows) {
    const mode_t mask = umask(0);
    umask(mask);
    const bool unnamedMade = test::MakesUnnamedFiles(TempDir().path());
    const Bytes contents = PatternBytes(70000), old = {1, 2};
    struct Case {
        const char* name;
        bool unnamedFile;
        bool taken;  // a file is at the name before Open
        bool named;  // a temporary name is in the folder while the file is written
    };
    const Case cases[] = {
        {"a new name", true, false, !unnamedMade},
        {"a new name, unnamed file turned off", false, false, true},
        {"a name taken", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.taken) MakeFile(dir.File("out.jpg"), old, 0600);
        FileWriter writer;
        ASSERT_TRUE(writer.Open(dir.File("out.jpg"), WriteOptions{.unnamedFile = c.unnamedFile}).ok);
        ASSERT_TRUE(writer.Write(contents.data(), contents.size()).ok);
        EXPECT_EQ(writer.TemporaryPath().empty(), !c.named) << writer.TemporaryPath();
        DiskSnapshot during = SnapshotOf(dir.path());
        EXPECT_EQ(during.size(), (c.taken ? 1u : 0u) + (c.named ? 1u : 0u));
        if (c.taken) {
            EXPECT_EQ(during["out.jpg"].bytes, old);
        }
        ASSERT_TRUE(writer.Commit().ok);
        DiskSnapshot expected;
        const unsigned mode = c.taken ? 0600u : 0666 & ~mask;
        expected["out.jpg"] = DiskEntry{.kind = "file", .permissions = mode, .bytes = contents};
        const DiskSnapshot actual = SnapshotOf(dir.path());
        EXPECT_TRUE(actual == expected) << SnapshotDifference(expected, actual);
    }
}

}  // namespace
}  // namespace tarnwell

namespace tarnwell {
namespace {

// Guards against a batch's deferred folder flush that loses a file or flushes
// a folder per file: every file is whole and in place as soon as its commit
// returns, and each folder is flushed once, at the end of its group.
TEST(FolderFlushes, FlushEachFolderOnceAndLeaveEveryFileWhole) {
    test::TempDir dir;
    fs::create_directories(dir.File("a"));
    fs::create_directories(dir.File("b"));
    const std::vector<uint8_t> bytes = test::PatternBytes(1000);
    test::WriteFile(dir.File("a/1.jpg"), std::vector<uint8_t>(10, 7));  // an old file to replace
    {
        FolderFlushes folders;
        for (const char* name : {"a/1.jpg", "a/2.jpg", "a/3.jpg", "b/1.jpg"}) {
            ASSERT_TRUE(WriteFileAtomically(dir.File(name), bytes).ok) << name;
            EXPECT_EQ(test::ReadFile(dir.File(name)), bytes) << name;
        }
        EXPECT_EQ(folders.Flush(), 2u);
        EXPECT_EQ(folders.Flush(), 0u);  // nothing left to flush
    }
    // Groups committed on two threads at once: each thread's Flush flushes the
    // folders of its own commits, so one never takes away (and flushes too
    // early) the folder of a file the other is still putting in place.
    {
        FolderFlushes folders;
        ASSERT_TRUE(WriteFileAtomically(dir.File("a/4.jpg"), bytes).ok);
        size_t flushedThere = 0;
        std::thread other([&] {
            EXPECT_TRUE(WriteFileAtomically(dir.File("b/2.jpg"), bytes).ok);
            EXPECT_TRUE(WriteFileAtomically(dir.File("a/5.jpg"), bytes).ok);
            flushedThere = FolderFlushes::Flush();
        });
        other.join();
        EXPECT_EQ(flushedThere, 2u);  // b and a, both of its own commits
        EXPECT_EQ(folders.Flush(), 1u);  // a, of this thread's commit
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir.File(""))) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // No temporary file left.
    const std::vector<std::string> expected = {"1.jpg", "1.jpg", "2.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "a", "b"};
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace tarnwell
