// The one rule that cuts a path into folder and name, with each separator
// set its callers use.
#include "files/file_path.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwell {
namespace {

TEST(SplitPath, CutsAfterTheLastSeparatorOfItsSet) {
    struct Case {
        const char* path;
        const char* separators;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"a/b.jpg", kPosixSeparators, "a/", "b.jpg"},
        {"b.jpg", kPosixSeparators, "", "b.jpg"},
        {"/", kPosixSeparators, "/", ""},
        {"", kPosixSeparators, "", ""},
        {"a/b\\c.jpg", kPosixSeparators, "a/", "b\\c.jpg"},  // a backslash is a name's on POSIX
        {"D:\\pics\\a.bmp", kWindowsSeparators, "D:\\pics\\", "a.bmp"},
        {"C:x.jpg", kWindowsSeparators, "C:", "x.jpg"},
        {"pics/a\\b.bmp", kWindowsSeparators, "pics/a\\", "b.bmp"},
        {"dir/*.bmp", kWindowsSeparators, "dir/", "*.bmp"},
        {"D:\\pics\\", "\\", "D:\\pics\\", ""},
        {"pics/a.bmp", "\\", "", "pics/a.bmp"},  // the window's tab labels cut at backslashes only
    };
    for (const Case& c : cases) {
        const PathParts parts = SplitPath(c.path, c.separators);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
        EXPECT_EQ(parts.folder + parts.name, c.path);
    }
}

}  // namespace
}  // namespace tarnwell
