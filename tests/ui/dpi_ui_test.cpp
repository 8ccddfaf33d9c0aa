// The splash and the About box fit their content at 96, 120 and 144 DPI.
//
// The system's DPI is read once as a process starts, so the first test checks
// the two windows at whatever DPI this process has (96 in the usual run), and
// the second sets the DPI of new processes in the registry and runs the first
// again, in a test program of its own, at 120 and at 144 DPI.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "tests/ui/ui_harness.h"
#include "ui/app.h"

namespace tarnwell::test {
namespace {

constexpr char kDpiVariable[] = "TARNWELL_UI_DPI";  // the DPI a child run was started for

int SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

RECT ClientOnScreen(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

RECT WindowOnScreen(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Width and height of the part of `bitmap` that is not the face colour.
SIZE DrawnExtent(HBITMAP bitmap) {
    BITMAP info{};
    if (GetObjectA(bitmap, sizeof info, &info) == 0) return {0, 0};
    BITMAPINFO request{};
    request.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> pixels(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(info.bmHeight), pixels.data(), &request,
                               DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != info.bmHeight) return {0, 0};
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    const uint32_t faceBgra = (uint32_t{GetRValue(face)} << 16) | (uint32_t{GetGValue(face)} << 8) | GetBValue(face);
    SIZE extent{0, 0};
    for (int y = 0; y < info.bmHeight; ++y) {
        for (int x = 0; x < info.bmWidth; ++x) {
            if ((pixels[static_cast<size_t>(y) * static_cast<size_t>(info.bmWidth) + static_cast<size_t>(x)] &
                 0xFFFFFF) == faceBgra) {
                continue;
            }
            extent.cx = std::max<LONG>(extent.cx, x + 1);
            extent.cy = std::max<LONG>(extent.cy, y + 1);
        }
    }
    return extent;
}

// The splash picture fills the place its template gives it, 366 x 231 dialog
// units (the size mapped on its own, as the dialog maps a control's size), in
// the dialog's font at this DPI, and no more.
void ExpectSplashFilled(const UiSession& ui) {
    HWND splash = WaitForWindowOfClass("#32770");
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ui::App().splashDialog == splash; }));
    RECT place{0, 0, 366, 231};
    ASSERT_TRUE(MapDialogRect(splash, &place));
    HWND picture = FindWindowExA(splash, nullptr, "Static", nullptr);
    ASSERT_NE(picture, nullptr);
    const SIZE drawn = DrawnExtent(reinterpret_cast<HBITMAP>(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0)));
    const int placeWidth = place.right - place.left, placeHeight = place.bottom - place.top;
    EXPECT_NEAR(drawn.cx, placeWidth, 2) << "the picture is " << drawn.cx << " wide, its place " << placeWidth;
    EXPECT_NEAR(drawn.cy, placeHeight, 2) << "the picture is " << drawn.cy << " high, its place " << placeHeight;
    const RECT control = WindowOnScreen(picture), client = ClientOnScreen(splash);
    EXPECT_LE(control.left + drawn.cx, client.right);
    EXPECT_LE(control.top + drawn.cy, client.bottom);
    SaveShotIfAsked(ui, splash, "dpi" + std::to_string(SystemDpi()) + "-splash.bmp");
    PostMessageA(splash, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitForWindowGone(splash));
}

