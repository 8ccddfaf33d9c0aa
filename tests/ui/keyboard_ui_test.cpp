// The keys that came after the first keyboard table: tabs switched with
// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp; the Preview panned with
// the arrow keys and Page Up/Down; the Options percentage moved with the arrow
// keys. And the Preview of a small picture, whose title must fit its caption.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource.h"
#include "tests/support/bitmap_builder.h"
#include "tests/ui/ui_harness.h"
#include "ui/app.h"
#include "ui/preview_window.h"

namespace tarnwell::test {
namespace {

int CurrentIndex(const UiSession& ui) {
    int current = -1;
    ui.RunOnUiThread([&] { current = ui::App().pictures.current; });
    return current;
}

std::string WriteBitmap(const TempDir& dir, const std::string& name, const BitmapRecipe& recipe) {
    const std::string path = dir.File(name);
    WriteFile(path, BuildBitmap(recipe));
    return path;
}

TEST(KeyboardUi, TabKeysSwitchTabsAndWrapRound) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    TempDir dir;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
        AddPictureOnUiThread(ui, WindowsPath(WriteBitmap(dir, name, {.width = 32, .height = 32})));
    }
    ASSERT_EQ(CurrentIndex(ui), 2);
    // The rectangles shown on the first tab only: its mark follows it, as the
    // tab-change sequence sets it.
    ui.RunOnUiThread([] { ui::App().pictures.tabs[0]->showRectangles = true; });
    struct Step {
        std::vector<WORD> keys;
        int expected;
    };
    const Step steps[] = {
        {{VK_CONTROL, VK_TAB}, 0},               // from the last round to the first
        {{VK_CONTROL, VK_NEXT}, 1},              // Ctrl+PgDn: the next
        {{VK_CONTROL, VK_NEXT}, 2},
        {{VK_CONTROL, VK_SHIFT, VK_TAB}, 1},     // back
        {{VK_CONTROL, VK_PRIOR}, 0},             // Ctrl+PgUp: the previous
        {{VK_CONTROL, VK_PRIOR}, 2},             // from the first round to the last
        {{VK_CONTROL, VK_TAB}, 0},
    };
    for (const Step& step : steps) {
        ui.PressKeys(step.keys);
        ASSERT_TRUE(ui.SyncInput());
        EXPECT_TRUE(WaitUntil([&] { return CurrentIndex(ui) == step.expected; }))
            << "expected tab " << step.expected << ", current " << CurrentIndex(ui);
        EXPECT_EQ(SendMessageA(ui.tabControl(), TCM_GETCURSEL, 0, 0), step.expected);
        EXPECT_EQ(MenuItem(ui.mainWindow(), IDM_DISPLAY_RECTANGLES).checked, step.expected == 0) << step.expected;
    }
    // After a click on a tab, which gives the tab control the keyboard, too.
    RECT tab{};
    SendMessageA(ui.tabControl(), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
    ui.ClickClient(ui.tabControl(), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
    ASSERT_TRUE(ui.SyncInput());
    ASSERT_TRUE(WaitUntil([&] { return CurrentIndex(ui) == 1; }));
    ui.PressKeys({VK_CONTROL, VK_TAB});
    ASSERT_TRUE(ui.SyncInput());
    EXPECT_TRUE(WaitUntil([&] { return CurrentIndex(ui) == 2; }));
}

TEST(KeyboardUi, TabKeysWithOneOrNoPictureChangeNothing) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    ui.PressKeys({VK_CONTROL, VK_TAB});
    ui.PressKeys({VK_CONTROL, VK_PRIOR});
    ASSERT_TRUE(ui.SyncInput());
    bool empty = false;
    ui.RunOnUiThread([&] { empty = ui::App().pictures.empty(); });
    EXPECT_TRUE(empty);
    EXPECT_EQ(ActiveDialog(), nullptr);

    TempDir dir;
    AddPictureOnUiThread(ui, WindowsPath(WriteBitmap(dir, "one.bmp", {.width = 32, .height = 32})));
    for (const std::vector<WORD>& keys : std::vector<std::vector<WORD>>{
             {VK_CONTROL, VK_TAB}, {VK_CONTROL, VK_SHIFT, VK_TAB}, {VK_CONTROL, VK_NEXT}, {VK_CONTROL, VK_PRIOR}}) {
        ui.PressKeys(keys);
    }
    ASSERT_TRUE(ui.SyncInput());
    EXPECT_EQ(CurrentIndex(ui), 0);
    EXPECT_EQ(SendMessageA(ui.tabControl(), TCM_GETCURSEL, 0, 0), 0);
}

TEST(KeyboardUi, ArrowKeysMoveTheOptionsPercentageWithinItsRange) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    ui.PostCommand(IDM_OPTIONS);
    HWND dialog = WaitForWindow("Tarnwell Options");
    ASSERT_NE(dialog, nullptr);
    HWND edit = ChildOfClass(dialog, IDC_PERCENT_EDIT, "Edit");
    HWND upDown = ChildOfClass(dialog, IDC_PERCENT_EDIT, UPDOWN_CLASSA);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(upDown, nullptr);
    EXPECT_NE(GetWindowLongA(edit, GWL_STYLE) & ES_READONLY, 0) << "the edit stays read-only";
    ASSERT_TRUE(WaitUntil([&] {
        HWND focus = nullptr;
        ui.RunOnUiThread([&] { focus = GetFocus(); });
        return focus == edit;
    })) << "the percentage has the keyboard when the dialog opens";
    struct Step {
        WORD key;
        int presses;
        const char* shown;
    };
    const Step steps[] = {
        {VK_UP, 1, "16"}, {VK_UP, 2, "18"}, {VK_DOWN, 3, "15"}, {'7', 1, "15"},  // typing changes nothing
    };
    for (const Step& step : steps) {
        for (int i = 0; i < step.presses; ++i) ui.PressKeys({step.key});
        ASSERT_TRUE(ui.SyncInput());
        EXPECT_EQ(WindowText(edit), step.shown);
    }
    // At the ends of the range the keys stop, as the arrows do.
    SendMessageA(upDown, UDM_SETPOS32, 0, 99);
    for (int i = 0; i < 3; ++i) ui.PressKeys({VK_UP});
    ASSERT_TRUE(ui.SyncInput());
    EXPECT_EQ(WindowText(edit), "100");
    SendMessageA(upDown, UDM_SETPOS32, 0, 2);
    for (int i = 0; i < 3; ++i) ui.PressKeys({VK_DOWN});
    ASSERT_TRUE(ui.SyncInput());
    EXPECT_EQ(WindowText(edit), "1");
    PressButton(dialog, IDOK);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    int percent = 0;
    ui.RunOnUiThread([&] { percent = ui::App().pictures.samplePercent; });
    EXPECT_EQ(percent, 1);
}

