#include "picture/bitmap_file.h"

#include <gtest/gtest.h>

#include "picture/picture.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"

namespace tarnwell::test {
namespace {

struct CheckCase {
    const char* name;
    BitmapSpec spec;
    bool corruptType;
    bool accepted;
    int message;  // 0 none, 1 not bitmap, 2 not square
};

TEST(IsAcceptableBitmapFile, RefusesWithTheRightMessage) {
    const CheckCase cases[] = {
        {"24x24 24-bit", {.width = 24, .height = 24, .bitCount = 24, .clrUsed = 0}, false, true, 0},
        {"40x40", {.width = 40, .height = 40}, false, true, 0},
        {"square 32-bit", {.width = 16, .height = 16, .bitCount = 32, .clrUsed = 0}, false, true, 0},
        {"12x12", {.width = 12, .height = 12}, false, false, 2},
        {"4x4", {.width = 4, .height = 4}, false, false, 2},
        {"16x32", {.width = 16, .height = 32}, false, false, 2},
        {"-16x-16", {.width = -16, .height = -16}, false, false, 2},
        {"not BM", {}, true, false, 1},
    };
    TempDir dir;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = BuildBitmap(c.spec);
        if (c.corruptType) bytes[0] = 'X';
        const std::string path = dir.File("case.bmp");
        WriteFile(path, bytes);
        FakeDisplay display;
        EXPECT_EQ(IsAcceptableBitmapFile(path.c_str(), display), c.accepted);
        const std::vector<std::string> expected =
            c.message == 0 ? std::vector<std::string>{}
                           : std::vector<std::string>{c.message == 1 ? NotBitmapMessage(path) : NotSquareMessage(path)};
        EXPECT_EQ(display.messages, expected);
    }
}

TEST(IsAcceptableBitmapFile, EmptyPathIsSilentMissingFileIsReported) {
    FakeDisplay display;
    EXPECT_FALSE(IsAcceptableBitmapFile("", display));
    EXPECT_TRUE(display.messages.empty());
    TempDir dir;
    const std::string missing = dir.File("missing.bmp");
    EXPECT_FALSE(IsAcceptableBitmapFile(missing.c_str(), display));
    EXPECT_EQ(display.messages, std::vector<std::string>{"Unable to open file " + missing});
    EXPECT_EQ(NotSquareMessage("a.bmp"),
              "The file a.bmp is invalid. The picture must be a square and the dimensions a power of 2");
    EXPECT_EQ(NotBitmapMessage("a.bmp"), "The file a.bmp is not a valid Bitmap file");
}

}  // namespace
}  // namespace tarnwell::test
