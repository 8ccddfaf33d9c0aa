// The application shell seen from outside: the main window, its menu and
// accelerators, the splash, the information boxes, dialog placement and the
// resources, driven through the real window.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "picture/image_information.h"
#include "resources/resource.h"
#include "tests/support/bitmap_builder.h"
#include "tests/ui/ui_harness.h"
#include "ui/app.h"
#include "ui/gdi_display.h"
#include "workspace/shell_geometry.h"

namespace tarnwell::test {
namespace {

// Turns the RECT's edges, whose right and bottom lie one past the last pixel, into a position and
// a size. Edges 102, 77, 921, 691 become 819x614 at (102, 77), in screen coordinates.
ScreenRect WindowRectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// GetClientRect puts the origin at (0, 0), so right and bottom already are the width and height.
// Two equal results therefore mean equal client sizes and say nothing about where the windows
// stand.
ScreenRect ClientRectOf(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return {0, 0, r.right, r.bottom};
}

// The defaulted comparison is what lets EXPECT_EQ take a drag anchor whole, so a failure shows
// both coordinates at once.
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Point. Without it a failed comparison would print the raw bytes.
void PrintTo(const Point& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

// A dialog that PlaceDialog placed: its outer width is its former client
// width and its outer height that client height plus 35, centred.
void ExpectPlaced(HWND dialog) {
    // Only the position is compared below, because the size handed to PlacedDialogRect comes from
    // the dialog itself.
    const ScreenRect outer = WindowRectOf(dialog);
    // Taking kDialogExtraHeight off the outer height gives back the former client height. The
    // outer width needs no correction, as it equals the former client width.
    const ScreenRect expected = PlacedDialogRect(ScreenWidth(), ScreenHeight(), ui::App().mainWidth, ui::App().mainHeight,
                                                 outer.width, outer.height - kDialogExtraHeight);
    EXPECT_EQ(outer.x, expected.x);
    EXPECT_EQ(outer.y, expected.y);
}

// The count is read on the UI thread, which owns the tabs. The lambda writes a local by reference,
// so this depends on RunOnUiThread returning only after the lambda has run.
size_t OpenPictureCount(const UiSession& ui) {
    size_t count = 0;
    ui.RunOnUiThread([&] { count = ui::App().pictures.tabs.size(); });
    return count;
}

TEST(ShellUi, MainWindowHasItsClassTitleAndNominalPlace) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    HWND window = ui.mainWindow();
    EXPECT_EQ(ClassName(window), "WINCLASS1");
    EXPECT_EQ(WindowText(window), "Tarnwell");
    // The whole value is compared, so an added class style fails as well as a lost one. CS_OWNDC
    // gives the window one lasting device context whose selections survive ReleaseDC; the palette
    // test further down reads the selected palette through it.
    EXPECT_EQ(GetClassLongA(window, GCL_STYLE), static_cast<DWORD>(CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(GetClassLongPtrA(window, GCLP_HBRBACKGROUND)), GetStockObject(BLACK_BRUSH));
    // Masking and then comparing with the full mask demands every one of these bits while leaving
    // other style bits free.
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_EQ(style & (WS_OVERLAPPEDWINDOW | WS_VISIBLE), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_EQ(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    // The test display is 1024x768: the window is 819x614 at (102, 77).
    EXPECT_EQ(WindowRectOf(window), NominalWindowRect(ScreenWidth(), ScreenHeight()));
    // The literal numbers check NominalWindowRect itself, which the comparison above takes as
    // given. The window is centred: (1024 - 819) / 2 gives 102 after rounding down, and (768 -
    // 614) / 2 gives 77. On a display of another size only the computed comparison runs.
    if (ScreenWidth() == 1024 && ScreenHeight() == 768) {
        EXPECT_EQ(WindowRectOf(window), (ScreenRect{102, 77, 819, 614}));
    }
    // After the first WM_SIZE the stored size is the client size.
    const ScreenRect client = ClientRectOf(window);
    EXPECT_EQ(ui::App().mainWidth, client.width);
    EXPECT_EQ(ui::App().mainHeight, client.height);
}

TEST(ShellUi, TabControlFillsTheClientAreaAndFollowsResizes) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    HWND tabs = ui.tabControl();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(ClassName(tabs), "SysTabControl32");
    EXPECT_EQ(GetParent(tabs), ui.mainWindow());
    EXPECT_EQ(GetDlgCtrlID(tabs), 0);
    const LONG style = GetWindowLongA(tabs, GWL_STYLE);
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_TABSTOP), WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    EXPECT_EQ(ClientRectOf(tabs), ClientRectOf(ui.mainWindow()));
    // Guards against labels that keep their size at 144 DPI: the message
    // font, which follows the DPI, not the stock GUI font or the system font.
    EXPECT_TRUE(IsSystemMessageFont(reinterpret_cast<HFONT>(SendMessageA(tabs, WM_GETFONT, 0, 0))));

    // These are outer sizes. The client area is smaller by the frame, caption and menu, so the
    // loop measures it instead of expecting these numbers.
    const int sizes[][2] = {{640, 480}, {500, 300}, {900, 700}};
    for (const auto& size : sizes) {
        // Called from the test thread without SWP_ASYNCWINDOWPOS, this returns after the UI thread
        // has handled the size messages, so the checks below need no waiting. SWP_NOMOVE makes the
        // two zeros count for nothing.
        SetWindowPos(ui.mainWindow(), nullptr, 0, 0, size[0], size[1], SWP_NOZORDER | SWP_NOMOVE);
        const ScreenRect client = ClientRectOf(ui.mainWindow());
        EXPECT_EQ(ClientRectOf(tabs), client) << size[0] << "x" << size[1];
        EXPECT_EQ(ui::App().mainWidth, client.width);
        EXPECT_EQ(ui::App().mainHeight, client.height);
        int viewWidth = 0, viewHeight = 0;
        // The picture view keeps its own copy of the client size beside mainWidth and mainHeight.
        // Both have to follow a resize, or scrolling and drawing would work with an old size.
        ui.RunOnUiThread([&] {
            viewWidth = ui::App().pictures.clientWidth;
            viewHeight = ui::App().pictures.clientHeight;
        });
        EXPECT_EQ(viewWidth, client.width);
        EXPECT_EQ(viewHeight, client.height);
    }
}

TEST(ShellUi, MenuBarHasFourMenusWithTheirItemsAndInitialStates) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    EXPECT_EQ(MenuBarTexts(ui.mainWindow()), (std::vector<std::string>{"&File", "&Picture", "&Tools", "&Help"}));
    struct Expected {
        const char* text;
        UINT id;
        bool grayed;
    };
    // Outer order is the menu bar's, inner order the item's place in its menu. The identifiers are
    // written as numbers, so a renumbered resource constant is noticed here. The grayed items are
    // those that need an open picture; none is open in this session.
    const std::vector<std::vector<Expected>> menus = {
        {{"&Open\tCtrl+O", 32773, false}, {"&Close\tCtrl+F4", 32774, true}, {"E&xit\tCtrl+X", 105, false}},
        {{"&Encode Picture\tCtrl+E", 32771, true},
         {"&Display Rectangles\tCtrl+R", 32772, true},
         {"&Image Information\tCtrl+D", 32776, true},
         {"R&GB <--> BGR\tCtrl+G", 32780, true}},
        {{"&Options", 32779, false}},
        {{"&System Information", 32775, false}, {"Tarnwell &Web Site", 32781, false}, {"&About ...", 104, false}},
    };
    // Walking the expected menus is safe only because the bar's texts were compared above; a
    // missing fifth menu entry or an extra one would show there, not in this loop.
    for (size_t m = 0; m < menus.size(); ++m) {
        const std::vector<MenuItemState> items = MenuItems(ui.mainWindow(), static_cast<int>(m));
        // Stops the test before the inner loop, which indexes both lists with the same i.
        ASSERT_EQ(items.size(), menus[m].size()) << "menu " << m;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].text, menus[m][i].text);
            EXPECT_EQ(items[i].id, menus[m][i].id) << menus[m][i].text;
            EXPECT_EQ(items[i].grayed, menus[m][i].grayed) << menus[m][i].text;
            EXPECT_FALSE(items[i].checked) << menus[m][i].text;
            EXPECT_FALSE(items[i].separator) << menus[m][i].text;
        }
    }
}