// ---- the Preview ----

class PreviewKeysTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.started()); }

    // Opens the Encode dialog of the current picture and its Preview.
    HWND OpenPreview() {
        session.PostCommand(IDM_ENCODE_PICTURE);
        dialog = WaitForWindow("Encode Jpeg Properties");
        if (dialog == nullptr) return nullptr;
        PressButton(dialog, IDC_PREVIEW_BUTTON);
        HWND preview = nullptr;
        WaitUntil([&] {
            return (preview = FindWindowA(ui::kPreviewClassName, nullptr)) != nullptr && IsWindowVisible(preview);
        });
        return preview;
    }

    UiSession session;
    TempDir dir;
    HWND dialog = nullptr;
};

// The caption font, as the system draws window titles.
struct CaptionFont {
    CaptionFont() {
        NONCLIENTMETRICSA metrics{};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
            font = CreateFontIndirectA(&metrics.lfCaptionFont);
        }
    }
    ~CaptionFont() {
        if (font != nullptr) DeleteObject(font);
    }
    int TextWidth(const std::string& text) const {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return size.cx;
    }
    HFONT font = nullptr;
};

// Guards against a preview as narrow as a small picture, whose caption cut
// its title to "Previ".
TEST_F(PreviewKeysTest, PreviewOfASmallPictureIsWideEnoughForItsTitle) {
    AddPictureOnUiThread(session, WindowsPath(WriteBitmap(dir, "small.bmp", {.width = 32, .height = 32, .bitCount = 24,
                                                                              .clrUsed = 0})));
    HWND preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    SaveShotIfAsked(session, preview, "preview_small.bmp");
    const CaptionFont caption;
    ASSERT_NE(caption.font, nullptr);
    RECT outer{}, client{};
    GetWindowRect(preview, &outer);
    GetClientRect(preview, &client);
    const int borders = (outer.right - outer.left) - client.right;
    // The caption holds the small icon, the title and three buttons; the title
    // that names the original (Space) is the longer one.
    const std::string title = WindowText(preview);
    ASSERT_EQ(title.rfind("Preview - quality", 0), 0u) << title;
    const int needed = caption.TextWidth(title + " - original") + GetSystemMetrics(SM_CXSMICON) +
                       3 * GetSystemMetrics(SM_CXSIZE) + borders;
    EXPECT_GE(outer.right - outer.left, needed) << "title " << title;
    EXPECT_EQ(client.bottom, 32) << "the height stays the picture's";
    // The picture itself is still drawn 1:1 at the top-left corner.
    PostMessageA(preview, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitForWindowGone(preview));
}

