// The tool's BMP reader where it once parted from the window or from the
// file: the palette entries a file holds past its biClrUsed, and a pixel
// offset past the file's end. Expected pixels come from the files as built.
#include "picture/bitmap_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/byte_input.h"
#include "files/file_bytes.h"
#include "picture/bitmap_file.h"
#include "picture/picture.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"

namespace tarnwell::test {
namespace {

using Bytes = std::vector<uint8_t>;

void SetField32(Bytes& file, size_t offset, uint32_t value) { std::memcpy(file.data() + offset, &value, 4); }

// Entry i of a colour table: blue i, green 255 - i, red i / 2.
void ColourTable(Bytes& file, int entries) {
    for (int i = 0; i < entries; ++i) {
        uint8_t* e = file.data() + 54 + 4 * i;
        e[0] = static_cast<uint8_t>(i), e[1] = static_cast<uint8_t>(255 - i), e[2] = static_cast<uint8_t>(i / 2);
    }
}

// A 4 x 1 RLE8 picture of a 2-entry colour table: a run of 4 pixels of `index`.
Bytes RunsOf(uint8_t index) {
    Bytes file = BuildBitmap({.width = 4, .height = 1, .bitCount = 8, .clrUsed = 2, .colorTableEntries = 2,
                              .compression = 1, .pixel = [](size_t) { return uint8_t{0}; }});
    ColourTable(file, 2);
    file.resize(54 + 8);
    const uint8_t runs[] = {4, index, 0, 1};  // 4 pixels of `index`, end of picture
    file.insert(file.end(), runs, runs + sizeof runs);
    SetField32(file, 2, static_cast<uint32_t>(file.size()));
    return file;
}

// Regression (issue: a grey table of 256 entries with biClrUsed 16 came out
// almost black): the palette is every entry the file holds ahead of its
// pixels, whatever biClrUsed says; an index past all of them is refused.
TEST(BitmapReader, TakesThePaletteEntriesHeldUpToThePixels) {
    const BitmapRecipe greyRecipe{.width = 16, .height = 16, .clrUsed = 16};
    const Bytes grey = BuildBitmap(greyRecipe);  // entry i = (i, i, i), 256 of them
    Bytes colour = BuildBitmap(greyRecipe);
    ColourTable(colour, 256);
    Bytes sixteen = BuildBitmap({.width = 16, .height = 16, .clrUsed = 16, .colorTableEntries = 16});
    ColourTable(sixteen, 16);

    // The grey identity table: the bytes themselves, as the window codes them.
    DecodedImage image;
    ASSERT_TRUE(ReadBitmapImage(grey.data(), grey.size(), ReadRequest{}, &image).ok);
    ASSERT_EQ(image.components, 1);
    const Bytes bytes = BitmapPixels(greyRecipe);
    EXPECT_EQ(Bytes(image.pixels.get(), image.pixels.get() + bytes.size()), bytes);
    FakeDisplay display;
    Picture window(OpenBytesForReading(grey), "grey.bmp", display);
    ASSERT_TRUE(window.HasPixels());
    EXPECT_EQ(std::memcmp(window.pixels.get(), image.pixels.get(), bytes.size()), 0);

    // A colour table of 256 entries: an index past 16 takes its own entry.
    DecodedImage coloured;
    ASSERT_TRUE(ReadBitmapImage(colour.data(), colour.size(), ReadRequest{}, &coloured).ok);
    ASSERT_EQ(coloured.components, 3);
    for (size_t k = 0; k < bytes.size(); ++k) {
        const uint8_t i = bytes[k];
        const uint8_t expected[3] = {i, static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)};
        ASSERT_EQ(std::memcmp(coloured.pixels.get() + 3 * k, expected, 3), 0) << k;
    }

    const struct {
        const char* name;
        Bytes file;
        std::string reason;
    } refused[] = {
        {"16 entries held, plain rows", sixteen, "invalid: a pixel takes entry 21 of its palette, which holds 16 entries"},
        {"2 entries held, runs", RunsOf(5), "invalid: a pixel takes entry 5 of its palette, which holds 2 entries"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        DecodedImage none;
        const ReadResult read = ReadBitmapImage(c.file.data(), c.file.size(), ReadRequest{}, &none);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.fault, ReadFault::kBmpIndexPastPalette);
        EXPECT_EQ(read.reason, c.reason);
        EXPECT_EQ(none.pixels, nullptr);
        // The bytes themselves, when asked for, need no palette.
        ReadRequest bytesAsGrey;
        bytesAsGrey.paletteIndex = true;
        EXPECT_TRUE(ReadBitmapImage(c.file.data(), c.file.size(), bytesAsGrey, &none).ok);
    }
    // Runs inside the palette still read.
    DecodedImage runs;
    const Bytes inside = RunsOf(1);
    ASSERT_TRUE(ReadBitmapImage(inside.data(), inside.size(), ReadRequest{}, &runs).ok);
    EXPECT_EQ(Bytes(runs.pixels.get(), runs.pixels.get() + 12), (Bytes{1, 254, 0, 1, 254, 0, 1, 254, 0, 1, 254, 0}));
}

// Regression (issue: a bfOffBits of 0xFFFFFFF0 was passed by and the bytes
// behind the palette coded; ImageMagick says "insufficient image data"):
// the tool refuses a pixel offset past the end, from memory and from a
// stream alike. The window, which finds the pixels from the end of the file
// and never reads bfOffBits, opens it and loads the rows built.
TEST(BitmapReader, RefusesPixelsPastTheEndWhichTheWindowLoads) {
    for (const uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
        SCOPED_TRACE(bits);
        const BitmapRecipe recipe{.width = 16, .height = 16, .bitCount = bits, .clrUsed = bits == 8 ? 256u : 0u};
        Bytes file = BuildBitmap(recipe);
        SetField32(file, 10, 0xFFFFFFF0u);
        const std::string reason = "invalid: its pixels start at byte 4294967280, past the end of the file (" +
                                   std::to_string(file.size()) + " bytes)";
        DecodedImage image;
        const ReadResult fromMemory = ReadBitmapImage(file.data(), file.size(), ReadRequest{}, &image);
        EXPECT_EQ(fromMemory.fault, ReadFault::kBmpPixelsPastEnd);
        EXPECT_EQ(fromMemory.reason, reason);
        FilePtr stream = OpenBytesForReading(file);
        ASSERT_TRUE(stream);
        ByteInput input(stream.get(), {});
        EXPECT_EQ(ReadBitmapImage(input, ReadRequest{}, &image).reason, reason);
        EXPECT_EQ(image.pixels, nullptr);

        TempDir dir;
        const std::string path = dir.File("past.bmp");
        WriteFile(path, file);
        FakeDisplay display;
        EXPECT_TRUE(IsAcceptableBitmapFile(path.c_str(), display));
        Picture window(path.c_str(), display);
        ASSERT_TRUE(window.HasPixels());
        const Bytes rows = BitmapPixels(recipe);
        EXPECT_EQ(Bytes(window.pixels.get(), window.pixels.get() + rows.size()), rows);
    }
}

}  // namespace
}  // namespace tarnwell::test