TEST(ShellUi, AcceleratorTableHoldsTheCharacterAndVirtualKeyEntries) {
    HACCEL table = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDA_MAINACCEL));
    ASSERT_NE(table, nullptr);
    // Thirteen entries are expected, so sixteen slots leave room to notice extra ones. A longer
    // table would be cut to 16 and still fail the count.
    ACCEL entries[16]{};
    const int count = CopyAcceleratorTableA(table, entries, 16);
    struct Expected {
        BYTE flags;
        WORD key;
        WORD command;
    };
    // Entries without FVIRTKEY match characters, and Ctrl with a letter yields that letter's place
    // in the alphabet: Ctrl+O is 15, Ctrl+X is 24, Ctrl+E is 5. The order matters, since the loop
    // compares entry by entry.
    const Expected expected[] = {
        {FNOINVERT, 15, 32773},          {FVIRTKEY | FCONTROL | FNOINVERT, VK_F4, 32774},
        {FNOINVERT, 24, 105},            {FNOINVERT, 5, 32771},
        {FNOINVERT, 18, 32772},          {FNOINVERT, 4, 32776},
        {FNOINVERT, 7, 32780},           {FALT | FNOINVERT, '/', 104},
        {FALT | FNOINVERT, '?', 104},
        // The tab keys, added to the first table.
        {FVIRTKEY | FCONTROL | FNOINVERT, VK_TAB, IDM_NEXT_TAB},
        {FVIRTKEY | FCONTROL | FNOINVERT, VK_NEXT, IDM_NEXT_TAB},
        {FVIRTKEY | FCONTROL | FSHIFT | FNOINVERT, VK_TAB, IDM_PREVIOUS_TAB},
        {FVIRTKEY | FCONTROL | FNOINVERT, VK_PRIOR, IDM_PREVIOUS_TAB},
    };
    ASSERT_EQ(count, static_cast<int>(std::size(expected)));
    for (int i = 0; i < count; ++i) {
        // Bit 0x80 marks the last entry of an accelerator resource and is no key flag, so it is
        // masked off before the comparison.
        EXPECT_EQ(entries[i].fVirt & 0x7f, expected[i].flags) << "entry " << i;
        EXPECT_EQ(entries[i].key, expected[i].key) << "entry " << i;
        EXPECT_EQ(entries[i].cmd, expected[i].command) << "entry " << i;
    }
    DestroyAcceleratorTable(table);
}

