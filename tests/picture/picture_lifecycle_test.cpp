// Construction and destruction of a Picture: what the load leads to (samples,
// worker) and that every display object it made is released at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "picture/picture.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"

namespace tarnwell::test {
namespace {

TEST(Picture, ConstructionSamplesAndStartsTheWorkerFor8BitOnly) {
    struct Case {
        const char* name;
        BitmapRecipe recipe;
        bool failBitmaps;
        bool pixels;
        int32_t samples;
        bool worker;
    };
    const Case cases[] = {
        {"8-bit 256", {.width = 256, .height = 256}, false, true, 38, true},
        {"24-bit 256", {.width = 256, .height = 256, .bitCount = 24, .clrUsed = 0}, false, true, 38, false},
        {"16-bit 256", {.width = 256, .height = 256, .bitCount = 16, .clrUsed = 0}, false, true, 38, false},
        {"32-bit", {.width = 256, .height = 256, .bitCount = 32, .clrUsed = 0}, false, false, 0, false},
        // No device bitmap: the pixels are there, so sampling and the worker go ahead.
        {"8-bit, no device bitmap", {.width = 256, .height = 256}, true, true, 38, true},
        {"8-bit 32, too few rectangles", {.width = 32, .height = 32}, false, true, 0, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("p.bmp");
        WriteFile(path, BuildBitmap(c.recipe));
        FakeDisplay display;
        display.failBitmaps = c.failBitmaps;
        {
            Picture p(path.c_str(), 15, display);
            EXPECT_EQ(p.path, path);
            EXPECT_EQ(p.HasPixels(), c.pixels);
            EXPECT_EQ(p.deviceBitmap != nullptr, c.pixels && !c.failBitmaps);
            EXPECT_EQ(p.sampleCount, c.samples);
            EXPECT_EQ(p.samples.size(), static_cast<size_t>(c.samples));
            EXPECT_EQ(p.IsMeasuring(), c.worker);
            EXPECT_EQ(p.curveLength, 10);
            p.WaitForWorker();
            EXPECT_EQ(p.curveBitsPerPixel != nullptr, c.worker);
            EXPECT_EQ(p.curveQuality != nullptr, c.worker);
        }
        {
            // Loaded only: the same pixels and display objects, no sample, no worker.
            Picture p(path.c_str(), display);
            EXPECT_EQ(p.HasPixels(), c.pixels);
            EXPECT_EQ(p.deviceBitmap != nullptr, c.pixels && !c.failBitmaps);
            EXPECT_EQ(p.sampleCount, 0);
            EXPECT_TRUE(p.samples.empty());
            EXPECT_FALSE(p.IsMeasuring());
            EXPECT_FALSE(p.curveBitsPerPixel);
        }
        EXPECT_EQ(display.LiveBitmaps(), 0);
        EXPECT_EQ(display.LivePalettes(), 0);
    }
}

// Destruction deletes the device bitmap (the latest one after a swap) and a
// palette the picture made, never the stock palette; it waits for a worker
// that still measures.
TEST(Picture, DestructionReleasesWhatItMade) {
    struct Case {
        const char* name;
        BitmapRecipe recipe;
        bool swap;
        bool ownPalette;
    };
    const Case cases[] = {
        {"own palette", {.width = 256, .height = 256}, false, true},
        {"stock palette", {.width = 256, .height = 256, .clrUsed = 0}, false, false},
        {"after a swap", {.width = 64, .height = 64, .bitCount = 24, .clrUsed = 0}, true, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("p.bmp");
        WriteFile(path, BuildBitmap(c.recipe));
        FakeDisplay display;
        PaletteHandle palette = nullptr;
        {
            auto p = std::make_unique<Picture>(path.c_str(), 100, display);
            if (c.swap) p->SwapRedBlue();
            palette = p->palette;
            EXPECT_EQ(display.LiveBitmaps(), 1);
        }
        EXPECT_EQ(display.LiveBitmaps(), 0);
        EXPECT_EQ(display.LivePalettes(), 0);
        EXPECT_EQ(std::count(display.deletedPalettes.begin(), display.deletedPalettes.end(), palette),
                  c.ownPalette ? 1 : 0);
        EXPECT_EQ(std::count(display.deletedPalettes.begin(), display.deletedPalettes.end(), &display.stockPalette), 0);
    }
}

}  // namespace
}  // namespace tarnwell::test
