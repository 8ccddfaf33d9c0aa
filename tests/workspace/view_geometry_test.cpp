#include "workspace/view_geometry.h"

#include <gtest/gtest.h>

#include "picture/picture.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/fake_display.h"
#include "tests/support/recording_host.h"
#include "workspace/picture_list.h"

namespace tarnwell::test {
namespace {

TEST(PaintedExtent, IsTheClientLessItsMarginsOrThePicture) {
    const struct {
        int32_t w, h, side;
        Extent expected;
    } cases[] = {
        {805, 600, 1000, {795, 565}},
        {805, 600, 512, {512, 512}},
        {522, 547, 512, {512, 512}},  // exactly fits
        {521, 546, 512, {511, 511}},
        {8, 30, 512, {0, 0}},         // a window too small to paint in paints nothing
    };
    for (const auto& c : cases) {
        const Extent e = PaintedExtent(c.w, c.h, c.side, c.side);
        EXPECT_EQ(e.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_EQ(e.height, c.expected.height) << c.w << "x" << c.h;
    }
}

TEST(PanAxis, FollowsTheMouseWithinTheLimits) {
    const struct {
        int32_t scroll, anchor, mouse, visible, size, expected;
    } cases[] = {
        {0, 300, 100, 800, 1000, 200},   // dragged left by 200: the far limit
        {0, 300, 50, 800, 1000, 200},    // further is held at size - visible
        {150, 100, 300, 800, 1000, 0},   // dragged right past the start
        {100, 100, 130, 800, 1000, 70},  // moving right lowers the origin
        {0, 300, 100, 800, 512, 0},      // a picture that fits does not move
        {0, 300, 100, 512, 512, 0},
        {0, -1, 40, 800, 1000, 0},       // no anchor: jumps by -1 - x, toward 0
        {180, -1, 40, 800, 1000, 139},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PanAxis(c.scroll, c.anchor, c.mouse, c.visible, c.size), c.expected)
            << c.scroll << " " << c.anchor << "->" << c.mouse;
    }
}

TEST(PanAxisBy, MovesByLinesAndPagesWithinTheLimits) {
    struct Case {
        int32_t scroll, delta, visible, size, expected;
    };
    const Case cases[] = {
        {0, 32, 300, 1024, 32},      // a line on
        {32, -32, 300, 1024, 0},     // and back
        {0, -32, 300, 1024, 0},      // nothing left of the first column
        {700, 32, 300, 1024, 724},   // the last column reaches the edge: 1024 - 300
        {724, 32, 300, 1024, 724},   // and goes no further
        {100, 268, 300, 1024, 368},  // a page of a 300-pixel view
        {0, 32, 300, 300, 0},        // a picture that fits does not move
        {0, 32, 500, 32, 0},         // nor does a small one
        {900, 0, 300, 1024, 724},    // no move, yet held to the limit (a resize)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PanAxisBy(c.scroll, c.delta, c.visible, c.size), c.expected)
            << c.scroll << " by " << c.delta << " in " << c.visible << " of " << c.size;
    }
}

TEST(PanPageStep, IsTheViewLessALineAndAtLeastALine) {
    EXPECT_EQ(PanPageStep(300), 268);
    EXPECT_EQ(PanPageStep(64), 32);
    EXPECT_EQ(PanPageStep(40), 32);
    EXPECT_EQ(PanPageStep(0), 32);
}

TEST(ResizeAxis, KeepsTheFarEdgeOfAPannedView) {
    const struct {
        int32_t scroll, oldClient, newClient, expected;
    } cases[] = {
        {0, 805, 600, 0},      // an unpanned view keeps its left edge
        {100, 805, 705, 200},  // shrinking raises the origin by the shrinking
        {100, 805, 855, 50},
        {100, 805, 905, 0},    // enlarging past the origin brings it to 0
        {100, 805, 1005, 0},
        {100, 0, 805, 0},      // the first resize from 0 x 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResizeAxis(c.scroll, c.oldClient, c.newClient), c.expected)
            << c.scroll << " " << c.oldClient << "->" << c.newClient;
    }
}

TEST(TilePosition, CoversThePixelsTheSampleCameFrom) {
    // Stored row 0 is the bottom of the picture; the last row is the top.
    const struct {
        int32_t column, row, side;
        Point expected;
    } cases[] = {
        {0, 0, 512, {0, 496}},
        {0, 31, 512, {0, 0}},
        {3, 5, 512, {48, 416}},
        {0, 0, 360, {0, 344}},   // 360 = 22 * 16 + 8: the top 8 rows hold no tile
        {21, 21, 360, {336, 8}},
        {0, 0, 200, {0, 184}},
        {11, 11, 200, {176, 8}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TilePosition(c.column, c.row, c.side), c.expected) << c.column << "," << c.row << " of " << c.side;
    }
}

// Guards against tiles drawn at the mirrored height of the pixels they sampled.
TEST(TilePosition, EachTileLiesOverItsSampledPixels) {
    for (const int32_t side : {40, 64}) {
        SCOPED_TRACE(side);
        TempDir dir;
        const std::string path = dir.File("p.bmp");
        // Grey level of stored pixel p: distinct for every pixel of a row and
        // every row, so a block matches only where it came from.
        auto grey = [](int32_t x, int32_t storedRow) { return static_cast<uint8_t>(x * 3 + storedRow * 7); };
        BitmapRecipe recipe{.width = side, .height = side};
        recipe.pixel = [&](size_t k) {
            return grey(static_cast<int32_t>(k) % side, static_cast<int32_t>(k) / side);
        };
        WriteFile(path, BuildBitmap(recipe));
        FakeDisplay display;
        Picture picture(path.c_str(), 100, display);
        ASSERT_FALSE(picture.samples.empty());
        for (const RectSample& sample : picture.samples) {
            const Point top = TilePosition(sample.column, sample.row, side);
            ASSERT_GE(top.y, 0);
            for (int32_t dy = 0; dy < 16; ++dy) {
                for (int32_t dx = 0; dx < 16; ++dx) {
                    // Displayed row y is stored row side - 1 - y; the block's
                    // rows run up from the rectangle's bottom stored row.
                    const int32_t storedRow = side - 1 - (top.y + dy);
                    const int32_t blockRow = storedRow - 16 * sample.row;
                    ASSERT_EQ(sample.block[static_cast<size_t>(blockRow * 16 + dx)], grey(top.x + dx, storedRow))
                        << sample.column << "," << sample.row << " at " << dx << "," << dy;
                }
            }
        }
        picture.WaitForWorker();
    }
}

TEST(StaticTilePositions, DrawsOnlyTilesWhollyInsideThePaintedArea) {
    // A 512 picture in a 300 x 300 client: painted area 290 x 265 at (5, 30).
    // Tile tops (displayed) = 512 - 16 * (row + 1).
    const std::vector<TileCell> cells = {
        {0, 31},   // (0, 0): top-left corner, inside
        {17, 31},  // x 272: 272 + 16 = 288 <= 290, inside
        {18, 31},  // x 288: cut by the right edge by 14 pixels
        {0, 16},   // y 240: 240 + 16 = 256 <= 265, inside
        {0, 15},   // y 256: 272 > 265, cut at the bottom
    };
    EXPECT_EQ(StaticTilePositions(cells, 512, 0, 0, 300, 300),
              (std::vector<Point>{{5, 30}, {277, 30}, {5, 270}}));
    // Scrolled by (2, 16): tiles left of scrollX or above scrollY go, the
    // rest move with the view.
    EXPECT_EQ(StaticTilePositions(cells, 512, 2, 16, 300, 300), (std::vector<Point>{}));
    EXPECT_EQ(StaticTilePositions(cells, 512, 0, 16, 300, 300), (std::vector<Point>{{5, 254}, {5, 270}}));
    // One pixel less of client cuts the tile that just fitted.
    EXPECT_EQ(StaticTilePositions({{17, 31}}, 512, 0, 0, 297, 300), (std::vector<Point>{}));
    EXPECT_EQ(StaticTilePositions({{17, 31}}, 512, 0, 0, 298, 300), (std::vector<Point>{{277, 30}}));
}

TEST(ScanSteps, RunsDownThePictureInStepsOfSixteen) {
    // Rows 31 (top tile), 0 (bottom tile) and 15 of a 512 picture.
    const std::vector<TileCell> cells = {{2, 31}, {0, 0}, {1, 15}};
    const std::vector<ScanStep> steps = ScanSteps(cells, 512);
    ASSERT_EQ(steps.size(), 33u);
    for (size_t i = 0; i < steps.size(); ++i) {
        const ScanStep& step = steps[i];
        EXPECT_EQ(step.offset, static_cast<int32_t>(16 * i));
        EXPECT_EQ(step.band, step.offset <= 496) << step.offset;
        EXPECT_EQ(step.copyRows, 512 - step.offset);
        // A tile is blended at the step that reaches its top edge and the next.
        std::vector<Point> expected;
        for (const TileCell& cell : cells) {
            const int32_t top = 512 - 16 * (cell.row + 1);
            if (step.offset == top || step.offset == top + 16) expected.push_back({5 + 16 * cell.column, 30 + top});
        }
        EXPECT_EQ(step.tiles, expected) << step.offset;
    }
    EXPECT_EQ(steps[0].tiles, (std::vector<Point>{{37, 30}}));
    EXPECT_EQ(steps[32].tiles, (std::vector<Point>{{5, 526}}));
    EXPECT_FALSE(steps[32].band);
    // A taller picture goes on to the bottom without the band.
    const std::vector<ScanStep> tall = ScanSteps({}, 640);
    ASSERT_EQ(tall.size(), 41u);
    EXPECT_TRUE(tall[31].band);
    EXPECT_FALSE(tall[32].band);
    EXPECT_EQ(ScanSteps({}, 200).size(), 13u);
}

// Guards against tiles left half erased by the scan on a side that is a
// multiple of 8 but not of 16, where tile tops fall between two steps.
TEST(ScanSteps, LeavesWholeTilesWhenTopsAreOffTheStepGrid) {
    // Side 40: row 1 has its top at 8, row 0 at 24.
    const std::vector<ScanStep> steps = ScanSteps({{0, 1}, {1, 0}}, 40);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].tiles, (std::vector<Point>{}));
    EXPECT_EQ(steps[1].tiles, (std::vector<Point>{{5, 38}}));
    // At offset 32 the copy keeps rows 0..31: row 1's tile (8..23) stays whole.
    EXPECT_EQ(steps[2].tiles, (std::vector<Point>{{5, 38}, {21, 54}}));
    EXPECT_EQ(steps[2].copyRows, 8);
}