TEST(ShellUi, PictureAcceleratorsDoNothingWithoutAPictureAndAltSlashOpensAbout) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    // Input still on its way from the start is let through first, so that clearing the list leaves
    // only what the keys below cause.
    ASSERT_TRUE(ui.SyncInput());
    ui.ClearCommands();
    const std::vector<std::vector<WORD>> grayedKeys = {
        {VK_CONTROL, 'E'}, {VK_CONTROL, 'R'}, {VK_CONTROL, 'D'}, {VK_CONTROL, 'G'}, {VK_CONTROL, VK_F4}};
    for (const auto& keys : grayedKeys) ui.PressKeys(keys);
    // Without this wait the command list could be empty merely because the keys had not been
    // handled yet, and the next check would prove nothing.
    ASSERT_TRUE(ui.SyncInput());
    // TranslateAccelerator sends no WM_COMMAND for a grayed menu item, so the graying alone has to
    // keep these keys quiet.
    EXPECT_EQ(ui.Commands(), std::vector<int>{}) << "a grayed command's accelerator sent a command";
    EXPECT_EQ(ActiveDialog(), nullptr);

    // Alt+/ and Alt+? (Shift+/) open About, though the menu shows no shortcut.
    const std::vector<std::vector<WORD>> aboutKeys = {{VK_MENU, VK_OEM_2}, {VK_MENU, VK_SHIFT, VK_OEM_2}};
    // VK_OEM_2 is the key for / and ? on a US keyboard layout. The table holds these two as
    // characters, so the test depends on that layout. About is closed in each round, because the
    // next key press needs the main window active again.
    for (const auto& keys : aboutKeys) {
        ui.ClearCommands();
        ui.PressKeys(keys);
        HWND about = WaitForWindow("About Tarnwell");
        ASSERT_NE(about, nullptr);
        // The list must hold exactly one command: a key that opened About twice would fail here
        // too.
        EXPECT_EQ(ui.Commands(), std::vector<int>{IDM_ABOUT});
        EXPECT_EQ(GetWindow(about, GW_OWNER), ui.mainWindow());
        ExpectPlaced(about);
        PressButton(about, IDOK);
        ASSERT_TRUE(WaitForWindowGone(about));
    }
}

TEST(ShellUi, CtrlOOpensTheOpenDialog) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    ui.PressKeys({VK_CONTROL, 'O'});
    HWND open = WaitForWindow("Open");
    ASSERT_NE(open, nullptr);
    PressButton(open, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(open));
    // Cancelling must not leave a tab behind for a picture that was never chosen.
    EXPECT_EQ(OpenPictureCount(ui), 0u);
}

// One way to end the application; `how` names the case in failure messages.
struct EndCase {
    const char* how;
    std::function<void(UiSession&)> end;
};

