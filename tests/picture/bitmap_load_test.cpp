// LoadBitmapFile and SwapRedBlue through a Picture, on files built in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "picture/picture.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"

namespace tarnwell::test {
namespace {

// A picture opened from bytes written to a file; the display outlives it.
struct Opened {
    FakeDisplay display;
    std::unique_ptr<Picture> picture;

    std::vector<uint8_t> Pixels() const {
        const Picture& p = *picture;
        if (!p.pixels) return {};
        return std::vector<uint8_t>(p.pixels.get(), p.pixels.get() + p.infoHeader.biSizeImage);
    }
};

std::unique_ptr<Opened> OpenBytes(const TempDir& dir, const std::vector<uint8_t>& bytes) {
    const std::string path = dir.File("picture.bmp");
    WriteFile(path, bytes);
    auto opened = std::make_unique<Opened>();
    opened->picture = std::make_unique<Picture>(path.c_str(), 15, opened->display);
    return opened;
}

using Bytes = std::vector<uint8_t>;

Bytes Tail(const Bytes& file, size_t n) { return Bytes(file.end() - static_cast<std::ptrdiff_t>(n), file.end()); }

// From `offset` on, as long as `n`, zero past the end of the file.
Bytes From(const Bytes& file, size_t offset, size_t n) {
    Bytes out(n, 0);
    for (size_t k = 0; k < n && offset + k < file.size(); ++k) out[k] = file[offset + k];
    return out;
}

struct LoadCase {
    const char* name;
    BitmapRecipe recipe;
    // Changes the built file (cut it, pad it, break a field).
    std::function<void(Bytes&)> edit;
    int32_t bytesPerPixel;  // 0: the load yields no pixels
    uint32_t sizeImage;
    // The pixels expected from the edited file; empty: BitmapPixels(recipe).
    std::function<Bytes(const Bytes& file)> pixels;
    BitmapFault fault = BitmapFault::kNone;  // why no pixels were read
};

void SetOffBits(Bytes& file, uint32_t offBits) { std::memcpy(file.data() + 10, &offBits, 4); }

TEST(LoadBitmapFile, ReadsThePixelArray) {
    const LoadCase cases[] = {
        {"24x24 24-bit", {.width = 24, .height = 24, .bitCount = 24, .clrUsed = 0}, nullptr, 3, 1728, nullptr},
        {"16-bit", {.bitCount = 16, .clrUsed = 0}, nullptr, 2, 512, nullptr},
        {"16-bit colour masks", {.bitCount = 16, .clrUsed = 0, .compression = 3}, nullptr, 2, 512, nullptr},
        {"8-bit", {}, nullptr, 1, 256, nullptr},
        {"8-bit 40x40", {.width = 40, .height = 40}, nullptr, 1, 1600, nullptr},
        {"stored size 0", {.storedSizeImage = 0}, nullptr, 1, 256, nullptr},
        {"stored size wrong", {.storedSizeImage = 99999}, nullptr, 1, 256, nullptr},
        // Regression: a short colour table on a small picture once made the
        // reader start past the end of the file and load all zeros.
        {"16-entry colour table", {.clrUsed = 16, .colorTableEntries = 16}, nullptr, 1, 256, nullptr},
        {"2 bytes behind the array", {.trailer = {0xAA, 0xBB}}, nullptr, 1, 256, nullptr},
        {"2 bytes behind, offset 0: last bytes of the file", {.trailer = {0xAA, 0xBB}},
         [](Bytes& f) { SetOffBits(f, 0); }, 1, 256, [](const Bytes& f) { return Tail(f, 256); }},
        {"offset past the file: last bytes of the file", {.bitCount = 24, .clrUsed = 0, .trailer = {1, 2, 3}},
         [](Bytes& f) { SetOffBits(f, 0x7FFFFFF0u); }, 3, 768, [](const Bytes& f) { return Tail(f, 768); }},
        // Regression: an offset inside the colour table read half the table as pixels.
        {"offset inside the colour table: the pixels behind it", {}, [](Bytes& f) { SetOffBits(f, 54 + 512); }, 1,
         256, nullptr},
        {"offset inside the header, bytes behind: last bytes of the file", {.trailer = {0xAA, 0xBB}},
         [](Bytes& f) { SetOffBits(f, 30); }, 1, 256, [](const Bytes& f) { return Tail(f, 256); }},
        {"offset behind a gap, bytes behind", {.bitCount = 24, .clrUsed = 0},
         [](Bytes& f) {
             f.insert(f.begin() + 54, 100, 0xEE);
             f.insert(f.end(), 50, 0x11);
             SetOffBits(f, 154);
         },
         3, 768, [](const Bytes& f) { return From(f, 154, 768); }},
        // Regression: a file that held only part of its pixel array was loaded
        // with zeros for the rest (and a side claimed far beyond the file
        // allocated in full before anything was read).
        {"array cut short", {.bitCount = 24, .clrUsed = 0}, [](Bytes& f) { f.resize(54 + 500); }, 0, 0, nullptr,
         BitmapFault::kIncomplete},
        {"8-bit array 2 bytes short", {}, [](Bytes& f) { f.resize(f.size() - 2); }, 0, 0, nullptr,
         BitmapFault::kIncomplete},
        {"headers only", {}, [](Bytes& f) { f.resize(54); }, 0, 0, nullptr, BitmapFault::kIncomplete},
        {"header cut inside the colour table", {}, [](Bytes& f) { f.resize(300); }, 0, 0, nullptr,
         BitmapFault::kIncomplete},
        {"headers cut", {}, [](Bytes& f) { f.resize(30); }, 0, 0, nullptr, BitmapFault::kHeadersCut},
        {"biSize past the end of the file", {}, [](Bytes& f) { f[17] = 0xFF; }, 0, 0, nullptr,
         BitmapFault::kHeaderTooLong},
        {"32-bit", {.bitCount = 32, .clrUsed = 0}, nullptr, 0, 1024, nullptr, BitmapFault::kBitCount},
        {"32-bit colour masks", {.bitCount = 32, .clrUsed = 0, .compression = 3}, nullptr, 0, 1024, nullptr,
         BitmapFault::kBitCount},
        {"1-bit", {.bitCount = 1, .clrUsed = 2, .colorTableEntries = 2}, nullptr, 0, 0, nullptr,
         BitmapFault::kBitCount},
        {"4-bit", {.bitCount = 4, .clrUsed = 16, .colorTableEntries = 16}, nullptr, 0, 0, nullptr,
         BitmapFault::kBitCount},
        {"0x0", {.width = 0, .height = 0}, nullptr, 0, 0, nullptr, BitmapFault::kNoPixels},
        {"negative sides", {.width = -16, .height = -16}, nullptr, 0, 0, nullptr, BitmapFault::kNotSquare},
        {"product over 32 bits", {.width = 40000, .height = 40000, .bitCount = 24, .clrUsed = 0},
         [](Bytes& f) { f.resize(54); }, 0, 0, nullptr, BitmapFault::kIncomplete},
        {"not BM", {}, [](Bytes& f) { f[1] = 'X'; }, 0, 0, nullptr, BitmapFault::kNotBitmap},
    };
    TempDir dir;
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sides too large to build are written as headers only.
        BitmapRecipe recipe = c.recipe;
        const bool huge = int64_t{recipe.width} * recipe.height > 1 << 24;
        if (huge) recipe.width = recipe.height = 8;
        Bytes file = BuildBitmap(recipe);
        if (huge) {
            std::memcpy(file.data() + 18, &c.recipe.width, 4);
            std::memcpy(file.data() + 22, &c.recipe.height, 4);
        }
        if (c.edit) c.edit(file);
        const auto opened = OpenBytes(dir, file);
        const Picture& p = *opened->picture;
        EXPECT_EQ(p.bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(p.fileLayout.fault, c.fault);
        if (c.bytesPerPixel == 0) {
            EXPECT_EQ(p.pixels, nullptr);
            EXPECT_EQ(p.deviceBitmap, nullptr);
            EXPECT_EQ(p.sampleCount, 0);
            EXPECT_FALSE(p.IsMeasuring());
            continue;
        }
        EXPECT_EQ(p.infoHeader.biSizeImage, c.sizeImage);
        EXPECT_EQ(opened->Pixels(), c.pixels ? c.pixels(file) : BitmapPixels(c.recipe));
        EXPECT_NE(p.deviceBitmap, nullptr);
    }
}

TEST(LoadBitmapFile, MissingFileOrFolderLoadsNothing) {
    TempDir dir;
    const std::string folder = dir.File("folder.bmp");
    std::filesystem::create_directory(folder);
    for (const std::string& path : {folder, dir.File("missing.bmp"), std::string()}) {
        FakeDisplay display;
        Picture p(path.c_str(), 15, display);
        EXPECT_EQ(p.pixels, nullptr);
        EXPECT_EQ(p.bytesPerPixel, 0);
        EXPECT_EQ(p.palette, nullptr);
        EXPECT_TRUE(display.bitmaps.empty());
    }
}

// The colour table makes the palette (biClrUsed entries, at most 256) and the
// colour entries handed to the device bitmap; biClrUsed 0 takes the stock one.
TEST(LoadBitmapFile, BuildsThePaletteFromTheColourTable) {
    struct Case {
        const char* name;
        BitmapRecipe recipe;
        int paletteEntries;  // 0: the stock palette
    };
    const Case cases[] = {
        {"256 entries", {}, 256},
        {"16 of a 16-entry table", {.clrUsed = 16, .colorTableEntries = 16}, 16},
        {"stock for 0", {.clrUsed = 0}, 0},
        {"at most 256", {.clrUsed = 300}, 256},
        {"24-bit announcing 1000 entries", {.bitCount = 24, .clrUsed = 1000}, 256},
        {"24-bit stock", {.bitCount = 24, .clrUsed = 0}, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = BuildBitmap(c.recipe);
        const auto opened = OpenBytes(dir, file);
        const FakeDisplay& d = opened->display;
        ASSERT_EQ(d.bitmaps.size(), 1u);
        const FakeDisplay::BitmapRequest& request = d.bitmaps[0];
        EXPECT_EQ(request.palette, opened->picture->palette);
        if (c.paletteEntries == 0) {
            EXPECT_TRUE(d.palettes.empty());
            EXPECT_EQ(opened->picture->palette, &opened->display.stockPalette);
        } else {
            ASSERT_EQ(d.palettes.size(), 1u);
            ASSERT_EQ(d.palettes[0].size(), static_cast<size_t>(c.paletteEntries));
            // 8-bit: the file's table; other bit counts read no colour entries.
            const Bytes table = c.recipe.bitCount == 8 ? From(file, 54, 1024) : Bytes(1024, 0);
            for (int i = 0; i < c.paletteEntries; ++i) {
                const size_t k = static_cast<size_t>(i);
                const uint8_t* entry = table.data() + 4 * k;  // blue, green, red, reserved
                EXPECT_EQ(d.palettes[0][k].red, entry[2]) << i;
                EXPECT_EQ(d.palettes[0][k].green, entry[1]) << i;
                EXPECT_EQ(d.palettes[0][k].blue, entry[0]) << i;
                EXPECT_EQ(d.palettes[0][k].flags, 0) << i;
            }
        }
        // BITMAPINFO: the header as held, then 256 colour entries; it never
        // announces more entries than it holds.
        ASSERT_EQ(request.bitmapInfo.size(), 40u + 1024u);
        BITMAPINFOHEADER held{};
        std::memcpy(&held, request.bitmapInfo.data(), 40);
        BITMAPINFOHEADER expected = opened->picture->infoHeader;
        expected.biClrUsed = std::min<uint32_t>(expected.biClrUsed, 256);
        EXPECT_EQ(std::memcmp(&held, &expected, 40), 0);
        EXPECT_EQ(opened->picture->infoHeader.biClrUsed, c.recipe.clrUsed);
        const Bytes entries(request.bitmapInfo.begin() + 40, request.bitmapInfo.end());
        EXPECT_EQ(entries, c.recipe.bitCount == 8 ? From(file, 54, 1024) : Bytes(1024, 0));
    }
}

// Headers of 108 and 124 bytes keep the colour table behind their whole
// length; such files load, show and code exactly like their 40-byte twins.
TEST(LoadBitmapFile, LongerHeadersLoadLikeTheirClassicTwin) {
    const BitmapRecipe twins[] = {
        {},
        {.clrUsed = 16, .colorTableEntries = 16},
        {.clrUsed = 0},
        {.width = 24, .height = 24, .bitCount = 24, .clrUsed = 0, .trailer = {9, 9}},
        // The three colour masks follow a 40-byte header; a longer one holds them.
        {.bitCount = 16, .clrUsed = 0, .colorTableEntries = 3, .compression = 3},
    };
    TempDir dir;
    for (const BitmapRecipe& classic : twins) {
        const Bytes classicFile = BuildBitmap(classic);
        const auto reference = OpenBytes(dir, classicFile);
        for (uint32_t infoSize : {108u, 124u}) {
            SCOPED_TRACE(std::to_string(classic.bitCount) + "-bit, header " + std::to_string(infoSize));
            BitmapRecipe longer = classic;
            longer.infoSize = infoSize;
            const bool masks = classic.compression == 3;
            if (masks) longer.colorTableEntries = 0;
            Bytes longerFile = BuildBitmap(longer);
            if (masks) std::copy(classicFile.begin() + 54, classicFile.begin() + 66, longerFile.begin() + 54);
            const auto opened = OpenBytes(dir, longerFile);
            const Picture& p = *opened->picture;
            EXPECT_EQ(p.infoHeader.biSize, 40u);
            EXPECT_EQ(std::memcmp(&p.infoHeader, &reference->picture->infoHeader, 40), 0);
            EXPECT_EQ(opened->Pixels(), reference->Pixels());
            EXPECT_EQ(opened->display.palettes.size(), reference->display.palettes.size());
            for (size_t i = 0; i < opened->display.palettes.size(); ++i) {
                EXPECT_EQ(std::memcmp(opened->display.palettes[i].data(), reference->display.palettes[i].data(),
                                      4 * reference->display.palettes[i].size()),
                          0);
            }
            ASSERT_EQ(opened->display.bitmaps.size(), 1u);
            EXPECT_EQ(opened->display.bitmaps[0].bitmapInfo, reference->display.bitmaps[0].bitmapInfo);
        }
    }
}

TEST(SwapRedBlue, ExchangesWholeThreeByteGroups) {
    struct Case {
        BitmapRecipe recipe;
        size_t untouchedTail;
    };
    const Case cases[] = {
        {{.width = 24, .height = 24, .bitCount = 24, .clrUsed = 0}, 0},
        {{.bitCount = 16, .clrUsed = 0}, 2},  // 512 bytes: 170 groups and 2 bytes left
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe.bitCount);
        const auto opened = OpenBytes(dir, BuildBitmap(c.recipe));
        Picture& p = *opened->picture;
        const Bytes before = opened->Pixels();
        const BitmapHandle firstBitmap = p.deviceBitmap;
        p.SwapRedBlue();
        const Bytes after = opened->Pixels();
        Bytes expected = before;
        for (size_t k = 0; k + 3 <= expected.size(); k += 3) std::swap(expected[k], expected[k + 2]);
        EXPECT_EQ(after, expected);
        EXPECT_TRUE(std::equal(after.end() - static_cast<std::ptrdiff_t>(c.untouchedTail), after.end(),
                               before.end() - static_cast<std::ptrdiff_t>(c.untouchedTail)));
        // The old device bitmap goes; the new one has one zero colour entry and no palette.
        EXPECT_EQ(opened->display.deletedBitmaps, std::vector<BitmapHandle>{firstBitmap});
        ASSERT_EQ(opened->display.bitmaps.size(), 2u);
        EXPECT_EQ(opened->display.bitmaps[1].bitmapInfo.size(), 44u);
        EXPECT_EQ(opened->display.bitmaps[1].palette, nullptr);
        EXPECT_EQ(opened->display.LiveBitmaps(), 1);
        EXPECT_NE(p.deviceBitmap, firstBitmap);
        p.SwapRedBlue();
        EXPECT_EQ(opened->Pixels(), before);
    }
}

// A 16-bit picture with colour masks makes GDI read three colour entries:
// the swap hands over three, so nothing is read past the buffer.
TEST(SwapRedBlue, HandsThreeEntriesForColourMasks) {
    TempDir dir;
    const auto opened = OpenBytes(dir, BuildBitmap({.bitCount = 16, .clrUsed = 0, .compression = 3}));
    opened->picture->SwapRedBlue();
    ASSERT_EQ(opened->display.bitmaps.size(), 2u);
    const Bytes& info = opened->display.bitmaps[1].bitmapInfo;
    ASSERT_EQ(info.size(), 52u);
    EXPECT_EQ(std::memcmp(info.data(), &opened->picture->infoHeader, 40), 0);
    EXPECT_EQ(Bytes(info.begin() + 40, info.end()), Bytes(12, 0));
}

}  // namespace
}  // namespace tarnwell::test