// The list's DragTo and ResizeView on real entries.
TEST(ViewOnTheList, PansAndResizesTheCurrentEntry) {
    TempDir dir;
    RecordingHost host;
    PictureList list(host);
    host.Attach(&list);
    const std::string big = dir.File("big.bmp");
    const std::string small = dir.File("small.bmp");
    WriteFile(big, BuildBitmap({.width = 1000, .height = 1000, .bitCount = 24, .clrUsed = 0}));
    WriteFile(small, BuildBitmap({.width = 64, .height = 64, .bitCount = 24, .clrUsed = 0}));
    list.ResizeView(805, 600);
    list.AddPicture(big.c_str());
    list.dragX = 500;
    list.dragY = 600;
    list.DragTo(100, 100);  // far past both limits
    EXPECT_EQ(list.CurrentTab()->scrollX, 200);
    EXPECT_EQ(list.CurrentTab()->scrollY, 430);
    EXPECT_EQ(list.dragX, 100);
    EXPECT_EQ(list.dragY, 100);
    list.DragTo(150, 90);
    EXPECT_EQ(list.CurrentTab()->scrollX, 150);
    EXPECT_EQ(list.CurrentTab()->scrollY, 430);

    list.AddPicture(small.c_str());
    list.DragTo(0, 0);
    EXPECT_EQ(list.CurrentTab()->scrollX, 0);
    EXPECT_EQ(list.CurrentTab()->scrollY, 0);

    // Shrinking and restoring gives every origin back; enlarging a lot brings
    // a panned origin to 0 for good.
    list.ResizeView(705, 500);
    EXPECT_EQ(list.tabs[0]->scrollX, 250);
    EXPECT_EQ(list.tabs[0]->scrollY, 530);
    EXPECT_EQ(list.tabs[1]->scrollX, 0);
    list.ResizeView(805, 600);
    EXPECT_EQ(list.tabs[0]->scrollX, 150);
    EXPECT_EQ(list.tabs[0]->scrollY, 430);
    list.ResizeView(855, 650);
    EXPECT_EQ(list.tabs[0]->scrollX, 100);
    EXPECT_EQ(list.tabs[0]->scrollY, 380);
    list.ResizeView(1005, 1100);
    list.ResizeView(805, 600);
    EXPECT_EQ(list.tabs[0]->scrollX, 0);
    EXPECT_EQ(list.tabs[0]->scrollY, 0);
    EXPECT_EQ(list.clientWidth, 805);
    EXPECT_EQ(list.clientHeight, 600);
}

}  // namespace
}  // namespace tarnwell::test
