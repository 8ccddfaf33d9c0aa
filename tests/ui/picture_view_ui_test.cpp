// The picture view through the real main window: where the picture is drawn,
// panning by a drag, and the green tiles of the rectangle overlay, read back
// from the window's pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "tests/support/bitmap_builder.h"
#include "tests/ui/ui_harness.h"
#include "ui/app.h"
#include "workspace/view_geometry.h"

namespace tarnwell::test {
namespace {

constexpr int32_t kSide = 1000;

// Colour of displayed pixel (x, y) (row 0 at the top) of the test picture: a
// pattern that differs along both axes, with green kept low so that a blended
// tile is easy to tell apart.
COLORREF PatternColor(int32_t x, int32_t y) {
    const int32_t stored = kSide - 1 - y;
    return RGB(stored & 0xFF, (x + stored) & 0x7F, x & 0xFF);
}

std::string PatternBitmap(const TempDir& dir) {
    const std::string path = dir.File("pattern.bmp");
    BitmapRecipe recipe{.width = kSide, .height = kSide, .bitCount = 24, .clrUsed = 0};
    recipe.pixel = [](size_t k) {
        const int32_t p = static_cast<int32_t>(k / 3);
        const COLORREF c = PatternColor(p % kSide, kSide - 1 - p / kSide);
        switch (k % 3) {
        case 0: return static_cast<uint8_t>(GetBValue(c));
        case 1: return static_cast<uint8_t>(GetGValue(c));
        default: return static_cast<uint8_t>(GetRValue(c));
        }
    };
    WriteFile(path, BuildBitmap(recipe));
    return path;
}

// What the screen shows at client point (x, y) of the main window.
COLORREF WindowPixel(const UiSession& ui, int x, int y) {
    COLORREF color = CLR_INVALID;
    ui.RunOnUiThread([&] {
        POINT at{x, y};
        ClientToScreen(ui::App().mainWindow, &at);
        HDC screen = GetDC(nullptr);
        color = GetPixel(screen, at.x, at.y);
        ReleaseDC(nullptr, screen);
    });
    return color;
}

bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

std::string Describe(COLORREF c) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// The picture pixel shown at client (cx, cy) of a view scrolled to the tab's origin.
COLORREF ShownColor(const UiSession& ui, int cx, int cy) {
    Point origin;
    ui.RunOnUiThread([&] {
        const PictureTab* tab = ui::App().pictures.CurrentTab();
        origin = {tab->scrollX, tab->scrollY};
    });
    return PatternColor(origin.x + cx - kViewLeft, origin.y + cy - kViewTop);
}

bool ShowsPicture(const UiSession& ui, int cx, int cy) {
    return WaitUntil([&] { return WindowPixel(ui, cx, cy) == ShownColor(ui, cx, cy); }, 3000);
}

TEST(PictureViewUi, DrawsAtFiveThirtyAndFollowsADrag) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    TempDir dir;
    OpenThroughFileDialog(ui, PatternBitmap(dir));
    InvalidateRect(ui.mainWindow(), nullptr, FALSE);
    EXPECT_TRUE(ShowsPicture(ui, kViewLeft, kViewTop)) << Describe(WindowPixel(ui, kViewLeft, kViewTop));
    EXPECT_EQ(WindowPixel(ui, kViewLeft, kViewTop), PatternColor(0, 0));
    EXPECT_TRUE(ShowsPicture(ui, 300, 200));

    // Drag the picture 70 left and 40 up: the origin moves by (70, 40).
    ui.MoveMouse(ui.mainWindow(), 400, 300);
    ui.MouseDown();
    ui.MoveMouse(ui.mainWindow(), 360, 280);
    ui.MoveMouse(ui.mainWindow(), 330, 260);
    ui.MouseUp();
    ASSERT_TRUE(ui.SyncInput());
    Point origin;
    int32_t anchorX = 0;
    ui.RunOnUiThread([&] {
        origin = {ui::App().pictures.CurrentTab()->scrollX, ui::App().pictures.CurrentTab()->scrollY};
        anchorX = ui::App().pictures.dragX;
    });
    EXPECT_EQ(origin, (Point{70, 40}));
    EXPECT_EQ(anchorX, -1);
    EXPECT_TRUE(ShowsPicture(ui, kViewLeft, kViewTop));
    EXPECT_EQ(WindowPixel(ui, kViewLeft, kViewTop), PatternColor(70, 40));
    SaveShotIfAsked(ui, nullptr, "view-dragged.bmp");