TEST(ShellUi, ExitCtrlXAndTheCloseBoxEndTheApplicationWithCodeZero) {
    // The last case posts the system command that a click on the close box produces, so it takes
    // the same path without depending on where the box is drawn.
    const EndCase cases[] = {
        {"Exit command", [](UiSession& ui) { ui.PostCommand(IDM_EXIT); }},
        {"Ctrl+X", [](UiSession& ui) { ui.PressKeys({VK_CONTROL, 'X'}); }},
        {"close box", [](UiSession& ui) { PostMessageA(ui.mainWindow(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    // Each case ends its application, so each needs a session of its own.
    for (const EndCase& c : cases) {
        UiSession ui;
        ASSERT_TRUE(ui.started());
        c.end(ui);
        // Starts at a value other than the expected 0, so that an exit code which was never filled
        // in cannot pass.
        DWORD code = 99;
        ASSERT_TRUE(ui.WaitForEnd(&code)) << c.how;
        EXPECT_EQ(code, 0u) << c.how;
        EXPECT_FALSE(IsWindow(ui.mainWindow())) << c.how;
    }
}

TEST(ShellUi, SystemInformationReportsProcessorAndScreen) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    ui.PostCommand(IDM_SYSTEM_INFORMATION);
    HWND box = WaitForWindow("System Information");
    ASSERT_NE(box, nullptr);
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    // The expected text is built from the same system calls made here, which keeps the test
    // independent of the machine's processor.
    EXPECT_EQ(MessageBoxText(box), SystemInformationText(info.dwNumberOfProcessors, info.wProcessorLevel,
                                                         info.wProcessorRevision, ScreenWidth(), ScreenHeight()));
    // This check holds only on a 1024x768 display; there is no other branch for other sizes.
    EXPECT_NE(MessageBoxText(box).find("Screen Resolution: 1024x768"), std::string::npos);
    EXPECT_EQ(GetWindow(box, GW_OWNER), ui.mainWindow());
    PressButton(box, IDOK);
    EXPECT_TRUE(WaitForWindowGone(box));
}

// The splash of the running session, once it has initialised (null after the timeout).
HWND WaitForSplash() {
    // #32770 is the system class of dialogs in general, so finding one does not yet prove it is
    // the splash. The second condition, that the application has recorded this same handle, does,
    // and it also shows that the dialog got as far as storing it.
    HWND splash = WaitForWindowOfClass("#32770");
    if (splash == nullptr || !WaitUntil([&] { return ui::App().splashDialog == splash; })) return nullptr;
    return splash;
}

TEST(ShellUi, SplashEndsAtOnceOnAnyKeyOrClick) {
    using Button = UiSession::Button;
    // `end` also receives the splash window because clicks need a target, while key presses go to
    // whichever window has the focus.
    struct Case {
        const char* how;
        std::function<void(UiSession&, HWND)> end;
    };
    // The x of -1 in the last case lies one pixel left of the client area. That click arrives as a
    // non-client message, a separate path from the three clicks inside.
    const Case cases[] = {
        {"letter key", [](UiSession& ui, HWND) { ui.PressKeys({'A'}); }},
        {"Escape", [](UiSession& ui, HWND) { ui.PressKeys({VK_ESCAPE}); }},
        {"Enter", [](UiSession& ui, HWND) { ui.PressKeys({VK_RETURN}); }},
        {"Alt (a system key)", [](UiSession& ui, HWND) { ui.PressKeys({VK_MENU}); }},
        {"left click", [](UiSession& ui, HWND splash) { ui.ClickClient(splash, 40, 40); }},
        {"right click", [](UiSession& ui, HWND splash) { ui.ClickClient(splash, 200, 100, Button::kRight); }},
        {"middle click", [](UiSession& ui, HWND splash) { ui.ClickClient(splash, 300, 200, Button::kMiddle); }},
        {"click on the frame", [](UiSession& ui, HWND splash) { ui.ClickClient(splash, -1, 50); }},
    };
    for (const Case& c : cases) {
        UiSession ui({.showSplash = true});
        ASSERT_TRUE(ui.started());
        HWND splash = WaitForSplash();
        ASSERT_NE(splash, nullptr) << c.how;
        EXPECT_EQ(GetWindow(splash, GW_OWNER), ui.mainWindow());
        // A modal dialog disables its owner while it is open; the check after the end makes sure
        // the owner is enabled again.
        EXPECT_FALSE(IsWindowEnabled(ui.mainWindow())) << "the splash is modal";
        c.end(ui, splash);
        // Well before the three-second timer.
        EXPECT_TRUE(WaitForWindowGone(splash, 2000)) << c.how;
        // The window, the stored handle and the owner's enabled state need not change at the same
        // instant, so each is waited for separately.
        EXPECT_TRUE(WaitUntil([] { return ui::App().splashDialog == nullptr; }, 2000)) << c.how;
        EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(ui.mainWindow()) != FALSE; }, 2000)) << c.how;
        // No timer message may have arrived: this proves that the input ended the splash and not
        // the timer.
        EXPECT_TRUE(ui.Timers().empty()) << c.how;
    }
}

TEST(ShellUi, SplashIsPlacedAndShowsItsPicture) {
    UiSession ui({.showSplash = true});
    ASSERT_TRUE(ui.started());
    HWND splash = WaitForSplash();
    ASSERT_NE(splash, nullptr);
    ExpectPlaced(splash);
    EXPECT_EQ(GetWindowLongA(splash, GWL_STYLE) & (WS_CAPTION | WS_SYSMENU), 0);
    EXPECT_NE(GetWindowLongA(splash, GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0);
    // Bitmap 146, 583 x 390 pixels.
    HWND picture = FindWindowExA(splash, nullptr, "Static", nullptr);
    ASSERT_NE(picture, nullptr);
    // The message returns the control's own bitmap handle, not a copy, so it is not deleted here.
    const HBITMAP shown = reinterpret_cast<HBITMAP>(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP bitmap{};
    ASSERT_NE(GetObjectA(shown, sizeof bitmap, &bitmap), 0);
    EXPECT_EQ(bitmap.bmWidth, 583);
    EXPECT_EQ(bitmap.bmHeight, 390);

    // Guards against the dialog cutting its own picture ("Version 1.0.3"):
    // everything of the bitmap that is not the dialog's face colour lies
    // inside the dialog's client area.
    BITMAPINFO info{};
    // The negative height asks for rows from the top down, so that y counts as it does on the
    // screen. With 32 bits a pixel fills one uint32_t and rows need no padding, which makes y *
    // width + x the right index.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), bitmap.bmWidth, -bitmap.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> pixels(static_cast<size_t>(bitmap.bmWidth) * static_cast<size_t>(bitmap.bmHeight));
    HDC screen = GetDC(nullptr);
    // GetDIBits returns the number of rows it copied; fewer than the full height would leave zeros
    // in the buffer that look like drawn pixels.
    ASSERT_EQ(GetDIBits(screen, shown, 0, static_cast<UINT>(bitmap.bmHeight), pixels.data(), &info, DIB_RGB_COLORS),
              bitmap.bmHeight);
    ReleaseDC(nullptr, screen);
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    // A COLORREF holds red in its lowest byte, but a 32-bit DIB pixel read as a number holds blue
    // there, so red and blue change places. RGB(1, 2, 3) is 0x030201 as a COLORREF and 0x010203
    // here.
    const uint32_t faceBgra = (uint32_t{GetRValue(face)} << 16) | (uint32_t{GetGValue(face)} << 8) | GetBValue(face);
    // Both are one past the last drawn pixel, so they read as a width and a height: a drawn pixel
    // at x = 582 gives right = 583.
    int right = 0, bottom = 0;
    for (int y = 0; y < bitmap.bmHeight; ++y) {
        for (int x = 0; x < bitmap.bmWidth; ++x) {
            // The mask drops the fourth byte, which carries no colour in this format.
            if ((pixels[static_cast<size_t>(y * bitmap.bmWidth + x)] & 0xFFFFFF) == faceBgra) continue;
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    }
    // A bitmap of nothing but face colour would leave right at 0 and pass the two limits below
    // without testing anything.
    EXPECT_GT(right, bitmap.bmWidth / 2) << "the picture should hold more than face colour";
    RECT control{}, client{};
    GetWindowRect(picture, &control);
    GetClientRect(splash, &client);
    // Passing the rectangle as two points moves both corners to screen coordinates, the system
    // that GetWindowRect used for the control. Only then can the edges be compared.
    MapWindowPoints(splash, nullptr, reinterpret_cast<POINT*>(&client), 2);
    EXPECT_LE(control.left + right, client.right) << "drawn " << right << " pixels wide";
    EXPECT_LE(control.top + bottom, client.bottom) << "drawn " << bottom << " pixels high";
    SaveShotIfAsked(ui, splash, "28-splash.bmp");
}

// Guards against the timer ending whatever dialog is open when it fires after
// the splash was closed by hand.
TEST(ShellUi, TimerAfterTheSplashEndedClosesNothing) {
    UiSession ui({.showSplash = true});
    ASSERT_TRUE(ui.started());
    HWND splash = WaitForSplash();
    ASSERT_NE(splash, nullptr);
    ui.PressKeys({'A'});
    // The limit of two seconds keeps this ahead of the three-second timer, which must still be
    // pending when About opens.
    ASSERT_TRUE(WaitForWindowGone(splash, 2000));
    ui.PostCommand(IDM_ABOUT);
    HWND about = WaitForWindow("About Tarnwell");
    ASSERT_NE(about, nullptr);
    // Five seconds leave room for the timer to fire. Only then does an open About box show
    // anything.
    ASSERT_TRUE(WaitUntil([&] { return !ui.Timers().empty(); }, 5000)) << "the splash timer never fired";
    // The empty call gives the UI thread a turn after the timer was seen, so that a dialog it
    // wrongly ended has the chance to disappear before the check.
    ui.RunOnUiThread([] {});
    EXPECT_TRUE(IsWindow(about) && IsWindowVisible(about));
    PressButton(about, IDOK);
    EXPECT_TRUE(WaitForWindowGone(about));
}

TEST(ShellUi, SplashEndsByItselfAndItsTimerFiresOnce) {
    UiSession ui({.showSplash = true});
    ASSERT_TRUE(ui.started());
    HWND splash = WaitForSplash();
    ASSERT_NE(splash, nullptr);
    // Twice the timer's three seconds, so a slow machine does not fail the test.
    ASSERT_TRUE(WaitForWindowGone(splash, 6000));
    ui.RunOnUiThread([] {});
    // Exactly one message from timer 1, which the wait at the end then shows to be the last.
    EXPECT_EQ(ui.Timers(), std::vector<UINT_PTR>{1});
    EXPECT_EQ(ui::App().splashDialog, nullptr);
    // Stopped when it fired: nothing arrives in the next three seconds and more.
    EXPECT_FALSE(WaitUntil([&] { return ui.Timers().size() > 1; }, 3500));
}

// GetCursor reports the cursor of the calling thread's input, so it has to be asked on the UI
// thread; the test thread would get its own answer.
HCURSOR UiThreadCursor(const UiSession& ui) {
    HCURSOR cursor = nullptr;
    ui.RunOnUiThread([&] { cursor = GetCursor(); });
    return cursor;
}

// Both coordinates are read in one call, so a mouse message cannot come between them.
Point DragAnchor(const UiSession& ui) {
    Point anchor;
    ui.RunOnUiThread([&] { anchor = {ui::App().pictures.dragX, ui::App().pictures.dragY}; });
    return anchor;
}

TEST(ShellUi, DragAnchorAndCursorFollowTheLeftButton) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // Loading a cursor resource again returns the handle already loaded, so these can be compared
    // directly with what the application has set.
    const HCURSOR pointing = LoadCursorA(instance, MAKEINTRESOURCEA(IDC_CURSOR_HAND));
    const HCURSOR grabbing = LoadCursorA(instance, MAKEINTRESOURCEA(IDC_CURSOR_GRAB));
    // Below the tab strip, where the tab control lets the mouse through.
    ui.MoveMouse(ui.mainWindow(), 150, 200);
    ASSERT_TRUE(ui.SyncInput());
    EXPECT_EQ(UiThreadCursor(ui), pointing);
    ui.MouseDown();
    ASSERT_TRUE(ui.SyncInput());
    // The anchor is kept in client coordinates, and it is set although no picture is open in this
    // session.
    EXPECT_EQ(DragAnchor(ui), (Point{150, 200}));
    EXPECT_EQ(UiThreadCursor(ui), grabbing);
    ui.MoveMouse(ui.mainWindow(), 170, 230);
    ASSERT_TRUE(ui.SyncInput());
    EXPECT_EQ(UiThreadCursor(ui), grabbing) << "while the picture is dragged";
    ui.MouseUp();
    ASSERT_TRUE(ui.SyncInput());
    // (-1, -1) stands for no drag in progress.
    EXPECT_EQ(DragAnchor(ui), (Point{-1, -1}));
    EXPECT_EQ(UiThreadCursor(ui), pointing);
}

TEST(ShellUi, PictureCommandsReachTheCurrentPicture) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    const std::string path = CorpusFile("astronaut_200_c24.bmp");
    OpenThroughFileDialog(ui, WindowsPath(path));
    ASSERT_TRUE(WaitUntil([&] { return OpenPictureCount(ui) == 1; }));

    // Image Information, by its accelerator now that the item is enabled.
    ui.PressKeys({VK_CONTROL, 'D'});
    HWND box = WaitForWindow("Image Information");
    ASSERT_NE(box, nullptr);
    std::string picturePath;
    // The expected path is taken from the picture, since the file dialog may hand back another
    // spelling than the one typed.
    ui.RunOnUiThread([&] { picturePath = ui::App().pictures.CurrentPicture()->path; });
    // The size is the file's: 54 bytes of headers plus 200 * 200 * 3 = 120000 of pixels. A row of
    // 600 bytes is a multiple of four and needs no padding.
    EXPECT_EQ(MessageBoxText(box),
              "Image Information\nFilename:\t\t" + picturePath + "\nSize:\t\t120054\nHeight:\t\t200\nWidth:\t\t200\n"
              "Bit Count:\t24");
    PressButton(box, IDOK);
    ASSERT_TRUE(WaitForWindowGone(box));

    // RGB <--> BGR swaps the first pixel's blue and red bytes.
    uint8_t before[3]{}, after[3]{};
    // The bytes are copied out, because a pointer kept from here could show the swapped values and
    // leave nothing to compare.
    ui.RunOnUiThread([&] { std::copy_n(ui::App().pictures.CurrentPicture()->pixels.get(), 3, before); });
    ui.PressKeys({VK_CONTROL, 'G'});
    ASSERT_TRUE(ui.SyncInput());
    ui.RunOnUiThread([&] { std::copy_n(ui::App().pictures.CurrentPicture()->pixels.get(), 3, after); });
    // A 24-bit bitmap stores blue, green, red, so bytes 0 and 2 change places and the green byte
    // between them stays.
    EXPECT_EQ(after[0], before[2]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[0]);

    // Encode Picture on a 24-bit picture (no worker) opens the Encode dialog.
    ui.PressKeys({VK_CONTROL, 'E'});
    HWND encode = WaitForWindow("Encode Jpeg Properties");
    ASSERT_NE(encode, nullptr);
    EXPECT_EQ(GetWindow(encode, GW_OWNER), ui.mainWindow());
    PressButton(encode, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(encode));

    // Ctrl+F4 closes it and grays the picture commands again.
    ui.PressKeys({VK_CONTROL, VK_F4});
    ASSERT_TRUE(WaitUntil([&] { return OpenPictureCount(ui) == 0; }));
    ExpectPictureCommandsGrayed(ui.mainWindow());
}

TEST(ShellUi, EncodePictureOpensTheDialogOnlyAfterTheWorkerHasEnded) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    OpenThroughFileDialog(ui, WindowsPath(CorpusFile("astronaut_512_g8.bmp")));
    ASSERT_TRUE(WaitUntil([&] { return OpenPictureCount(ui) == 1; }));
    ui.PostCommand(IDM_ENCODE_PICTURE);
    HWND encode = WaitForWindow("Encode Jpeg Properties");
    ASSERT_NE(encode, nullptr);
    // The worker was waited for (joined) before the dialog opened.
    bool measuring = true;
    // The dialog is still open here; its message loop lets the UI thread answer the call.
    ui.RunOnUiThread([&] { measuring = ui::App().pictures.CurrentPicture()->IsMeasuring(); });
    EXPECT_FALSE(measuring);
    PressButton(encode, IDCANCEL);
    EXPECT_TRUE(WaitForWindowGone(encode));
}

// Guards against leaking palettes: one still selected into the main window's
// own device context cannot be deleted, so the display must select the stock
// palette back first.
TEST(ShellUi, GdiDisplayMakesDeviceBitmapsAndDeletesItsPalettes) {
    UiSession ui;
    ASSERT_TRUE(ui.started());
    // The whole check runs on the UI thread, which owns the main window and its device context. A
    // failed ASSERT leaves only the lambda, and no test code follows it.
    ui.RunOnUiThread([] {
        ui::GdiDisplay display;
        // No colours means no palette: the result is null and nothing has to be deleted.
        EXPECT_EQ(display.CreatePalette(nullptr, 0), nullptr);
        PaletteColor greys[256];
        for (int i = 0; i < 256; ++i) greys[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        PaletteHandle palette = display.CreatePalette(greys, 256);
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(GetObjectType(palette), static_cast<DWORD>(OBJ_PAL));
        EXPECT_EQ(display.StockPalette(), GetStockObject(DEFAULT_PALETTE));

        // An 8 x 8 8-bit picture: header, 256 colour entries, then the pixels.
        BitmapRecipe recipe;
        recipe.width = 8;
        recipe.height = 8;
        const std::vector<uint8_t> file = BuildBitmap(recipe);
        // The info header follows the 14-byte file header.
        const auto* header = reinterpret_cast<const tarnwell::BITMAPINFOHEADER*>(file.data() + 14);
        // 14 bytes of file header, 40 of info header and 256 colours of 4 bytes each (1024) put
        // the first pixel at byte 1078.
        const uint8_t* pixels = file.data() + 14 + 40 + 1024;
        // The fourth argument again points at byte 14, this time as header and colour table
        // together, which is how Windows expects a BITMAPINFO.
        BitmapHandle bitmap = display.CreateDeviceBitmap(*header, pixels, file.data() + 14, 256, palette);
        ASSERT_NE(bitmap, nullptr);
        BITMAP info{};
        ASSERT_NE(GetObjectA(bitmap, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, 8);
        EXPECT_EQ(info.bmHeight, 8);

        // Because the window class has CS_OWNDC, this is the lasting context of the main window,
        // and it still shows what the display selected into it.
        HDC dc = GetDC(ui::App().mainWindow);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), palette) << "the picture's palette is realised for display";
        display.DeletePalette(palette);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), GetStockObject(DEFAULT_PALETTE));
        // GetObjectType returns 0 for a handle that no longer names an object.
        EXPECT_EQ(GetObjectType(palette), 0u) << "the palette was deleted";
        ReleaseDC(ui::App().mainWindow, dc);
        display.DeleteBitmap(bitmap);
        EXPECT_EQ(GetObjectType(bitmap), 0u);
        // The stock palette is never deleted.
        display.DeletePalette(display.StockPalette());
        EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_PALETTE)), static_cast<DWORD>(OBJ_PAL));
    });
}

