// The writer works relative to the folder it opened and looks at the name
// again when it commits: a folder moved away and replaced after Open does not
// receive the file, and a kept file (a batch's input) at the name, whether
// there at Open or put there since, is never replaced.
#include "files/file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "files/file_identity.h"
#include "tests/support/bitmap_builder.h"

namespace tarnwell {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

const Bytes kNew = {'n', 'e', 'w'};
const Bytes kInput = {'i', 'n', 'p', 'u', 't'};

std::string Join(const fs::path& folder, const std::string& name) { return (folder / name).string(); }

// With a folder opened beforehand (a batch's --out-dir) and without (a
// writer opens the name's folder itself), the file goes into the folder that
// was opened, not into whatever took its name before the commit.
TEST(FileWriterFolder, AFolderSwappedAfterOpenDoesNotRedirectTheCommit) {
    for (const bool batchFolder : {true, false}) {
        SCOPED_TRACE(batchFolder ? "a folder opened for the batch" : "the writer's own folder");
        const TempDir dir;
        const fs::path out = fs::path(dir.path()) / "out", moved = fs::path(dir.path()) / "moved";
        fs::create_directory(out);
        WriteFolder folder;
        ASSERT_TRUE(folder.Open(out.string()).ok);
        FileWriter writer;
        ASSERT_TRUE(writer.Open(Join(out, "x.jpg"), WriteOptions{.folder = batchFolder ? &folder : nullptr}).ok);
        ASSERT_TRUE(writer.Write(kNew.data(), kNew.size()).ok);
        fs::rename(out, moved);
        fs::create_directory(out);
        const WriteStatus status = writer.Commit();
        // Whatever else, the folder that took the name receives nothing.
        EXPECT_TRUE(fs::is_empty(out));
#ifdef _WIN32
        // Wine renames an open file by the path it was opened by, which the
        // move took away: there the commit fails instead, and nothing is written.
        if (!status.ok) continue;
#endif
        ASSERT_TRUE(status.ok) << status.reason;
        EXPECT_EQ(ReadFile(Join(moved, "x.jpg")), kNew);
        // Only the file: no temporary name is left in either folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(moved), fs::directory_iterator()), 1);
    }
}

// A kept file is refused by Open when it is at the name (here by a hard link),
// and at the commit when it was put there after Open; it keeps its bytes.
TEST(FileWriterFolder, AKeptFileAtTheNameIsNeverReplaced) {
    const TempDir dir;
    const std::string input = dir.File("input.bmp"), target = dir.File("x.jpg");
    WriteFile(input, kInput);
    const KeptFiles keep = {{*IdentityOf(input), "input.bmp"}};
    const WriteOptions options{.keep = &keep};

    fs::create_hard_link(input, target);
    FileWriter atOpen;
    const WriteStatus refused = atOpen.Open(target, options);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reason, "it is (or leads to) the input file input.bmp, which is never replaced");
    fs::remove(target);

    FileWriter atCommit;
    ASSERT_TRUE(atCommit.Open(target, options).ok);
    ASSERT_TRUE(atCommit.Write(kNew.data(), kNew.size()).ok);
    fs::create_hard_link(input, target);
    const WriteStatus late = atCommit.Commit();
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.reason, "it is (or leads to) the input file input.bmp, which is never replaced");
    EXPECT_EQ(ReadFile(input), kInput);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // input, x.jpg
}

#ifndef _WIN32
// A link put at the name after Open is not the kind of thing Open saw: it is
// left as it is, and what it leads to too. A loop of links is named as one.
TEST(FileWriterFolder, ALinkPlantedAfterOpenAndALinkLoopAreRefused) {
    const TempDir dir;
    const std::string input = dir.File("input.bmp"), target = dir.File("x.jpg");
    WriteFile(input, kInput);
    FileWriter writer;
    ASSERT_TRUE(writer.Open(target).ok);
    ASSERT_TRUE(writer.Write(kNew.data(), kNew.size()).ok);
    fs::create_symlink("input.bmp", target);
    const WriteStatus status = writer.Commit();
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.reason, "what is at the name changed while the file was written; it is left as it is");
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(ReadFile(input), kInput);

    const std::string loop = dir.File("loop.jpg");
    fs::create_symlink("loop.jpg", loop);
    FileWriter looping;
    EXPECT_EQ(looping.Open(loop).reason, "it is a loop of symbolic links (they lead back to themselves)");
    fs::create_symlink("a/../loop2.jpg", dir.File("loop2.jpg"));
    fs::create_directory(dir.File("a"));
    EXPECT_EQ(looping.Open(dir.File("loop2.jpg")).reason, "it is a loop of symbolic links (they lead back to themselves)");
}
#endif

}  // namespace
}  // namespace tarnwell