    // Narrowing the window by 100 keeps the same column at the right edge.
    RECT outer{};
    GetWindowRect(ui.mainWindow(), &outer);
    ui.RunOnUiThread([&] {
        SetWindowPos(ui::App().mainWindow, nullptr, 0, 0, outer.right - outer.left - 100, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER);
    });
    ui.RunOnUiThread([&] { origin = {ui::App().pictures.CurrentTab()->scrollX, ui::App().pictures.CurrentTab()->scrollY}; });
    EXPECT_EQ(origin, (Point{170, 40}));
    EXPECT_TRUE(ShowsPicture(ui, kViewLeft, kViewTop));
    EXPECT_EQ(WindowPixel(ui, kViewLeft, kViewTop), PatternColor(170, 40));
}

// A real 8-bit photograph, shown through its grey palette.
TEST(PictureViewUi, GreyPictureShowsItsTopLeftPixel) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    const std::string path = CorpusFile("camera_512_g8.bmp");
    const std::vector<uint8_t> file = ReadFile(path);
    ASSERT_EQ(file.size(), 1078u + 512u * 512u);
    // Displayed top-left = the first pixel of the last stored row.
    const uint8_t grey = file[file.size() - 512];
    std::string typed = path;  // as a user types it: with backslashes
    for (char& c : typed) c = c == '/' ? '\\' : c;
    OpenThroughFileDialog(ui, typed);
    InvalidateRect(ui.mainWindow(), nullptr, FALSE);
    EXPECT_TRUE(WaitUntil([&] { return WindowPixel(ui, kViewLeft, kViewTop) == RGB(grey, grey, grey); }, 3000))
        << Describe(WindowPixel(ui, kViewLeft, kViewTop)) << " vs grey " << int{grey};
    ui.PostCommand(IDM_DISPLAY_RECTANGLES);
    ASSERT_TRUE(WaitUntil([&] { return MenuItem(ui.mainWindow(), IDM_DISPLAY_RECTANGLES).checked; }));
    InvalidateRect(ui.mainWindow(), nullptr, FALSE);
    ui.RunOnUiThread([] {});
    SaveShotIfAsked(ui, nullptr, "view-camera.bmp");
}

TEST(PictureViewUi, TilesBlendSeventyOfGreenOverThePicture) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    TempDir dir;
    OpenThroughFileDialog(ui, PatternBitmap(dir));
    ui.PostCommand(IDM_DISPLAY_RECTANGLES);  // the scan runs, then the repaint shows the static tiles
    ASSERT_TRUE(WaitUntil([&] { return MenuItem(ui.mainWindow(), IDM_DISPLAY_RECTANGLES).checked; }));
    InvalidateRect(ui.mainWindow(), nullptr, FALSE);

    std::vector<Point> tiles;
    ui.RunOnUiThread([&] {
        const Picture& picture = *ui::App().pictures.CurrentPicture();
        RECT client{};
        GetClientRect(ui::App().mainWindow, &client);
        std::vector<TileCell> cells;
        for (const RectSample& s : picture.samples) cells.push_back({s.column, s.row});
        tiles = StaticTilePositions(cells, picture.infoHeader.biHeight, 0, 0, client.right, client.bottom);
    });
    ASSERT_FALSE(tiles.empty());
    // Wait for the repaint, then check a pixel inside each of a few tiles.
    const Point first{tiles.front().x + 5, tiles.front().y + 7};
    auto blended = [](COLORREF under) {
        return RGB(GetRValue(under) * 185 / 255, 70 + GetGValue(under) * 185 / 255, GetBValue(under) * 185 / 255);
    };
    WaitUntil([&] { return Near(WindowPixel(ui, first.x, first.y), blended(ShownColor(ui, first.x, first.y)), 2); },
              3000);
    for (size_t i = 0; i < tiles.size() && i < 10; ++i) {
        for (const Point& inside : {Point{tiles[i].x, tiles[i].y}, Point{tiles[i].x + 15, tiles[i].y + 15}}) {
            const COLORREF seen = WindowPixel(ui, inside.x, inside.y);
            const COLORREF expected = blended(ShownColor(ui, inside.x, inside.y));
            EXPECT_TRUE(Near(seen, expected, 2))
                << "tile at " << tiles[i].x << "," << tiles[i].y << ": " << Describe(seen) << " vs " << Describe(expected);
        }
    }
    SaveShotIfAsked(ui, nullptr, "view-tiles.bmp");

    // Switched off, the repaint shows the bare picture again.
    ui.PostCommand(IDM_DISPLAY_RECTANGLES);
    ASSERT_TRUE(WaitUntil([&] { return !MenuItem(ui.mainWindow(), IDM_DISPLAY_RECTANGLES).checked; }));
    EXPECT_TRUE(ShowsPicture(ui, first.x, first.y)) << Describe(WindowPixel(ui, first.x, first.y));
}