// Each text of the About box, drawn in its control's font as the control
// draws it (a static text wraps at its words, a button holds one line), fits
// the control; every control lies inside the dialog.
void ExpectAboutFits(const UiSession& ui) {
    ui.PostCommand(IDM_ABOUT);
    HWND about = WaitForWindow("About Tarnwell");
    ASSERT_NE(about, nullptr);
    const RECT client = ClientOnScreen(about);
    HDC dc = GetDC(about);
    int texts = 0;
    for (HWND child = GetWindow(about, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const RECT outer = WindowOnScreen(child);
        EXPECT_TRUE(outer.left >= client.left && outer.top >= client.top && outer.right <= client.right &&
                    outer.bottom <= client.bottom)
            << "outside the dialog: " << WindowText(child);
        const LONG type = GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK;
        const std::string text = WindowText(child);
        if (text.empty() || (ClassName(child) == "Static" && (type == SS_BITMAP || type == SS_ICON))) continue;
        ++texts;
        RECT inside{};
        GetClientRect(child, &inside);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)));
        RECT needed{0, 0, inside.right, 0};
        const UINT flags = ClassName(child) == "Button" ? DT_SINGLELINE : DT_WORDBREAK | DT_EXPANDTABS;
        DrawTextA(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_NOPREFIX | flags);
        SelectObject(dc, old);
        EXPECT_LE(needed.right, inside.right) << text;
        EXPECT_LE(needed.bottom, inside.bottom) << "cut: " << text << " needs " << needed.bottom << " of "
                                                << inside.bottom;
    }
    ReleaseDC(about, dc);
    EXPECT_GE(texts, 7) << "the three captions, the version, the two credit lines and OK";
    SaveShotIfAsked(ui, about, "dpi" + std::to_string(SystemDpi()) + "-about.bmp");
    PressButton(about, IDOK);
    EXPECT_TRUE(WaitForWindowGone(about));
}

TEST(DpiUi, SplashAndAboutFitTheirContentAtThisDpi) {
    const char* asked = std::getenv(kDpiVariable);
    if (asked != nullptr) {
        ASSERT_EQ(SystemDpi(), std::atoi(asked)) << "the run started for another DPI";
    }
    UiSession ui({.showSplash = true});
    ASSERT_TRUE(ui.started());
    ExpectSplashFilled(ui);
    ExpectAboutFits(ui);
}

// The DPI that processes started from now on take, restored when it goes.
class ScopedSystemDpi {
public:
    explicit ScopedSystemDpi(DWORD dpi) {
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                            &key_, nullptr) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        DWORD size = sizeof previous_;
        hadValue_ = RegQueryValueExA(key_, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&previous_), &size) ==
                    ERROR_SUCCESS;
        set_ = RegSetValueExA(key_, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi) ==
               ERROR_SUCCESS;
    }
    ~ScopedSystemDpi() {
        if (key_ == nullptr) return;
        if (hadValue_) {
            RegSetValueExA(key_, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_), sizeof previous_);
        } else {
            RegDeleteValueA(key_, kValue);
        }
        RegCloseKey(key_);
    }
    ScopedSystemDpi(const ScopedSystemDpi&) = delete;
    ScopedSystemDpi& operator=(const ScopedSystemDpi&) = delete;
    bool set() const { return set_; }

private:
    static constexpr char kValue[] = "LogPixels";
    HKEY key_ = nullptr;
    DWORD previous_ = 0;
    bool hadValue_ = false;
    bool set_ = false;
};

// This test program again, running only the test above, at `dpi`; its exit code.
DWORD RunAtDpi(DWORD dpi) {
    char program[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, program, sizeof program);
    std::string commandLine = std::string("\"") + program + "\" --gtest_brief=1 " +
                              "--gtest_filter=DpiUi.SplashAndAboutFitTheirContentAtThisDpi";
    const ScopedSystemDpi system(dpi);
    if (!system.set()) return 1000;
    SetEnvironmentVariableA(kDpiVariable, std::to_string(dpi).c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const bool started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &child) != FALSE;
    SetEnvironmentVariableA(kDpiVariable, nullptr);
    if (!started) return 1001;
    CloseHandle(child.hThread);
    DWORD code = 1002;
    if (WaitForSingleObject(child.hProcess, 120000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(child.hProcess, &code);
    } else {
        TerminateProcess(child.hProcess, 1003);
    }
    CloseHandle(child.hProcess);
    return code;
}

// Under Wine each new process reads the system DPI from the registry; on
// Windows the same value is the user's own setting, read at logon.
bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Guards against the About box keeping its 96 DPI size while its font grows,
// and the splash growing around a picture of the same size.
TEST(DpiUi, SplashAndAboutFitTheirContentAt120And144Dpi) {
    if (!UnderWine()) GTEST_SKIP() << "a process's DPI is set through the registry under Wine only";
    for (const DWORD dpi : {120u, 144u}) {
        EXPECT_EQ(RunAtDpi(dpi), 0u) << "at " << dpi << " DPI (1000: the DPI could not be set, 1001: not started, "
                                     << "1002: did not end)";
    }
}

}  // namespace
}  // namespace tarnwell::test