struct BitmapResource {
    int id;
    int width, height, bitsPerPixel;
};

TEST(ShellUi, BitmapResourcesHaveTheirSizesAndDepths) {
    const BitmapResource cases[] = {
        {IDB_TILE, 32, 32, 24},         {IDB_ABOUT_THIRD, 64, 69, 24}, {IDB_ABOUT_SECOND, 64, 87, 24},
        {IDB_ABOUT_FIRST, 64, 76, 24}, {IDB_SPLASH, 583, 390, 8},
    };
    for (const BitmapResource& c : cases) {
        // LR_CREATEDIBSECTION keeps the resource's own depth instead of converting to the
        // screen's. Only then can GetObjectA fill a whole DIBSECTION with the bit count and a
        // pointer to the pixels.
        HANDLE image = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(c.id), IMAGE_BITMAP, 0, 0,
                                  LR_CREATEDIBSECTION);
        ASSERT_NE(image, nullptr) << c.id;
        DIBSECTION dib{};
        ASSERT_NE(GetObjectA(image, sizeof dib, &dib), 0) << c.id;
        EXPECT_EQ(dib.dsBm.bmWidth, c.width) << c.id;
        EXPECT_EQ(dib.dsBm.bmHeight, c.height) << c.id;
        EXPECT_EQ(dib.dsBmih.biBitCount, c.bitsPerPixel) << c.id;
        if (c.id == IDB_TILE) {
            // Pure green, every pixel (blue, green, red in memory).
            const auto* bytes = static_cast<const uint8_t*>(dib.dsBm.bmBits);
            // A row takes 32 * 3 = 96 bytes, a multiple of four, so no padding interrupts the
            // steps of three and one index covers the whole image.
            for (int i = 0; i < 32 * 32; ++i) {
                ASSERT_EQ(bytes[3 * i], 0) << i;
                ASSERT_EQ(bytes[3 * i + 1], 255) << i;
                ASSERT_EQ(bytes[3 * i + 2], 0) << i;
            }
        }
        if (c.id == IDB_SPLASH) {
            // In an 8-bit bitmap a biClrUsed of 0 means the full 256 colours, so 0 and 256 both
            // count as right.
            EXPECT_EQ(dib.dsBmih.biClrUsed == 0 ? 256u : dib.dsBmih.biClrUsed, 256u);
        }
        DeleteObject(image);
    }
}

