// The window's proposal and the tool's applied name, side by side: the
// window keeps its three-character rule (the user sees and edits the name),
// the tool's rule must never give a misspelt name or leave the folder.
#include "files/output_name.h"

#include <gtest/gtest.h>

namespace tarnwell {
namespace {

TEST(OutputNames, WindowAndToolRulesSideBySide) {
    const struct {
        const char* input;
        const char* window;
        const char* tool;
    } cases[] = {
        {"pics/photo.bmp", "pics/photo.jpg", "pics/photo.jpg"},
        {"pics/photo.BMP", "pics/photo.jpg", "pics/photo.jpg"},
        // The window's rule loses letters or folders where the tool's does not.
        {"photo", "phjpg", "photo.jpg"},
        {"noext/ab", "noextjpg", "noext/ab.jpg"},
        {"./abc", "./jpg", "./abc.jpg"},
        {"a.bitmap", "a.bitjpg", "a.jpg"},
        {"ab", "jpg", "ab.jpg"},
        {"archive.tar.bmp", "archive.tar.jpg", "archive.tar.jpg"},
        // A dot in a folder name is not the file's extension.
        {"v1.2/scan", "v1.2/sjpg", "v1.2/scan.jpg"},
        // A leading dot begins a name; a trailing dot is an empty extension.
        {".hidden", ".hidjpg", ".hidden.jpg"},
        {"dir/.bmp", "dir/.jpg", "dir/.bmp.jpg"},
        {"photo.", "phojpg", "photo.jpg"},
        {"..", "jpg", "...jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(DefaultOutputNameFor(c.input), c.window);
        EXPECT_EQ(ToolOutputNameFor(c.input), c.tool);
    }
#ifdef _WIN32
    EXPECT_EQ(ToolOutputNameFor("D:\\v1.2\\scan"), "D:\\v1.2\\scan.jpg");
    EXPECT_EQ(ToolOutputNameFor("D:scan"), "D:scan.jpg");
    EXPECT_EQ(LastPathComponent("D:\\pics\\a.bmp"), "a.bmp");
#else
    // A backslash is part of a POSIX file name.
    EXPECT_EQ(LastPathComponent("pics/a\\b.bmp"), "a\\b.bmp");
#endif
}

}  // namespace
}  // namespace tarnwell