// A 24-bit picture whose every pixel tells where it is: blue the low byte of
// x, green the low byte of y, red the high bits of both.
BitmapRecipe PositionPicture(int side) {
    BitmapRecipe recipe{.width = side, .height = side, .bitCount = 24, .clrUsed = 0};
    recipe.pixel = [side](size_t k) {
        const size_t rowBytes = static_cast<size_t>(side) * 3;
        const int x = static_cast<int>((k % rowBytes) / 3);
        const int y = side - 1 - static_cast<int>(k / rowBytes);  // rows are stored bottom-up
        switch (k % 3) {
        case 0: return static_cast<uint8_t>(x & 0xFF);
        case 1: return static_cast<uint8_t>(y & 0xFF);
        default: return static_cast<uint8_t>(((x >> 8) << 4) | (y >> 8));
        }
    };
    return recipe;
}

// The picture position shown at the preview's client corner.
POINT ShownAtCorner(HWND preview) {
    UpdateWindow(preview);
    HDC dc = GetDC(preview);
    const COLORREF colour = GetPixel(dc, 0, 0);
    ReleaseDC(preview, dc);
    const int red = GetRValue(colour);
    return {((red >> 4) << 8) | GetBValue(colour), ((red & 15) << 8) | GetGValue(colour)};
}

TEST_F(PreviewKeysTest, ArrowKeysAndPagesPanThePreview) {
    constexpr int kSide = 1024;
    AddPictureOnUiThread(session, WindowsPath(WriteBitmap(dir, "big.bmp", PositionPicture(kSide))));
    HWND preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    // The original, shown as it is, says exactly where the view is.
    PostMessageA(preview, WM_KEYDOWN, VK_SPACE, 0);
    ASSERT_TRUE(WaitUntil([&] { return WindowText(preview).find("original") != std::string::npos; }));
    // A view lower than half the picture, so that a page moves a whole page.
    RECT outer{};
    GetWindowRect(preview, &outer);
    SetWindowPos(preview, nullptr, 0, 0, outer.right - outer.left, 360, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{};
    GetClientRect(preview, &client);
    ASSERT_LT(client.bottom, kSide / 2);
    ASSERT_LT(client.right, kSide);
    ASSERT_LT(client.bottom, kSide);
    const int lastX = kSide - client.right, lastY = kSide - client.bottom;
    const int page = client.bottom - 32;  // a page is the view less a line
    struct Step {
        WPARAM key;
        int presses;
        POINT expected;
    };
    const Step steps[] = {
        {VK_RIGHT, 1, {32, 0}},         {VK_DOWN, 1, {32, 32}},         {VK_NEXT, 1, {32, 32 + page}},
        {VK_PRIOR, 1, {32, 32}},        {VK_UP, 2, {32, 0}},            {VK_LEFT, 3, {0, 0}},
        {VK_RIGHT, 40, {lastX, 0}},     {VK_NEXT, 10, {lastX, lastY}},  {VK_PRIOR, 10, {lastX, 0}},
    };
    for (const Step& step : steps) {
        for (int i = 0; i < step.presses; ++i) PostMessageA(preview, WM_KEYDOWN, step.key, 0);
        POINT shown{};
        EXPECT_TRUE(WaitUntil([&] {
            shown = ShownAtCorner(preview);
            return shown.x == step.expected.x && shown.y == step.expected.y;
        })) << "key " << step.key << " x" << step.presses << ": expected (" << step.expected.x << ", "
            << step.expected.y << "), shown (" << shown.x << ", " << shown.y << ")";
    }
    SaveShotIfAsked(session, preview, "preview_panned.bmp");
    PostMessageA(preview, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitForWindowGone(preview));
}

}  // namespace
}  // namespace tarnwell::test