#pragma pack(push, 2)
// The resource stores entries of 14 bytes back to back. With default alignment the struct would
// grow to 16, and every entry after the first would be read from the wrong place.
struct IconGroupEntry {  // one image of an RT_GROUP_ICON resource
    BYTE width, height, colorCount, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// The group starts with three WORDs, the last of them the number of images at byte 4, and the
// entries follow from byte 6. An unknown id gives an empty list, which the caller's size check
// turns into a failure. The entries are copied, so the result does not refer to resource memory.
std::vector<IconGroupEntry> IconGroup(int id) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
    if (found == nullptr) return {};
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
    const WORD count = *reinterpret_cast<const WORD*>(bytes + 4);
    const auto* entries = reinterpret_cast<const IconGroupEntry*>(bytes + 6);
    return std::vector<IconGroupEntry>(entries, entries + count);
}

TEST(ShellUi, IconsAreSixteenColourImagesOfTheirSizes) {
    // The sizes stand in the order in which the resource lists its images, the order in which they
    // are compared.
    const struct {
        int id;
        std::vector<int> sizes;
    } cases[] = {{IDI_TARNWELL, {32, 16}}, {IDI_SMALL, {16}}};
    for (const auto& c : cases) {
        const std::vector<IconGroupEntry> images = IconGroup(c.id);
        ASSERT_EQ(images.size(), c.sizes.size()) << c.id;
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i].width, c.sizes[i]) << c.id;
            EXPECT_EQ(images[i].height, c.sizes[i]) << c.id;
            EXPECT_EQ(images[i].colorCount, 16) << c.id;
            EXPECT_EQ(images[i].bitCount, 4) << c.id;
        }
    }
}

