#include "picture/bitmap_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "picture/picture.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"

namespace tarnwell::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The message for `path` from a pattern whose %s stands for the path; an
// empty pattern: no message at all.
std::vector<std::string> Said(const std::string& pattern, const std::string& path) {
    if (pattern.empty()) return {};
    std::string text = pattern;
    text.replace(text.find("%s"), 2, path);
    return {text};
}

void SetField32(Bytes& file, size_t offset, uint32_t value) { std::memcpy(file.data() + offset, &value, 4); }

// Writes a side into both size fields, for sides too large to build.
void ClaimSide(Bytes& file, int32_t side) {
    SetField32(file, 18, static_cast<uint32_t>(side));
    SetField32(file, 22, static_cast<uint32_t>(side));
}

const char kNotSquare[] = "The file %s is invalid. The picture must be a square and the dimensions a power of 2";
const char kCompressed[] = "The file %s is compressed. Only uncompressed bitmaps can be opened";

struct CheckCase {
    const char* name;
    BitmapRecipe recipe;
    std::function<void(Bytes&)> edit;  // changes the built file; may be empty
    std::string said;                  // the message, %s for the path; empty: accepted
};

TEST(IsAcceptableBitmapFile, RefusesWithTheRightMessage) {
    const CheckCase cases[] = {
        {"24x24 24-bit", {.width = 24, .height = 24, .bitCount = 24, .clrUsed = 0}, nullptr, ""},
        {"40x40", {.width = 40, .height = 40}, nullptr, ""},
        {"square 32-bit", {.width = 16, .height = 16, .bitCount = 32, .clrUsed = 0}, nullptr, ""},
        // Plain pixels with colour masks: the load refuses it for its bit count, not as compressed.
        {"32-bit colour masks", {.bitCount = 32, .clrUsed = 0, .compression = 3}, nullptr, ""},
        {"0x0", {.width = 0, .height = 0}, nullptr, ""},
        {"108-byte header", {.infoSize = 108}, nullptr, ""},
        {"124-byte header", {.infoSize = 124}, nullptr, ""},
        {"16-bit colour masks", {.bitCount = 16, .clrUsed = 0, .compression = 3}, nullptr, ""},
        {"2 bytes behind the array", {.trailer = {1, 2}}, nullptr, ""},
        {"12x12", {.width = 12, .height = 12}, nullptr, kNotSquare},
        {"4x4", {.width = 4, .height = 4}, nullptr, kNotSquare},
        {"16x32", {.width = 16, .height = 32}, nullptr, kNotSquare},
        {"-16x-16", {.width = -16, .height = -16}, nullptr, kNotSquare},
        {"not BM", {}, [](Bytes& f) { f[0] = 'X'; }, "The file %s is not a valid Bitmap file"},
        {"RLE8", {.compression = 1}, nullptr, kCompressed},
        {"RLE4", {.compression = 2}, nullptr, kCompressed},
        {"8-bit colour masks", {.compression = 3}, nullptr, kCompressed},
        {"24-bit colour masks", {.bitCount = 24, .clrUsed = 0, .compression = 3}, nullptr, kCompressed},
        {"JPEG", {.bitCount = 24, .clrUsed = 0, .compression = 4}, nullptr, kCompressed},
        {"PNG", {.bitCount = 24, .clrUsed = 0, .compression = 5}, nullptr, kCompressed},
        {"compressed 124-byte header", {.compression = 1, .infoSize = 124}, nullptr, kCompressed},
        // Regression: files that held less than their headers claim were
        // accepted, allocated in full and coded as black pictures.
        {"24-bit array 1 byte short", {.bitCount = 24, .clrUsed = 0}, [](Bytes& f) { f.pop_back(); },
         "The file %s is incomplete: it holds 767 of the 768 bytes its pixels need"},
        // The last 256 bytes would reach 2 bytes into the colour table: not taken.
        {"8-bit array 2 bytes short", {}, [](Bytes& f) { f.resize(f.size() - 2); },
         "The file %s is incomplete: it holds 254 of the 256 bytes its pixels need"},
        {"8-bit headers only", {}, [](Bytes& f) { f.resize(54); },
         "The file %s is incomplete: it holds 0 of the 256 bytes its pixels need"},
        {"24-bit side 37832 in 54 bytes", {.bitCount = 24, .clrUsed = 0},
         [](Bytes& f) { f.resize(54); ClaimSide(f, 37832); },
         "The file %s is incomplete: it holds 0 of the 4293780672 bytes its pixels need"},
        {"8-bit side 65528 in 1078 bytes", {}, [](Bytes& f) { f.resize(1078); ClaimSide(f, 65528); },
         "The file %s is incomplete: it holds 0 of the 4293918784 bytes its pixels need"},
        // Regression: the size product of this side overflowed (undefined behaviour).
        {"24-bit side 2^31 - 8", {.bitCount = 24, .clrUsed = 0}, [](Bytes& f) { ClaimSide(f, 2147483640); },
         "The file %s is incomplete: it holds 768 bytes, far fewer than its pixels need"},
        {"biSize 0xFFFFFFFF", {}, [](Bytes& f) { SetField32(f, 14, 0xFFFFFFFFu); },
         "The file %s is invalid: its header claims to be 4294967295 bytes long, but the file holds only 1334 "
         "bytes"},
        {"biSize 1000000", {.bitCount = 24, .clrUsed = 0}, [](Bytes& f) { SetField32(f, 14, 1000000); },
         "The file %s is invalid: its header claims to be 1000000 bytes long, but the file holds only 822 bytes"},
    };
    TempDir dir;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = BuildBitmap(c.recipe);
        if (c.edit) c.edit(bytes);
        const std::string path = dir.File("case.bmp");
        WriteFile(path, bytes);
        FakeDisplay display;
        EXPECT_EQ(IsAcceptableBitmapFile(path.c_str(), display), c.said.empty());
        EXPECT_EQ(display.messages, Said(c.said, path));
    }
}

