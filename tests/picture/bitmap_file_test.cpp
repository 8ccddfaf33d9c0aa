#include "picture/bitmap_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "picture/picture.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"

namespace tarnwell::test {
namespace {

enum class Said { kNothing, kNotBitmap, kNotSquare, kCompressed };

std::string Expected(Said said, const std::string& path) {
    switch (said) {
        case Said::kNotBitmap: return NotBitmapMessage(path);
        case Said::kNotSquare: return NotSquareMessage(path);
        case Said::kCompressed: return CompressedMessage(path);
        case Said::kNothing: break;
    }
    return {};
}

struct CheckCase {
    const char* name;
    BitmapRecipe recipe;
    bool corruptType;
    bool accepted;
    Said said;
};

TEST(IsAcceptableBitmapFile, RefusesWithTheRightMessage) {
    const CheckCase cases[] = {
        {"24x24 24-bit", {.width = 24, .height = 24, .bitCount = 24, .clrUsed = 0}, false, true, Said::kNothing},
        {"40x40", {.width = 40, .height = 40}, false, true, Said::kNothing},
        {"square 32-bit", {.width = 16, .height = 16, .bitCount = 32, .clrUsed = 0}, false, true, Said::kNothing},
        {"0x0", {.width = 0, .height = 0}, false, true, Said::kNothing},
        {"108-byte header", {.infoSize = 108}, false, true, Said::kNothing},
        {"124-byte header", {.infoSize = 124}, false, true, Said::kNothing},
        {"16-bit colour masks", {.bitCount = 16, .clrUsed = 0, .compression = 3}, false, true, Said::kNothing},
        {"12x12", {.width = 12, .height = 12}, false, false, Said::kNotSquare},
        {"4x4", {.width = 4, .height = 4}, false, false, Said::kNotSquare},
        {"16x32", {.width = 16, .height = 32}, false, false, Said::kNotSquare},
        {"-16x-16", {.width = -16, .height = -16}, false, false, Said::kNotSquare},
        {"not BM", {}, true, false, Said::kNotBitmap},
        {"RLE8", {.compression = 1}, false, false, Said::kCompressed},
        {"RLE4", {.compression = 2}, false, false, Said::kCompressed},
        {"8-bit colour masks", {.compression = 3}, false, false, Said::kCompressed},
        {"24-bit colour masks", {.bitCount = 24, .clrUsed = 0, .compression = 3}, false, false, Said::kCompressed},
        {"JPEG", {.bitCount = 24, .clrUsed = 0, .compression = 4}, false, false, Said::kCompressed},
        {"PNG", {.bitCount = 24, .clrUsed = 0, .compression = 5}, false, false, Said::kCompressed},
        {"compressed 124-byte header", {.compression = 1, .infoSize = 124}, false, false, Said::kCompressed},
    };
    TempDir dir;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = BuildBitmap(c.recipe);
        if (c.corruptType) bytes[0] = 'X';
        const std::string path = dir.File("case.bmp");
        WriteFile(path, bytes);
        FakeDisplay display;
        EXPECT_EQ(IsAcceptableBitmapFile(path.c_str(), display), c.accepted);
        const std::vector<std::string> expected =
            c.said == Said::kNothing ? std::vector<std::string>{} : std::vector<std::string>{Expected(c.said, path)};
        EXPECT_EQ(display.messages, expected);
    }
}

// Files that are not bitmaps at all, or hold less than their headers: the
// check never reads past what the file holds and says why it refuses.
TEST(IsAcceptableBitmapFile, RefusesShortEmptyAndUnreadableFiles) {
    TempDir dir;
    const std::vector<uint8_t> whole = BuildBitmap({});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Said said;
    };
    const Case cases[] = {
        {"0 bytes", {}, Said::kNotBitmap},
        {"1 byte", {'B'}, Said::kNotBitmap},
        // The missing header bytes count as zero: a 0 x 0 picture passes.
        {"only BM", {'B', 'M'}, Said::kNothing},
        {"file header only", std::vector<uint8_t>(whole.begin(), whole.begin() + 14), Said::kNothing},
        {"cut inside the width", std::vector<uint8_t>(whole.begin(), whole.begin() + 20), Said::kNotSquare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("short.bmp");
        WriteFile(path, c.bytes);
        FakeDisplay display;
        EXPECT_EQ(IsAcceptableBitmapFile(path.c_str(), display), c.said == Said::kNothing);
        const std::vector<std::string> expected =
            c.said == Said::kNothing ? std::vector<std::string>{} : std::vector<std::string>{Expected(c.said, path)};
        EXPECT_EQ(display.messages, expected);
    }

    const std::string folder = dir.File("folder.bmp");
    std::filesystem::create_directory(folder);
    const std::string missing = dir.File("missing.bmp");
    for (const std::string& path : {folder, missing}) {
        FakeDisplay display;
        EXPECT_FALSE(IsAcceptableBitmapFile(path.c_str(), display));
        EXPECT_EQ(display.messages, std::vector<std::string>{UnableToOpenMessage(path)});
    }
}

#ifndef _WIN32
// Regression: opening a named pipe with no writer blocked the check (and the
// load) for good; only regular files are opened.
TEST(IsAcceptableBitmapFile, RefusesAPipeWithoutWaitingOnIt) {
    TempDir dir;
    const std::string pipe = dir.File("pipe.bmp");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    FakeDisplay display;
    EXPECT_FALSE(IsAcceptableBitmapFile(pipe.c_str(), display));
    EXPECT_EQ(display.messages, std::vector<std::string>{UnableToOpenMessage(pipe)});
    Picture picture(pipe.c_str(), 15, display);
    EXPECT_EQ(picture.pixels, nullptr);
}
#endif

TEST(IsAcceptableBitmapFile, EmptyPathIsSilentAndTextsAreExact) {
    FakeDisplay display;
    EXPECT_FALSE(IsAcceptableBitmapFile("", display));
    EXPECT_TRUE(display.messages.empty());
    EXPECT_EQ(UnableToOpenMessage("a.bmp"), "Unable to open file a.bmp");
    EXPECT_EQ(NotSquareMessage("a.bmp"),
              "The file a.bmp is invalid. The picture must be a square and the dimensions a power of 2");
    EXPECT_EQ(NotBitmapMessage("a.bmp"), "The file a.bmp is not a valid Bitmap file");
    EXPECT_EQ(CompressedMessage("a.bmp"), "The file a.bmp is compressed. Only uncompressed bitmaps can be opened");
}

TEST(PixelArrayOffset, FollowsOffBitsWhenTheArrayFitsBehindIt) {
    struct Case {
        const char* name;
        int64_t fileSize;
        uint32_t offBits;
        int64_t headerEnd, sizeImage, expected;
    };
    const Case cases[] = {
        {"well formed", 1078 + 256, 1078, 54, 256, 1078},
        {"2 bytes behind the array", 1078 + 258, 1078, 54, 256, 1078},
        {"short colour table", 118 + 256, 118, 54, 256, 118},
        {"offset 0: from the end", 1078 + 258, 0, 54, 256, 1080},
        {"offset inside the header: from the end", 1078 + 258, 20, 54, 256, 1080},
        {"offset too far: from the end", 1078 + 256, 1079, 54, 256, 1078},
        {"offset past the file: from the end", 1078 + 256, 90000, 54, 256, 1078},
        {"offset inside a 124-byte header: from the end", 138 + 768, 100, 138, 768, 138},
        {"array does not fit behind the offset: from the end", 1078 + 100, 1078, 54, 256, 922},
        {"shorter than headers and array, offset usable", 118 + 100, 118, 54, 256, 118},
        {"shorter than headers and array, offset unusable", 118 + 100, 9, 54, 256, 54},
        {"headers only", 54, 1078, 54, 256, 54},
        {"empty file", 0, 0, 54, 256, 54},
        {"size unknown", -1, 1078, 54, 256, 54},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelArrayOffset(c.fileSize, c.offBits, c.headerEnd, c.sizeImage), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tarnwell::test