// Client points over the first tab and a grid over the picture's area.
std::vector<Point> GhostProbes(int side) {
    std::vector<Point> points = {{10, 10}, {30, 12}, {50, 14}};
    for (int y = kViewTop + 2; y < kViewTop + side; y += side / 5) {
        for (int x = kViewLeft + 2; x < kViewLeft + side; x += side / 5) points.push_back({x, y});
    }
    return points;
}

std::vector<COLORREF> PixelsAt(const UiSession& ui, const std::vector<Point>& points) {
    std::vector<COLORREF> colors;
    for (const Point& p : points) colors.push_back(WindowPixel(ui, p.x, p.y));
    return colors;
}

// Guards against the last closed picture (and its tab and rectangles) staying
// on the screen, also once a dialog has been opened and closed over it.
TEST(PictureViewUi, ClosingTheLastPictureLeavesTheEmptyWindow) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    constexpr int side = 480;  // reaches under the About dialog in the middle of the screen
    const std::vector<Point> probes = GhostProbes(side);
    RedrawWindow(ui.mainWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ui.RunOnUiThread([] {});
    const std::vector<COLORREF> empty = PixelsAt(ui, probes);

    TempDir dir;
    const std::string path = dir.File("bright.bmp");
    BitmapRecipe recipe{.width = side, .height = side, .bitCount = 24, .clrUsed = 0};
    recipe.pixel = [](size_t k) { return static_cast<uint8_t>(k % 3 == 2 ? 250 : 40 + k % 7); };
    WriteFile(path, BuildBitmap(recipe));
    OpenThroughFileDialog(ui, path);
    ui.PostCommand(IDM_DISPLAY_RECTANGLES);
    ASSERT_TRUE(WaitUntil([&] { return MenuItem(ui.mainWindow(), IDM_DISPLAY_RECTANGLES).checked; }));
    ASSERT_TRUE(WaitUntil([&] { return PixelsAt(ui, probes) != empty; }, 3000)) << "the picture was never shown";

    ui.PostCommand(IDM_CLOSE);
    ASSERT_TRUE(WaitUntil([&] { return MenuItem(ui.mainWindow(), IDM_CLOSE).grayed; }));
    EXPECT_TRUE(WaitUntil([&] { return PixelsAt(ui, probes) == empty; }, 3000)) << "after the close";
    SaveShotIfAsked(ui, nullptr, "closed-last.bmp");

    ui.PostCommand(IDM_ABOUT);
    HWND about = WaitForWindow("About Tarnwell");
    ASSERT_NE(about, nullptr);
    PressButton(about, IDOK);
    ASSERT_TRUE(WaitForWindowGone(about));
    ui.RunOnUiThread([] {});
    EXPECT_TRUE(WaitUntil([&] { return PixelsAt(ui, probes) == empty; }, 3000)) << "after a dialog";
    SaveShotIfAsked(ui, nullptr, "view-closed.bmp");
}

}  // namespace
}  // namespace tarnwell::test