// Files that are not bitmaps at all, or hold less than their headers: the
// check never reads past what the file holds and says why it refuses.
TEST(IsAcceptableBitmapFile, RefusesShortEmptyAndUnreadableFiles) {
    TempDir dir;
    const Bytes whole = BuildBitmap({});
    struct Case {
        const char* name;
        Bytes bytes;
        std::string said;
    };
    const Case cases[] = {
        {"0 bytes", {}, "The file %s is not a valid Bitmap file"},
        {"1 byte", {'B'}, "The file %s is not a valid Bitmap file"},
        // The missing header bytes count as zero; a 0 x 0 picture so far, cut in its headers.
        {"only BM", {'B', 'M'}, "The file %s is incomplete: it holds 2 of the 54 bytes of its headers"},
        {"file header only", Bytes(whole.begin(), whole.begin() + 14),
         "The file %s is incomplete: it holds 14 of the 54 bytes of its headers"},
        // Regression: a file cut inside its sides was called "not square".
        {"cut inside the width", Bytes(whole.begin(), whole.begin() + 20),
         "The file %s is incomplete: it holds 20 of the 54 bytes of its headers"},
        {"cut inside the bit count", Bytes(whole.begin(), whole.begin() + 29),
         "The file %s is incomplete: it holds 29 of the 54 bytes of its headers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("short.bmp");
        WriteFile(path, c.bytes);
        FakeDisplay display;
        EXPECT_EQ(IsAcceptableBitmapFile(path.c_str(), display), c.said.empty());
        EXPECT_EQ(display.messages, Said(c.said, path));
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

// Sizes no test file can have: the limits are decided from the headers and
// the file's length alone, in 64-bit arithmetic, before anything is read.
TEST(InspectBitmap, RefusesPixelArraysBeyondWhatTheProgramHolds) {
    const bool thirtyTwoBit = sizeof(void*) == 4;
    struct Case {
        int32_t side;
        uint16_t bitCount;
        BitmapFault fault;
    };
    const Case cases[] = {
        {16384, 24, BitmapFault::kNone},  // 768 MB
        {32768, 8, BitmapFault::kNone},   // 1 GB exactly
        {32776, 8, thirtyTwoBit ? BitmapFault::kTooLarge : BitmapFault::kNone},
        {23176, 16, thirtyTwoBit ? BitmapFault::kTooLarge : BitmapFault::kNone},
        {65536, 8, BitmapFault::kTooLarge},  // 2^32 bytes: past the 32-bit biSizeImage
        {1 << 30, 24, BitmapFault::kTooLarge},  // 3 x 2^60 bytes
        // Past the 64-bit range: held at INT64_MAX, which no file holds.
        {2147483640, 24, BitmapFault::kIncomplete},
        // A bit count the reader does not know: that is the fault, not the bytes it seems to lack.
        {2147483640, 32, BitmapFault::kBitCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " at " << c.bitCount << " bits");
        BITMAPFILEHEADER file{};
        file.bfType = kBitmapFileType;
        file.bfOffBits = 1078;  // behind an 8-bit file's colour table too
        BITMAPINFOHEADER info{};
        info.biSize = 40;
        info.biWidth = info.biHeight = c.side;
        info.biBitCount = c.bitCount;
        const int64_t needed = PixelArrayBytes(info);
        const BitmapLayout layout = InspectBitmap(file, info, 1078 + std::min<int64_t>(needed, INT64_MAX - 1078));
        EXPECT_EQ(layout.fault, c.fault);
        EXPECT_EQ(layout.sizeImage, needed);
        if (c.fault == BitmapFault::kTooLarge) {
            const std::string text = FaultMessage("a.bmp", layout);
            EXPECT_EQ(text.rfind("The file a.bmp is too large: its pixels need ", 0), 0u) << text;
            EXPECT_NE(text.find(std::to_string(needed) + " bytes"), std::string::npos) << text;
            EXPECT_NE(text.find(thirtyTwoBit ? "32-bit program" : "a bitmap can describe"), std::string::npos) << text;
        }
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
        int64_t tableEnd, sizeImage, expected;
    };
    const Case cases[] = {
        {"well formed", 1078 + 256, 1078, 1078, 256, 1078},
        {"2 bytes behind the array", 1078 + 258, 1078, 1078, 256, 1078},
        {"short colour table", 118 + 256, 118, 118, 256, 118},
        {"offset 0: from the end", 1078 + 258, 0, 1078, 256, 1080},
        {"offset inside the header: from the end", 1078 + 258, 20, 1078, 256, 1080},
        // Regression: an offset inside the colour table read the table as pixels.
        {"offset inside the colour table: from the end", 1078 + 256, 566, 1078, 256, 1078},
        {"offset inside the colour table, bytes behind: from the end", 1078 + 300, 566, 1078, 256, 1122},
        {"offset too far: from the end", 1078 + 256, 1079, 1078, 256, 1078},
        {"offset past the file: from the end", 1078 + 256, 90000, 1078, 256, 1078},
        {"offset inside a 124-byte header: from the end", 138 + 768, 100, 138, 768, 138},
        {"array does not fit behind the offset: from the end", 1078 + 100, 1078, 54, 256, 922},
        {"2 bytes short: never from inside the colour table", 1078 + 254, 1078, 1078, 256, 1078},
        {"shorter than headers and array, offset usable", 118 + 100, 118, 118, 256, 118},
        {"shorter than headers and array, offset unusable", 118 + 100, 9, 118, 256, 118},
        {"headers only", 54, 1078, 54, 256, 54},
        {"empty file", 0, 0, 54, 256, 54},
        {"size unknown", -1, 1078, 54, 256, 54},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelArrayOffset(c.fileSize, c.offBits, c.tableEnd, c.sizeImage), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tarnwell::test