TEST(ShellUi, CursorsHaveTheirHotSpotsAndIconsTheirSizes) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    const struct {
        int id;
        DWORD x, y;
    } cursors[] = {{IDC_CURSOR_HAND, 12, 1}, {IDC_CURSOR_GRAB, 16, 14}};
    for (const auto& c : cursors) {
        HCURSOR cursor = LoadCursorA(instance, MAKEINTRESOURCEA(c.id));
        ASSERT_NE(cursor, nullptr) << c.id;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(cursor, &info)) << c.id;
        // GetIconInfo serves icons and cursors alike; fIcon is false for a cursor, and only then
        // does the hot spot come from the resource.
        EXPECT_FALSE(info.fIcon) << c.id;
        EXPECT_EQ(info.xHotspot, c.x) << c.id;
        EXPECT_EQ(info.yHotspot, c.y) << c.id;
        // GetIconInfo creates both bitmaps for the caller, who must delete them. The colour one is
        // null for a monochrome cursor. The cursor itself is shared, as LoadCursorA returns it,
        // and is not destroyed.
        if (info.hbmMask) DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
    }
    const struct {
        int id;
        int size;
    } icons[] = {{IDI_TARNWELL, 32}, {IDI_TARNWELL, 16}, {IDI_SMALL, 16}};
    for (const auto& c : icons) {
        // LoadImageA scales when no image of the wanted size exists, so the width checked below
        // does not prove that the resource holds it; the test of the icon groups does.
        HANDLE icon = LoadImageA(instance, MAKEINTRESOURCEA(c.id), IMAGE_ICON, c.size, c.size, 0);
        ASSERT_NE(icon, nullptr) << c.id << " at " << c.size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(static_cast<HICON>(icon), &info));
        BITMAP mask{};
        GetObjectA(info.hbmMask, sizeof mask, &mask);
        EXPECT_EQ(mask.bmWidth, c.size) << c.id;
        if (info.hbmMask) DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        // Loaded without LR_SHARED, this icon belongs to the test, unlike the cursors above.
        DestroyIcon(static_cast<HICON>(icon));
    }
}

}  // namespace
}  // namespace tarnwell::test
